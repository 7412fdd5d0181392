#pragma once
// The Box.net browser: the family's browser screen over the Box.net backend, with the Box.net
// actions sheet (which can log out), details screen and folder picker. An account without a
// stored token is asked for its password first; the token the service gives is kept in the
// account, dropped when the service no longer takes it, and forgotten by Log Out. A refused
// sign-in says so and asks for the password again.
#include "boxnet/BoxNetActionsViewController.h"
#include "remote/RemoteListViewController.h"

class BoxNetService;

class BoxNetListViewController : public RemoteListViewController, public BoxNetActionsDelegate {
    Q_OBJECT
public:
    // `backend` makes the account's backend: makeBoxNetBackend, or a test's own.
    BoxNetListViewController(StoreContextSource context, BackendFactory backend);
    ~BoxNetListViewController() override;

    // Forgets the account's token, saves, and returns to the first screen; nothing is sent.
    void boxNetLogOut() override;
    void boxNetCreateFolder() override { createFolderAction(); }
    void boxNetUploadHire() override { uploadHereAction(); }
    void boxNetSelectAll() override { selectAllAction(); }
    void boxNetUnSelectAll() override { unSelectAllAction(); }
    void boxNetDownloadSelected() override { downloadSelectedAction(); }
    void boxNetMoveSelected() override { moveSelectedAction(); }
    void boxNetDeleteSelected() override { deleteSelectedAction(); }

    bool textFieldShouldReturn(ui::TextField& textField) override;

protected:
    QString screenTitle(const Accounts& account) const override;
    ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) override;
    WebDavDetailsViewController* makeDetails() override;
    bool detailsShowPicture() const override { return true; }
    WebDavMoveToFolderViewController* makeFolderPickerFor(std::unique_ptr<remote::Backend> backend) override;
    void startFirstListing() override;
    bool handleFailure(remote::RemoteBrowserModel::Operation operation, const QString& reason) override;
    bool handleAlert(ui::AlertView& alertView, int buttonIndex) override;

private:
    BoxNetService* service() const;
    // Keeps the backend's token changes in the account, saved.
    void keepTokens(remote::Backend* backend);
    void keepToken(const QString& token);
    // why: the refusal that makes it ask again, shown in the prompt itself, above the login.
    void askForPassword(const QString& why = QString());
    void passwordEntered(const QString& password);
};
