// The Google Docs client as the browser drives it, for bench/gdocs_client_vs_curl.sh and
// bench/gdocs_transfer_vs_curl.sh: a sign-in, then
//  - list: one folder's contents gathered over every page of its feed, and its entries sorted by
//    title as the browser's "Name" order sorts them;
//  - put: a file uploaded as a new document by the resumable exchange, in chunks;
//  - get: an address (an export) fetched into a file.
// The login and password come from $GDOCS_LOGIN and $GDOCS_PASSWORD, so that the password is on
// no command line.
//   gdocs_client list <sign-in base> <feed root> <folder id> <entries>
//       <entries> entries expected
//   gdocs_client put <sign-in base> <feed root> <file>
//   gdocs_client get <sign-in base> <feed root> <address> <target>
#include "platform/clients/GoogleDocsClient.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

using namespace clients;

namespace {

int usage()
{
    std::fputs("usage: gdocs_client list <sign-in base> <feed root> <folder id> <entries>\n"
               "       gdocs_client put <sign-in base> <feed root> <file>\n"
               "       gdocs_client get <sign-in base> <feed root> <address> <target>\n",
               stderr);
    return 2;
}

// Ends the loop with the failure's words, or with success.
template <typename T>
bool report(QCoreApplication& app, const GoogleDocsResult<T>& result)
{
    if (!result)
        std::fprintf(stderr, "%s\n", qPrintable(result.error().reason));
    app.quit();
    return bool(result);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString what = args.value(1);
    if (!((what == u"list" && args.size() == 6) || (what == u"put" && args.size() == 5)
          || (what == u"get" && args.size() == 6)))
        return usage();
    GoogleDocsClient client({QUrl(args[2]), QUrl(args[3])});
    client.setUserCredentials(qEnvironmentVariable("GDOCS_LOGIN"), qEnvironmentVariable("GDOCS_PASSWORD"));
    int status = 1;
    std::unique_ptr<GoogleDocsCall> call;
    if (what == u"put") {
        const QString path = args[4];
        const GoogleDocsUpload upload{path, QFileInfo(path).fileName(), QStringLiteral("document"),
                                      QStringLiteral("application/octet-stream"), QFileInfo(path).fileName(), {}};
        call = client.uploadFile(upload, {}, [&](GoogleDocsResult<GoogleDocsEntry> entry) {
            status = report(app, entry) ? 0 : 1;
        });
    } else if (what == u"get") {
        call = client.fetchFile(QUrl(args[4]), args[5], {},
                                [&](GoogleDocsResult<void> done) { status = report(app, done) ? 0 : 1; });
    } else {
        const qsizetype expected = args[5].toLongLong();
        call = client.fetchDocList(args[4], [&](GoogleDocsResult<GoogleDocsFeed> feed) {
            if (!report(app, feed))
                return;
            QList<GoogleDocsEntry> rows = std::move(feed->entries);
            std::sort(rows.begin(), rows.end(), [](const GoogleDocsEntry& a, const GoogleDocsEntry& b) {
                return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
            });
            if (rows.size() == expected)
                status = 0;
            else
                std::fprintf(stderr, "listed %lld entries, not %lld\n", qlonglong(rows.size()), qlonglong(expected));
            std::fprintf(stderr, "%d pages\n", feed->pages);
        });
    }
    app.exec();
    return status;
}
