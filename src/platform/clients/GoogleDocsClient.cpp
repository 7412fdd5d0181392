#include "platform/clients/GoogleDocsClient.h"

#include "platform/clients/GoogleDocsSettings.h"

#include <QObject>
#include <QTimer>

namespace clients {

struct GoogleDocsClient::State {
    Endpoints endpoints;
    QString serviceName;
    QString login;
    QString password;
    QString userAgent = QStringLiteral("Tessadrive-GData/1.0");
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

namespace {

class PendingCall final : public GoogleDocsCall {
public:
    QObject context;
};

template <typename T>
std::unique_ptr<GoogleDocsCall> notBuilt(GoogleDocsDone<T> done)
{
    auto call = std::make_unique<PendingCall>();
    QTimer::singleShot(0, &call->context, [done = std::move(done)] {
        done(std::unexpected(GoogleDocsError{GoogleDocsError::Network, 0, QStringLiteral("not built yet")}));
    });
    return call;
}

} // namespace

GoogleDocsEntry GoogleDocsEntry::newFolder(const QString& title)
{
    GoogleDocsEntry entry;
    entry.title = title;
    entry.kind = QStringLiteral("folder");
    entry.isFolder = true;
    return entry;
}

bool isWeakETag(const QString& etag) { return etag.startsWith(QLatin1String("W/")); }

GoogleDocsClient::Endpoints GoogleDocsClient::endpointsFromSettings()
{
    return {GoogleDocsSettings::loginAddress(), GoogleDocsSettings::feedAddress()};
}

GoogleDocsClient::GoogleDocsClient()
    : GoogleDocsClient(endpointsFromSettings())
{
}

GoogleDocsClient::GoogleDocsClient(Endpoints endpoints, QString serviceName)
    : d(std::make_shared<State>())
{
    d->endpoints = std::move(endpoints);
    d->serviceName = std::move(serviceName);
}

GoogleDocsClient::~GoogleDocsClient() = default;

void GoogleDocsClient::setUserCredentials(const QString& login, const QString& password)
{
    const bool both = !login.isEmpty() && !password.isEmpty();
    d->login = both ? login : QString();
    d->password = both ? password : QString();
}
QString GoogleDocsClient::login() const { return d->login; }
void GoogleDocsClient::setUserAgent(const QString& userAgent) { d->userAgent = userAgent; }
QString GoogleDocsClient::userAgent() const { return d->userAgent; }
void GoogleDocsClient::setTimeout(std::chrono::milliseconds timeout) { d->timeout = timeout; }
std::chrono::milliseconds GoogleDocsClient::timeout() const { return d->timeout; }
bool GoogleDocsClient::isSignedIn() const { return false; }

QUrl GoogleDocsClient::contentsFeedURL(const QString&) const { return {}; }
QUrl GoogleDocsClient::entryURL(const QString&) const { return {}; }
QUrl GoogleDocsClient::folderMembershipURL(const GoogleDocsLink&, const QString&) { return {}; }

std::unique_ptr<GoogleDocsCall> GoogleDocsClient::authenticate(GoogleDocsDone<void> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchFeed(const QUrl&, GoogleDocsDone<GoogleDocsFeed> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchDocList(const QString&, GoogleDocsDone<GoogleDocsFeed> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::insertEntry(const QUrl&, const GoogleDocsEntry&,
                                                              GoogleDocsDone<GoogleDocsEntry> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::updateEntry(const GoogleDocsEntry&,
                                                              GoogleDocsDone<GoogleDocsEntry> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::deleteResource(const QUrl&, const QString&,
                                                                 GoogleDocsDone<void> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchData(const QUrl&, GoogleDocsDone<QByteArray> done)
{
    return notBuilt(std::move(done));
}
std::unique_ptr<GoogleDocsCall> GoogleDocsClient::fetchFile(const QUrl&, const QString&, GoogleDocsProgress,
                                                            GoogleDocsDone<void> done)
{
    return notBuilt(std::move(done));
}

GoogleDocsResult<GoogleDocsFeed> GoogleDocsClient::readFeed(const QByteArray&)
{
    return std::unexpected(GoogleDocsError{GoogleDocsError::BadReply, 0, QStringLiteral("not built yet")});
}
GoogleDocsResult<GoogleDocsEntry> GoogleDocsClient::readEntry(const QByteArray&)
{
    return std::unexpected(GoogleDocsError{GoogleDocsError::BadReply, 0, QStringLiteral("not built yet")});
}
QByteArray GoogleDocsClient::entryAtom(const GoogleDocsEntry&) { return {}; }

} // namespace clients
