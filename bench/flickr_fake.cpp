// The tests' Flickr fake (tests/support/FakeFlickrService) as a process of its own, for
// bench/flickr_upload_vs_curl.sh and bench/flickr_thumbnails_vs_curl.sh: over HTTPS with a
// certificate made for the run, for 127.0.0.1 and the fake's names, written to <certificate>
// so that curl and bench/flickr_client trust it. The application's key and secret and the one
// account's token come from $FLICKR_KEY, $FLICKR_SECRET and $FLICKR_TOKEN, so that none is on a
// command line. Once it listens it prints "port N"; then it takes commands on standard input,
// one a line, each answered by one line:
//   photos <count>     that many public photos of the account, on farms 1 to 9  -> "ok <count>"
//   set <count> <title>  a set of the account of the last <count> photos        -> "ok <id>"
//   frob <frob>        the sign-in page hands it back, for the account's token   -> "ok"
//   last               the photo made last (an upload's): "<id> <bytes> <file>", or "none"
//   requests           how many requests it has had                              -> "<count>"
// The end of its input ends it.
//   flickr_fake <certificate> [latency ms]
#include "support/FakeFlickrService.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

using testsupport::FakeFlickrService;

namespace {

const FakeFlickrService::User kUser{QStringLiteral("31415926@N01"), QStringLiteral("bench"), QStringLiteral("Bench")};

QString answer(FakeFlickrService& service, const QString& line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (command == u"photos" && words.size() == 2) {
        const int count = words[1].toInt();
        for (int i = 0; i < count; ++i)
            service.addPhoto({.owner = kUser.nsid, .title = QStringLiteral("photo %1").arg(i, 5, 10, QLatin1Char('0')),
                              .farm = QString::number(1 + i % 9), .size = QSize(1024, 768)});
        return QStringLiteral("ok %1").arg(count);
    }
    if (command == u"set" && words.size() >= 3) {
        QStringList ids;
        for (const FakeFlickrService::Photo& photo : service.photos())
            ids << photo.id;
        ids = ids.mid(std::max<qsizetype>(0, ids.size() - words[1].toInt()));
        return QStringLiteral("ok %1").arg(service.addPhotoset({.owner = kUser.nsid, .title = words.mid(2).join(u' '), .photos = ids}));
    }
    if (command == u"frob" && words.size() == 2) {
        service.addFrob(words[1], qEnvironmentVariable("FLICKR_TOKEN"), kUser);
        return QStringLiteral("ok");
    }
    if (command == u"last") {
        const QList<FakeFlickrService::Photo> photos = service.photos();
        if (photos.isEmpty())
            return QStringLiteral("none");
        const FakeFlickrService::Photo& last = photos.back();
        return QStringLiteral("%1 %2 %3").arg(last.id).arg(last.fileSize).arg(service.uploadedFilePath(last.id));
    }
    if (command == u"requests")
        return QString::number(service.requests().size());
    return QStringLiteral("unknown command");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: flickr_fake <certificate> [latency ms]\n", stderr);
        return 2;
    }
    FakeFlickrService service(qEnvironmentVariable("FLICKR_KEY"), qEnvironmentVariable("FLICKR_SECRET"),
                              FakeFlickrService::Transport::Https);
    if (!service.start()) {
        std::fputs("the fake could not start\n", stderr);
        return 1;
    }
    service.addToken(qEnvironmentVariable("FLICKR_TOKEN"), kUser);
    service.setLatency(std::chrono::milliseconds(args.value(2, QStringLiteral("0")).toInt()));
    QFile certificate(args[1]);
    if (!certificate.open(QIODevice::WriteOnly) || certificate.write(service.certificate().toPem()) <= 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    certificate.close();
    std::printf("port %u\n", unsigned(service.port()));
    std::fflush(stdout);
    // The fake answers on its own thread; this one only reads the commands.
    for (std::string line; std::getline(std::cin, line);) {
        std::printf("%s\n", qPrintable(answer(service, QString::fromStdString(line))));
        std::fflush(stdout);
    }
    return 0;
}
