// The SFTP browser's model over the SFTP backend, as the browser drives it, for
// bench/sftp_browser_vs_openssh.sh. The account is "alice" with the password in $SFTP_PASSWORD
// at 127.0.0.1:<port>; host keys are kept in memory only.
//   sftp_browser list <port> <folder address> <files> [report]
//       the folder listed into the model's sorted rows; <files> rows of files expected
//   sftp_browser queue <port> <local folder> <folder address> <download folder> [report]
//       every file of <local folder> sent by the upload queue into the folder, which the model
//       then lists; every file of that listing checked and fetched by the download queue, each
//       arrival moved into <download folder>
// [report] gets a line: for list "<ms>", the request to the sorted rows; for queue "<up ms>
// <down ms> <longest main-thread stretch ms>", the stretch measured by a 5 ms timer over both
// queues (how long the screen would not have answered a tap).
#include "SFTP/FLXSSHSession.h"
#include "SFTP/SftpBackend.h"
#include "remote/RemoteBrowserModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

using remote::RemoteBrowserModel;

bool appendReport(const QString& path, const QByteArray& line)
{
    if (path.isEmpty()) {
        std::fputs(line.constData(), stdout);
        return true;
    }
    QFile report(path);
    if (!report.open(QIODevice::Append) || report.write(line) != line.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The longest time between two turns of a 5 ms timer: what the main thread spent on one thing.
class StretchProbe {
public:
    StretchProbe()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    const bool list = command == QLatin1String("list") && (args.size() == 5 || args.size() == 6);
    const bool queue = command == QLatin1String("queue") && (args.size() == 6 || args.size() == 7);
    if (!list && !queue) {
        std::fputs("usage: sftp_browser list <port> <folder address> <files> [report]\n"
                   "       sftp_browser queue <port> <local folder> <folder address> <download folder> [report]\n",
                   stderr);
        return 2;
    }
    const quint16 port = quint16(args[2].toUInt());
    FLXSSHHostFingerprints fingerprints;
    RemoteBrowserModel model(std::make_unique<SftpBackend>(
        SftpAccount{QStringLiteral("alice"), qEnvironmentVariable("SFTP_PASSWORD"), port}, &fingerprints));
    int status = 1;
    QObject::connect(&model, &RemoteBrowserModel::failed, &app, [&](RemoteBrowserModel::Operation, const QString& reason) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        app.exit(1);
    });
    QElapsedTimer clock;

    if (list) {
        const QString folder = args[3];
        const qsizetype expected = args[4].toLongLong();
        const QString report = args.value(5);
        QObject::connect(&model, &RemoteBrowserModel::listed, &app, [&] {
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (model.listEntries().size() != expected) {
                std::fprintf(stderr, "listed %lld files, not %lld\n", qlonglong(model.listEntries().size()),
                             qlonglong(expected));
            } else if (appendReport(report, QByteArray::number(ms, 'f', 1) + '\n')) {
                status = 0;
            }
            app.quit();
        });
        clock.start();
        model.listDir(folder);
        app.exec();
        return status;
    }

    const QString localFolder = args[3];
    const QString folder = model.backend().folderAddress(args[4]);
    const QString downloads = args[5];
    const QString report = args.value(6);
    QList<remote::UploadItem> items;
    for (const QFileInfo& file : QDir(localFolder).entryInfoList(QDir::Files, QDir::Name))
        items.append({file.fileName(), file.filePath(), {}, {}});
    model.setArrival([&](const QString& path, const remote::Entry& entry, int) -> remote::Result<void> {
        if (!QFile::rename(path, downloads + QLatin1Char('/') + entry.displayName()))
            return std::unexpected(remote::Failure{QStringLiteral("cannot keep %1").arg(entry.displayName())});
        return {};
    });
    StretchProbe probe;
    qint64 upMs = -1;
    qint64 downMs = -1;
    QObject::connect(&model, &RemoteBrowserModel::succeeded, &app, [&](RemoteBrowserModel::Operation operation) {
        if (operation == RemoteBrowserModel::Operation::Upload) {
            upMs = clock.elapsed();
        } else if (operation == RemoteBrowserModel::Operation::Download) {
            downMs = clock.elapsed();
            status = appendReport(report, QStringLiteral("%1 %2 %3\n").arg(upMs).arg(downMs).arg(probe.longestMs()).toUtf8())
                ? 0
                : 1;
            app.quit();
        }
    });
    // The listing after the uploads is the one the downloads check their files in.
    QObject::connect(&model, &RemoteBrowserModel::listed, &app, [&] {
        if (upMs < 0 || downMs >= 0)
            return;
        if (model.listEntries().size() != items.size()) {
            std::fprintf(stderr, "listed %lld files, not %lld\n", qlonglong(model.listEntries().size()),
                         qlonglong(items.size()));
            app.exit(1);
            return;
        }
        clock.restart();
        model.checkAllFiles();
        model.downloadChecked();
    });
    QTimer::singleShot(0, &app, [&] {
        probe.start();
        clock.start();
        model.uploadQueue(items, folder);
    });
    app.exec();
    return status;
}
