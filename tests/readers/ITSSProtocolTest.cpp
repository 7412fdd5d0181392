// The itss scheme answered from the current help file, as the web view asks for its pages.
#include "readers/ITSSProtocol.h"

#include "formats/CHMDocument.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "support/ChmFixture.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A fixture that cannot be built is noted as a failure and gives an empty path. EXPECT is used
// because ASSERT cannot return from a function that has a value to give, so the calling test goes
// on.
QString libraryChm(const QString& name, const chm_fixture::Options& options)
{
    const auto built = chm_fixture::buildLibraryChm(name, options);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().toStdString());
    return built.value_or(QString());
}

// The tests below also ask for intro.htm, which is not added here and has to come with the fixture
// itself.
chm_fixture::Options site()
{
    chm_fixture::Options options;
    options.pages.push_back({"page.html", "<html><body>Page</body></html>"});
    options.pages.push_back({"LOUD.HTML", "<html><body>Loud</body></html>"});
    options.pages.push_back({"a b.htm", "<html><body>Spaced</body></html>"});
    options.pages.push_back({"p.htm;word", "<html><body>With parameter</body></html>"});
    options.pages.push_back({"img/pic.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x')});
    return options;
}

TEST(ITSSProtocol, TakesOnlyTheSchemeAsWritten)
{
    EXPECT_TRUE(ITSSProtocol::canInitWithRequest("itss://chm/index.htm"));
    EXPECT_FALSE(ITSSProtocol::canInitWithRequest("ITSS://chm/index.htm"));
    EXPECT_FALSE(ITSSProtocol::canInitWithRequest("http://chm/index.htm"));
    EXPECT_FALSE(ITSSProtocol::canInitWithRequest("file:///index.htm"));
}

// Relies on no document being current, so nothing may be opened before the request.
TEST(ITSSProtocol, WithoutADocumentEveryRequestFails)
{
    EXPECT_NE(ITSSProtocol::serve(QUrl("itss://chm/index.htm")).errorCode, 0);
}

TEST(ITSSProtocol, ServesObjectsWithTypeAndCharset)
{
    // Opening makes the document the current one, which serve() answers from when it is given only
    // a URL. The pointer is kept to compare the bytes.
    const auto document = CHMDocument::OpenDocument(libraryChm("site", site()));
    const QByteArray latin1 = foundation::charsetNameOfEncoding(foundation::ISOLatin1StringEncoding).toLatin1();
    // Escapes are undone twice: a%2520b.htm becomes a%20b.htm and then "a b.htm". A ";word" is
    // part of the name, so it finds p.htm;word but is not cut off to find intro.htm. A fragment is
    // dropped, with whatever follows it.
    struct Case {
        const char* url;
        const char* object; // null: the request fails
        QByteArray mime;
    } const cases[] = {
        {"itss://chm/page.html", "/page.html", "text/html"},
        {"itss://chm/LOUD.HTML", "/LOUD.HTML", "text/html"},
        {"itss://chm/intro.htm", "/intro.htm", ""},
        {"itss://chm/img/pic.png", "/img/pic.png", ""},
        {"itss://chm/intro.htm#part?q=1", "/intro.htm", ""},
        {"itss://chm/a%20b.htm", "/a b.htm", ""},
        {"itss://chm/a%2520b.htm", "/a b.htm", ""},
        {"itss://chm/p.htm;word", "/p.htm;word", ""},
        {"itss://chm/intro.htm;word", nullptr, ""},
        {"itss://chm/missing.htm", nullptr, ""},
        {"itss://chm/%FF.htm", nullptr, ""},
        {"http://chm/intro.htm", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const ui::Reply reply = ITSSProtocol::serve(QUrl(QString::fromLatin1(c.url)));
        if (!c.object) {
            EXPECT_NE(reply.errorCode, 0);
            EXPECT_TRUE(reply.data.isEmpty());
            continue;
        }
        EXPECT_EQ(reply.errorCode, 0);
        // The bytes come from content() with the stored name, already unescaped. If the object
        // were missing there, the comparison would fail rather than match an empty reply.
        EXPECT_EQ(reply.data, document->content(c.object));
        EXPECT_EQ(reply.mimeType, c.mime);
        // The charset goes with every object served here, the picture included.
        EXPECT_EQ(reply.textEncodingName, latin1);
    }
}

TEST(ITSSProtocol, ReloadAfterZoomOrEncodingGetsFreshBytes)
{
    const auto document = CHMDocument::OpenDocument(libraryChm("site", site()));
    const QUrl url("itss://chm/intro.htm");
    // Taken before the zoom, as the zoomed reply must be these same bytes with a style element in
    // front.
    const QByteArray plain = ITSSProtocol::serve(url).data;
    document->zoomIn();
    // 1.2 times 100 in single precision is about 120.0000076, which is 120.000008 at six decimals.
    // Doing the sum in double precision would change this text.
    EXPECT_EQ(ITSSProtocol::serve(url).data, "<style>body{-webkit-text-size-adjust: 120.000008%;}</style>" + plain);
    CHMDocument::setCurrentDocumentEncoding(foundation::UTF8StringEncoding);
    EXPECT_EQ(ITSSProtocol::serve(url).textEncodingName,
              foundation::charsetNameOfEncoding(foundation::UTF8StringEncoding).toLatin1());
}

TEST(ITSSProtocol, RequestKeepsItsDocumentWhileTheReaderOpensAnother)
{
    const QString first = libraryChm("first", site());
    chm_fixture::Options other;
    // Replaces the whole page list, so the second archive has no page.html. That is how the checks
    // below tell which document answered.
    other.pages = {{"intro.htm", "<html><body>Other intro</body></html>"}};
    const QString second = libraryChm("second", other);

    CHMDocument::OpenDocument(first);
    // What the handler holds for the length of one request.
    std::shared_ptr<CHMDocument> held = CHMDocument::CurrentDocument();
    // A weak pointer watches the first document without keeping it alive.
    const std::weak_ptr<CHMDocument> watch = held;
    CHMDocument::OpenDocument(second);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(ITSSProtocol::serve(QUrl("itss://chm/page.html"), held).errorCode, 0);
    // New requests go to the new document.
    EXPECT_NE(ITSSProtocol::serve(QUrl("itss://chm/page.html")).errorCode, 0);
    held.reset();
    // Waited for rather than checked at once, so the last release may come a little after the
    // reset.
    EXPECT_TRUE(testsupport::waitUntil([&] { return watch.expired(); }));
}

TEST(ITSSProtocol, PagesServedWhileDocumentsAreReplacedStayWhole)
{
    // Both archives hold the same pages, so one expected page is right whichever document answers.
    const QString first = libraryChm("first", site());
    const QString second = libraryChm("second", site());
    const QByteArray page = *CHMDocument::OpenDocument(first)->content("/page.html");
    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, wrong{0};
    std::thread loader([&] {
        while (!stop) {
            const ui::Reply reply = ITSSProtocol::serve(QUrl("itss://chm/page.html"));
            // A request that fails during a change of document is allowed; only a successful reply
            // with other bytes counts as wrong.
            if (reply.errorCode == 0 && reply.data != page)
                ++wrong;
            ++served;
        }
    });
    for (int i = 0; i < 40; ++i)
        CHMDocument::OpenDocument(i % 2 ? first : second);
    testsupport::waitUntil([&] { return served > 200; });
    // The loader runs until it sees this flag, so it must be set before join(). No ASSERT may
    // return earlier, since destroying a thread that has not been joined ends the program.
    stop = true;
    loader.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
