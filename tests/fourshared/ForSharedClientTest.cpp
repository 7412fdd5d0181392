// The 4shared client against the fake service: every call, the service's refusals, the replies
// that must not read as success, time-outs, cancels, and what the requests carry.
#include "fourshared/ForSharedClient.h"
#include "platform/clients/ForSharedSettings.h"
#include "fourshared/ForSharedAwait.h"
#include "support/EventLoop.h"
#include "support/FakeForShared.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackTls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace fourshared;
using testsupport::FakeForShared;
using testsupport::HttpTestServer;
using testsupport::waitUntil;
using fourshared::testing::await;
using fourshared::testing::errorOf;

namespace {

// xmllint's answer to an XPath expression over a document.
QString xpath(const QByteArray& document, const QString& expression)
{
    // Feeds the document to the xmllint program through standard input, which the "-" argument
    // selects. Closing the write channel marks the end of input; without it xmllint would keep
    // waiting for more. The trailing newline is trimmed so that callers can compare plain values.
    // If xmllint cannot be started the result is an empty string, and the comparisons fail instead
    // of passing.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, QStringLiteral("-")});
    lint.write(document);
    lint.closeWriteChannel();
    lint.waitForFinished();
    return QString::fromUtf8(lint.readAllStandardOutput()).trimmed();
}

// Gives each test its own fake service and root folder, and hands out short-lived clients. Since
// TearDown checks the whole request log, a test that sends malformed requests on purpose cannot
// use this fixture; FakeForSharedTest keeps a fake of its own for that.
class ForSharedClientTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // service that did not start.
    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        root = fake.rootId();
    }

    void TearDown() override
    {
        // Every request the client sent kept every rule of the service's wire format.
        for (const FakeForShared::Request& r : fake.requests())
            EXPECT_TRUE(r.problem.isEmpty()) << r.method.toStdString() << ": " << r.problem.toStdString();
    }

    // Builds a new client on every call. In client().startX(...) under await, that client is
    // destroyed as soon as the call object is returned, before the answer arrives, so these tests
    // also rely on a call outliving the client that started it.
    ForSharedClient client(const QString& password = FakeForShared::kPassword) const
    {
        return ForSharedClient({fake.address(), FakeForShared::kNamespace}, FakeForShared::kLogin, password);
    }

    // Blocks in await until the listing answers. The generic lambda lets await supply the
    // completion callback with the right result type.
    ForSharedResult<QList<File>> items(qint64 folderId) const
    {
        return await<QList<File>>([&](auto done) { return client().startGetItems(folderId, std::move(done)); });
    }

    // Ids large enough to be lost in 32 bits or in a double.
    FakeForShared fake{5000000000LL};
    // Set in SetUp from the fake, which was given 5000000000 as its root id; that is above 2^32 =
    // 4294967296, so every test that uses the root also exercises wide ids.
    qint64 root = 0;
};

TEST_F(ForSharedClientTest, SignInFindsTheRootAndListsItWith64BitSizesAndIds)
{
    const qint64 docs = fake.addFolder(root, QStringLiteral("Docs & Notes"));
    // The size is 3 GiB, past the signed 32-bit maximum of 2147483647. The id is 2^53 + 1, the
    // first whole number a double cannot hold: it would come back as 9007199254740992.
    const qint64 film = fake.addFile(root, {.name = QStringLiteral("Film.mkv"), .size = 3221225472LL,
                                            .date = QStringLiteral("2011-03-05T14:07:09Z"), .shared = true,
                                            .id = 9007199254740993LL});
    // An unreadable date must not cost the entry: the file is still listed, third in order, and
    // only its date is missing.
    fake.addFile(root, {.name = QStringLiteral("odd date.txt"), .size = 5, .date = QStringLiteral("yesterday")});

    EXPECT_TRUE(await<void>([&](auto done) { return client().startLogin(std::move(done)); }));
    const auto rootFolder = await<File>([&](auto done) { return client().startGetRoot(std::move(done)); });
    ASSERT_TRUE(rootFolder) << errorOf(rootFolder).reason.toStdString();
    EXPECT_EQ(rootFolder->Id(), 5000000000LL);
    // Zero or a negative parent id marks the top of the tree, so the exact value is left open.
    EXPECT_LE(rootFolder->parentId(), 0);
    EXPECT_TRUE(rootFolder->isDir());

    const auto listed = items(rootFolder->Id());
    ASSERT_TRUE(listed) << errorOf(listed).reason.toStdString();
    // Fatal on purpose, because the checks that follow index into the list. The fake returns
    // entries in the order they were added.
    ASSERT_EQ(listed->size(), 3);
    EXPECT_EQ((*listed)[0].Id(), docs);
    EXPECT_TRUE((*listed)[0].isDir());
    EXPECT_EQ((*listed)[0].name(), QStringLiteral("Docs & Notes"));
    EXPECT_EQ((*listed)[0].parentId(), root);
    EXPECT_EQ((*listed)[1].Id(), film);
    EXPECT_EQ((*listed)[1].size(), 3221225472LL);
    EXPECT_TRUE((*listed)[1].isShared());
    EXPECT_EQ((*listed)[1].date(), QDateTime(QDate(2011, 3, 5), QTime(14, 7, 9), QTimeZone::utc()));
    EXPECT_FALSE((*listed)[1].link().isEmpty());
    EXPECT_FALSE((*listed)[2].date());

    // Taken before the calls further down, so the log holds just these three. It shows that each
    // operation costs one request and that listing does not sign in again first.
    EXPECT_EQ(fake.methods(), (QStringList{"login", "getRoot", "getItems"}));
    const auto requests = fake.requests();
    // The log shows the password as "***", so these checks cover the position of the password
    // argument and not its value.
    EXPECT_EQ(requests[0].params, (QStringList{FakeForShared::kLogin, "***"}));
    EXPECT_EQ(requests[2].params, (QStringList{FakeForShared::kLogin, "***", "5000000000"}));

    // Going up: the folder's record, then its entries.
    const auto folder = await<File>([&](auto done) { return client().startGetDirInfo(docs, std::move(done)); });
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Id(), docs);
    EXPECT_EQ(folder->parentId(), root);
    // A folder with nothing in it is a success holding an empty list, which callers can tell apart
    // from a failed listing.
    const auto empty = items(docs);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(ForSharedClientTest, EditsChangeTheTreeWithTheMethodOfTheEntrysKind)
{
    const qint64 folderId = fake.addFolder(root, QStringLiteral("Old"));
    const qint64 fileId = fake.addFile(root, {.name = QStringLiteral("a.txt")});
    // Both values are built by hand and differ in kind only by the last constructor argument, true
    // for the folder and false for the file. That flag decides whether the client sends the folder
    // or the file variant of a method.
    const File folder(folderId, root, u"", QStringLiteral("Old"), 0, {}, false, true);
    const File file(fileId, root, u"", QStringLiteral("a.txt"), 0, {}, false, false);

    // The ampersand and angle brackets have meaning in XML. The name reaches the tree unchanged
    // only if the client escapes it when building the request.
    EXPECT_TRUE(await<void>([&](auto done) { return client().startRename(folder, "New & <Improved>", std::move(done)); }));
    EXPECT_TRUE(await<void>([&](auto done) { return client().startRename(file, "b.txt", std::move(done)); }));
    EXPECT_EQ(fake.node(folderId)->name, QStringLiteral("New & <Improved>"));
    EXPECT_EQ(fake.node(fileId)->name, QStringLiteral("b.txt"));

    const auto created = await<qint64>(
        [&](auto done) { return client().startCreateNewFolder(root, QStringLiteral("My_Docs"), std::move(done)); });
    ASSERT_TRUE(created) << errorOf(created).reason.toStdString();
    // The reply to createNewFolder is one number that is either the new id or a refusal code. 1
    // and 2 are refusals, so a genuine id has to be larger.
    EXPECT_GT(*created, 2);
    EXPECT_EQ(fake.node(*created)->name, QStringLiteral("My_Docs"));

    // The File values still carry the names from before the renames. Deleting works regardless,
    // because the request identifies the entry by id, as the parameter check below confirms.
    EXPECT_TRUE(await<void>([&](auto done) { return client().startDelete(file, std::move(done)); }));
    EXPECT_TRUE(await<void>([&](auto done) { return client().startDelete(folder, std::move(done)); }));
    EXPECT_FALSE(fake.node(fileId));
    EXPECT_FALSE(fake.node(folderId));

    EXPECT_EQ(fake.methods(),
              (QStringList{"renameFolder", "renameFile", "createNewFolder", "deleteFile", "deleteFolder"}));
    // Index 3 is deleteFile, after two renames and one folder creation.
    EXPECT_EQ(fake.requests()[3].params, (QStringList{FakeForShared::kLogin, "***", QString::number(fileId)}));
}

TEST_F(ForSharedClientTest, AMoveSendsEveryFileInOneEncodedRequest)
{
    // 2^32 exactly: cut to 32 bits it would become 0, so a narrowed target id could not pass for
    // the right folder.
    const qint64 target = fake.addFolder(root, QStringLiteral("Target"), 4294967296LL);
    const qint64 a = fake.addFile(root, {.name = QStringLiteral("a.txt")});
    const qint64 b = fake.addFile(root, {.name = QStringLiteral("b.txt"), .id = 9007199254740993LL});

    EXPECT_TRUE(await<void>([&](auto done) { return client().startPasteFilesDirs(target, {a, b}, {}, std::move(done)); }));
    EXPECT_EQ(fake.node(a)->parent, target);
    EXPECT_EQ(fake.node(b)->parent, target);

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].encoded);
    // Only the plain arguments appear here. The two id arrays are logged apart from them, in
    // fileIds and dirIds.
    EXPECT_EQ(requests[0].params, (QStringList{FakeForShared::kLogin, "***", "4294967296", "false"}));
    EXPECT_EQ(requests[0].fileIds, (QList<qint64>{a, b}));
    EXPECT_TRUE(requests[0].dirIds.isEmpty());
    const QByteArray& body = requests[0].body;
    // The raw body is examined as well as the fake's reading of it. Matching on local-name()
    // avoids having to register namespace prefixes, while the bare item step matches only elements
    // in no namespace.
    EXPECT_EQ(xpath(body, "count(//*[local-name()='arg4']/item)"), "2");
    // Compared as a string because XPath numbers are doubles, which would round this id to
    // 9007199254740992.
    EXPECT_EQ(xpath(body, "string(//*[local-name()='arg4']/item[2])"), "9007199254740993");
    // An empty list is still sent, as an array declared with zero items, instead of being left out
    // of the request.
    EXPECT_EQ(xpath(body, "string(//*[local-name()='arg5']/@*[local-name()='arrayType'])"), "xsd:long[0]");
    EXPECT_EQ(xpath(body, "count(//*[local-name()='arg5']/*)"), "0");
}

// One refusal to provoke: the method whose next reply is replaced, the value the fake answers
// with, and the client call that should report it. The same value serves as the expected refusal
// text.
struct RefusalCase {
    const char* method;
    QString value;
    std::function<ForSharedError(const ForSharedClient&, qint64 root)> call;
};

TEST_F(ForSharedClientTest, RefusalsCarryTheServicesTextOrNumber)
{
    const File file(fake.addFile(root, {.name = QStringLiteral("a.txt")}), root, u"", "a.txt", 0, {}, false, false);
    // Refusals come in several shapes: free text, zero or a negative number for a rename, and the
    // small codes 1 and 2 for a new folder. The last two would be mistaken for folder ids if the
    // client accepted any positive number.
    const QList<RefusalCase> cases{
        {"login", QStringLiteral("Account is blocked"),
         [](const ForSharedClient& c, qint64) { return errorOf(await<void>([&](auto d) { return c.startLogin(d); })); }},
        {"renameFile", QStringLiteral("0"),
         [&](const ForSharedClient& c, qint64) {
             return errorOf(await<void>([&](auto d) { return c.startRename(file, "x", d); }));
         }},
        {"renameFile", QStringLiteral("-3"),
         [&](const ForSharedClient& c, qint64) {
             return errorOf(await<void>([&](auto d) { return c.startRename(file, "x", d); }));
         }},
        {"createNewFolder", QStringLiteral("1"),
         [](const ForSharedClient& c, qint64 r) {
             return errorOf(await<qint64>([&](auto d) { return c.startCreateNewFolder(r, "x", d); }));
         }},
        {"createNewFolder", QStringLiteral("2"),
         [](const ForSharedClient& c, qint64 r) {
             return errorOf(await<qint64>([&](auto d) { return c.startCreateNewFolder(r, "x", d); }));
         }},
        {"pasteFilesDirs", QStringLiteral("You can't move there"),
         [&](const ForSharedClient& c, qint64 r) {
             return errorOf(await<void>([&](auto d) { return c.startPasteFilesDirs(r, {file.Id()}, {}, d); }));
         }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.value.toStdString());
        // A fault is used up by the call that meets it. The wrong-password check after the loop
        // depends on this: were the "login" fault from the first case still active, it would read
        // "Account is blocked".
        fake.fault(c.method, "refuse", c.value);
        const ForSharedError error = c.call(client(), root);
        EXPECT_EQ(error.kind, ForSharedError::Refused);
        EXPECT_EQ(error.refusal, c.value);
    }
    // The service's own refusal of a wrong password.
    const ForSharedError wrong = errorOf(await<void>([&](auto d) { return client("guess").startLogin(d); }));
    EXPECT_EQ(wrong.kind, ForSharedError::Refused);
    EXPECT_EQ(wrong.refusal, QStringLiteral("Invalid login or password"));
    // A folder name already taken is refused with 2, a missing parent with 1.
    const ForSharedError taken = errorOf(await<qint64>([&](auto d) { return client().startCreateNewFolder(root, "a.txt", d); }));
    // The name is held by a file while the request is for a folder, so names collide across kinds.
    EXPECT_EQ(taken.refusal, QStringLiteral("2"));
}

TEST_F(ForSharedClientTest, RepliesThatDoNotReadAreFailuresNeverSuccess)
{
    const qint64 fileId = fake.addFile(root, {.name = QStringLiteral("a.txt")});
    const File file(fileId, root, u"", "a.txt", 0, {}, false, false);
    // Each kind of broken reply is tried on a call that returns data and on one that returns
    // nothing, since the latter could more easily be taken for a success.
    for (const char* kind : {"soap_fault", "http_500", "not_xml", "no_return"}) {
        SCOPED_TRACE(kind);
        fake.fault("getItems", kind);
        EXPECT_EQ(errorOf(items(root)).kind, ForSharedError::BadReply);
        fake.fault("login", kind);
        EXPECT_EQ(errorOf(await<void>([&](auto d) { return client().startLogin(d); })).kind,
                  ForSharedError::BadReply);
    }
    // A delete is read too: a Fault, or an answer that is not SOAP, is not taken as done.
    for (const char* kind : {"soap_fault", "http_500", "not_xml"}) {
        SCOPED_TRACE(kind);
        fake.fault("deleteFile", kind);
        EXPECT_EQ(errorOf(await<void>([&](auto d) { return client().startDelete(file, d); })).kind,
                  ForSharedError::BadReply);
    }
    // The faulted deletes left the file in place, so reporting them as done would have been
    // untrue.
    EXPECT_TRUE(fake.node(fileId));
    // No node has this id, and no fault is set: here it is the fake's own answer to an unknown
    // file that must come back as a failure.
    const File gone(fileId + 1000, root, u"", "gone.txt", 0, {}, false, false);
    EXPECT_EQ(errorOf(await<void>([&](auto d) { return client().startDelete(gone, d); })).kind,
              ForSharedError::BadReply);

    // A record without its parent: no folder to enter; in a list, one entry fewer.
    fake.fault("getRoot", "no_parent_id");
    EXPECT_EQ(errorOf(await<File>([&](auto d) { return client().startGetRoot(d); })).kind, ForSharedError::NoRecord);
    fake.addFile(root, {.name = QStringLiteral("b.txt")});
    // Of the two files now in the root, the first loses its parent id in the reply. The unreadable
    // record is skipped and b.txt survives, so one bad entry does not fail the listing.
    fake.fault("getItems", "no_parent_id");
    const auto listed = items(root);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1);
    EXPECT_EQ(listed->first().name(), QStringLiteral("b.txt"));
}

TEST_F(ForSharedClientTest, ASilentServiceTimesOutAndACancelledCallSaysNothing)
{
    // A named client is needed here because the shortened time-out is set on this object, and
    // client() would return a fresh one without it.
    ForSharedClient quick = client();
    quick.setTimeout(std::chrono::milliseconds(300));
    fake.fault("login", "stall");
    EXPECT_EQ(errorOf(await<void>([&](auto d) { return quick.startLogin(d); })).kind, ForSharedError::TimedOut);

    fake.fault("getRoot", "stall");
    bool answered = false;
    std::unique_ptr<ForSharedCall> call = client().startGetRoot([&](ForSharedResult<File>) { answered = true; });
    // The timed-out login is the first request and getRoot the second. Waiting for it to reach the
    // service ensures that the cancel hits a call already under way.
    waitUntil([&] { return fake.requests().size() == 2; });
    // Destroying the call object is how a call is cancelled.
    call.reset();
    // A later call on the same loop answers; the cancelled one never does.
    EXPECT_TRUE(await<void>([&](auto d) { return client().startLogin(d); }));
    testsupport::processEvents();
    EXPECT_FALSE(answered);
}

TEST(ForSharedClientTransportTest, NoAnswerUntrustedCertificatesAndRedirectsAreFailures)
{
    // A distinctive value, so that searching an error's text for it is meaningful.
    const QString password = QStringLiteral("s3cret-pass");
    const auto call = [&](const QUrl& api) {
        const ForSharedClient client({api, FakeForShared::kNamespace}, QStringLiteral("ann"), password);
        return errorOf(await<void>([&](auto d) { return client.startLogin(d); }));
    };

    // A port nothing listens on.
    std::optional<quint16> closed;
    {
        // The server is created only to obtain a free port. It is destroyed at the end of this
        // block, leaving a port number on which connections are refused.
        HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Reply{}; });
        closed = server.port();
    }
    const ForSharedError refused = call(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(*closed)));
    EXPECT_EQ(refused.kind, ForSharedError::Network);
    EXPECT_FALSE(refused.reason.contains(password));

    // A certificate the system does not trust: the password is never sent.
    QTemporaryDir folder;
    std::unique_ptr<HttpTestServer> tls;
    QSslCertificate certificate;
    // The generated certificate comes back through the last argument and is deliberately not given
    // to the client, so the handshake has to fail.
    ASSERT_TRUE(testsupport::startLoopbackHttps(folder.path(),
                                                [](const HttpTestServer::Request&) { return HttpTestServer::Reply{}; },
                                                tls, certificate));
    EXPECT_EQ(call(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(tls->port()))).kind, ForSharedError::Network);
    // The server did listen, but the connection ended during the TLS handshake, before a request
    // could be sent.
    EXPECT_TRUE(tls->requests().isEmpty());

    // A redirect would carry the password elsewhere: it is not followed.
    HttpTestServer elsewhere([](const HttpTestServer::Request&) { return HttpTestServer::Reply{}; });
    HttpTestServer redirecting([&](const HttpTestServer::Request&) {
        // Status 307 tells a client to repeat the same method and body at the new address, so
        // following it would post the login, password included, to the second server.
        return HttpTestServer::Reply{307, {{"Location", elsewhere.url("/jax2/DesktopApp").toEncoded()}}, {}};
    });
    EXPECT_EQ(call(redirecting.url("/")).kind, ForSharedError::BadReply);
    EXPECT_EQ(redirecting.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(ForSharedSettingsTest, TheServiceIsReachedOverHttpsUnlessSetOtherwise)
{
    // The defaults have to be read before the address is overridden further down.
    const ForSharedClient::Endpoints endpoints = ForSharedClient::endpointsFromSettings();
    EXPECT_EQ(endpoints.api.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(endpoints.serviceNamespace.endsWith(u'/'));
    EXPECT_EQ(ForSharedClient::signUpURL().scheme(), QStringLiteral("https"));
    EXPECT_EQ(ForSharedClient::signUpURL().path(), QStringLiteral("/signup.jsp"));

    clients::ForSharedSettings::setApiAddress(QUrl(QStringLiteral("http://127.0.0.1:1234")));
    const ForSharedClient client(QStringLiteral("ann"), QStringLiteral("pw"));
    // This constructor takes no endpoints and uses the settings instead. The configured address
    // has no path; the client adds the service's own.
    EXPECT_EQ(client.soapEndpoint().url, QUrl(QStringLiteral("http://127.0.0.1:1234/jax2/DesktopApp")));
}

// The fake takes only what the service's wire format allows, so the tests above mean something.
TEST(FakeForSharedTest, RequestsThatBreakTheWireFormatAreRefused)
{
    FakeForShared fake;
    ASSERT_TRUE(fake.isRunning());
    const SoapEndpoint endpoint{fake.address().resolved(QUrl(QStringLiteral("/jax2/DesktopApp"))),
                                FakeForShared::kNamespace};
    // A well-formed request that serves both as the control case and as the raw material for the
    // altered ones.
    const auto good = NSURLRequestSoap::soapRequestWithFunction(endpoint, "getRoot", FakeForShared::kLogin,
                                                                FakeForShared::kPassword);
    struct Breach {
        const char* what;
        QByteArray body;
        const char* problem; // what the fake names; empty for a request it takes
        QByteArray contentType = "text/xml; charset=utf-8";
    };
    QByteArray noEmptyNamespace = good.httpBody;
    // Works on the exact text the request builder writes. If that spelling changed, the
    // replacement would do nothing, the fake would accept the request, and this case would fail on
    // its status.
    noEmptyNamespace.replace("<arg1 xmlns=\"\">", "<arg1>");
    QByteArray wrongCount = NSURLRequestSoap::soapRequestWithFunction(endpoint, "pasteFilesDirs",
                                                                      QStringList{"a", "b", "1", "false"}, {7}, {})
                                .httpBody;
    // The request carries one file id, 7, and so declares a length of 1; afterwards it claims 2
    // items while still holding one.
    wrongCount.replace("xsd:long[1]", "xsd:long[2]");
    const QList<Breach> breaches{
        {"the request as the service takes it", good.httpBody, ""},
        {"an argument in the method's namespace", noEmptyNamespace, "<arg1> has the attributes"},
        {"an array whose count is not its items'", wrongCount, "<arg4> has the attributes"},
        {"too few arguments",
         NSURLRequestSoap::soapRequestWithFunction(endpoint, "getItems", FakeForShared::kLogin,
                                                   FakeForShared::kPassword)
             .httpBody,
         "getItems takes 3 arguments"},
        {"another content type", good.httpBody, "Content-Type", "application/soap+xml"},
    };
    QNetworkAccessManager manager;
    for (const Breach& b : breaches) {
        SCOPED_TRACE(b.what);
        // Leaves just this round's request in the log, which the size check and the index 0 below
        // depend on.
        fake.clearLog();
        QNetworkRequest request(endpoint.url);
        request.setRawHeader("Content-Type", b.contentType);
        request.setRawHeader("SOAPAction", QByteArray(""));
        QNetworkReply* reply = manager.post(request, b.body);
        waitUntil([&] { return reply->isFinished(); });
        const QString problem = QString::fromLatin1(b.problem);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), problem.isEmpty() ? 200 : 500);
        ASSERT_EQ(fake.requests().size(), 1);
        // Only the start of the message is compared, so the fake may add details after it.
        EXPECT_TRUE(problem.isEmpty() ? fake.requests()[0].problem.isEmpty()
                                      : fake.requests()[0].problem.startsWith(problem))
            << fake.requests()[0].problem.toStdString();
        reply->deleteLater();
    }
}

} // namespace
