#include "fourshared/ForSharedClient.h"

#include "platform/clients/ForSharedSettings.h"

#include <QObject>
#include <QTimer>

#include <utility>

namespace fourshared {

namespace {

const QString kEndpointPath = QStringLiteral("/jax2/DesktopApp");

class PendingCall final : public ForSharedCall {
public:
    QObject context;
};

template <typename T>
std::unique_ptr<ForSharedCall> notBuiltYet(ForSharedDone<T> done)
{
    auto call = std::make_unique<PendingCall>();
    QTimer::singleShot(0, &call->context, [done = std::move(done)] {
        done(std::unexpected(ForSharedError{ForSharedError::Network, QStringLiteral("not built yet"), {}}));
    });
    return call;
}

} // namespace

ForSharedClient::Endpoints ForSharedClient::endpointsFromSettings()
{
    return {clients::ForSharedSettings::apiAddress(), clients::ForSharedSettings::serviceNamespace()};
}

QUrl ForSharedClient::signUpURL()
{
    QUrl url = clients::ForSharedSettings::webAddress();
    url.setPath(QStringLiteral("/signup.jsp"));
    return url;
}

ForSharedClient::ForSharedClient(QString login, QString password)
    : ForSharedClient(endpointsFromSettings(), std::move(login), std::move(password))
{
}

ForSharedClient::ForSharedClient(Endpoints endpoints, QString login, QString password)
    : m_endpoints(std::move(endpoints))
    , m_login(std::move(login))
    , m_password(std::move(password))
{
}

void ForSharedClient::setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
std::chrono::milliseconds ForSharedClient::timeout() const { return m_timeout; }

SoapEndpoint ForSharedClient::soapEndpoint() const
{
    QUrl url = m_endpoints.api;
    url.setPath(kEndpointPath);
    return {url, m_endpoints.serviceNamespace};
}

std::unique_ptr<ForSharedCall> ForSharedClient::startLogin(ForSharedDone<void> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetRoot(ForSharedDone<File> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetItems(qint64, ForSharedDone<QList<File>> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startGetDirInfo(qint64, ForSharedDone<File> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startDelete(const File&, ForSharedDone<void> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startRename(const File&, const QString&,
                                                            ForSharedDone<void> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startPasteFilesDirs(qint64, const QList<qint64>&,
                                                                    const QList<qint64>&,
                                                                    ForSharedDone<void> done) const
{
    return notBuiltYet(std::move(done));
}

std::unique_ptr<ForSharedCall> ForSharedClient::startCreateNewFolder(qint64, const QString&,
                                                                     ForSharedDone<qint64> done) const
{
    return notBuiltYet(std::move(done));
}

} // namespace fourshared
