// The sharing connection on a real server: its OPTIONS answer, its password and the files of
// the document root, checked with curl and raw sockets.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysSharing.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPServer.h"
#include "platform/httpserver/HttpClients.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/MyIP.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace httptest;

namespace {

// Runs a real HTTPServer with FSWHTTPConnection as its connection type over a library of one
// document, and looks at the answers as clients receive them. SetUp stores the document and its
// file, then configures and starts the server, and the tests reach it through the port the server
// reports. The password test changes the setting while the server is already running. The separate
// test of MyIP needs no server: it feeds in a made-up list of interfaces and ends with a look at
// the machine's real ones.
class FSWHTTPConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        // The file served is a document of the library: nothing else of the folder is.
        TessadriveAppDelegate::initialize();
        delegate = std::make_unique<TessadriveAppDelegate>();
        ASSERT_NE(delegate->managedObjectContext(), nullptr);
        auto* document = delegate->managedObjectContext()->insertNewObject<Attachment>();
        document->setName("shared");
        document->setExt("txt");
        // The creation second is what ties the record to its file: 1262196014 with the extension
        // txt gives the name 1262196014.txt written below.
        document->setCreated(QDateTime::fromSecsSinceEpoch(1262196014, Qt::UTC));
        ASSERT_TRUE(delegate->managedObjectContext()->save().has_value());
        root = QDir(testsupport::currentHome()).filePath("Documents");
        QDir().mkpath(root);
        QFile file(QDir(root).filePath("1262196014.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        foundation::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("WebServerTestPort"));
        server.setType("_http._tcp.");
        server.setDocumentRoot(QUrl::fromLocalFile(root));
        server.setName("box");
        server.setPort(8080);
        // The factory is set before the start so that the first connection accepted is already of
        // the type under test.
        server.setConnectionFactory(FSWHTTPConnection::factory());
        ASSERT_TRUE(server.start().has_value());
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process. Resetting it here rather than in the
        // test that changes it also covers a test cut short by a failed ASSERT.
        QLocale::setDefault(QLocale::c());
        // The server stops before the delegate goes, so that no request is handled while the store
        // behind it is being destroyed.
        server.stop();
        delegate.reset();
    }

    QString url(const QString& path) const { return httptest::url(server.port(), path); }

    std::unique_ptr<TessadriveAppDelegate> delegate;
    QString root;
    const QByteArray content = "shared text\n";
    httpserver::HTTPServer server;
};

TEST_F(FSWHTTPConnectionTest, OptionsGivesTheSevenHeadersInOrderNoBodyAndCloses)
{
    // Under a German default locale, a Date header formatted with that locale would carry day and
    // month names such as "Mo" or "Okt" and fail the pattern below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Both requests go out in one write, so the second is already waiting when the first is
    // answered. It must get no reply.
    const RawReply reply = raw(server.port(), "OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\nGET /1262196014.txt HTTP/1.1\r\n\r\n", 10);
    const QByteArray head = headOf(reply.bytes);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 "));
    // The seven, then the close said aloud, so that no client sends its next request on this
    // connection and reads an end of stream for an answer.
    EXPECT_EQ(headerNames(head), (QList<QByteArray>{"Date", "DAV", "MS-Author-Via", "Versioning-Support", "DASL",
                                                    "Public", "Allow", "Connection"}));
    EXPECT_EQ(headerValue(head, "Connection"), "close");
    EXPECT_EQ(headerValue(head, "DAV"), "1,2");
    EXPECT_EQ(headerValue(head, "MS-Author-Via"), "DAV");
    EXPECT_EQ(headerValue(head, "Versioning-Support"), "DAV:basicversioning");
    EXPECT_EQ(headerValue(head, "DASL"), "<DAV:sql>");
    EXPECT_EQ(headerValue(head, "Public"), "GET, HEAD, OPTIONS, PROPFIND");
    EXPECT_EQ(headerValue(head, "Allow"), "GET, HEAD, OPTIONS, PROPFIND");
    EXPECT_TRUE(QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                                   "Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$")
                    .match(QString::fromLatin1(headerValue(head, "Date")))
                    .hasMatch())
        << headerValue(head, "Date").constData();
    // The two bytes beyond the head are the line break of the empty line that ends it. A single
    // byte of a body or of a second answer would make the reply longer.
    EXPECT_EQ(reply.bytes.size(), head.size() + 2) << "no body, and nothing for the request after it";
    EXPECT_TRUE(reply.closed);
}

TEST_F(FSWHTTPConnectionTest, WithoutAPasswordFilesOfTheRootAreServedUnchallenged)
{
    // With "-D -" curl writes the headers to the same output as the body, so one string holds
    // both.
    const ToolRun r = curl({"-D", "-", url("/1262196014.txt")});
    EXPECT_TRUE(r.out.startsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(r.out.endsWith(content));
    EXPECT_FALSE(r.out.contains("WWW-Authenticate"));
    // A POST that carries no form token is none of the share's forms.
    EXPECT_EQ(curl({"--data-binary", "x", "-o", "/dev/null", "-w", "%{http_code}", url("/1262196014.txt")}).out, "403");
}

TEST_F(FSWHTTPConnectionTest, WithAPasswordEveryRequestNeedsDigestCredentials)
{
    // The password is set after the server has started, so it has to take effect without a
    // restart.
    ASSERT_TRUE(RegisteredSettings::setSecret("open sesame", SettingsKeys::WebSharingPasswordKey).has_value());
    // The secret must not end up as a plain value in the stored preferences.
    EXPECT_FALSE(foundation::UserDefaults::standardUserDefaults().hasPersistentValue(SettingsKeys::WebSharingPasswordKey));
    // OPTIONS, which the first test gets answered freely, has to be challenged too once a password
    // is set.
    for (const char* method : {"GET", "HEAD", "OPTIONS", "PROPFIND", "POST"}) {
        SCOPED_TRACE(method);
        const ToolRun r = curl({"-X", method, "-D", "-", "-o", "/dev/null", url("/1262196014.txt")});
        EXPECT_TRUE(r.out.startsWith("HTTP/1.1 401 "));
        // The realm is the server name given in SetUp.
        EXPECT_TRUE(headerValue(headOf(r.out), "WWW-Authenticate").startsWith("Digest realm=\"box\""));
    }
    // The user name "me" is configured nowhere in the test, so it is the password that decides.
    // The next check sends just the beginning of the right password, which must be refused.
    EXPECT_EQ(curl({"--digest", "-u", "me:open sesame", url("/1262196014.txt")}).out, content);
    EXPECT_EQ(curl({"--digest", "-u", "me:open", "-w", "%{http_code}", "-o", "/dev/null", url("/1262196014.txt")}).out,
              "401");
}

TEST(MyIPTest, MapsIPv4AddressesByInterfaceAndNamesTheSharedOneEn0)
{
    using Entry = MyIP::InterfaceAddress;
    const QList<Entry> list{
        {"lo", QHostAddress("127.0.0.1"), true, true},
        {"eth0", QHostAddress("fe80::1"), true, false},
        {"eth0", QHostAddress("10.0.0.2"), true, false},
        {"wlan0", QHostAddress("192.168.1.5"), true, false},
        {"wlan0", QHostAddress("192.168.1.6"), true, false},
        {"tun0", QHostAddress("fd00::5"), true, false},
        {"down0", QHostAddress("172.16.0.1"), false, false},
    };
    // IPv6 entries are passed over and a later IPv4 address of the same interface replaces the
    // earlier one, so wlan0 ends with 192.168.1.6. An interface that is down is still listed. With
    // no interface named, en0 takes the address of eth0, past the loopback entry that stands
    // first.
    const QMap<QString, QString> expected{{"lo", "127.0.0.1"},       {"eth0", "10.0.0.2"},
                                          {"wlan0", "192.168.1.6"}, {"down0", "172.16.0.1"},
                                          {"en0", "10.0.0.2"}};
    EXPECT_EQ(MyIP::ipsFor(list, {}), expected);
    EXPECT_EQ(MyIP::ipsFor(list, "wlan0").value("en0"), "192.168.1.6");
    EXPECT_FALSE(MyIP::ipsFor(list, "tun0").contains("en0")) << "an interface without IPv4 has no address to show";
    EXPECT_FALSE(MyIP::ipsFor({list[0]}, {}).contains("en0")) << "loopback is not shared";

    // The interfaces of the machine running the test are unknown, so the loopback address is the
    // one entry checked.
    const auto real = MyIP::sharedInstance().ipsForInterfaces();
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ(real->value("lo"), "127.0.0.1");
}

} // namespace
