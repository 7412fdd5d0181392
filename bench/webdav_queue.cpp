// The remote browsers' queues over the WebDAV backend, as the browser runs them, for
// bench/webdav_queue_vs_rclone.sh. Each command works on the library of $TESSADRIVE_HOME:
//   webdav_queue fill <folder>                 every file of <folder> becomes a checked document
//   webdav_queue up <folder address> [report]  the checked documents (generateUploadList) go up
//                                              through the model's upload queue into the folder
//   webdav_queue down <folder address> [report]  the folder is listed, every file checked and
//                                              fetched by the download queue into the library
// An upload ends with the listing the queue asks for after its last item, as the browser's busy
// alert does; a download ends with the queue. <report> gets a line "<queue ms> <idle KiB>
// <peak KiB>": the time from the queue's start to its end, the resident memory once everything
// but the transfer is set up (VmRSS), and the process's peak (VmHWM).
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "platform/foundation/Paths.h"
#include "remote/RemoteLibrary.h"
#include "WebDAV/WebDavBackend.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

using remote::RemoteBrowserModel;

// A "<name>: <n> kB" line of /proc/self/status, in KiB.
qint64 statusKiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

int fill(store::ManagedObjectContext& context, const QString& folder)
{
    // Copies go through the home's temporary folder, so the batch move leaves the folder as it was.
    const QString staging = foundation::temporaryDirectory() + QStringLiteral("/fill");
    QDir().mkpath(staging);
    QList<FileToAdd> files;
    const QFileInfoList found = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : found) {
        const QString copy = staging + QLatin1Char('/') + file.fileName();
        if (!QFile::copy(file.filePath(), copy)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(file.filePath()));
            return 1;
        }
        files.append({copy, file.completeBaseName(), file.suffix()});
    }
    const FilesAdded added =
        moveFilesIntoLibrary(context, files, nullptr, QDateTime::currentDateTimeUtc().addDays(-1));
    if (!added.failed.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(added.failed.first().first),
                     qPrintable(added.failed.first().second.message));
        return 1;
    }
    for (Attachment* document : added.made)
        document->setChecked(true);
    if (!context.save()) {
        std::fputs("the checks could not be saved\n", stderr);
        return 1;
    }
    std::printf("%lld documents\n", qlonglong(added.made.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (args.size() < 3 || args.size() > 4 ||
        (command != QLatin1String("fill") && command != QLatin1String("up") && command != QLatin1String("down"))) {
        std::fputs("usage: webdav_queue fill <folder> | up <folder address> [report] | down <folder address> [report]\n",
                   stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("TESSADRIVE_HOME")) {
        std::fputs("webdav_queue works on the library of $TESSADRIVE_HOME, which is not set\n", stderr);
        return 2;
    }
    TessadriveAppDelegate::initialize();
    if (!foundation::createHomeLayout()) {
        std::fputs("cannot make the application home\n", stderr);
        return 1;
    }
    TessadriveAppDelegate delegate;
    store::ManagedObjectContext* context = delegate.managedObjectContext();
    if (!context) {
        std::fputs("the store could not be opened\n", stderr);
        return 1;
    }
    if (command == QLatin1String("fill"))
        return fill(*context, args[2]);

    const QString folder = args[2];
    const bool upload = command == QLatin1String("up");
    RemoteBrowserModel model(std::make_unique<WebDavBackend>(QString(), QString(),
                                                             QUrl(folder).adjusted(QUrl::RemovePath).toString()));
    model.setArrival([context](const QString& path, const remote::Entry& entry, int) {
        return remote::enterDownloadedFile(*context, path, entry, nullptr);
    });

    int status = 1;
    qint64 idle = 0;
    QElapsedTimer queueTime;
    const auto startQueue = [&] {
        idle = statusKiB("VmRSS");
        queueTime.start();
        if (upload) {
            std::optional<QList<remote::UploadItem>> items = remote::generateUploadList(*context, {});
            if (!items) {
                std::fputs("no document is checked: run fill first\n", stderr);
                app.exit(1);
                return;
            }
            model.uploadQueue(std::move(*items), folder);
        } else {
            model.checkAllFiles();
            model.downloadChecked();
        }
    };
    bool queueDone = false;
    qint64 queueMs = 0;
    QObject::connect(&model, &RemoteBrowserModel::listed, &app, [&] {
        if (!upload && !queueDone && !queueTime.isValid()) {
            startQueue();
            return;
        }
        if (upload && queueDone) {
            status = 0;
            app.quit();
        }
    });
    QObject::connect(&model, &RemoteBrowserModel::succeeded, &app, [&](RemoteBrowserModel::Operation operation) {
        if (operation != (upload ? RemoteBrowserModel::Operation::Upload : RemoteBrowserModel::Operation::Download))
            return;
        queueDone = true;
        queueMs = queueTime.elapsed();
        if (!upload) {
            status = 0;
            app.quit();
        }
    });
    QObject::connect(&model, &RemoteBrowserModel::failed, &app,
                     [&](RemoteBrowserModel::Operation, const QString& reason) {
                         std::fprintf(stderr, "%s\n", qPrintable(reason));
                         app.exit(1);
                     });
    if (upload)
        QTimer::singleShot(0, &app, startQueue);
    else
        model.listDir(folder);
    app.exec();
    if (status != 0)
        return status;
    if (args.size() == 4) {
        QFile report(args[3]);
        if (!report.open(QIODevice::Append)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
            return 1;
        }
        report.write(QStringLiteral("%1 %2 %3\n").arg(queueMs).arg(idle).arg(statusKiB("VmHWM")).toUtf8());
    }
    return 0;
}
