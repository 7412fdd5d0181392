// The reading chrome on a bare reader of its own: a web view and a toolbar on a real navigation
// stack, its ticks from a manual clock.
#include "readers/books/ReaderChrome.h"

#include "app/SettingsKeys.h"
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
    // The clock is kept by reference and later handed to the chrome by address, so it has to
    // outlive the reader.
    BareReader(foundation::Clock& clock, ReaderChrome::Options options) : clock(clock), options(options) {}

    void loadView() override
    {
        auto* root = new ui::View(ui::RectMake(0, 0, 320, 460));
        // The root is 460 high: the web view takes the upper 416 and the toolbar the 44 below it.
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
        // Built here and not in the constructor, because the host needs the web view, the toolbar
        // and the panel that loadView() creates.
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
    std::unique_ptr<ReaderChrome> chrome;
};

// Pushes a reader and moves its time by hand, so the idle count is exact and no test has to wait
// for real seconds.
class ReaderChromeTest : public previewtest::StackOverStoreTest {
protected:
    void TearDown() override
    {
        // The status bar belongs to the whole application. A test that ends with it hidden would
        // pass that state on to the next one.
        ui::Application::sharedApplication().setStatusBarHidden(false);
        StackOverStoreTest::TearDown();
    }
    // The chrome exists once the view has loaded; the events are run so that the reader is on
    // screen before the first tick.
    BareReader& push(ReaderChrome::Options options = {})
    {
        auto* reader = new BareReader(clock, options);
        nav->pushViewController(reader, false);
        testsupport::processEvents();
        return *reader;
    }
    // One tick is 500 ms, so tick(8) moves the clock by 4 seconds and one more tick makes it 4.5.
    void tick(int count) { clock.advance(count * 500ms); }

    foundation::ManualClock clock;
};

// Checks the limit from both sides, eight ticks and then the ninth, and then that a reader covered
// by another screen does not count at all.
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
    // The tap brings the bars back and starts the count again from zero, which the check of
    // idleTicks() below relies on.
    EXPECT_TRUE(chrome.barsShown());
    nav->pushViewController(new ui::ViewController, false);
    // Twenty ticks are more than twice the nine needed, so the bars would be hidden by now if the
    // covered reader still counted.
    tick(20);
    EXPECT_EQ(chrome.idleTicks(), 0);
    EXPECT_TRUE(chrome.barsShown());
}

} // namespace
