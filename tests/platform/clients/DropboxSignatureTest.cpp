/*
 * Signs a table of requests with dropboxOAuthSignature and has a Python script sign the same
 * requests, then compares the two lists. Each case takes two routes: as decoded name and value
 * pairs into our function, and as an encoded URL and body inside a JSON array for the script.
 * Results are matched by position only, so both sides have to keep the order of the table.
 */
#include "platform/clients/DropboxRestClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

using namespace clients;

namespace {

using Params = QList<std::pair<QString, QString>>;

struct Case {
    const char* what;
    QByteArray method;
    QUrl url;      // with the query the request sends
    Params form;   // the POST form, empty for none
    QString token; // empty: signed with the consumer pair alone
    QString consumerSecret;
    QString tokenSecret;
};

// The path is given decoded and the query already encoded. A percent sign in the path is plain
// text, so "%20" goes out as "%2520", while "hash=ab%2Bcd" in the query stays as written.
QUrl urlWithPath(const QString& base, const QString& path, const QByteArray& query = {})
{
    QUrl url(base);
    url.setPath(path, QUrl::DecodedMode);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Names and values are encoded before they are joined, so a separator inside a value can't split
// it: "/A B/ç+&=%" becomes "%2FA%20B%2F%C3%A7%2B%26%3D%25". An empty form gives an empty body.
QByteArray formText(const Params& form)
{
    QByteArrayList items;
    for (const auto& [name, value] : form)
        items << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return items.join('&');
}

// Splits while the query is still encoded and decodes each piece afterwards, so an encoded "&" or
// "=" stays in its value. "hash=ab%2Bcd" gives the pair hash and "ab+cd".
Params queryParams(const QUrl& url)
{
    Params params;
    for (const QString& item : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts))
        params.append({QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toLatin1()),
                       QUrl::fromPercentEncoding(item.section(u'=', 1).toLatin1())});
    return params;
}

} // namespace

// oauthlib signs each request from its URL and form as the server sees them; our signature of
// the same request must be the same.
TEST(DropboxSignatureTest, EqualsOauthlibsForTheSameRequest)
{
    const QString reserved = QStringLiteral("a+b&c=d;e,f(1)'!*$@:~%20");
    const Case cases[] = {
        {"GET with a query", "GET", urlWithPath("http://127.0.0.1:8080", "/0/metadata/dropbox/Docs", "hash=ab%2Bcd"), {},
         "tok", "consumer", "token-secret"},
        {"unicode and reserved characters in the path", "GET",
         urlWithPath("http://127.0.0.1:8080", QStringLiteral("/0/files/dropbox/Fotos/Ünï cödé 日本/") + reserved), {},
         "tok", "consumer", "token-secret"},
        {"reserved characters in query values", "GET",
         urlWithPath("http://127.0.0.1:8080", "/0/thumbnails/dropbox/x.png",
                     "size=medium&q=" + QUrl::toPercentEncoding(reserved + QStringLiteral(" ü/?#"))),
         {}, "tok", "consumer", "token-secret"},
        {"POST with a form", "POST", urlWithPath("http://127.0.0.1:8080", "/0/fileops/move"),
         {{"root", "dropbox"}, {"from_path", QStringLiteral("/A B/ç+&=%")}, {"to_path", "/Ziel/日本"}}, "tok", "consumer",
         "token-secret"},
        {"POST without a token", "POST", urlWithPath("http://127.0.0.1:8080", "/0/token"),
         {{"email", "a+b@example.com"}, {"password", QStringLiteral("p&ss wörd=%")}}, {}, "consumer", {}},
        {"https on its default port", "GET", urlWithPath("https://api.example.com", "/0/metadata/dropbox"), {}, "tok",
         "consumer", "token-secret"},
        {"secrets with reserved characters", "GET", urlWithPath("http://127.0.0.1:8080", "/0/metadata/dropbox/a"), {},
         "tok", "c&s%", "t=s+"},
    };

    QJsonArray input;
    QList<QByteArray> ours;
    for (const Case& c : cases) {
        // Nonce and timestamp are fixed, and the JSON below repeats them; a signature covers both,
        // so a change in one place alone breaks every case.
        Params oauth{{"oauth_consumer_key", "key"}, {"oauth_nonce", "n0nce"}, {"oauth_signature_method", "HMAC-SHA1"},
                     {"oauth_timestamp", "1300000000"}, {"oauth_version", "1.0"}};
        // Without a token the parameter is left out altogether, not signed with an empty value.
        if (!c.token.isEmpty())
            oauth.append({"oauth_token", c.token});
        ours << dropboxOAuthSignature(c.method, c.url, queryParams(c.url) + c.form + oauth, c.consumerSecret,
                                      c.tokenSecret);
        input.append(QJsonObject{{"method", QString::fromLatin1(c.method)},
                                 {"uri", QString::fromLatin1(c.url.toEncoded())},
                                 {"body", QString::fromLatin1(formText(c.form))},
                                 {"client_key", "key"},
                                 {"client_secret", c.consumerSecret},
                                 {"token", c.token},
                                 {"token_secret", c.tokenSecret},
                                 {"nonce", "n0nce"},
                                 {"timestamp", "1300000000"}});
    }

    QProcess oauthlib;
    oauthlib.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TD_OAUTH_REFERENCE_PY)});
    oauthlib.write(QJsonDocument(input).toJson());
    // Ends the script's standard input, so that a read up to the end of the input can return.
    oauthlib.closeWriteChannel();
    ASSERT_TRUE(oauthlib.waitForFinished(60000));
    ASSERT_EQ(oauthlib.exitCode(), 0) << oauthlib.readAllStandardError().toStdString();
    // The script prints one signature per line. Trimming drops the last line break, which would
    // otherwise add an empty entry and upset the size check that guards the indexing below.
    const QList<QByteArray> theirs = oauthlib.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(theirs.size(), ours.size());
    for (qsizetype i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], theirs[i]) << cases[i].what << ": " << cases[i].url.toEncoded().toStdString();
}
