// One folder of a WebDAV server listed into the remote browser's model, as the WebDAV screen
// lists it, for bench/webdav_list_vs_rclone.sh:
//   webdav_list <folder address> [files [times file]]
// Exits once the model holds the folder's rows, sorted by name, and prints the milliseconds
// from the PROPFIND to the sorted rows, or appends them as a line to [times file] (the script
// times the whole process from outside and keeps this figure beside it). With [files], a
// listing of another number of files is a failure: a short listing must not pass for a fast one.
#include "WebDAV/WebDavBackend.h"
#include "remote/RemoteBrowserModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: webdav_list <folder address> [files [times file]]\n");
        return 2;
    }
    const QString folder = args[1];
    const qsizetype expected = args.size() >= 3 ? args[2].toLongLong() : -1;
    QFile times(args.size() == 4 ? args[3] : QString());
    if (args.size() == 4 && !times.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[3]), qPrintable(times.errorString()));
        return 1;
    }

    // The folder's server as the account's address; no login, so no folder counts as the
    // account's own root.
    remote::RemoteBrowserModel model(std::make_unique<WebDavBackend>(QString(), QString(), folder));
    QElapsedTimer clock;
    int status = 1;
    QObject::connect(&model, &remote::RemoteBrowserModel::listed, &app, [&] {
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const qsizetype files = model.listEntries().size();
        if (expected >= 0 && files != expected) {
            std::fprintf(stderr, "listed %lld files, not %lld\n", qlonglong(files), qlonglong(expected));
        } else {
            const QByteArray line = QByteArray::number(ms, 'f', 1) + '\n';
            if (times.isOpen())
                times.write(line);
            else
                std::fputs(line.constData(), stdout);
            status = 0;
        }
        app.quit();
    });
    QObject::connect(&model, &remote::RemoteBrowserModel::failed, &app,
                     [&](remote::RemoteBrowserModel::Operation, const QString& reason) {
                         std::fprintf(stderr, "%s\n", qPrintable(reason));
                         app.quit();
                     });
    clock.start();
    model.listDir(folder);
    app.exec();
    return status;
}
