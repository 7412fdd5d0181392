// The FTP browser's model and backend, as the browser drives them, for
// bench/ftp_browser_vs_curl.sh. The account is "bench" with the password in $FTP_PASSWORD.
//   ftp_browser list <folder address> <files> [report]
//       the folder listed into the model's sorted rows; <files> rows of files expected; [report]
//       gets "<ms>", the request to the sorted rows
//   ftp_browser get <file address> <local path>
//   ftp_browser put <local path> <file address>
//       one file fetched or sent by the backend, streamed
#include "ftp/FtpBackend.h"
#include "remote/RemoteBrowserModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    const bool list = command == QLatin1String("list") && (args.size() == 4 || args.size() == 5);
    const bool get = command == QLatin1String("get") && args.size() == 4;
    const bool put = command == QLatin1String("put") && args.size() == 4;
    if (!list && !get && !put) {
        std::fputs("usage: ftp_browser list <folder address> <files> [report]\n"
                   "       ftp_browser get <file address> <local path>\n"
                   "       ftp_browser put <local path> <file address>\n",
                   stderr);
        return 2;
    }
    const FtpAccount account{QStringLiteral("bench"), qEnvironmentVariable("FTP_PASSWORD")};
    int status = 1;

    if (list) {
        remote::RemoteBrowserModel model(std::make_unique<FtpBackend>(account));
        const qsizetype expected = args[3].toLongLong();
        const QString report = args.value(4);
        QElapsedTimer clock;
        QObject::connect(&model, &remote::RemoteBrowserModel::failed, &app,
                         [&](remote::RemoteBrowserModel::Operation, const QString& reason) {
                             std::fprintf(stderr, "%s\n", qPrintable(reason));
                             app.exit(1);
                         });
        QObject::connect(&model, &remote::RemoteBrowserModel::listed, &app, [&] {
            const QByteArray ms = QByteArray::number(double(clock.nsecsElapsed()) / 1e6, 'f', 1) + '\n';
            if (model.listEntries().size() != expected) {
                std::fprintf(stderr, "listed %lld files, not %lld\n", qlonglong(model.listEntries().size()),
                             qlonglong(expected));
            } else {
                QFile out(report);
                if (report.isEmpty())
                    std::fputs(ms.constData(), stdout);
                else if (out.open(QIODevice::Append))
                    out.write(ms);
                status = 0;
            }
            app.quit();
        });
        clock.start();
        model.listDir(args[2]);
        app.exec();
        return status;
    }

    FtpBackend backend(account);
    const auto done = [&](remote::Result<void> result) {
        if (!result)
            std::fprintf(stderr, "%s\n", qPrintable(result.error().text));
        status = result ? 0 : 1;
        app.quit();
    };
    const std::unique_ptr<remote::Request> request =
        get ? backend.download(args[2], args[3], [](qint64, qint64) {}, done)
            : backend.uploadFile(args[2], args[3], [](qint64, qint64) {}, done);
    app.exec();
    return status;
}
