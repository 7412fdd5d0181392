#pragma once
// The Dropbox browser: the family's browser screen over the Dropbox backend, with the Dropbox
// actions sheet, details screen and folder picker. It signs in with the account's e-mail and
// password each time it opens and signs out when it goes; the folder last shown is kept as the
// account's address. A file the previewer shows is loaded by the previewer itself from a signed
// address (a media file is fetched first and played), and pictures of files show in their rows.
#include "dropbox/DropboxActionsViewController.h"
#include "remote/RemoteListViewController.h"

class DropboxService;

class DropBoxListViewController : public RemoteListViewController, public DropboxActionsDelegate {
    Q_OBJECT
public:
    // `backend` makes the account's backend: makeDropboxBackend, or a test's own.
    DropBoxListViewController(StoreContextSource context, BackendFactory backend);
    ~DropBoxListViewController() override;

    // The account's address: the folder the browser shows, and opens in next time.
    QString getCurrentDropBoxAddress() const;
    // Stores a path as the account's address and saves the store.
    void setCurrentDropBoxAddress(const QString& path) { setCurrentAddress(path); }

    void dropboxCreateFolder() override { createFolderAction(); }
    void dropboxUploadHire() override { uploadHereAction(); }
    void dropboxSelectAll() override { selectAllAction(); }
    void dropboxUnSelectAll() override { unSelectAllAction(); }
    void dropboxDownloadSelected() override { downloadSelectedAction(); }
    void dropboxMoveSelected() override { moveSelectedAction(); }
    void dropboxDeleteSelected() override { deleteSelectedAction(); }

    // A media file is fetched and played; a file the previewer shows opens in it at its signed
    // address, without a download; any other file does nothing.
    void previewDocument(const remote::Entry& entry) override;

protected:
    QString screenTitle(const Accounts& account) const override;
    ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) override;
    WebDavDetailsViewController* makeDetails() override;
    WebDavMoveToFolderViewController* makeFolderPickerFor(std::unique_ptr<remote::Backend> backend) override;
    void startFirstListing() override;
    bool handleFailure(remote::RemoteBrowserModel::Operation operation, const QString& reason) override;

private:
    DropboxService* service() const;

    std::unique_ptr<remote::Request> m_signIn;
};
