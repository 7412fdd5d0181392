// One file down from or up to a WebDAV server through the WebDAV backend, as the browsers
// fetch and send files, for bench/webdav_transfer_vs_curl.sh:
//   webdav_transfer get <address> <local file>
//   webdav_transfer put <local file> <address>
// Exits once the transfer has ended: 0 when it succeeded, else 1 with the reason on stderr.
#include "WebDAV/WebDavBackend.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool get = args.size() == 4 && args[1] == QLatin1String("get");
    const bool put = args.size() == 4 && args[1] == QLatin1String("put");
    if (!get && !put) {
        std::fprintf(stderr, "usage: webdav_transfer get <address> <local file> | put <local file> <address>\n");
        return 2;
    }
    const QString address = get ? args[2] : args[3];
    const QString local = get ? args[3] : args[2];

    WebDavBackend backend(QString(), QString(), QUrl(address).adjusted(QUrl::RemovePath).toString());
    int status = 1;
    // The browsers follow the progress for their busy alert; so does this, at the same cost.
    qint64 moved = 0;
    const auto progress = [&](qint64 bytes, qint64) { moved = bytes; };
    const auto done = [&](remote::Result<void> result) {
        if (result)
            status = 0;
        else
            std::fprintf(stderr, "%s\n", qPrintable(result.error().text));
        app.quit();
    };
    const auto request = get ? backend.download(address, local, progress, done)
                             : backend.uploadFile(local, address, progress, done);
    app.exec();
    if (status == 0 && moved == 0)
        std::fprintf(stderr, "no progress was reported\n");
    return status;
}
