// The Box.net client as the screens drive it, for bench/boxnet_client_vs_curl.sh. The API key and
// the token come from $BOXNET_API_KEY and $BOXNET_TOKEN, so that the token is on no command line.
//   boxnet_client list <REST base> <folder id> <files>
//       one level listed and its entries sorted by name; <files> files expected
//   boxnet_client get <REST base> <file id> <local path>
//   boxnet_client put <upload base> <folder id> <local path>
//       one file fetched or sent, streamed
#include "platform/clients/BoxNetClient.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

using namespace clients;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (args.size() != 5 || (command != u"list" && command != u"get" && command != u"put")) {
        std::fputs("usage: boxnet_client list <REST base> <folder id> <files>\n"
                   "       boxnet_client get <REST base> <file id> <local path>\n"
                   "       boxnet_client put <upload base> <folder id> <local path>\n",
                   stderr);
        return 2;
    }
    const QUrl base(args[2]);
    const BoxNetClient client({base, base, qEnvironmentVariable("BOXNET_API_KEY")});
    const QString token = qEnvironmentVariable("BOXNET_TOKEN");
    const qint64 id = args[3].toLongLong();
    int status = 1;
    const auto report = [&](const BoxNetError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.reason));
        app.quit();
    };

    std::unique_ptr<BoxNetCall> call;
    if (command == u"list") {
        const qsizetype expected = args[4].toLongLong();
        call = client.startGetAccountTree(token, id, [&](BoxNetResult<BoxNetListing> listing) {
            if (!listing)
                return report(listing.error());
            QList<BoxNetEntry> files;
            for (BoxNetEntry& entry : listing->entries)
                if (!entry.isFolder)
                    files.append(std::move(entry));
            std::sort(files.begin(), files.end(), [](const BoxNetEntry& a, const BoxNetEntry& b) {
                return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
            });
            if (files.size() == expected)
                status = 0;
            else
                std::fprintf(stderr, "listed %lld files, not %lld\n", qlonglong(files.size()), qlonglong(expected));
            app.quit();
        });
    } else {
        const auto done = [&](BoxNetResult<void> result) {
            if (!result)
                return report(result.error());
            status = 0;
            app.quit();
        };
        call = command == u"get" ? client.startDownload(token, id, args[4], {}, done)
                                 : client.startUpload(token, id, args[4], QFileInfo(args[4]).fileName(),
                                                      QStringLiteral("application/octet-stream"), {}, done);
    }
    app.exec();
    return status;
}
