// POSTs that the share's own forms did not make: without the form token, with a wrong one, or
// said by the browser to come from another site. Each is refused before its body is read, and
// nothing is deleted or stored.
#include "SharingFixture.h"

#include "core/RegisteredSettings.h"
#include "core/SettingsKeysSharing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sharingtest;
using httptest::curl;

namespace {

// Sends hand-written POSTs to the running share and compares both the status codes and what is
// left in the store and on disk. The tests read a real token from the page, then spoil one thing
// at a time, so that a refusal can be traced to that one thing. A request with a bad token or a
// foreign sender gets 403; one that passes those checks but names no document exactly gets 404.
// Posts like those of the share's own page come last, since they do change the library.
class RequestForgeryTest : public SharingTest {
protected:
    // `name` serves only the failure message, and `expected` is compared by the test; the client
    // gets the rest.
    struct Case {
        QString name;
        QString target;
        QList<std::pair<QString, QString>> headers;
        QByteArray body;
        QString expected;
    };
    // Each case as a raw request on its own connection; its status. With `headOnly` the body
    // is announced but never sent: the answer must come from the head alone.
    QStringList send(const QList<Case>& cases, bool headOnly = false)
    {
        // The head is put together by hand, so Content-Length can announce 50 MB that never
        // follow. exchange() gives up after 20 seconds of silence and answers "none", so a server
        // that waited for the body would not show as 403.
        static const QString script = pythonExchange + QStringLiteral(R"py(
import base64, json, sys
port, head_only = int(sys.argv[1]), sys.argv[2] == "1"
out = []
for case in json.load(sys.stdin):
    body = base64.b64decode(case["body"])
    head = "POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (case["target"], port)
    for name, value in case["headers"]:
        head += "%s: %s\r\n" % (name, value)
    head += "Content-Length: %d\r\n\r\n" % (50 * 1024 * 1024 if head_only else len(body))
    out.append(exchange(port, head.encode("latin-1") + (b"" if head_only else body))[0])
print(json.dumps(out))
)py");
        // Bodies travel as base64 because JSON holds text, not raw bytes. Statuses come back in
        // the order of the cases, so the two lists can be compared whole.
        QJsonArray input;
        for (const Case& c : cases) {
            QJsonArray headers;
            for (const auto& [name, value] : c.headers)
                headers.append(QJsonArray{name, value});
            input.append(QJsonObject{{"target", c.target}, {"headers", headers},
                                     {"body", QString::fromLatin1(c.body.toBase64())}});
        }
        return statusesOf(httptest::python(script, {QString::number(server.port()), headOnly ? "1" : "0"},
                                           QJsonDocument(input).toJson()));
    }
    // Scheme, host and port as in the Host line that send() writes; a change in any of them makes
    // another origin.
    QString own() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
};

// The boundary b must match the one in the Content-Type header that the upload cases send.
const QByteArray multipart = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"planted.html\"\r\n\r\n"
                             "<script>alert(1)</script>\r\n--b--\r\n";

TEST_F(RequestForgeryTest, PostsNotMadeByTheSharesFormsDeleteAndStoreNothing)
{
    // The file is named by the creation second and the extension: 1000 and txt give 1000.txt, the
    // name that delp takes.
    addDocument("victim", "txt", 1000, "v");
    addDocument("other", "pdf", 1001, "o");
    const QString action = sharetest::formActionOf(page());
    ASSERT_TRUE(action.startsWith("/?form=")) << qPrintable(action);
    // Skips the seven characters of "/?form=", leaving the token alone.
    const QString token = action.mid(7);
    EXPECT_EQ(token.size(), 32) << "128 random bits";

    // Differs from the share in the port alone, the closest another site can come.
    const QString other = QStringLiteral("http://127.0.0.1:%1").arg(server.port() + 1);
    const std::pair<QString, QString> plain{"Content-Type", "text/plain"};
    const std::pair<QString, QString> form{"Content-Type", "multipart/form-data; boundary=b"};
    // The cases from another site carry the right token, so only Origin or Referer can be the
    // cause of their 403. A token counts only in the address and only once: in the body or given
    // twice it is refused.
    const QList<Case> cases{
        {"no token", "/", {plain}, "delp=1000.txt\r\n", "403"},
        {"wrong token", "/?form=" + QString(32, '0'), {plain}, "delp=1000.txt\r\n", "403"},
        {"token twice", action + "&form=" + token, {plain}, "delp=1000.txt\r\n", "403"},
        {"token in the body", "/", {plain}, "form=" + token.toLatin1() + "\r\ndelp=1000.txt\r\n", "403"},
        {"another site", action, {plain, {"Origin", other}}, "delp=1000.txt\r\n", "403"},
        {"another site's page", action, {plain, {"Referer", other + "/attack.html"}}, "delp=1000.txt\r\n", "403"},
        {"a sandboxed page", action, {plain, {"Origin", "null"}}, "delp=1000.txt\r\n", "403"},
        {"another scheme", action, {plain, {"Origin", "https://127.0.0.1:" + QString::number(server.port())}},
         "delp=1000.txt\r\n", "403"},
        {"a bare second", action, {plain, {"Origin", own()}}, "delp=1000\r\n", "404"},
        {"a second with a zero", action, {plain}, "delp=01000.txt\r\n", "404"},
        {"another extension", action, {plain}, "delp=1000.pdf\r\n", "404"},
        {"more after the name", action, {plain}, "delp=1000.txt\r\nx\r\n", "404"},
        {"an upload without token", "/", {form}, multipart, "403"},
        {"an upload from another site", action, {form, {"Origin", other}}, multipart, "403"},
    };
    QStringList expected, names;
    for (const Case& c : cases) {
        expected << c.expected;
        names << c.name;
    }
    EXPECT_EQ(send(cases), expected) << names.join(", ").toStdString();

    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_EQ(filesIn(documents), (QStringList{"1000.txt", "1001.pdf"}));
    // A refused upload leaves no partial file behind either.
    EXPECT_TRUE(filesIn(foundation::temporaryDirectory()).isEmpty());
    // Goes up with each newFileUploaded notification, so zero means that no upload was announced.
    EXPECT_EQ(reloads, 0);

    // A forged POST is answered from its head: the 50 MB it announces are never waited for.
    EXPECT_EQ(send({{"no token", "/", {form}, {}, "403"}, {"elsewhere", action, {form, {"Origin", other}}, {}, "403"}}, true),
              (QStringList{"403", "403"}));

    // The share's own forms, as a browser posts them.
    EXPECT_EQ(send({{"own page", action, {plain, {"Origin", own()}}, "delp=1000.txt\r\n", "200"},
                    {"own page, no Origin", action, {form, {"Referer", own() + "/"}}, multipart, "200"}}),
              (QStringList{"200", "200"}));
    // Still two: one document was deleted and one uploaded. The count alone would also fit if
    // neither had happened, hence the check of the file below.
    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_FALSE(QFile::exists(documents + "/1000.txt"));
}

TEST_F(RequestForgeryTest, EachRunOfTheServerHasATokenOfItsOwn)
{
    // Both servers run in the same process over the same folder, so a difference in token can only
    // come from the run itself.
    httpserver::HTTPServer second;
    second.setDocumentRoot(QUrl::fromLocalFile(documents));
    second.setConnectionFactory(FSWHTTPConnection::factory());
    ASSERT_TRUE(second.start().has_value());
    const QString first = sharetest::formActionOf(page());
    const QString other = sharetest::formActionOf(curl({httptest::url(second.port(), "/")}).out);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, other);
    // Read again after the second server has started, which must not change the first one's token.
    EXPECT_EQ(first, sharetest::formActionOf(page())) << "one token for the whole run";
    second.stop();
}

TEST_F(RequestForgeryTest, SignedInVisitorsAreNotMadeToPostForAnotherSite)
{
    ASSERT_TRUE(RegisteredSettings::setSecret("open sesame", SettingsKeys::WebSharingPasswordKey).has_value());
    addDocument("victim", "txt", 1000, "v");
    // Digest sign-in takes a challenge and a second request; curl's http_code is that of the last
    // answer, not of the challenge.
    const QStringList signedIn{"--digest", "-u", "me:open sesame"};
    const QString action = sharetest::formActionOf(curl(signedIn + QStringList{url("/")}).out);
    ASSERT_FALSE(action.isEmpty());
    const auto post = [&](const QStringList& more) {
        return curl(signedIn + more + QStringList{"-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "delp=1000.txt\r\n",
                                                  url(action)})
            .out;
    };
    // The password and the token are both right here, and the foreign Origin alone brings the
    // refusal.
    EXPECT_EQ(post({"-H", "Origin: http://192.0.2.7"}), "403");
    // Checked before the next post, which deletes this same document.
    EXPECT_EQ(documentsInStore().size(), 1);
    EXPECT_EQ(post({"-H", "Origin: " + own()}), "200");
    EXPECT_TRUE(documentsInStore().isEmpty());
}

} // namespace
