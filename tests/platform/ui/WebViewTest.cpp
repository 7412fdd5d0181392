/*
 * Drives a real web view through its public calls and checks what comes back by three routes: the
 * delegate, answers to scripts run in the page, and what a local server, scheme handler or
 * separate host program saw. Loads and scripts finish later, through the event loop, so a test
 * starts something, waits on a condition with a deadline, and then checks. The fixture gives each
 * of its tests a fresh view with a recorder as delegate, while the engine itself, its registered
 * scheme and any installed handlers are shared by the whole process. Questions about how the
 * engine is loaded therefore go to a host process of their own.
 */
#include "platform/ui/UrlSchemes.h"
#include "platform/ui/WebView.h"

#include "support/ThisTestAgain.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>

namespace {

// The engine takes schemes only before it starts (with the first web view of the process), so
// this registers at load time, ahead of every test.
const bool kSchemeRegistered = [] {
    ui::registerURLScheme("tdtest");
    return true;
}();

bool waitUntil(const std::function<bool()>& done, int milliseconds = 15000)
{
    // The result says whether the condition came true before the deadline. Passing a condition
    // that is constantly false turns the call into a fixed pause, which some tests use before
    // checking that nothing happened.
    return testsupport::waitUntil(done, std::chrono::milliseconds(milliseconds));
}

ui::URLRequest requestFor(const QString& url)
{
    ui::URLRequest request;
    request.url = QUrl(url);
    return request;
}

// Keeps what the view tells its delegate as running totals from the start of the test, so checks
// must allow for earlier loads or clear the list first.
struct Recorder : ui::WebViewDelegate {
    QList<std::pair<QUrl, ui::WebViewNavigationType>> asked;
    // Set by a test to turn down link clicks alone; navigations of other types are still let
    // through.
    bool refuseLinks = false;
    int started = 0;
    int finished = 0;
    QList<ui::WebViewError> failures;
    int scrolled = 0;

    bool webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                           ui::WebViewNavigationType type) override
    {
        // Recorded before the decision, so refused navigations appear in the list as well.
        asked.append({request.url, type});
        return !(refuseLinks && type == ui::WebViewNavigationType::LinkClicked);
    }
    void webViewDidStartLoad(ui::WebView&) override { ++started; }
    void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError& error) override { failures.append(error); }
    void scrollViewDidScroll(ui::WebView&) override { ++scrolled; }
};

// Declaration order matters here: the recorder comes before the view, so it is built first and
// destroyed last, and the view does not outlive its delegate.
class WebViewTest : public ::testing::Test {
protected:
    WebViewTest() : web(ui::RectMake(0, 0, 320, 480))
    {
        web.setDelegate(&recorder);
        web.show();
    }
    // Detached before the members go, so that nothing the view does while being destroyed reaches
    // the recorder.
    ~WebViewTest() override { web.setDelegate(nullptr); }

    // Waits for the next load to end, however it ends.
    bool waitForLoad()
    {
        // Counts endings from the moment of this call, so call it straight after starting a load
        // and before anything else runs the event loop. With one finish and no failure so far, it
        // waits for the sum to pass 1. A load that fails also returns true, so tests check
        // separately which ending it was.
        const int before = recorder.finished + int(recorder.failures.size());
        return waitUntil([&] { return recorder.finished + int(recorder.failures.size()) > before; });
    }

    // Makes the asynchronous script call look synchronous by running the event loop until the
    // callback has stored a value.
    QVariant evaluate(const QString& script)
    {
        // The optional tells an answer that is itself empty, such as that of a script without a
        // value, from no answer at all. The latter becomes a marker text, so that a comparison
        // fails visibly.
        std::optional<QVariant> answer;
        web.evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        waitUntil([&] { return answer.has_value(); });
        return answer.value_or(QVariant(QStringLiteral("<no answer>")));
    }

    Recorder recorder;
    ui::WebView web;
};

TEST_F(WebViewTest, LoadsAStringAndAnswersScripts)
{
    const int before = recorder.finished;
    web.loadHTMLString(QStringLiteral("<p id='p'>Hello, w\u00f6rld</p>"), QUrl(QStringLiteral("file:///srv/docs/")));
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(recorder.started, 1);
    EXPECT_EQ(recorder.finished, before + 1);
    EXPECT_TRUE(recorder.failures.isEmpty());
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("Hello, w\u00f6rld"));
    EXPECT_EQ(evaluate(QStringLiteral("6 * 7")).toInt(), 42);
    EXPECT_EQ(web.request().url, QUrl(QStringLiteral("file:///srv/docs/")));
    ASSERT_FALSE(recorder.asked.isEmpty());
    // Loading a string is put to the delegate like any other navigation, under the base address
    // and with the type Other.
    EXPECT_EQ(recorder.asked.first(), std::make_pair(QUrl(QStringLiteral("file:///srv/docs/")), ui::WebViewNavigationType::Other));
    EXPECT_FALSE(web.isLoading());

    // Without a base the page stands at about:blank.
    web.loadHTMLString(QStringLiteral("<p>second</p>"), QUrl());
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(web.request().url, QUrl(QStringLiteral("about:blank")));
    // The second string is a new history entry, not a replacement of the first, so there is a page
    // to go back to.
    EXPECT_TRUE(web.canGoBack());
}

TEST_F(WebViewTest, ShowsPdfDocumentsFromFiles)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.pdf"));
    {
        // The inner block ends the painter and then the writer, in reverse order of declaration,
        // so the PDF is completely written before the view opens it.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("A page"));
    }
    // Showing a PDF must not depend on the setting that governs documents' scripts.
    web.setJavaScriptEnabled(false);
    web.loadRequest(requestFor(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(recorder.failures.isEmpty());
}

TEST_F(WebViewTest, PagesLongerThanTheEnginesDataLimitStillLoad)
{
    // Each letter takes six characters in a data: URL, so this is over the engine's 2 MB; kept
    // hidden, as laying it out would only slow the test.
    const QString bulk = QString(QChar(0x0436)).repeated(400'000);
    QTemporaryDir folder;
    QFile image(folder.filePath(QStringLiteral("dot.svg")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    // The width of 7 is what the page reports further down if the image was found through the base
    // address.
    image.write("<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'/>");
    image.close();
    // The closing slash makes the folder itself the base. Without it, resolving dot.svg would
    // replace the folder's name instead of adding to it.
    const QUrl base = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));

    // 400,000 letters at six characters each make 2,400,000 characters, so the page cannot travel
    // as a data: URL and has to load in some other way, with the same visible results.
    web.loadHTMLString(QStringLiteral("<!DOCTYPE html><html><body><img id='i' src='dot.svg'><div id='bulk' hidden>") + bulk
                           + QStringLiteral("</div></body></html>"),
                       base);
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(recorder.finished, 1);
    // Both sides count UTF-16 units, and this letter takes one, so the two lengths agree at
    // 400,000. A page cut short would show here.
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('bulk').textContent.length")).toInt(), bulk.size());
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('bulk').textContent.charCodeAt(0)")).toInt(), 0x0436);
    // The base still resolves relative names, and the doctype still counts.
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('i').naturalWidth")).toInt(), 7);
    // CSS1Compat is the answer in standards mode; a page whose doctype was lost or preceded by
    // other text would answer BackCompat.
    EXPECT_EQ(evaluate(QStringLiteral("document.compatMode")).toString(), QStringLiteral("CSS1Compat"));
    EXPECT_EQ(web.request().url, base);

    // Data too long for a data: URL keeps the character set it was given.
    const QString page = QStringLiteral("<p id='p'>\u00e9t\u00e9</p><div hidden>") + QString(QChar(0x00e9)).repeated(400'000)
        + QStringLiteral("</div>");
    // Each QChar is two bytes, hence the doubled size. The bytes are in the machine's own order,
    // which the name UTF-16LE matches on a little-endian host.
    const QByteArray utf16(reinterpret_cast<const char*>(page.utf16()), page.size() * 2);
    web.loadData(utf16, QStringLiteral("text/html"), QStringLiteral("UTF-16LE"), QUrl());
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(web.request().url, QUrl(QStringLiteral("about:blank")));
}

TEST_F(WebViewTest, DelegateDecidesOnLinksAndARefusedOneLeavesThePage)
{
    QTemporaryDir folder;
    QFile next(folder.filePath(QStringLiteral("next.html")));
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write("<p id='p'>next</p>");
    next.close();
    const QUrl base = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));
    const QUrl nextURL = QUrl::fromLocalFile(next.fileName());

    recorder.refuseLinks = true;
    web.loadHTMLString(QStringLiteral("<p id='p'>stay</p><a id='a' href='http://example.invalid/away'>away</a>"
                                      "<a id='b' href='next.html' target='_blank'>new</a>"),
                       base);
    ASSERT_TRUE(waitForLoad());
    // The load of the string was itself asked about. Clearing that entry lets the sizes below
    // count link clicks alone.
    recorder.asked.clear();

    // click() has no value of its own, so the closing true gives the script a definite one.
    evaluate(QStringLiteral("document.getElementById('a').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return recorder.asked.size() == 1; }));
    EXPECT_EQ(recorder.asked.last(),
              std::make_pair(QUrl(QStringLiteral("http://example.invalid/away")), ui::WebViewNavigationType::LinkClicked));
    // A link for a new window is a link click in this one.
    evaluate(QStringLiteral("document.getElementById('b').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return recorder.asked.size() == 2; }));
    EXPECT_EQ(recorder.asked.last(), std::make_pair(nextURL, ui::WebViewNavigationType::LinkClicked));

    // Give a stray start or failure time to arrive.
    waitUntil([] { return false; }, 500);
    // Still the single start and finish of the first page: a refused link adds no start, finish or
    // failure, and both the address and the content stay.
    EXPECT_EQ(recorder.started, 1);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(recorder.failures.isEmpty());
    EXPECT_EQ(web.request().url, base);
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("stay"));

    // Let through, the new-window link opens here, asked about once.
    recorder.refuseLinks = false;
    evaluate(QStringLiteral("document.getElementById('b').click(); true"));
    ASSERT_TRUE(waitForLoad());
    // Two refused clicks and this one. A second question when the new-window link is moved into
    // this view would make it 4.
    EXPECT_EQ(recorder.asked.size(), 3);
    EXPECT_EQ(web.request().url, nextURL);
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("next"));
}

// Stands in for the desktop's handler of an address scheme: counts what reaches it.
class DesktopHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by its name through the meta-object system, so it has to remain a slot taking one
    // QUrl, in a class that has Q_OBJECT.
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(WebViewTest, AddressesOfOtherSchemesAreTheScreensAloneWhenItKeepsThem)
{
    DesktopHandler desktop;
    // With this handler in place, an address passed to the desktop is noted in the list instead of
    // starting a program on the machine running the test.
    QDesktopServices::setUrlHandler(QStringLiteral("tdback"), &desktop, "open");
    const QUrl back(QStringLiteral("tdback://auth?&frob=72-1"));
    QTcpServer server;
    // No port is given, so the system picks a free one; the address of the request is built from
    // it below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::readyRead, [peer, &back] {
                // The blank line ends the request's headers; the redirect is not sent before it
                // has been seen.
                if (!peer->readAll().contains("\r\n\r\n"))
                    return;
                peer->write("HTTP/1.1 302 Found\r\nLocation: " + back.toEncoded() +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Closes only after the bytes still waiting have been written, so the answer is
                // not cut off.
                peer->disconnectFromHost();
            });
        }
    });
    // The whole address has to match, query included, and both the server's redirect and the
    // page's script are expected under the type Other.
    const auto askedAbout = [&](const QUrl& url) {
        return recorder.asked.contains(std::make_pair(url, ui::WebViewNavigationType::Other));
    };
    const ui::URLRequest signIn = requestFor(QStringLiteral("http://127.0.0.1:%1/signin").arg(server.serverPort()));

    // As made, a redirect there is no navigation of the page's and reaches nobody.
    web.loadRequest(signIn);
    ASSERT_TRUE(waitForLoad());
    // An absence cannot be waited for, so a late question gets a fixed 300 ms to turn up before
    // the check.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(askedAbout(back));

    // Kept, the redirect and a page's own script reach the delegate, which lets them through,
    // and still neither reaches the desktop.
    web.setOtherSchemesKept(true);
    web.loadRequest(signIn);
    // Waits for the question itself rather than for a load to end, as it is the question that is
    // being tested.
    ASSERT_TRUE(waitUntil([&] { return askedAbout(back); }));
    const QUrl scripted(QStringLiteral("tdback://script"));
    web.loadHTMLString(QStringLiteral("<script>window.location.href = 'tdback://script';</script>"), QUrl());
    ASSERT_TRUE(waitUntil([&] { return askedAbout(scripted); }));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(desktop.opened.isEmpty());
    // The registration belongs to the whole process and points at a local object, so it is
    // withdrawn before that object goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("tdback"));
}

TEST_F(WebViewTest, ServesPagesOfAProgramScheme)
{
    QList<QUrl> requested;
    // The handler writes to a local list by reference, so it has to be removed before the test
    // returns, as happens further down.
    ui::installURLSchemeHandler("tdtest", [&](const QUrl& url) {
        requested.append(url);
        ui::Reply reply;
        if (url.path() == QLatin1String("/book/page.htm")) {
            // No type: the name and the content tell it is HTML.
            reply.data = "<html><head><link rel='stylesheet' href='style.css'></head>"
                         "<body><p id='p'>\xe0\xe1\xe2</p></body></html>";
            // In windows-1251 the bytes E0, E1 and E2 are the Cyrillic letters U+0430, U+0431 and
            // U+0432. The text check below holds only if the engine is told this encoding.
            reply.textEncodingName = "windows-1251";
        } else if (url.path() == QLatin1String("/book/style.css")) {
            reply.mimeType = "text/css";
            reply.data = "p { color: rgb(1, 2, 3); }";
        } else {
            // A code other than zero makes the load fail: missing.htm ends up here and is counted
            // among the recorder's failures.
            reply.errorCode = 1;
        }
        return reply;
    });

    web.loadRequest(requestFor(QStringLiteral("tdtest://doc/book/page.htm")));
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(recorder.finished, 1);
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("\u0430\u0431\u0432"));
    // The colour comes from the stylesheet alone, so this shows that a relative name in the page
    // was resolved within the scheme, served by the same handler and applied.
    EXPECT_EQ(evaluate(QStringLiteral("getComputedStyle(document.getElementById('p')).color")).toString(),
              QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_TRUE(requested.contains(QUrl(QStringLiteral("tdtest://doc/book/style.css"))));
    EXPECT_EQ(web.request().url, QUrl(QStringLiteral("tdtest://doc/book/page.htm")));

    web.loadRequest(requestFor(QStringLiteral("tdtest://doc/book/missing.htm")));
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(recorder.failures.size(), 1);

    ui::removeURLSchemeHandler("tdtest");
    // Emptied so that the last check speaks only of requests made after the removal. The same
    // page, served a moment ago, must now fail without the handler being called; the failure total
    // goes from 1 to 2.
    requested.clear();
    web.loadRequest(requestFor(QStringLiteral("tdtest://doc/book/page.htm")));
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(recorder.failures.size(), 2);
    EXPECT_TRUE(requested.isEmpty());
}

// The window's scale is fixed for a process before its application object exists.
constexpr char kScaledRun[] = "TD_WEBVIEW_SCALED_RUN";

TEST_F(WebViewTest, ScrollPositionAndContentSizeAreKeptInThePagesPixelsAtEveryScale)
{
    // The marker variable keeps the repeated runs from starting more of their own. Without it the
    // test is run again at 1.25 and at 1.5, and then the body below also runs in this process at
    // whatever scale it has.
    if (!qEnvironmentVariableIsSet(kScaledRun)) {
        for (const QString scale : {QStringLiteral("1.25"), QStringLiteral("1.5")})
            testsupport::runThisTestAgain({{QString::fromLatin1(kScaledRun), QStringLiteral("1")},
                                           {QStringLiteral("QT_SCALE_FACTOR"), scale}});
    }
    web.loadHTMLString(QStringLiteral("<body style='margin:0'><div style='height:5000px'>tall</div></body>"), QUrl());
    ASSERT_TRUE(waitForLoad());
    // The content's size can arrive after the load has ended, so it is polled. The limit of 4999
    // leaves room for rounding to device pixels.
    ASSERT_TRUE(waitUntil([&] { return web.contentSize().height() >= 4999; }));
    EXPECT_NEAR(web.contentSize().height(), 5000, 1);

    // The engine counts in whole device pixels: a third of a page pixel either way at 1.5.
    evaluate(QStringLiteral("window.scrollTo(0, 1234);"));
    // At 1.25 the target is 1542.5 device pixels. Whole pixels give 1542 or 1543, which is 1233.6
    // or 1234.4 in the page's pixels, so the comparison allows a difference under 1.
    ASSERT_TRUE(waitUntil([&] { return std::abs(web.scrollPosition().y() - 1234) < 1; })) << web.scrollPosition().y();
    EXPECT_GT(recorder.scrolled, 0);

    web.setScrollPosition(QPointF(0, 300));
    ASSERT_TRUE(waitUntil([&] { return std::abs(web.scrollPosition().y() - 300) < 1; })) << web.scrollPosition().y();
    // 300 falls on whole device pixels at both scales, 375 and 450, so the page's own figure can
    // be compared exactly.
    EXPECT_EQ(evaluate(QStringLiteral("window.scrollY")).toInt(), 300);
}

TEST_F(WebViewTest, DocumentScriptsOffWhileOursRunApart)
{
    // The script leaves two traces: a title in the document, which scripts of either side can see,
    // and a global variable, which belongs to the page's side alone.
    const QString page = QStringLiteral("<script>document.title = 'page ran'; var shared = 'page';</script><p>x</p>");

    // With documents' scripts on, the page's names are out of our scripts' sight and ours
    // stay for the next call.
    web.loadHTMLString(page, QUrl());
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("page ran"));
    EXPECT_EQ(evaluate(QStringLiteral("typeof shared")).toString(), QStringLiteral("undefined"));
    evaluate(QStringLiteral("var mine = 41;"));
    EXPECT_EQ(evaluate(QStringLiteral("mine + 1")).toInt(), 42);

    web.setJavaScriptEnabled(false);
    EXPECT_FALSE(web.isJavaScriptEnabled());
    web.loadHTMLString(page, QUrl());
    ASSERT_TRUE(waitForLoad());
    // An empty title shows that the page's script did not run, while getting an answer at all
    // shows that evaluate still works with documents' scripts off.
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
    // The parser puts a script that comes first into the head, so its source text is not part of
    // the body's text.
    EXPECT_EQ(evaluate(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("x"));
}

TEST_F(WebViewTest, RequestCarriesMethodHeadersAndBodyAndStopIsACancel)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QList<QTcpSocket*> peers; // held open without an answer, so the load stays pending
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            peers.append(peer);
            // The request may come in several pieces, so they are gathered in one buffer and the
            // checks read that.
            QObject::connect(peer, &QTcpSocket::readyRead, [&received, peer] { received += peer->readAll(); });
        }
    });

    ui::URLRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort()));
    request.method = "POST";
    request.headers = {{"Authorization", "Basic dXNlcjpwdw=="}};
    request.body = "name=value";
    web.loadRequest(request);

    // The body follows the headers on the wire, so once it has arrived the request line and
    // headers are there to be checked too.
    ASSERT_TRUE(waitUntil([&] { return received.contains("name=value"); }));
    EXPECT_TRUE(received.startsWith("POST /upload HTTP/1.1\r\n"));
    EXPECT_TRUE(received.contains("\r\nAuthorization: Basic dXNlcjpwdw==\r\n"));
    EXPECT_EQ(recorder.started, 1);
    EXPECT_TRUE(web.isLoading());

    web.stopLoading();
    // Stopping ends the load through the failure callback with the cancelled code, and no finish
    // is reported for it.
    ASSERT_TRUE(waitUntil([&] { return !recorder.failures.isEmpty(); }));
    EXPECT_EQ(recorder.failures.first().code, ui::WebViewError::CancelledCode);
    EXPECT_EQ(recorder.finished, 0);
}

TEST_F(WebViewTest, SelectionMenuOffersCopyAndTheScreensItems)
{
    QStringList chosen;
    web.setMenuItems({{QStringLiteral("Translate"), [&] { chosen << QStringLiteral("Translate"); }},
                      {QStringLiteral("Speak"), [&] { chosen << QStringLiteral("Speak"); }}});
    web.loadHTMLString(QStringLiteral("<p id='p'>pick me</p>"), QUrl());
    ASSERT_TRUE(waitForLoad());
    evaluate(QStringLiteral("getSelection().selectAllChildren(document.getElementById('p')); true"));
    // The selection is made inside the engine and reaches the view later; the menu is opened only
    // once the view knows of it.
    ASSERT_TRUE(waitUntil([&] { return web.selectedText() == QLatin1String("pick me"); }));

    // A right click where the page is drawn, as the window system delivers it.
    // The web view hands focus to the engine's widget, and that to the surface it draws on.
    QWidget* surface = web.focusProxy() ? web.focusProxy()->focusProxy() : nullptr;
    ASSERT_NE(surface, nullptr);
    const QPoint at(20, 10);
    // The last two button arguments are the button that changed and the buttons then held. A press
    // has the right button in both; the release below holds none.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, surface->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, surface->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &release);
    // The menu opens some time after the click, once the engine has responded, so it is awaited as
    // the active popup.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());

    QStringList titles;
    // An ampersand in an action's text marks its keyboard shortcut and is not part of the title
    // shown, so it is removed before comparing.
    for (QAction* action : menu->actions())
        titles << action->text().remove(QLatin1Char('&'));
    EXPECT_EQ(titles, QStringList({QStringLiteral("Copy"), QStringLiteral("Translate"), QStringLiteral("Speak")}));

    // The screen's items follow Copy in the order they were set, so index 2 is Speak. Tapping it
    // must run that item's action and not Translate's.
    QAction* speak = menu->actions().at(2);
    testsupport::tap(menu, menu->actionGeometry(speak).center());
    EXPECT_EQ(chosen, QStringList({QStringLiteral("Speak")}));
    EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

// An exit code of -1 stands for a host that crashed or had to be killed, which keeps it apart from
// an ordinary failing exit.
struct HostRun {
    int exitCode = -1;
    QStringList output;
    QString errors;
};

// Runs the host program to its end and collects its output. A separate process is needed because
// the fixture's tests create web views in this one, so it could not show a state before the engine
// is loaded.
HostRun runWebViewHost(const QList<std::pair<QString, QString>>& environment = {})
{
    QProcessEnvironment inside = QProcessEnvironment::systemEnvironment();
    // Added on top of the inherited environment; a name already set there is replaced.
    for (const auto& [name, value] : environment)
        inside.insert(name, value);
    QProcess host;
    host.setProcessEnvironment(inside);
    host.start(QStringLiteral(TD_WEB_VIEW_HOST), {});
    HostRun run;
    // A host that hangs is killed after two minutes. The second wait lets the process really end,
    // so that its status and remaining output can be read.
    if (!host.waitForFinished(120000)) {
        host.kill();
        host.waitForFinished();
    }
    run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    // Dropping empty parts removes the one after the final newline, so the list can be compared
    // line for line.
    run.output = QString::fromUtf8(host.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(host.readAllStandardError());
    return run;
}

// A window that shows no page has not paid for the engine; the first web view brings it, with
// the program's schemes and their handlers, given before, already in place.
TEST(WebEngineLoading, ArrivesWithTheFirstWebViewWithTheProgramsSchemes)
{
    const HostRun run = runWebViewHost();
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.output, QStringList({QStringLiteral("window: engine not mapped"), QStringLiteral("web view: engine mapped"),
                                       QStringLiteral("page: served by the scheme")}))
        << qPrintable(run.errors);
}

// A plugin that is missing or is not the engine: said on standard error and in place of the
// page, and every load fails as a load does; the program goes on.
TEST(WebEngineLoading, APluginThatCannotBeLoadedIsSaidNotACrash)
{
    QTemporaryDir folder;
    QFile notAPlugin(folder.filePath(QStringLiteral("tessadrive-webengine.so")));
    ASSERT_TRUE(notAPlugin.open(QIODevice::WriteOnly));
    notAPlugin.write("not a shared object");
    notAPlugin.close();
    // Two ways to fail: a path in a folder that does not exist, and a file that exists but holds
    // plain text. The trace names the one at fault when a check fails.
    for (const QString& plugin : {folder.filePath(QStringLiteral("missing/tessadrive-webengine.so")), notAPlugin.fileName()}) {
        SCOPED_TRACE(plugin.toStdString());
        const HostRun run = runWebViewHost({{QStringLiteral("TESSADRIVE_WEB_ENGINE"), plugin}});
        EXPECT_EQ(run.exitCode, 0);
        // Asserted rather than expected, because the lines below index up to 3 and would run past
        // a shorter list.
        ASSERT_EQ(run.output.size(), 4) << qPrintable(run.output.join(QLatin1Char('\n')));
        EXPECT_EQ(run.output[1], QStringLiteral("web view: engine not mapped"));
        EXPECT_TRUE(run.output[2].startsWith(QStringLiteral("failed: The web engine could not be loaded"))) << qPrintable(run.output[2]);
        EXPECT_TRUE(run.output[2].contains(plugin)) << qPrintable(run.output[2]);
        // "failed: " is eight characters long. The last line opens with a label of the same
        // length, and what follows must be the same message, shown in place of the page.
        EXPECT_EQ(run.output[3].mid(8), run.output[2].mid(8));
        EXPECT_TRUE(run.errors.contains(QStringLiteral("tessadrive: The web engine could not be loaded"))) << qPrintable(run.errors);
    }
}

} // namespace

#include "WebViewTest.moc"
