#pragma once
// The web-sharing server with the program's connections over one folder, as the benchmark
// servers run it: listens on `port` and runs the event loop until the process is killed.
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPServer.h"
#include "sharing/FSWHTTPConnection.h"

#include <QCoreApplication>
#include <cstdio>

// `factory`: the connections; the share's unless another is given.
inline int serveSharing(const QString& folder, int port,
                        httpserver::HTTPServer::ConnectionFactory factory = FSWHTTPConnection::factory())
{
    foundation::UserDefaults::standardUserDefaults().setInteger(port, QStringLiteral("WebServerTestPort"));
    httpserver::HTTPServer server;
    server.setType(QStringLiteral("_http._tcp."));
    server.setDocumentRoot(QUrl::fromLocalFile(folder));
    server.setConnectionFactory(std::move(factory));
    if (auto started = server.start(); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().message));
        return 1;
    }
    std::printf("listening on %d\n", server.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
