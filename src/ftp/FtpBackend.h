#pragma once
// The FTP service as the remote browsers drive it. Addresses are the browser's address texts:
// "ftp://", the host (and a port when the address names one) and the folder's path as plain
// text, a folder's ending in "/". The login, the password and the text encoding of the
// server's names come from the account.
//
// Listings and file transfers go over the FTP streams (passive data connections: LIST, RETR,
// STOR, streamed from and to files, off the main thread); every change to the server's tree
// (MKD, RMD, DELE, RNFR and RNTO) goes through the FTP command session. Requests run one after
// the other; every callback comes later on the main thread.
#include "remote/RemoteBackend.h"

#include <QString>

#include <memory>

struct FtpAccount {
    // Empty: the anonymous login.
    QString login;
    QString password;
    // The encoding of the server's names, as the platform's encoding table numbers them
    // (UTF-8 when none is set).
    quint32 encoding = 4;
};

class FtpBackend : public remote::Backend {
public:
    explicit FtpBackend(FtpAccount account);
    ~FtpBackend() override;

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

private:
    struct Private;
    std::shared_ptr<Private> d;
};
