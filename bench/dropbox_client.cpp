// The Dropbox REST client on the command line, for bench/dropbox_client_vs_curl.sh. The service
// and the account come from the environment: DROPBOX_API and DROPBOX_CONTENT (the servers'
// addresses), DROPBOX_KEY and DROPBOX_SECRET (the consumer pair), DROPBOX_EMAIL and
// DROPBOX_PASSWORD. Each command signs in first.
//   dropbox_client list <folder> <entries>
//       the folder's metadata parsed and its entries sorted by path; <entries> expected
//   dropbox_client get <remote file> <local path>      streamed into the local file
//   dropbox_client put <local path> <remote folder>    streamed from the local file
//   dropbox_client sign GET|POST <api|content> <path>
//       prints the address of "/0<path>" signed in its query, for another program to load
#include "platform/clients/DropboxRestClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

using namespace clients;

namespace {

QUrl querySigned(const DropboxSession& session, const QByteArray& method, QUrl url)
{
    QList<std::pair<QString, QString>> oauth{
        {"oauth_consumer_key", session.consumerKey()},
        {"oauth_nonce", QString::number(QRandomGenerator::system()->generate64(), 36)},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", QString::number(QDateTime::currentSecsSinceEpoch())},
        {"oauth_token", session.accessToken()},
        {"oauth_version", "1.0"},
    };
    oauth.append({"oauth_signature", QString::fromLatin1(dropboxOAuthSignature(method, url, oauth, session.consumerSecret(),
                                                                                 session.accessTokenSecret()))});
    QStringList items;
    for (const auto& [name, value] : oauth)
        items << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    const bool list = command == u"list" && args.size() == 4;
    const bool get = command == u"get" && args.size() == 4;
    const bool put = command == u"put" && args.size() == 4;
    const bool sign = command == u"sign" && args.size() == 5;
    if (!list && !get && !put && !sign) {
        std::fputs("usage: dropbox_client list <folder> <entries> | get <remote> <local> | put <local> <folder>\n"
                   "       dropbox_client sign GET|POST <api|content> <path>\n",
                   stderr);
        return 2;
    }
    DropboxSession session(qEnvironmentVariable("DROPBOX_KEY"), qEnvironmentVariable("DROPBOX_SECRET"));
    const QUrl api(qEnvironmentVariable("DROPBOX_API"));
    const QUrl content(qEnvironmentVariable("DROPBOX_CONTENT"));
    DropboxRestClient client(session, api, content);
    int status = 1;
    std::unique_ptr<DropboxCall> call;
    const auto failed = [&](const DropboxError& error) {
        std::fprintf(stderr, "failed %d %s\n", error.code, qPrintable(error.details));
        app.exit(1);
    };
    const auto finished = [&](const DropboxResult<void>& result) {
        if (!result)
            return failed(result.error());
        status = 0;
        app.quit();
    };

    auto login = client.loginWithEmail(qEnvironmentVariable("DROPBOX_EMAIL"), qEnvironmentVariable("DROPBOX_PASSWORD"),
                                       [&](DropboxResult<void> signedIn) {
        if (!signedIn)
            return failed(signedIn.error());
        if (list) {
            call = client.loadMetadata(args[2], std::nullopt, [&](DropboxResult<DropboxMetadata> folder) {
                if (!folder)
                    return failed(folder.error());
                QList<DropboxMetadata>& entries = folder->contents;
                std::sort(entries.begin(), entries.end(),
                          [](const DropboxMetadata& a, const DropboxMetadata& b) { return a.path < b.path; });
                if (entries.size() != args[3].toLongLong()) {
                    std::fprintf(stderr, "listed %lld entries\n", qlonglong(entries.size()));
                    return failed({0, "wrong count"});
                }
                status = 0;
                app.quit();
            });
        } else if (get) {
            call = client.loadFile(args[2], args[3], {}, finished);
        } else if (put) {
            call = client.uploadFile(QFileInfo(args[2]).fileName(), args[3], args[2], {}, finished);
        } else {
            const QUrl base = args[3] == u"api" ? api : content;
            QUrl url = base;
            url.setPath(base.path() + "/0" + args[4], QUrl::DecodedMode);
            std::printf("%s\n", querySigned(session, args[2].toLatin1(), url).toEncoded().constData());
            status = 0;
            app.quit();
        }
    });
    app.exec();
    return status;
}
