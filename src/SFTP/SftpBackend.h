#pragma once
// The SFTP service as the remote browsers drive it. Addresses are the browser's address texts:
// "sftp://", the host and the folder's path as plain text (no percent escapes), a folder's
// ending in "/". The host and path come from the address; the port, the login and the password
// from the account, whatever the address says.
//
// Requests run one after the other on a worker of the backend's own, over one connection that
// is made at the first request and kept while requests follow one another, so a queue of many
// files and the listing after a change cost one handshake; it is closed after a short idle time
// and when the backend goes. A connection that failed is made afresh by the next request.
#include "remote/RemoteBackend.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class FLXSSHHostFingerprints;

struct SftpAccount {
    QString login;
    // Empty: the server is asked to let the user in without one, and nothing else is tried.
    QString password;
    quint16 port = 22;
};

class SftpBackend : public remote::Backend {
public:
    // `fingerprints` is shared by every SFTP connection of the program and outlives the backend.
    SftpBackend(SftpAccount account, FLXSSHHostFingerprints* fingerprints);
    ~SftpBackend() override;

    // A password typed at the browser's prompt: used from the next connection on.
    void setPassword(const QString& password);

    // A connect refused because the host's key is not the one remembered for it. Called on the
    // main thread, before the request's own failure arrives (its text names both keys as well);
    // the screen may ask the user and remember the offered key, and the next request connects
    // with it.
    using HostKeyChanged = std::function<void(const QString& host, quint16 port, const QByteArray& rememberedMD5,
                                              const QByteArray& offeredMD5)>;
    void setHostKeyChanged(HostKeyChanged callback);

    QString entryAddress(const QString& folderAddress, const QString& href) const override;
    std::optional<QString> parentAddress(const QString& folderAddress) const override;
    QString folderAddress(const QString& address) const override;
    remote::EntryComparison folderComparison(remote::SortKey key) const override;
    remote::EntryComparison fileComparison(remote::SortKey key) const override;
    QString dateText(const remote::Entry& entry) const override;
    QString modeText(const remote::Entry& entry) const override;

    [[nodiscard]] std::unique_ptr<remote::Request> list(const QString& folderAddress,
                                                        remote::Done<QList<remote::Entry>> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> makeFolder(const QString& address, remote::Done<void> done) override;
    // A file, or an empty folder (its address ends in "/").
    [[nodiscard]] std::unique_ptr<remote::Request> remove(const QString& address, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> move(const QString& from, const QString& to,
                                                        remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadFile(const QString& localPath, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> uploadData(const QByteArray& data, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done) override;
    [[nodiscard]] std::unique_ptr<remote::Request> download(const QString& source, const QString& localPath,
                                                            remote::Progress progress, remote::Done<void> done) override;

    // A folder with everything in it, by one remove command run by the server's shell over an
    // SSH connection of its own; the command's exit status decides success.
    [[nodiscard]] std::unique_ptr<remote::Request> removeRecursively(const QString& folderAddress,
                                                                     remote::Done<void> done);

private:
    struct Private;
    std::shared_ptr<Private> d;
};
