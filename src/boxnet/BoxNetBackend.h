#pragma once
// The Box.net service as the remote browsers drive it. Addresses are paths of names ("/",
// "/Work/2011/", "/Work/a.txt"); the service wants numbers, so the backend keeps the number of
// every entry it listed, and finds a folder it has not listed by walking down from the top.
// Sign-in and listing run on a worker with the account's login, password and token copied on
// the main thread; the changes and transfers are the client's asynchronous calls. A token the
// service no longer takes is dropped and the backend signs in again once with the password.
#include "remote/RemoteBackend.h"

#include "platform/clients/BoxNetClient.h"

#include <QString>

#include <functional>
#include <memory>

class Accounts;

struct BoxNetAccount {
    QString login;
    QString password;
    QString token;
};

// What the Box.net browser asks of its service beyond the family's requests.
class BoxNetService {
public:
    virtual ~BoxNetService() = default;
    // Called on the main thread with each token won or dropped (empty), for the account to keep.
    virtual void setTokenKeeper(std::function<void(const QString& token)> keeper) = 0;
    virtual QString token() const = 0;
    virtual void setPassword(const QString& password) = 0;
    // Whether the last request failed because the service refused the login and password.
    virtual bool signInRefused() const = 0;
};

class BoxNetBackend : public remote::Backend, public BoxNetService {
public:
    BoxNetBackend(BoxNetAccount account, clients::BoxNetClient client);
    ~BoxNetBackend() override;

    QString entryAddress(const QString& folderAddress, const QString& href) const override;
    std::optional<QString> parentAddress(const QString& folderAddress) const override;
    QString folderAddress(const QString& address) const override;
    remote::EntryComparison folderComparison(remote::SortKey key) const override;
    remote::EntryComparison fileComparison(remote::SortKey key) const override;
    QString dateText(const remote::Entry& entry) const override;
    QString nameText(const remote::Entry& entry) const override;
    // Rows come in the service's order until the user picks one.
    bool sortsNewListings() const override { return false; }

    [[nodiscard]] std::unique_ptr<remote::Request> list(const QString& folderAddress,
                                                        remote::Done<QList<remote::Entry>> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> makeFolder(const QString& address, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> remove(const QString& address, remote::Done<void> done) override;
    // A new name in the same folder is a rename; another folder is a move under the same name.
    [[nodiscard]] std::unique_ptr<remote::Request> move(const QString& from, const QString& to,
                                                        remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadFile(const QString& localPath, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadData(const QByteArray& data, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> download(const QString& source, const QString& localPath,
                                                            remote::Progress progress, remote::Done<void> done) override;
    // The picture the listing named for the file (its `large_thumbnail` address).
    [[nodiscard]] std::unique_ptr<remote::Request> thumbnail(const QString& address, const QString& localPath,
                                                             remote::Done<void> done) override;

    void setTokenKeeper(std::function<void(const QString& token)> keeper) override;
    QString token() const override;
    void setPassword(const QString& password) override;
    bool signInRefused() const override;

    // The service's number of a listed path; none for a path not listed yet.
    std::optional<qint64> idOf(const QString& address) const;

    // The account's copy, the client and the numbers known; shared with the answers, which may
    // come for a request that outlived its backend.
    struct Connection;

private:
    // Sends the file at localPath as `destination`; `keep` lives as long as the request.
    std::unique_ptr<remote::Request> sendFile(const QString& localPath, const QString& destination,
                                              remote::Progress progress, remote::Done<void> done,
                                              std::shared_ptr<void> keep);

    std::shared_ptr<Connection> d;
};

// The backend of a Box.net account (its login, password and stored token) over the service of
// the settings.
std::unique_ptr<remote::Backend> makeBoxNetBackend(const Accounts& account);
