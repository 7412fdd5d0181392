#pragma once
// The Dropbox service for the screens' tests: the fake remote backend (a folder tree in memory,
// every request logged and answered on a later turn) under the Dropbox rules, with the sign-in,
// the failure numbers, the signed preview address and the pictures of files that the Dropbox
// browser asks of its service.
#include "dropbox/DropboxBackend.h"
#include "dropbox/DropboxRules.h"
#include "support/FakeRemoteBackend.h"

#include <QFile>
#include <QHash>
#include <QTimer>

namespace testsupport {

class StubDropbox : public FakeRemoteBackend, public DropboxService {
public:
    struct Service : FakeRemoteBackend::State {
        // The number a failure carries (the HTTP status).
        int failureCode = 0;
        // When set, the sign-in fails with this text.
        std::optional<QString> signInFailure;
        // The bytes each file's picture arrives as; a file not named here has none.
        QHash<QString, QByteArray> pictures;
        // How many picture requests have been answered.
        int picturesAnswered = 0;
    };

    static Rules dropboxRules()
    {
        return {[](const QString& folder) { return dropbox::parentPath(folder); }, &dropbox::folderComparison,
                &dropbox::fileComparison};
    }

    explicit StubDropbox(std::shared_ptr<Service> service)
        : FakeRemoteBackend(service, dropboxRules())
        , m_service(std::move(service))
    {
    }

    QString dateText(const remote::Entry& entry) const override { return dropbox::dateText(entry); }

    std::unique_ptr<remote::Request> signIn(remote::Done<void> done) override
    {
        m_service->log << QStringLiteral("TOKEN");
        const std::optional<QString> failure = m_service->signInFailure;
        return later([done, failure] {
            if (failure)
                done(std::unexpected(remote::Failure{*failure}));
            else
                done({});
        });
    }
    int lastFailureCode() const override { return m_service->failureCode; }
    QUrl previewURL(const QString& address) const override
    {
        return QUrl(QStringLiteral("https://content.test/0/files/dropbox") + address
                    + QStringLiteral("?oauth_consumer_key=k&oauth_token=t&oauth_signature=s"));
    }
    std::unique_ptr<remote::Backend> sharingSession() const override { return std::make_unique<StubDropbox>(m_service); }

    std::unique_ptr<remote::Request> thumbnail(const QString& address, const QString& localPath,
                                               remote::Done<void> done) override
    {
        m_service->log << QStringLiteral("THUMB ") + address;
        const std::optional<QByteArray> bytes =
            m_service->pictures.contains(address) ? std::optional(m_service->pictures.value(address)) : std::nullopt;
        return later([done, bytes, localPath, service = m_service] {
            ++service->picturesAnswered;
            bool written = false;
            if (bytes) {
                QFile file(localPath);
                written = file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size();
            }
            if (written)
                done({});
            else
                done(std::unexpected(remote::Failure{QStringLiteral("no picture")}));
        });
    }

private:
    struct LaterRequest : remote::Request {
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        ~LaterRequest() override { *alive = false; }
    };
    static std::unique_ptr<remote::Request> later(std::function<void()> deliver)
    {
        auto request = std::make_unique<LaterRequest>();
        QTimer::singleShot(0, [alive = request->alive, deliver] {
            if (*alive)
                deliver();
        });
        return request;
    }

    std::shared_ptr<Service> m_service;
};

} // namespace testsupport
