// The web-sharing server serving one folder, for bench/web_server_vs_nginx.sh:
//   web_server <folder> <port>
// Runs until killed. The application home is $TESSADRIVE_HOME, as for the program.
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPServer.h"
#include "sharing/FSWHTTPConnection.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: web_server <folder> <port>\n");
        return 2;
    }
    foundation::UserDefaults::standardUserDefaults().setInteger(args[2].toInt(), QStringLiteral("WebServerTestPort"));
    httpserver::HTTPServer server;
    server.setType(QStringLiteral("_http._tcp."));
    server.setDocumentRoot(QUrl::fromLocalFile(args[1]));
    server.setConnectionFactory(FSWHTTPConnection::factory());
    if (auto started = server.start(); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().message));
        return 1;
    }
    std::printf("listening on %d\n", server.port());
    std::fflush(stdout);
    return app.exec();
}
