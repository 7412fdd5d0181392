// The Google Docs client as the browser drives it, for bench/gdocs_client_vs_curl.sh: a sign-in,
// one folder's contents gathered over every page of its feed, and its entries sorted by title as
// the browser's "Name" order sorts them. The login and password come from $GDOCS_LOGIN and
// $GDOCS_PASSWORD, so that the password is on no command line.
//   gdocs_client list <sign-in base> <feed root> <folder id> <entries>
//       <entries> entries expected
#include "platform/clients/GoogleDocsClient.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

using namespace clients;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || args[1] != u"list") {
        std::fputs("usage: gdocs_client list <sign-in base> <feed root> <folder id> <entries>\n", stderr);
        return 2;
    }
    GoogleDocsClient client({QUrl(args[2]), QUrl(args[3])});
    client.setUserCredentials(qEnvironmentVariable("GDOCS_LOGIN"), qEnvironmentVariable("GDOCS_PASSWORD"));
    const qsizetype expected = args[5].toLongLong();
    int status = 1;
    const auto call = client.fetchDocList(args[4], [&](GoogleDocsResult<GoogleDocsFeed> feed) {
        if (!feed) {
            std::fprintf(stderr, "%s\n", qPrintable(feed.error().reason));
            return app.quit();
        }
        QList<GoogleDocsEntry> rows = std::move(feed->entries);
        std::sort(rows.begin(), rows.end(), [](const GoogleDocsEntry& a, const GoogleDocsEntry& b) {
            return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
        });
        if (rows.size() == expected)
            status = 0;
        else
            std::fprintf(stderr, "listed %lld entries, not %lld\n", qlonglong(rows.size()), qlonglong(expected));
        std::fprintf(stderr, "%d pages\n", feed->pages);
        app.quit();
    });
    app.exec();
    return status;
}
