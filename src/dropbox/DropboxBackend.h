#pragma once
// The Dropbox service as the remote browsers drive it. Addresses are the account's paths ("/",
// "/Work/2011/"), a folder's ending in "/"; every call goes through the Dropbox REST client
// over one session, which the folder picker shares with its browser. The session signs in with
// the account's e-mail and password each time a browser opens and forgets its access pair when
// the last backend on it goes.
#include "remote/RemoteBackend.h"

#include <QString>
#include <QUrl>

#include <memory>

class Accounts;

// What the Dropbox browser asks of its service beyond the family's requests.
class DropboxService {
public:
    virtual ~DropboxService() = default;
    // "/token" with the account's e-mail and password; the session holds the access pair after.
    [[nodiscard]] virtual std::unique_ptr<remote::Request> signIn(remote::Done<void> done) = 0;
    // The number of the last failure: the HTTP status, or the system's code negated; 0 for none.
    virtual int lastFailureCode() const = 0;
    // The signed address the previewer loads a file from itself, without a download.
    virtual QUrl previewURL(const QString& address) const = 0;
    // A backend for the folder picker on the same signed-in session.
    virtual std::unique_ptr<remote::Backend> sharingSession() const = 0;
};

struct DropboxAccount {
    QString email;
    QString password;
};

class DropboxBackend : public remote::Backend, public DropboxService {
public:
    // The servers and the consumer pair of the settings (clients::DropboxSettings).
    explicit DropboxBackend(DropboxAccount account);
    ~DropboxBackend() override;

    QString entryAddress(const QString& folderAddress, const QString& href) const override;
    std::optional<QString> parentAddress(const QString& folderAddress) const override;
    QString folderAddress(const QString& address) const override;
    remote::EntryComparison folderComparison(remote::SortKey key) const override;
    remote::EntryComparison fileComparison(remote::SortKey key) const override;
    QString dateText(const remote::Entry& entry) const override;

    [[nodiscard]] std::unique_ptr<remote::Request> list(const QString& folderAddress,
                                                        remote::Done<QList<remote::Entry>> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> makeFolder(const QString& address, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> remove(const QString& address, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> move(const QString& from, const QString& to,
                                                        remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadFile(const QString& localPath, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadData(const QByteArray& data, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> download(const QString& source, const QString& localPath,
                                                            remote::Progress progress, remote::Done<void> done) override;
    // The "medium" picture.
    [[nodiscard]] std::unique_ptr<remote::Request> thumbnail(const QString& address, const QString& localPath,
                                                             remote::Done<void> done) override;

    [[nodiscard]] std::unique_ptr<remote::Request> signIn(remote::Done<void> done) override;
    int lastFailureCode() const override;
    QUrl previewURL(const QString& address) const override;
    std::unique_ptr<remote::Backend> sharingSession() const override;

private:
    struct Connection;
    explicit DropboxBackend(std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> d;
};

// The backend of a Dropbox account: its login (the e-mail address) and password.
std::unique_ptr<remote::Backend> makeDropboxBackend(const Accounts& account);
