// The reading chrome on a bare reader of its own: a web view and a toolbar on a real navigation
// stack, its ticks from a manual clock.
#include "books/ReaderChrome.h"

#include "app/UIImageOperations.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "preview/PreviewScreenFixture.h"
#include "preview/TranslationView.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A reader reduced to what the chrome needs.
class BareReader : public ui::ViewController {
public:
    // The clock is held by reference and later handed to the chrome by address, so it must outlive
    // the reader; the fixture's own clock is used for that.
    BareReader(foundation::Clock& clock, ReaderChrome::Options options) : clock(clock), options(options) {}

    void loadView() override
    {
        // The web view's 416 points and the toolbar's 44 fill the 460 of the root exactly.
        auto* root = new ui::View(ui::RectMake(0, 0, 320, 460));
        webView = new ui::WebView(ui::RectMake(0, 0, 320, 416));
        toolBar = new ui::Toolbar(ui::RectMake(0, 416, 320, 44));
        root->addSubview(webView);
        root->addSubview(toolBar);
        const auto placed = TranslationView::placeIn(root, 60);
        panel = placed.panel;
        panelText = placed.text;
        setView(root);
    }
    void viewDidLoad() override
    {
        ui::ViewController::viewDidLoad();
        // The chrome takes the views made in loadView(), so it can be built only now. `chrome` is
        // null until the view has loaded.
        chrome = std::make_unique<ReaderChrome>(
            ReaderChrome::Host{this, webView, toolBar, nullptr, panel, panelText, [](bool) {}, [] { return nullptr; }},
            options, &clock);
    }

    foundation::Clock& clock;
    ReaderChrome::Options options;
    ui::WebView* webView = nullptr;
    ui::Toolbar* toolBar = nullptr;
    TranslationView* panel = nullptr;
    TranslationTextView* panelText = nullptr;
    // Declared last and so destroyed first, while the other members still exist.
    std::unique_ptr<ReaderChrome> chrome;
};

class ReaderChromeTest : public previewtest::StackOverStoreTest {
protected:
    void TearDown() override
    {
        // The status bar belongs to the shared application and outlives the test. Left hidden, it
        // would change how taps behave in the next one.
        ui::Application::sharedApplication().setStatusBarHidden(false);
        StackOverStoreTest::TearDown();
    }
    // Processing events lets the pushed reader load its view, after which the tests may
    // dereference `chrome`.
    BareReader& push(ReaderChrome::Options options = {})
    {
        auto* reader = new BareReader(clock, options);
        nav->pushViewController(reader, false);
        testsupport::processEvents();
        return *reader;
    }
    // One tick is 500 ms of the manual clock, so nine ticks are 4.5 s, and no real time passes.
    void tick(int count) { clock.advance(count * 500ms); }

    foundation::ManualClock clock;
};

// Eight ticks (4.0 s) leave everything shown; the ninth (4.5 s) hides the toolbar and the status
// bar together.
TEST_F(ReaderChromeTest, TheBarsHideOnTheNinthTickOnlyWhileTheReaderIsOnTop)
{
    BareReader& reader = push();
    ReaderChrome& chrome = *reader.chrome;

    tick(8);
    EXPECT_TRUE(chrome.barsShown());
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    tick(1);
    EXPECT_FALSE(chrome.barsShown());
    EXPECT_TRUE(reader.toolBar->isHidden());
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());

    // Covered, the count stands still.
    chrome.handleSingleTap();
    EXPECT_TRUE(chrome.barsShown());
    nav->pushViewController(new ui::ViewController, false);
    // Twenty ticks are more than twice the nine that hide the bars, so a count that still ran
    // under the covering screen would show here.
    tick(20);
    EXPECT_EQ(chrome.idleTicks(), 0);
    EXPECT_TRUE(chrome.barsShown());
}

// The same steps run for both option sets. `single` and `twice` are the expected barsShown() after
// the single tap and after the double tap that follows it.
TEST_F(ReaderChromeTest, ATapRestartsTheCountAndBringsTheBarsBackOnlyAfterAHide)
{
    // The ePub reader's taps both show the bars; the CHM reader's single tap leaves them.
    const struct {
        ReaderChrome::Options options;
        bool single;
        bool twice;
    } readers[] = {{{.singleTapShowsBars = true, .doubleTapShowsBars = true}, true, true},
                   {{.singleTapShowsBars = false, .doubleTapShowsBars = true}, false, true}};
    for (const auto& [options, single, twice] : readers) {
        SCOPED_TRACE(single);
        // The pass before left the status bar hidden, and the first half of this one needs it
        // shown, since a tap then does no more than restart the count.
        ui::Application::sharedApplication().setStatusBarHidden(false);
        ReaderChrome& chrome = *push(options).chrome;
        QList<bool> changes;
        QObject::connect(&chrome, &ReaderChrome::barsShownChanged, [&](bool shown) { changes << shown; });

        // Five ticks stay below the nine, so the taps meet a running count with the bars still up.
        tick(5);
        chrome.handleSingleTap();
        chrome.handleDoubleTap();
        EXPECT_EQ(chrome.idleTicks(), 0) << "with the status bar shown a tap only restarts the count";
        EXPECT_TRUE(changes.isEmpty());

        // Because the taps set the count to 0, it takes a full nine ticks from here, not the four
        // left over from the five before.
        tick(9);
        ASSERT_FALSE(chrome.barsShown());
        chrome.handleSingleTap();
        EXPECT_EQ(chrome.barsShown(), single);
        chrome.handleDoubleTap();
        EXPECT_EQ(chrome.barsShown(), twice);
        EXPECT_EQ(chrome.idleTicks(), 0);
        EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden()) << "the status bar stays hidden";
        // One hide and one show for either reader: in the first the single tap shows the bars and
        // the double tap changes nothing, in the second the double tap does the showing.
        EXPECT_EQ(changes, (QList<bool>{false, true}));
        tick(9);
        EXPECT_FALSE(chrome.barsShown()) << "and the next nine ticks hide them again";
    }
}

TEST_F(ReaderChromeTest, TheLockFlipsTheSettingAndItsPictureAndRulesRotation)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The setting is written before the push so that the chrome starts out locked, whatever value
    // was stored earlier.
    defaults.setBool(true, SettingsKeys::IsScreenLocked);
    ReaderChrome& chrome = *push().chrome;
    // The picture is read anew at each call, since triggering the item replaces it. QImage
    // compares by content, so equal pictures need not be the same object.
    const auto picture = [&] { return chrome.mBarButtonLock()->image().bitmap(); };
    const QImage locked = picture();
    EXPECT_FALSE(chrome.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));

    chrome.mBarButtonLock()->trigger();
    EXPECT_FALSE(defaults.boolForKey(SettingsKeys::IsScreenLocked));
    EXPECT_NE(picture(), locked);
    // The expected picture takes the same path through barItemImage() as a toolbar image, so the
    // two can be compared pixel for pixel.
    EXPECT_EQ(picture(), ui::barItemImage(Operations::iphoneIpadImageNamed(QStringLiteral("unlock22")).uprightBitmap()).bitmap());
    EXPECT_TRUE(chrome.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));

    chrome.mBarButtonLock()->trigger();
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::IsScreenLocked));
    EXPECT_EQ(picture(), locked);
}

} // namespace
