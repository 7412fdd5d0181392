/*
 * Drives the shared alert helper and checks three things: the views it puts on screen, the
 * callbacks that reach a delegate, and its hold on the idle timer. The fixture shows a 320 by 480
 * window, finds alerts by searching that window's children, and keeps two recording delegates so a
 * test can tell whose alert was answered. Views inside an alert are reached by tag: 5 for
 * progress, 6 for the spinner, 10 for the prompt field. The helper outlives a single test and
 * refuses a new tracked alert while it holds one, so a show has to be followed by a hide before
 * the next show.
 */
#include "app/TessadriveAlert.h"

#include "platform/system/IdleTimer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "support/Touch.h"

#include <QApplication>
#include <QLineEdit>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>

using ui::AlertView;

namespace {

// A caller's delegate, answering the alert's and the prompt field's callbacks as screens do.
class Caller : public ui::AlertViewDelegate, public ui::TextFieldDelegate {
public:
    // One entry per click, made of title and button index, so a single comparison tells which
    // alert was answered, with which button and how often. OK on "SFTP Password" gives "SFTP
    // Password 1".
    QStringList clicks;
    QString entered;
    int dismissals = 0;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override
    {
        clicks << QStringLiteral("%1 %2").arg(alert.title()).arg(index);
        // The cast gives null both when tag 10 is absent and when it is some other view, so clicks
        // on busy alerts leave the entered text as it was.
        if (auto* field = qobject_cast<ui::TextField*>(alert.viewWithTag(10)))
            entered = field->text();
    }
    // Counted apart from the clicks because code can dismiss an alert without a button being
    // tapped.
    void alertViewDidDismissWithButtonIndex(AlertView&, int) override { ++dismissals; }
};

// Looks at direct subviews and returns the first match, or null. Callers use the result at once,
// so the title has to match the button's text exactly.
ui::AlertButton* buttonTitled(AlertView* alert, const QString& title)
{
    // The kind is tested before the title because static_cast does no check of its own.
    for (ui::View* v : alert->subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == title)
            return static_cast<ui::AlertButton*>(v);
    return nullptr;
}

class TessadriveAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With instant animations a show or a dismissal has taken effect when the call returns, so
        // tests can look for alerts without waiting. The flag is static, hence the reset in
        // TearDown.
        ui::View::setAnimationsInstant(true);
        window.resize(320, 480);
        window.show();
        // Tests name no parent for an alert, yet alertsOnScreen finds it among this window's
        // children. This window therefore has to be the one that alerts attach to.
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override
    {
        // The hide comes first so that the helper lets go of its alert and its idle timer hold.
        // The loop then closes what the helper does not track, such as plain messages, with -1
        // standing for no button.
        helper.hideBusyAlertMessage();
        for (AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    QList<AlertView*> alertsOnScreen() const
    {
        QList<AlertView*> shown;
        // The search also returns alerts that are dismissed but not yet deleted; the visibility
        // test keeps those out.
        for (AlertView* alert : window.findChildren<AlertView*>())
            if (alert->isVisible())
                shown.append(alert);
        return shown;
    }
    AlertView* onlyAlert() const
    {
        const auto shown = alertsOnScreen();
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. With no alert the result is null, so callers assert on it before going on.
        EXPECT_EQ(shown.size(), 1);
        return shown.isEmpty() ? nullptr : shown.first();
    }
    // The same alert untouched by the helper, for the height and button place it starts from.
    static AlertView* natural(const QString& title, const QString& message, const QString& cancel,
                              const QStringList& others = {})
    {
        // The null delegate keeps the recorded clicks and dismissals untouched. The caller has to
        // dismiss this alert before calling onlyAlert, which expects exactly one.
        auto* alert = new AlertView(title, message, nullptr, cancel, others);
        alert->show();
        return alert;
    }

    QWidget window;
    // A reference to the one shared instance, not a fresh helper per test, so whatever it still
    // holds at the end of a test would carry over.
    TessadriveAlert& helper = TessadriveAlert::sharedTessadriveAlert();
    Caller caller;
    Caller second;
};

} // namespace

TEST_F(TessadriveAlertTest, BusyAlertsGrowAndPlaceTheirViewsFromTheGrownHeight)
{
    struct Case {
        const char* name;
        std::function<void()> show;
        // Height the helper adds to the natural alert; 0 also marks the case without a Cancel
        // button.
        double growth;
        double spinnerFromBottom; // 0: the fixed place of the alert without Cancel
        double progressFromBottom; // 0: no view with tag 5
        bool bar;
    };
    const QList<Case> cases = {
        {"no cancel", [&] { helper.showBusyAlertNoCancelMessage("Zipping", &caller); }, 0, 0, 0, false},
        {"cancel", [&] { helper.showBusyAlertMessage("Zipping", &caller); }, 50, 100, 0, false},
        {"bar", [&] { helper.showBusyAlertMessageWithProgressBar("Zipping", &caller); }, 90, 140, 90, true},
        {"text", [&] { helper.showBusyAlertMessageWithProgressInfo("Zipping", &caller); }, 110, 160, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool withCancel = c.growth > 0;
        AlertView* plain = natural("Zipping", "Please wait...", withCancel ? "Cancel" : QString());
        const double naturalHeight = plain->bounds().height();
        const double naturalButtonY = withCancel ? buttonTitled(plain, "Cancel")->frame().y() : 0;
        // Measured and closed before the helper shows its own, or onlyAlert would count two.
        plain->dismissWithClickedButtonIndex(-1, false);

        c.show();
        AlertView* alert = onlyAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Zipping");
        EXPECT_EQ(alert->message(), "Please wait...");
        EXPECT_EQ(alert->numberOfButtons(), withCancel ? 1 : 0);
        const double h = alert->bounds().height();
        EXPECT_EQ(h, naturalHeight + c.growth);
        if (withCancel) {
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
            // The button moves down by the full growth, so the new room opens between the message
            // and the button. With a growth of 90, a button at 100 ends up at 190.
            EXPECT_EQ(buttonTitled(alert, "Cancel")->frame().y(), naturalButtonY + c.growth);
        }
        auto* spinner = qobject_cast<ui::ActivityIndicatorView*>(alert->viewWithTag(6));
        ASSERT_NE(spinner, nullptr);
        // The offset counts from the grown height. For the "cancel" case, a natural height of 150
        // becomes 200 and the spinner's top is at 200 - 100 = 100.
        EXPECT_EQ(spinner->frame(), withCancel ? ui::RectMake(125, h - c.spinnerFromBottom, 30, 30)
                                               : ui::RectMake(125, 92, 30, 30));
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_EQ(spinner->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::WhiteLarge);
        ui::View* progress = alert->viewWithTag(5);
        if (c.progressFromBottom == 0) {
            EXPECT_EQ(progress, nullptr);
        } else {
            ASSERT_NE(progress, nullptr);
            EXPECT_EQ(progress->frame(), ui::RectMake(40, h - c.progressFromBottom, 200, 24));
            // Bar and label share tag 5 and differ in type, and that type is what decides which
            // update call reaches them.
            if (c.bar) {
                ASSERT_NE(qobject_cast<ui::ProgressView*>(progress), nullptr);
                EXPECT_EQ(qobject_cast<ui::ProgressView*>(progress)->progress(), 0.f);
            } else {
                auto* label = qobject_cast<ui::Label*>(progress);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), "");
                EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
                EXPECT_EQ(label->textColor(), QColor(Qt::white));
            }
        }
        // With a grown height of 250 these are the places 110 and 160 (bar), 90 and 130 (text).
        if (c.bar) {
            // 140 - 90 = 50 between the tops; the spinner is 30 high, which leaves a gap of 20
            // above the bar.
            EXPECT_EQ(progress->frame().y() - spinner->frame().y(), 50);
        }
        EXPECT_TRUE(sys::IdleTimer::shared().isDisabledBy(&helper));
        EXPECT_FALSE(helper.shouldAutorotate());

        helper.hideBusyAlertMessage();
        // The spinner pointer is read before events are processed, because a dismissed alert may
        // be deleted once they run.
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_TRUE(alertsOnScreen().isEmpty());
        EXPECT_TRUE(helper.shouldAutorotate());
        EXPECT_FALSE(sys::IdleTimer::shared().isIdleTimerDisabled());
        testsupport::processEvents();
    }
}

TEST_F(TessadriveAlertTest, PromptsCarryATaggedFieldSecureOnlyForThePassword)
{
    // The message comes first and the title second, the reverse of the AlertView constructor.
    helper.showPasswordAlertMessage("Enter the password", "SFTP Password", &caller);
    AlertView* alert = onlyAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "SFTP Password");
    EXPECT_EQ(alert->message(), "Enter the password");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    auto* field = qobject_cast<ui::TextField*>(alert->viewWithTag(10));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->frame(), ui::RectMake(16, 83, 252, 25));
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Done);
    EXPECT_EQ(field->borderStyle(), ui::TextBorderStyle::RoundedRect);
    EXPECT_EQ(field->keyboardAppearance(), ui::KeyboardAppearance::Alert);
    EXPECT_EQ(field->keyboardType(), ui::KeyboardType::Default);
    // Caller has two delegate bases, so its address is converted to the text field base before the
    // pointers are compared.
    EXPECT_EQ(field->delegate(), static_cast<ui::TextFieldDelegate*>(&caller));
    EXPECT_TRUE(field->isEditing());
    EXPECT_FALSE(sys::IdleTimer::shared().isDisabledBy(&helper));

    auto* edit = field->findChild<QLineEdit*>();
    testsupport::typeText(edit, "pässword");
    // The inner line edit displays a mask, while the field's own text stays plain, as the value
    // recorded by the click shows. The umlaut checks that a character outside ASCII survives.
    EXPECT_NE(edit->displayText(), "pässword");
    testsupport::tap(buttonTitled(alert, "OK"));
    EXPECT_EQ(caller.clicks, (QStringList{"SFTP Password 1"}));
    EXPECT_EQ(caller.entered, "pässword");
    // The tap on OK closed the alert, but the helper still holds it. Without the hide that
    // follows, the next prompt would be refused.
    EXPECT_FALSE(helper.shouldAutorotate());
    helper.hideBusyAlertMessage();
    testsupport::processEvents();

    // A message of several lines keeps the field below its text, above the buttons.
    helper.showPasswordAlertMessage("Login failed: the password is wrong.\nme@example.com", "SFTP Password", &caller);
    alert = onlyAlert();
    ASSERT_NE(alert, nullptr);
    field = qobject_cast<ui::TextField*>(alert->viewWithTag(10));
    ASSERT_NE(field, nullptr);
    EXPECT_GT(field->frame().y(), 83);
    EXPECT_LE(field->frame().y() + field->frame().height(), buttonTitled(alert, "OK")->frame().y());
    helper.hideBusyAlertMessage();
    testsupport::processEvents();

    helper.searchAlertMessage("Search Text", &caller);
    alert = onlyAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), QString());
    field = qobject_cast<ui::TextField*>(alert->viewWithTag(10));
    ASSERT_NE(field, nullptr);
    // With no message the field sits at 48, which is 35 higher than the 83 it has under a one-line
    // message.
    EXPECT_EQ(field->frame(), ui::RectMake(16, 48, 252, 25));
    EXPECT_FALSE(field->isSecureTextEntry());
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Search);
    edit = field->findChild<QLineEdit*>();
    testsupport::typeText(edit, "needle");
    EXPECT_EQ(edit->displayText(), "needle");
    helper.hideBusyAlertMessage();
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TessadriveAlertTest, AfterCancelTheAlertIsGoneButHeldUntilTheHide)
{
    Caller& other = second;
    helper.showBusyAlertMessage("Downloading", &caller);
    AlertView* alert = onlyAlert();
    ASSERT_NE(alert, nullptr);
    testsupport::tap(buttonTitled(alert, "Cancel"));
    testsupport::processEvents();
    EXPECT_EQ(caller.clicks, (QStringList{"Downloading 0"}));
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    EXPECT_FALSE(helper.shouldAutorotate());

    // A busy alert and a prompt are both refused, so the two kinds share one held place.
    helper.showBusyAlertMessage("Next", &other);
    helper.searchAlertMessage("Search Text", &other);
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    EXPECT_FALSE(helper.shouldAutorotate());

    helper.hideBusyAlertMessage();
    EXPECT_TRUE(helper.shouldAutorotate());
    EXPECT_EQ(caller.dismissals, 1) << "the hide dismisses nothing more";
    helper.showBusyAlertMessage("Next", &other);
    ASSERT_NE(onlyAlert(), nullptr);
    EXPECT_EQ(onlyAlert()->title(), "Next");
}

TEST_F(TessadriveAlertTest, OneTrackedAlertAtATimeWhilePlainMessagesAlwaysShow)
{
    helper.showBusyAlertMessage("First", &caller);
    // Refused calls are dropped, not queued: after the hide further down, a new call is needed
    // before the question appears.
    helper.showBusyAlertMessage("Second", &second);
    helper.uploadHereAlertMessageDelegate(&second);
    AlertView* busy = onlyAlert();
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->title(), "First");
    helper.updateAlertTitle("Renamed");
    EXPECT_EQ(busy->title(), "Renamed");

    helper.alertWithMessage("Saved.");
    const auto shown = alertsOnScreen();
    ASSERT_EQ(shown.size(), 2);
    // Picks whichever alert is not the busy one, so the test does not depend on the order of the
    // window's children.
    AlertView* message = shown[0] == busy ? shown[1] : shown[0];
    EXPECT_EQ(message->title(), QString());
    EXPECT_EQ(message->message(), "Saved.");
    EXPECT_EQ(message->buttonTitleAtIndex(0), "OK");
    EXPECT_FALSE(message->isHidden());
    testsupport::tap(buttonTitled(message, "OK"));
    EXPECT_EQ(alertsOnScreen(), (QList<AlertView*>{busy}));
    EXPECT_FALSE(helper.shouldAutorotate());
    EXPECT_TRUE(second.clicks.isEmpty());
    EXPECT_EQ(second.dismissals, 0);

    helper.hideBusyAlertMessage();
    helper.uploadHereAlertMessageDelegate(&second);
    AlertView* question = onlyAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), "Upload Here?");
    EXPECT_EQ(question->message(), "You can Upload later via the Action menu");
    EXPECT_EQ(question->buttonTitleAtIndex(0), "NO");
    EXPECT_EQ(question->buttonTitleAtIndex(1), "YES");
    EXPECT_EQ(question->viewWithTag(6), nullptr);
    EXPECT_FALSE(sys::IdleTimer::shared().isIdleTimerDisabled());
    testsupport::tap(buttonTitled(question, "YES"));
    EXPECT_EQ(second.clicks, (QStringList{"Upload Here? 1"}));
}

TEST_F(TessadriveAlertTest, UpdatesReachOnlyTheMatchingView)
{
    // With nothing held, the three updates do nothing and create no alert.
    helper.updateProgress(0.5f);
    helper.updateProgressInfo("nothing held");
    helper.updateAlertTitle("nothing held");
    EXPECT_TRUE(alertsOnScreen().isEmpty());

    helper.showBusyAlertMessageWithProgressBar("Uploading", &caller);
    auto* bar = qobject_cast<ui::ProgressView*>(onlyAlert()->viewWithTag(5));
    ASSERT_NE(bar, nullptr);
    // A text update finds a bar under tag 5 and must leave it at 0; the label case below checks
    // the reverse.
    helper.updateProgressInfo("3 of 7");
    EXPECT_EQ(bar->progress(), 0.f);
    helper.updateProgress(0.25f);
    EXPECT_EQ(bar->progress(), 0.25f);
    helper.hideBusyAlertMessage();

    helper.showBusyAlertMessageWithProgressInfo("Uploading", &caller);
    auto* label = qobject_cast<ui::Label*>(onlyAlert()->viewWithTag(5));
    ASSERT_NE(label, nullptr);
    helper.updateProgress(0.75f);
    EXPECT_EQ(label->text(), "");
    helper.updateProgressInfo("3 of 7");
    EXPECT_EQ(label->text(), "3 of 7");
    helper.hideBusyAlertMessage();

    helper.showBusyAlertMessage("Listing", &caller);
    helper.updateProgress(1.f);
    helper.updateProgressInfo("x");
    EXPECT_EQ(onlyAlert()->viewWithTag(5), nullptr);
}

TEST_F(TessadriveAlertTest, HideReleasesOnlyTheHelpersHoldOnTheIdleTimer)
{
    // Just the address matters: the idle timer tells its holders apart by pointer and stays
    // disabled while one of them remains.
    int webSharing = 0;
    sys::IdleTimer& idle = sys::IdleTimer::shared();
    idle.setDisabled(&webSharing, true);

    // Nothing shown: the hide only lets go of the helper's own hold.
    helper.hideBusyAlertMessage();
    EXPECT_TRUE(idle.isIdleTimerDisabled());
    EXPECT_TRUE(helper.shouldAutorotate());
    EXPECT_TRUE(alertsOnScreen().isEmpty());

    helper.showBusyAlertNoCancelMessage("Converting");
    EXPECT_TRUE(idle.isDisabledBy(&helper));
    helper.hideBusyAlertMessage();
    EXPECT_FALSE(idle.isDisabledBy(&helper));
    EXPECT_TRUE(idle.isIdleTimerDisabled()) << "web sharing still keeps the screen awake";

    // Gives the local variable's hold back before its address goes out of scope, since the timer
    // is shared with the other tests.
    idle.setDisabled(&webSharing, false);
    EXPECT_FALSE(idle.isIdleTimerDisabled());
}

TEST(TessadriveAlertInstance, TwoThreadsAskingAtOnceGetTheSameInstance)
{
    // Holds both threads until the second arrives, so that they ask for the instance as close
    // together as possible.
    std::barrier start(2);
    TessadriveAlert* seen[2] = {nullptr, nullptr};
    const auto ask = [&](int i) {
        start.arrive_and_wait();
        // Each thread writes its own slot, and the slots are read after both joins, so no lock is
        // needed.
        seen[i] = &TessadriveAlert::sharedTessadriveAlert();
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &TessadriveAlert::sharedTessadriveAlert());
}
