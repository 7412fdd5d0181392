#pragma once
// The SFTP browser: the family's browser screen over the SFTP backend. What is SFTP's own: the
// title, the rows' permission texts, the details rows with "Remove Recursively", the password
// prompt of an account stored without one, and the question a changed host key asks.
//
// A password typed at the prompt serves this screen and the screens it opens; it reaches the
// credential store only when the user chooses to keep it, never the document store.
#include "SFTP/SftpActionsViewController.h"
#include "SFTP/SftpDetailsViewController.h"
#include "remote/RemoteListViewController.h"

#include <optional>

class FLXSSHHostFingerprints;

class SftpListViewController : public RemoteListViewController,
                               public SftpActionsDelegate,
                               public SftpDetailsDelegate {
    Q_OBJECT
public:
    // The SFTP backend of the account, with the program's remembered host keys, unless a test
    // gives its own backend or its own keys.
    explicit SftpListViewController(StoreContextSource context, BackendFactory backend = {},
                                    FLXSSHHostFingerprints* fingerprints = nullptr);
    ~SftpListViewController() override;

    void sftpCreateFolder() override { createFolderAction(); }
    void sftpSelectAll() override { selectAllAction(); }
    void sftpUnSelectAll() override { unSelectAllAction(); }
    void sftpDownloadSelected() override { downloadSelectedAction(); }
    void sftpUploadHire() override { uploadHereAction(); }
    void sftpDeleteSelected() override { deleteSelectedAction(); }
    void sftpMoveSelected() override { moveSelectedAction(); }

    // A folder row's Delete goes through deleteDocument: the backend removes an empty folder
    // (one that holds anything is refused by the server).
    void removeRecursively(const remote::Entry& entry) override;

    // The password this screen's connections log in with: the typed one, else the account's.
    QString sessionPassword() const;

    bool textFieldShouldReturn(ui::TextField& textField) override;

protected:
    QString screenTitle(const Accounts& account) const override;
    ui::ViewController* makeActionsSheet(bool isSelected, bool isUploadAvailable) override;
    WebDavDetailsViewController* makeDetails() override { return new SftpDetailsViewController; }
    WebDavMoveToFolderViewController* makeFolderPickerFor(std::unique_ptr<remote::Backend> backend) override;
    void startFirstListing() override;
    bool handleFailure(remote::RemoteBrowserModel::Operation operation, const QString& reason) override;
    bool handleAlert(ui::AlertView& alertView, int buttonIndex) override;

private:
    std::unique_ptr<remote::Backend> makeSftpBackend(const Accounts& account);
    void passwordEntered(const QString& password, bool keep);
    void hostKeyChanged(const QString& host, quint16 port, const QByteArray& remembered, const QByteArray& offered);

    FLXSSHHostFingerprints* m_fingerprints;
    // Typed at the prompt; none while the account's own password serves.
    std::optional<QString> m_typedPassword;
    struct PendingKey {
        QString host;
        quint16 port = 0;
        QByteArray offered;
    };
    std::optional<PendingKey> m_pendingKey;
    // The failure of the connect the changed key refused: its question stands in for it.
    bool m_keyQuestionAsked = false;
    std::unique_ptr<remote::Request> m_removal;
};
