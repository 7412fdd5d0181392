/*
 * Makes the server's connection objects and answers what the base asks about access. The
 * connections of one factory carry the same form token, so a form printed on one can be posted on
 * another. The password is looked up on first need and kept; requests must authenticate unless it
 * is empty.
 */
#include "sharing/FSWHTTPConnection.h"

#include "core/RegisteredSettings.h"
#include "core/SettingsKeysSharing.h"
#include "sharing/FormGuard.h"
#include "sharing/MyIP.h"
#include "sharing/UploadReceiver.h"

FSWHTTPConnection::FSWHTTPConnection(QTcpSocket* socket, httpserver::HTTPServer& server, QByteArray formToken)
    : HTTPConnection(socket, server), formToken_(std::move(formToken))
{
}

// Defined here, where UploadReceiver is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
FSWHTTPConnection::~FSWHTTPConnection() = default;

httpserver::HTTPServer::ConnectionFactory FSWHTTPConnection::factory() { return factory(FormGuard::newToken()); }

httpserver::HTTPServer::ConnectionFactory FSWHTTPConnection::factory(QByteArray formToken)
{
    return [formToken = std::move(formToken)](QTcpSocket* socket,
                                              httpserver::HTTPServer& server) -> std::unique_ptr<httpserver::HTTPConnection> {
        // Copied, not moved: the factory runs once per connection and must keep the token for the
        // next one.
        return std::make_unique<FSWHTTPConnection>(socket, server, formToken);
    };
}

QString FSWHTTPConnection::formAction() const { return FormGuard::formAction(formToken_); }

bool FSWHTTPConnection::isPasswordProtected(const QString&) { return !passwordForUser({}).isEmpty(); }

bool FSWHTTPConnection::useDigestAccessAuthentication() { return true; }

QString FSWHTTPConnection::passwordForUser(const QString&)
{
    // An unset optional means not read yet; an empty password is a value too and is not looked up
    // again.
    if (!password_)
        password_ = RegisteredSettings::secretForKey(SettingsKeys::WebSharingPasswordKey);
    return *password_;
}

void FSWHTTPConnection::optionsResponseForURI()
{
    // POST is taken but not listed: to WebDAV clients the share shows itself read-only.
    sendResponse(200,
                 {{"DAV", "1,2"},
                  {"MS-Author-Via", "DAV"},
                  {"Versioning-Support", "DAV:basicversioning"},
                  {"DASL", "<DAV:sql>"},
                  {"Public", "GET, HEAD, OPTIONS, PROPFIND"},
                  {"Allow", "GET, HEAD, OPTIONS, PROPFIND"}},
                 nullptr, true);
}

QString FSWHTTPConnection::myIP() const
{
    const auto ips = MyIP::sharedInstance().ipsForInterfaces();
    return ips ? ips->value(QStringLiteral("en0")) : QString();
}
