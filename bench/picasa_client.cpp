// The photo-album client as the photo screens drive it, for bench/picasa_client_vs_curl.sh and
// bench/picasa_transfer_vs_curl.sh: a sign-in, then
//  - list: an album's photo feed gathered over every page, its entries sorted by title as the
//    photo list sorts them;
//  - put: a file uploaded into the album by the resumable exchange, in chunks.
// The login and password come from $PICASA_LOGIN and $PICASA_PASSWORD, so that the password is on
// no command line. $PICASA_CA names the certificate of the benchmark's own service, trusted beside
// the system's (peers are verified all the same).
//   picasa_client list <sign-in base> <API base> <feed address> <entries>
//       <entries> photos expected
//   picasa_client put <sign-in base> <API base> <create-media address> <file> <MIME type>
#include "BenchCertificate.h"
#include "platform/clients/PicasaClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <cstdio>

using namespace clients;

namespace {

int usage()
{
    std::fputs("usage: picasa_client list <sign-in base> <API base> <feed address> <entries>\n"
               "       picasa_client put <sign-in base> <API base> <create-media address> <file> <MIME type>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString what = args.value(1);
    if (!((what == u"list" && args.size() == 6) || (what == u"put" && args.size() == 7)))
        return usage();
    if (!bench::trustCertificateFrom("PICASA_CA")) {
        std::fprintf(stderr, "no certificate in $PICASA_CA\n");
        return 2;
    }
    PicasaClient client({QUrl(args[2]), QUrl(args[3])});
    client.setUserCredentials(qEnvironmentVariable("PICASA_LOGIN"), qEnvironmentVariable("PICASA_PASSWORD"));
    int status = 1;
    const auto failed = [&](const GDataError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.reason));
        app.quit();
    };
    std::unique_ptr<GDataCall> call;
    if (what == u"put") {
        const QString path = args[5];
        const PicasaUpload upload{QUrl(args[4]), path, QFileInfo(path).fileName(), {}, args[6], QFileInfo(path).fileName()};
        call = client.uploadMedia(upload, {}, [&](GDataResult<PicasaEntry> entry) {
            if (!entry)
                return failed(entry.error());
            status = entry->size == QFileInfo(path).size() ? 0 : 1;
            app.quit();
        });
    } else {
        const qsizetype expected = args[5].toLongLong();
        call = client.fetchFeed(QUrl(args[4]), [&](GDataResult<PicasaFeed> feed) {
            if (!feed)
                return failed(feed.error());
            QList<PicasaEntry> rows = std::move(feed->entries);
            std::sort(rows.begin(), rows.end(), [](const PicasaEntry& a, const PicasaEntry& b) {
                return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
            });
            if (rows.size() == expected)
                status = 0;
            else
                std::fprintf(stderr, "listed %lld photos, not %lld\n", qlonglong(rows.size()), qlonglong(expected));
            std::fprintf(stderr, "%d pages\n", feed->pages);
            app.quit();
        });
    }
    app.exec();
    return status;
}
