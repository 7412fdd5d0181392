/*
 * Drives a NavigationController inside a shown Window through pushes, pops, modal screens, taps,
 * rotation and status bar changes, and checks the resulting frames, keyboard focus and order of
 * callbacks. Recorder screens append what happens to them to the fixture's log. take() runs the
 * event loop, then hands over the log and empties it, so a comparison covers just what happened
 * since the previous take(). Recorders write even from their destructors, so the log has to
 * outlive the screens.
 */
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "support/QtPrinters.h"
#include "support/Touch.h"
#include "support/WindowKeys.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// A screen that writes down what happens to it.
class Recorder : public ViewController {
public:
    // `log` is borrowed and must outlive the screen. The name doubles as the title, which is how
    // the tests recognise the screen in the navigation bar. With `rotates` false the screen
    // refuses whatever orientation it is asked about.
    Recorder(const QString& name, QStringList* log, bool rotates = true)
        : m_name(name), m_log(log), m_rotates(rotates)
    {
        setTitle(name);
    }
    // This entry lets the tests pin down when a popped or dismissed screen is destroyed, relative
    // to its last callbacks.
    ~Recorder() override { m_log->append(m_name + ":deleted"); }

    void viewDidLoad() override { m_log->append(m_name + ":didLoad"); }
    void viewWillAppear(bool) override { m_log->append(m_name + ":willAppear"); }
    void viewDidAppear(bool) override { m_log->append(m_name + ":didAppear"); }
    void viewWillDisappear(bool) override { m_log->append(m_name + ":willDisappear"); }
    void viewDidDisappear(bool) override { m_log->append(m_name + ":didDisappear"); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return m_rotates; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { m_log->append(m_name + ":willRotate"); }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { m_log->append(m_name + ":didRotate"); }

private:
    QString m_name;
    QStringList* m_log;
    bool m_rotates;
};

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With instant animations an animated push or pop is over after one run of the event loop,
        // so take() sees its whole life cycle.
        View::setAnimationsInstant(true);
        window = std::make_unique<Window>(Rect(QPointF(0, 0), Application::sharedApplication().screenSize()));
        nav = new NavigationController(new Recorder("root", &log));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        testsupport::processEvents();
    }
    void TearDown() override
    {
        // A Recorder destroyed along with the window writes to `log`, so this happens here, while
        // the fixture is still whole.
        window.reset();
        testsupport::processEvents();
        View::setAnimationsInstant(false);
    }
    QStringList take()
    {
        // Events run before the copy; otherwise callbacks and deletions still queued would turn up
        // in the next batch.
        testsupport::processEvents();
        QStringList out = log;
        log.clear();
        return out;
    }

    // Declared before `window`, so it is destroyed after it.
    QStringList log;
    std::unique_ptr<Window> window;
    NavigationController* nav = nullptr;
};

TEST_F(NavigationTest, PushAndPopRunTheLifeCycleInOrder)
{
    // The lists are compared whole, so an extra or repeated callback fails as surely as a missing
    // one. This first batch comes from SetUp showing the window.
    EXPECT_EQ(take(), (QStringList{"root:didLoad", "root:willAppear", "root:didAppear"}));
    EXPECT_EQ(nav->navigationBar()->displayedTitle(), "root");
    // The status bar takes 20 of the window's 480, which leaves 460 below it.
    EXPECT_EQ(window->rootViewController()->view()->frame(), Rect(0, 20, 320, 460));

    nav->pushViewController(new Recorder("second", &log), true);
    // Both "will" calls come before both "did" calls, and in a push the screen that leaves is told
    // first.
    EXPECT_EQ(take(), (QStringList{"second:didLoad", "root:willDisappear", "second:willAppear", "root:didDisappear",
                                   "second:didAppear"}));
    EXPECT_EQ(nav->navigationBar()->displayedTitle(), "second");
    ASSERT_TRUE(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->navigationBar()->backButton()->item()->title(), "root");
    // The screen fills what the bar leaves.
    EXPECT_EQ(nav->topViewController()->view()->frame(), Rect(0, 0, 320, 416));

    // A real tap on the back button pops.
    testsupport::tap(nav->navigationBar()->backButton());
    // The popped screen is deleted last, after both screens have had their "did" callbacks.
    EXPECT_EQ(take(), (QStringList{"second:willDisappear", "root:willAppear", "second:didDisappear", "root:didAppear",
                                   "second:deleted"}));
    EXPECT_EQ(nav->viewControllers().size(), 1);
}

TEST_F(NavigationTest, PopToRootAndToAnIndex)
{
    for (const char* name : {"a", "b", "c", "d"})
        nav->pushViewController(new Recorder(name, &log), false);
    take();
    // A copy of the stack from the bottom up: root, a, b, c, d at indexes 0 to 4. Index 2 below is
    // therefore "b".
    const auto controllers = nav->viewControllers();
    ASSERT_EQ(controllers.size(), 5);

    const auto popped = nav->popToViewController(controllers.at(2), false);
    // These are c and d. Their pointers are good until the take() below, which records their
    // deletion, so just the count is read.
    EXPECT_EQ(popped.size(), 2);
    EXPECT_EQ(nav->topViewController(), controllers.at(2));
    // c was covered all along, so it gets no appearance callbacks, only its deletion; the two go
    // in stack order.
    EXPECT_EQ(take(), (QStringList{"d:willDisappear", "b:willAppear", "d:didDisappear", "b:didAppear", "c:deleted",
                                   "d:deleted"}))
        << "only the screen on top hears that it goes";

    nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(nav->navigationBar()->displayedTitle(), "root");
    EXPECT_FALSE(nav->navigationBar()->backButton());
    // With the root alone on the stack there is nothing to pop: one call returns an empty list,
    // the other null, and neither removes the root.
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).isEmpty());
    EXPECT_FALSE(nav->popViewControllerAnimated(false)) << "the root stays";
}

TEST_F(NavigationTest, BarItemsAndToolbarRunTheirActions)
{
    int taps = 0;
    ViewController* top = nav->topViewController();
    top->navigationItem()->setRightBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Add, top, [&taps](BarButtonItem&) { ++taps; }));
    // The item was set while its screen was already showing and no events have run since, so the
    // bar has to pick up the change at once.
    ASSERT_TRUE(nav->navigationBar()->rightButton());
    testsupport::tap(nav->navigationBar()->rightButton());
    EXPECT_EQ(taps, 1);

    int toolTaps = 0;
    auto trash = BarButtonItem::withSystemItem(BarButtonSystemItem::Trash, top, [&toolTaps](BarButtonItem&) { ++toolTaps; });
    top->setToolbarItems({BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace, nullptr, {}), trash});
    nav->setToolbarHidden(false);
    // The navigation bar and the toolbar take 44 each, leaving 372 of 460.
    EXPECT_EQ(top->view()->frame().height(), 460 - 44 - 44);
    BarButtonView* button = nav->toolbar()->viewForItem(trash.get());
    ASSERT_TRUE(button);
    EXPECT_GT(button->frame().x(), 200) << "the flexible space pushes it right";
    testsupport::tap(button);
    EXPECT_EQ(toolTaps, 1);
    // Disabling the item must reach the button already built for it: the same view is tapped again
    // and the count stays at 1.
    trash->setEnabled(false);
    testsupport::tap(button);
    EXPECT_EQ(toolTaps, 1);
}

TEST_F(NavigationTest, ModalScreensCoverTheContentAndGoAway)
{
    take();
    ViewController* top = nav->topViewController();
    // A QPointer, because the test ends by checking that the dismissed screen has been destroyed.
    QPointer<ViewController> modal = new Recorder("modal", &log);
    top->presentModalViewController(modal, true);
    // Unlike a push, the new screen hears willAppear before the covered one hears willDisappear.
    EXPECT_EQ(take(), (QStringList{"modal:didLoad", "modal:willAppear", "root:willDisappear", "modal:didAppear",
                                   "root:didDisappear"}));
    EXPECT_EQ(modal->view()->frame(), window->applicationFrame());
    EXPECT_EQ(top->modalViewController(), modal);
    EXPECT_EQ(nav->visibleViewController(), modal);

    // The dismissal is sent to the modal screen itself;
    // ACoveredScreenTakesNoKeysUntilItIsUncovered sends it to the presenting screen, and both must
    // work.
    modal->dismissModalViewControllerAnimated(true);
    EXPECT_EQ(take(), (QStringList{"modal:willDisappear", "root:willAppear", "modal:didDisappear", "root:didAppear",
                                   "modal:deleted"}));
    EXPECT_FALSE(modal);
}

// A screen whose name field asks for the keyboard as soon as the screen is made.
class NameScreen : public ViewController {
public:
    void viewDidLoad() override
    {
        field = new TextField(Rect(10, 10, 200, 31));
        view()->addSubview(field);
        // viewDidLoad runs before the screen appears, as the push test shows, so this request
        // comes too early to be met on the spot and has to be kept until the screen is up.
        field->becomeFirstResponder();
    }
    TextField* field = nullptr;
};

TEST_F(NavigationTest, AFieldThatAsksForTheKeyboardAsItsScreenLoadsHasItOnceTheScreenShows)
{
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto* screen = new NameScreen;
        nav->pushViewController(screen, animated);
        testsupport::processEvents();
        EXPECT_TRUE(screen->field->isFirstResponder());
        // Keys go to the window, not to the field, so the text arrives only if the field really
        // holds the focus.
        testsupport::typeIntoWindow(window.get(), "ok");
        EXPECT_EQ(screen->field->text(), "ok");
        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(NavigationTest, ACoveredScreenTakesNoKeysUntilItIsUncovered)
{
    // The field belongs to the root screen, which survives both cases, so one field serves the
    // whole loop.
    auto* field = new TextField(Rect(10, 10, 200, 31));
    ViewController* root = nav->topViewController();
    root->view()->addSubview(field);
    struct Case {
        const char* name;
        std::function<void()> cover, uncover;
    };
    const Case cases[] = {
        {"pushed over", [&] { nav->pushViewController(new ViewController, true); },
         [&] { nav->popViewControllerAnimated(true); }},
        {"under a modal screen", [&] { root->presentModalViewController(new ViewController, true); },
         [&] { root->dismissModalViewControllerAnimated(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(QString());
        testsupport::tap(field);
        ASSERT_TRUE(field->isFirstResponder());
        testsupport::typeIntoWindow(window.get(), "a");
        c.cover();
        testsupport::processEvents();
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(field->isEditing());
        testsupport::typeIntoWindow(window.get(), "b");
        EXPECT_FALSE(field->becomeFirstResponder()) << "not even when the program asks";
        testsupport::typeIntoWindow(window.get(), "c");
        // The QLineEdit inside the field is what Qt focuses, so this goes round
        // becomeFirstResponder() and its refusal.
        field->findChild<QLineEdit*>()->setFocus(); // nor when Qt moves the focus there itself
        testsupport::typeIntoWindow(window.get(), "e");
        // "a" was typed before the cover; "b", "c" and "e" were typed under it and must be lost,
        // not kept for later.
        EXPECT_EQ(field->text(), "a");

        c.uncover();
        testsupport::processEvents();
        EXPECT_TRUE(field->becomeFirstResponder());
        testsupport::typeIntoWindow(window.get(), "d");
        EXPECT_EQ(field->text(), "ad");
        // Giving up the keyboard makes the next pass start unfocused, so that its tap is what
        // brings the focus back.
        field->resignFirstResponder();
    }
}

TEST_F(NavigationTest, RotationAsksTheScreenOnTopAndSendsTheCallbacks)
{
    nav->pushViewController(new Recorder("stubborn", &log, false), false);
    take();
    // A refusal changes nothing: the orientation stays and not even willRotate is sent.
    EXPECT_FALSE(window->rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(window->orientation(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(take().isEmpty());

    nav->popViewControllerAnimated(false);
    take();
    EXPECT_TRUE(window->rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(take(), (QStringList{"root:willRotate", "root:didRotate"}));
    EXPECT_EQ(window->frame().size(), Size(480, 320));
    // The window is now 480 by 320, and the status bar still takes 20 from the top: 320 less 20 is
    // 300.
    EXPECT_EQ(nav->view()->frame(), Rect(0, 20, 480, 300));
    EXPECT_EQ(nav->topViewController()->view()->frame().width(), 480);
}

TEST_F(NavigationTest, HiddenStatusBarGivesTheScreenTheWholeWindow)
{
    Application::sharedApplication().setStatusBarHidden(true);
    EXPECT_EQ(nav->view()->frame(), Rect(0, 0, 320, 480));
    // The Application object is shared by the whole process, so the bar must come back for later
    // tests; the frame follows at once, without events being run.
    Application::sharedApplication().setStatusBarHidden(false);
    EXPECT_EQ(nav->view()->frame(), Rect(0, 20, 320, 460));
}

} // namespace
