#pragma once
// The 4shared browser: the family's browser screen over the 4shared backend, with the shared
// actions sheet, the 4shared details sheet and folder picker. It always opens at the account's
// top folder, signing in first; the path it shows is the walk from there and cannot be typed.
// Failures are told in the service's words, whole. The checked files move in one request.
// Uploads, downloads, previews and prints are the family's over the 4shared backend: a file is
// previewed and printed from a copy fetched from its direct address, which the service may
// well answer as a download the web view would not show.
#include "remote/RemoteListViewController.h"
#include "remote/WebDavActionsViewController.h"

class ThumbnailCaches;

class ForSharedListViewController : public RemoteListViewController, public WebDavActionsDelegate {
    Q_OBJECT
public:
    // `backend` makes the account's backend: makeForSharedBackend, or a test's own.
    ForSharedListViewController(StoreContextSource context, BackendFactory backend);
    ~ForSharedListViewController() override;

    void webDavCreateFolder() override { createFolderAction(); }
    void webDavSelectAll() override { selectAllAction(); }
    void webDavUnSelectAll() override { unSelectAllAction(); }
    void webDavDeleteSelected() override { deleteSelectedAction(); }
    void webDavMoveSelected() override { moveSelectedAction(); }
    void webDavDownloadSelected() override;
    void webDavUploadHire() override;

    // A picture's or a video's preview from the service, kept in the application's thumbnail
    // cache under the file's download link; a null image until it has come.
    graphics::Image cachedImageForFile(const remote::Entry& entry) override;
    // The picker's answer for the checked files: all of them in one move, or "No Files
    // Selected." when none is checked.
    void moveToFolder(const QString& address) override;


protected:
    QString screenTitle(const Accounts& account) const override;
    ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) override;
    WebDavDetailsViewController* makeDetails() override;
    WebDavMoveToFolderViewController* makeFolderPickerFor(std::unique_ptr<remote::Backend> backend) override;
    bool addressIsEditable() const override { return false; }
    void startFirstListing() override;
    bool handleFailure(remote::RemoteBrowserModel::Operation operation, const QString& reason) override;

private:
    void closeActionsSheet();

    // The browser's own caches where no application runs (a test).
    std::unique_ptr<ThumbnailCaches> m_ownThumbnails;
};
