#pragma once
// The FTP browser: the family's browser screen over the FTP backend, titled "FTP", with the FTP
// actions sheet, details screen and folder picker. The server's names are read in the account's
// text encoding.
#include "ftp/FtpActionsViewController.h"
#include "remote/RemoteListViewController.h"

class ListController : public RemoteListViewController, public FtpActionsDelegate {
    Q_OBJECT
public:
    // The FTP backend of the account unless a test gives its own.
    explicit ListController(StoreContextSource context, BackendFactory backend = {});
    ~ListController() override;

    void ftpCreateFolder() override { createFolderAction(); }
    void ftpSelectAll() override { selectAllAction(); }
    void ftpUnSelectAll() override { unSelectAllAction(); }
    void ftpDownloadSelected() override { downloadSelectedAction(); }
    void ftpUploadHire() override { uploadHereAction(); }
    void ftpDeleteSelected() override { deleteSelectedAction(); }
    void ftpMoveSelected() override { moveSelectedAction(); }

    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    QString screenTitle(const Accounts& account) const override;
    ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) override;
    WebDavDetailsViewController* makeDetails() override;
    WebDavMoveToFolderViewController* makeFolderPickerFor(std::unique_ptr<remote::Backend> backend) override;
    // A listing or a transfer shows its status as it stands, untitled; a change to the tree
    // shows the command session's report, titled "Tessadrive".
    bool handleFailure(remote::RemoteBrowserModel::Operation operation, const QString& reason) override;
};
