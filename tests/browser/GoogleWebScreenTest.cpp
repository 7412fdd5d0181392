// The browser pushed on a real navigation stack and browsing a real nginx on loopback: what
// reaches the server, what the screen shows, and what it hands to other screens. Its ticks and
// the clearing of isClickIgnored come from a manual clock.
#include "browser/GoogleWebViewController.h"

#include "browser/GoogleWebModel.h"
#include "platform/ui/ActivityIndicatorView.h"

#include "app/LaunchFixture.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/media/MoviePlayer.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/Toolbar.h"
#include "support/DrawnFrame.h"
#include "support/EventLoop.h"
#include "support/NginxSite.h"
#include "support/Touch.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::NginxSite;
using testsupport::waitUntil;

const QString kUser = QStringLiteral("anna");
const QString kPassword = QStringLiteral("s3cret");

// The engine checks certificates against the machine's authorities; the site's own is made
// for this run, so this process takes any (set before the engine starts).
class EngineAcceptsTheSiteCertificate : public ::testing::Environment {
    void SetUp() override
    {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --ignore-certificate-errors";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
};
[[maybe_unused]] ::testing::Environment* const kEngineEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineAcceptsTheSiteCertificate);

QByteArray jpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

QByteArray basicAuthorization(const QString& user, const QString& password)
{
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

using launchtest::alertsOnScreen;

class GoogleWebScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        app = std::make_unique<TessadriveAppDelegate>();
        ASSERT_NE(app->managedObjectContext(), nullptr);
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
        stack = screentest::makeScreenWindow();

        site.addFile(QStringLiteral("/pic.JPG"), jpeg());
        site.addFile(QStringLiteral("/pic.jpg"), jpeg());
        site.addFile(QStringLiteral("/private/pic.jpg"), jpeg());
        site.addFile(QStringLiteral("/private/page.html"), "<html><body>private</body></html>");
        site.addFile(QStringLiteral("/private/song.mp3"), song);
        site.addFile(QStringLiteral("/song.mp3"), song);
        site.addFile(QStringLiteral("/clip.mp4"), "not really a clip");
        site.addFile(QStringLiteral("/two.html"), "<html><body id='two'>two</body></html>");
        site.addFile(QStringLiteral("/three.html"), "<html><body>three</body></html>");
        site.addFile(QStringLiteral("/one.html"),
                     "<html><body><a id='next' href='/two.html'>two</a> <a id='song' href='/song.mp3'>song</a>"
                     " <a id='clip' href='/clip.mp4?t=1'>clip</a>"
                     " <form id='form' action='/three.html' method='get'><input name='q' value='x'><input type='submit' id='go' value='go'></form>"
                     "</body></html>");
        site.addFile(QStringLiteral("/slow/page.html"), "<html><body>" + QByteArray(200000, 'x') + "</body></html>");
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        stack.window.reset();
        testsupport::processEvents();
        setScreenRequestObserverForTesting({});
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    // A browser pushed for `request`, with its first load ended (shown or failed).
    GoogleWebViewController* open(const ui::URLRequest& request)
    {
        auto* browser = new GoogleWebViewController(&clock);
        browser->setRequest(request);
        watch(browser);
        stack.nav->pushViewController(browser, false);
        EXPECT_TRUE(waitUntil([&] { return ended > 0; })) << request.url.toString().toStdString();
        return browser;
    }

    void watch(GoogleWebViewController* browser)
    {
        QObject::connect(browser, &GoogleWebViewController::loadFinished, [this] { ++ended, ++finished; });
        QObject::connect(browser, &GoogleWebViewController::loadFailed, [this](int code) {
            ++ended;
            failures.append(code);
        });
    }

    // Runs `script` in the page and waits for its value.
    QVariant evaluate(GoogleWebViewController* browser, const QString& script)
    {
        std::optional<QVariant> value;
        browser->myWebView()->evaluateJavaScript(script, [&](const QVariant& v) { value = v; });
        EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
        return value.value_or(QVariant());
    }

    // A person's click on the element: a script's click makes history entries that going back
    // skips.
    void click(GoogleWebViewController* browser, const QString& id)
    {
        testsupport::waitForDrawnFrame(*browser->myWebView());
        const QVariantList at = evaluate(browser, QStringLiteral("(function () { var r = document.getElementById('%1')"
                                                                 ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                                                 " r.top + r.height / 2]; })()")
                                                      .arg(id))
                                    .toList();
        ASSERT_EQ(at.size(), 2) << id.toStdString();
        QWidget* engine = browser->myWebView()->focusProxy();
        QWidget* target = engine && engine->focusProxy() ? engine->focusProxy() : engine;
        ASSERT_NE(target, nullptr);
        testsupport::tap(target, QPoint(int(at[0].toDouble()), int(at[1].toDouble())));
    }

    QString bodyText(GoogleWebViewController* browser)
    {
        return evaluate(browser, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    }

    // Waits for the next load of the page to end after `action`.
    void andWaitForLoad(const std::function<void()>& action)
    {
        const int before = finished;
        action();
        EXPECT_TRUE(waitUntil([&] { return finished > before; }));
    }

    int statusOf(const QByteArray& target)
    {
        const QList<NginxSite::Hit> hits = site.hitsFor(target);
        return hits.isEmpty() ? 0 : hits.last().status;
    }

    QList<WebBookMark*> bookmarks()
    {
        store::FetchRequest fetch;
        fetch.entityName = QString::fromLatin1(WebBookMark::kEntityName);
        auto found = app->managedObjectContext()->executeFetchRequestAs<WebBookMark>(fetch);
        EXPECT_TRUE(found.has_value());
        return found.value_or(QList<WebBookMark*>());
    }

    const QByteArray song = QByteArray("ID3") + QByteArray(2000, '\x01');
    NginxSite site{kUser, kPassword};
    foundation::ManualClock clock;
    std::unique_ptr<TessadriveAppDelegate> app;
    screentest::ScreenWindow stack;
    QList<ScreenRequest> requests;
    int ended = 0;
    int finished = 0;
    QList<int> failures;
};

TEST_F(GoogleWebScreenTest, OnlyPlainHttpImageAddressesGoIntoTheImagePage)
{
    const struct {
        QUrl url;
        QByteArray target;
        bool wrapped;
    } cases[] = {
        {site.http(QStringLiteral("/pic.JPG")), "/pic.JPG", true},
        {site.https(QStringLiteral("/pic.jpg")), "/pic.jpg", false},
        {site.http(QStringLiteral("/pic.jpg?size=2")), "/pic.jpg?size=2", false},
    };
    for (const auto& c : cases) {
        ended = 0;
        GoogleWebViewController* browser = open(browser::plainRequest(c.url));
        EXPECT_EQ(browser->isImageURL(), c.wrapped) << c.target.constData();
        EXPECT_TRUE(waitUntil([&] { return statusOf(c.target) == 200; })) << c.target.constData();
        EXPECT_EQ(browser->myWebView()->request().url.scheme(), c.wrapped ? QStringLiteral("about") : c.url.scheme());
        if (c.wrapped) {
            EXPECT_EQ(evaluate(browser, QStringLiteral("document.images[0].src")).toString(), c.url.toString());
        }
        EXPECT_EQ(browser->mtfHttp()->text(), c.url.toString());
    }
}

// A remote browser shows a fetched picture from its temporary copy: the image page must reach
// that file, whatever the picture's pixel format, while a page from the network still cannot.
TEST_F(GoogleWebScreenTest, AFetchedPictureShowsFromItsLocalCopy)
{
    QDir().mkpath(foundation::temporaryDirectory());
    const struct {
        const char* name;
        QImage::Format format;
    } kinds[] = {{"download-palette.png", QImage::Format_Indexed8}, {"download-rgba.png", QImage::Format_ARGB32}};
    for (const auto& kind : kinds) {
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(QColor(200, 30, 30, 180));
        const QString path = foundation::temporaryDirectory() + QLatin1Char('/') + QLatin1String(kind.name);
        ASSERT_TRUE(picture.convertToFormat(kind.format).save(path, "PNG")) << kind.name;

        ended = 0;
        GoogleWebViewController* browser = open(browser::plainRequest(QUrl::fromLocalFile(path)));
        EXPECT_TRUE(browser->isImageURL()) << kind.name;
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(browser, QStringLiteral("document.images.length && document.images[0].complete"
                                                    " ? document.images[0].naturalWidth : -1"))
                       .toInt()
                >= 0;
        }));
        EXPECT_EQ(evaluate(browser, QStringLiteral("document.images[0].naturalWidth")).toInt(), 64) << kind.name;
        EXPECT_EQ(evaluate(browser, QStringLiteral("document.images[0].naturalHeight")).toInt(), 48) << kind.name;
        EXPECT_EQ(browser->mtfHttp()->text(), QUrl::fromLocalFile(path).toString()) << kind.name;
    }

    // The same file named by a page of the site stays out of its reach.
    const QString secret = foundation::temporaryDirectory() + QStringLiteral("/download-rgba.png");
    site.addFile(QStringLiteral("/peek.html"),
                 "<html><body><img src='" + QUrl::fromLocalFile(secret).toEncoded() + "'></body></html>");
    ended = 0;
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/peek.html"))));
    EXPECT_TRUE(waitUntil([&] { return evaluate(browser, QStringLiteral("document.images[0].complete")).toBool(); }));
    EXPECT_EQ(evaluate(browser, QStringLiteral("document.images[0].naturalWidth")).toInt(), 0);
}

TEST_F(GoogleWebScreenTest, AConnectorsBasicHeaderPassesAuthBasic)
{
    ui::URLRequest request = browser::plainRequest(site.http(QStringLiteral("/private/page.html")));
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", basicAuthorization(kUser, kPassword)));
    GoogleWebViewController* browser = open(request);
    EXPECT_EQ(statusOf("/private/page.html"), 200);
    EXPECT_EQ(bodyText(browser), QStringLiteral("private"));

    // An image behind the same lock keeps the header too: it is loaded as it is, not wrapped.
    ended = 0;
    request.url = site.http(QStringLiteral("/private/pic.jpg"));
    browser = open(request);
    EXPECT_FALSE(browser->isImageURL());
    EXPECT_EQ(statusOf("/private/pic.jpg"), 200);
    EXPECT_EQ(site.hitsFor("/private/pic.jpg").last().authorization, basicAuthorization(kUser, kPassword));

    // Without it the lock holds: the screen is no way round it.
    ended = 0;
    open(browser::plainRequest(site.http(QStringLiteral("/private/page.html?bare"))));
    EXPECT_EQ(statusOf("/private/page.html?bare"), 401);
}

TEST_F(GoogleWebScreenTest, AMediaLinkGoesToThePlayerAndThePageStays)
{
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    std::optional<QUrl> played;
    QObject::connect(browser, &GoogleWebViewController::mediaPresented, [&](const QUrl& url) { played = url; });
    click(browser, QStringLiteral("song"));
    ASSERT_TRUE(waitUntil([&] { return played.has_value(); }));
    EXPECT_EQ(*played, site.http(QStringLiteral("/song.mp3")));
    auto* player = qobject_cast<ui::MoviePlayerViewController*>(browser->modalViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->moviePlayer()->contentURL(), site.http(QStringLiteral("/song.mp3")));
    EXPECT_TRUE(player->moviePlayer()->isFullscreen());
    EXPECT_EQ(browser->myWebView()->request().url, site.http(QStringLiteral("/one.html")));
    EXPECT_EQ(browser->mtfHttp()->text(), site.http(QStringLiteral("/one.html")).toString());
}

TEST_F(GoogleWebScreenTest, AnOpenersMediaRequestIsPlayedFromACopyFetchedWithItsHeaders)
{
    ui::URLRequest request = browser::plainRequest(site.http(QStringLiteral("/private/song.mp3")));
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", basicAuthorization(kUser, kPassword)));
    auto* browser = new GoogleWebViewController(&clock);
    browser->setRequest(request);
    std::optional<QUrl> played;
    QObject::connect(browser, &GoogleWebViewController::mediaPresented, [&](const QUrl& url) { played = url; });
    stack.nav->pushViewController(browser, false);
    ASSERT_TRUE(waitUntil([&] { return played.has_value(); }));
    EXPECT_EQ(statusOf("/private/song.mp3"), 200);
    ASSERT_TRUE(played->isLocalFile());
    EXPECT_TRUE(played->toLocalFile().startsWith(foundation::temporaryDirectory()));
    QFile copy(played->toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), song);
}

// A refused connection: the page says so in words, is no wider than the window, and breaks
// no word over two lines.
TEST_F(GoogleWebScreenTest, TheErrorPageFitsTheWindow)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    GoogleWebViewController* browser =
        open(browser::plainRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    ASSERT_FALSE(failures.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    ASSERT_TRUE(waitUntil([&] { return bodyText(browser).startsWith(QStringLiteral("An error occurred:")); }));
    EXPECT_TRUE(bodyText(browser).contains(QStringLiteral("The server refused the connection."))) << bodyText(browser).toStdString();
    const QVariantMap layout = evaluate(browser, QStringLiteral(R"((() => {
        const split = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const word = /\S+/g;
            for (let m = word.exec(node.data); m; m = word.exec(node.data)) {
                const range = document.createRange();
                range.setStart(node, m.index);
                range.setEnd(node, m.index + m[0].length);
                if (range.getClientRects().length > 1)
                    split.push(m[0]);
            }
        }
        return {split: split.join(' '), wide: document.documentElement.scrollWidth, window: window.innerWidth};
    })())")).toMap();
    EXPECT_EQ(layout.value("split").toString(), QString()) << "words broken over two lines";
    EXPECT_LE(layout.value("wide").toInt(), layout.value("window").toInt());
    EXPECT_GT(layout.value("window").toInt(), 0);
}

TEST_F(GoogleWebScreenTest, AFailedLoadShowsTheErrorPageAndAStoppedOneNone)
{
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/missing.html"))));
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_NE(failures.first(), ui::WebViewError::CancelledCode);
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    EXPECT_TRUE(bodyText(browser).startsWith(QStringLiteral("An error occurred:"))) << bodyText(browser).toStdString();
    EXPECT_EQ(statusOf("/missing.html"), 404);

    ended = finished = 0;
    failures.clear();
    auto* slow = new GoogleWebViewController(&clock);
    slow->setRequest(browser::plainRequest(site.http(QStringLiteral("/slow/page.html"))));
    watch(slow);
    stack.nav->pushViewController(slow, false);
    ASSERT_TRUE(waitUntil([&] { return slow->showsStop(); }));
    slow->reload(); // the stop half of the button, while loading
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    testsupport::processEvents(10);
    EXPECT_EQ(failures, QList<int>{ui::WebViewError::CancelledCode});
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(slow->loadingIndicator()->isAnimating());
    EXPECT_FALSE(bodyText(slow).contains(QStringLiteral("An error occurred")));
}

TEST_F(GoogleWebScreenTest, OnlyLinkClicksMoveTheAddressField)
{
    const QString one = site.http(QStringLiteral("/one.html")).toString();
    const QString two = site.http(QStringLiteral("/two.html")).toString();
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    EXPECT_EQ(browser->mtfHttp()->text(), one);

    andWaitForLoad([&] { click(browser, QStringLiteral("next")); });
    EXPECT_EQ(browser->mtfHttp()->text(), two);
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    andWaitForLoad([&] { browser->goBack(); });
    EXPECT_EQ(browser->myWebView()->request().url.toString(), one);
    EXPECT_EQ(browser->mtfHttp()->text(), two);
    EXPECT_TRUE(browser->forwardButton()->isEnabled());

    andWaitForLoad([&] { browser->reload(); });
    EXPECT_EQ(browser->mtfHttp()->text(), two);

    andWaitForLoad([&] { click(browser, QStringLiteral("go")); });
    EXPECT_EQ(statusOf("/three.html?q=x"), 200);
    EXPECT_EQ(browser->mtfHttp()->text(), two);

    // A media address followed by a query is a page like any other.
    andWaitForLoad([&] { browser->goBack(); });
    click(browser, QStringLiteral("clip"));
    EXPECT_TRUE(waitUntil([&] { return !site.hitsFor("/clip.mp4?t=1").isEmpty(); }));
    EXPECT_EQ(browser->modalViewController(), nullptr);
    EXPECT_EQ(browser->mtfHttp()->text(), site.http(QStringLiteral("/clip.mp4?t=1")).toString());
}

TEST_F(GoogleWebScreenTest, TheAddressFieldOnReturn)
{
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    ui::TextField* field = browser->mtfHttp();
    const QString hostAndPort = site.http(QStringLiteral("/")).authority();

    const QString bare = hostAndPort + QStringLiteral("/two.html");
    field->setText(bare);
    andWaitForLoad([&] { browser->textFieldShouldReturn(*field); });
    EXPECT_EQ(browser->myWebView()->request().url, site.http(QStringLiteral("/two.html")));
    EXPECT_EQ(field->text(), bare);

    field->setText(QStringLiteral("HTTP://") + hostAndPort + QStringLiteral("/three.html"));
    andWaitForLoad([&] { browser->textFieldShouldReturn(*field); });
    EXPECT_EQ(browser->myWebView()->request().url, site.http(QStringLiteral("/three.html")));

    requests.clear();
    field->setText(QStringLiteral("td://") + hostAndPort + QStringLiteral("/two.html"));
    browser->textFieldShouldReturn(*field);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().screen, LibraryScreen::LoadFromHttpViewController);
    EXPECT_EQ(requests.first().m_url, QUrl(QStringLiteral("td://") + hostAndPort + QStringLiteral("/two.html")));
    EXPECT_EQ(requests.first().folder, nullptr);
    EXPECT_EQ(browser->myWebView()->request().url, site.http(QStringLiteral("/three.html")));
    EXPECT_EQ(field->text(), QStringLiteral("td://") + hostAndPort + QStringLiteral("/two.html"));
}

TEST_F(GoogleWebScreenTest, AnFtpAddressIsShownWithoutItsPasswordAndSoBookmarked)
{
    const QUrl ftp(QStringLiteral("ftp://anna:s3cret@127.0.0.1:1/dir/notes.txt"));
    GoogleWebViewController* browser = open(browser::plainRequest(ftp));
    EXPECT_EQ(browser->mtfHttp()->text(), QStringLiteral("ftp://anna@127.0.0.1:1/dir/notes.txt"));
    // Fetched first to be shown from a local copy: nobody answers on port 1, which the page says.
    EXPECT_TRUE(waitUntil([&] { return bodyText(browser).contains(QStringLiteral("onnect"), Qt::CaseInsensitive); }))
        << qPrintable(bodyText(browser));

    browser->addBookMarkAction();
    const QList<WebBookMark*> stored = bookmarks();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first()->url(), QStringLiteral("ftp://anna@127.0.0.1:1/dir/notes.txt"));
    EXPECT_EQ(stored.first()->created(), clock.now());
    ASSERT_EQ(alertsOnScreen().size(), 1);
    EXPECT_EQ(alertsOnScreen().first()->title(), QStringLiteral("BookMark"));
    EXPECT_EQ(alertsOnScreen().first()->message(), QStringLiteral("ftp://anna@127.0.0.1:1/dir/notes.txt added."));
    alertsOnScreen().first()->dismissWithClickedButtonIndex(0, false);

    // An empty field stores an empty address.
    browser->mtfHttp()->setText(QString());
    browser->addBookMarkAction();
    EXPECT_EQ(bookmarks().size(), 2);
}

TEST_F(GoogleWebScreenTest, TheBookmarksListIsOpenedForTheScreenAndAChoiceLoads)
{
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    requests.clear();
    browser->bookMarkAction();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().screen, LibraryScreen::WebBookmarksViewController);
    EXPECT_EQ(requests.first().webBookmarksDelegate, browser);

    const QString bare = site.http(QStringLiteral("/")).authority() + QStringLiteral("/two.html");
    andWaitForLoad([&] { browser->loadBookmark(bare); });
    EXPECT_EQ(browser->myWebView()->request().url, site.http(QStringLiteral("/two.html")));
    EXPECT_EQ(browser->mtfHttp()->text(), site.http(QStringLiteral("/two.html")).toString());
}

TEST_F(GoogleWebScreenTest, BarsHideAfterIdleTicksAndADoubleTapSoonAfterANavigationIsIgnored)
{
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    clock.advance(1000ms); // past the first load's ignored clicks
    EXPECT_FALSE(browser->isClickIgnored());

    clock.advance(3000ms);
    EXPECT_FALSE(browser->mToolBar()->isHidden());
    clock.advance(500ms);
    EXPECT_TRUE(browser->mToolBar()->isHidden());
    EXPECT_TRUE(browser->mNavToolBar()->isHidden());

    andWaitForLoad([&] { click(browser, QStringLiteral("next")); });
    EXPECT_TRUE(browser->isClickIgnored());
    browser->handleDoubleTap();
    EXPECT_TRUE(browser->mToolBar()->isHidden());
    clock.advance(1000ms);
    EXPECT_FALSE(browser->isClickIgnored());
    browser->handleDoubleTap();
    EXPECT_FALSE(browser->mToolBar()->isHidden());
    EXPECT_FALSE(browser->mNavToolBar()->isHidden());
    EXPECT_EQ(browser->idleTicks(), 0);

    // While the address is being edited the count stands still.
    ASSERT_TRUE(browser->mtfHttp()->becomeFirstResponder());
    clock.advance(10000ms);
    EXPECT_EQ(browser->idleTicks(), 0);
    EXPECT_FALSE(browser->mToolBar()->isHidden());
}

TEST_F(GoogleWebScreenTest, TheLockButtonTogglesTheSharedRotationLock)
{
    GoogleWebViewController* browser = open(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    EXPECT_TRUE(browser->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    browser->lockScreen();
    EXPECT_FALSE(browser->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    browser->lockScreen();
    EXPECT_TRUE(browser->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
}

} // namespace
