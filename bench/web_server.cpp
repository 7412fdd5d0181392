// The web-sharing server serving one folder, for bench/web_server_vs_nginx.sh:
//   web_server <folder> <port>
// Runs until killed. The application home is $TESSADRIVE_HOME, as for the program.
#include "ServeSharing.h"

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
    // A bare folder is no library, and the share gives out the library's documents alone: the
    // files go out through the server's own connection, the one every answer is written by.
    return serveSharing(args[1], args[2].toInt(), {});
}
