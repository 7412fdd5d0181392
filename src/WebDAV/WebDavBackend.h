#pragma once
// The WebDAV service as the remote browsers drive it: a fresh WebDAV client for every request,
// as the connector's screens make one, and the browser's WebDAV rules.
#include "remote/RemoteBackend.h"

#include <QString>

class WebDavBackend : public remote::Backend {
public:
    // The account's login, password and address. The login also marks the folder below the
    // server's root that counts as the account's own root.
    WebDavBackend(QString login, QString password, QString address);

    QString entryAddress(const QString& folderAddress, const QString& href) const override;
    std::optional<QString> parentAddress(const QString& folderAddress) const override;
    QString folderAddress(const QString& address) const override;
    remote::EntryComparison folderComparison(remote::SortKey key) const override;
    remote::EntryComparison fileComparison(remote::SortKey key) const override;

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

private:
    QString m_login;
    QString m_password;
    QString m_address;
};
