/*
 * Joins an HTTP server and a network publisher into the one server that WebSharing drives, and
 * gathers the machine's values for it. The settings go to the HTTP server before it starts;
 * publishing comes second, because it announces the port then in use.
 */
#include "library/WebSharingServer.h"

#include "platform/foundation/Paths.h"
#include "platform/httpserver/HTTPServer.h"
#include "platform/system/DnsServicePublisher.h"
#include "platform/system/IdleTimer.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/MyIP.h"

#include <QSysInfo>
#include <cstdio>

namespace {

class PublishedHTTPServer : public WebSharing::Server {
public:
    std::expected<void, QString> start(const WebSharing::ServerSettings& settings) override
    {
        m_server.setType(settings.type);
        m_server.setDocumentRoot(settings.documentRoot);
        m_server.setName(settings.name);
        m_server.setPort(settings.port);
        m_server.setConnectionFactory(FSWHTTPConnection::factory());
        if (auto started = m_server.start(); !started)
            return std::unexpected(started.error().message);
        // An empty type asks for no publishing, and the start still counts as a success.
        if (settings.type.isEmpty())
            return {};
        // Sharing works by address all the same; the name on the network is a convenience.
        if (auto published = m_publisher.publish(settings.name, settings.type, m_server.port()); !published)
            std::fprintf(stderr, "tessadrive: web sharing is not published on the local network: %s\n",
                         qPrintable(published.error().message));
        return {};
    }

    void stop() override
    {
        // Withdrawn first, so that the name is not announced for a server that has already
        // stopped.
        m_publisher.withdraw();
        m_server.stop();
    }

    quint16 port() const override { return m_server.port(); }
    QString publishedName() const override { return m_publisher.isPublished() ? m_publisher.hostName() : QString(); }

private:
    httpserver::HTTPServer m_server;
    sys::DnsServicePublisher m_publisher;
};

// The entry "en0" of the interface addresses is the Wi-Fi's.
QString wifiAddress()
{
    const auto ips = MyIP::sharedInstance().ipsForInterfaces();
    // Without an "en0" entry the result is a null string, just as when there is no list.
    return ips ? ips->value(QStringLiteral("en0")) : QString();
}

} // namespace

std::unique_ptr<WebSharing::Server> makeWebSharingServer() { return std::make_unique<PublishedHTTPServer>(); }

WebSharing::Platform webSharingPlatform()
{
    // The address goes in as a function, read anew at each start; the folder and host name are
    // fixed by this call.
    return {wifiAddress, makeWebSharingServer, foundation::documentsDirectory(), QSysInfo::machineHostName(),
            &sys::IdleTimer::shared()};
}
