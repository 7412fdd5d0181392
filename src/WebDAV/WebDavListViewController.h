#pragma once
// The WebDAV browser: the family's browser screen over the WebDAV backend, titled with the
// account's service name (a preset's, or "WebDAV"), with the remote actions sheet.
#include "remote/RemoteListViewController.h"
#include "remote/WebDavActionsViewController.h"

class WebDavListViewController : public RemoteListViewController, public WebDavActionsDelegate {
    Q_OBJECT
public:
    // The WebDAV backend of the account unless a test gives its own.
    explicit WebDavListViewController(StoreContextSource context, BackendFactory backend = {});
    ~WebDavListViewController() override;

    void webDavCreateFolder() override { createFolderAction(); }
    void webDavSelectAll() override { selectAllAction(); }
    void webDavUnSelectAll() override { unSelectAllAction(); }
    void webDavDownloadSelected() override { downloadSelectedAction(); }
    void webDavUploadHire() override { uploadHereAction(); }
    void webDavDeleteSelected() override { deleteSelectedAction(); }
    void webDavMoveSelected() override { moveSelectedAction(); }

protected:
    QString screenTitle(const Accounts& account) const override;
    ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) override;
};
