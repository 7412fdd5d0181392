// The lock over the window, driven as a person drives it: keys typed into the window, taps on
// the alerts' buttons, with the time of a ManualClock. A restart is a new delegate over the
// same home.
#include "app/ApplicationLock.h"

#include "LaunchFixture.h"
#include "Pixels.h"
#include "app/TessadriveAppDelegate.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLock.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/QtPrinters.h"
#include "support/Touch.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

const QString kWrong = QStringLiteral("Application Password is wrong!");

QString lockOutMessage(int attempts, int minutes)
{
    return QStringLiteral("You have had %1+ unsuccessful login attempts. Additional login attempts will be ignored "
                          "during %2 minutes!")
        .arg(attempts)
        .arg(minutes);
}

// Counts the input that reaches it, and takes drops.
class Probe : public ui::View {
public:
    explicit Probe(const ui::Rect& frame)
        : ui::View(frame)
    {
        // These channels add up to 740, which the screenshot test counts as light, so a strip the
        // lock failed to cover would miss its dark count.
        setBackgroundColor(QColor(250, 250, 240));
        setAcceptDrops(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    int received = 0;

protected:
    // Presses and releases count separately, so one tap adds 2. Moves, key releases and other
    // events go to the base class uncounted.
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::DragEnter:
        case QEvent::Drop:
            ++received;
            e->accept();
            return true;
        default:
            return ui::View::event(e);
        }
    }
};

class ProbeScreen : public ui::ViewController {
public:
    void loadView() override
    {
        probe = new Probe(ui::Screen::mainScreen().applicationFrame());
        setView(probe);
    }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    QPointer<Probe> probe;
};

class ApplicationLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lets a fade finish within processEvents, so tests can check the end state right after an
        // entry.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        // Ahead of the wall, so the registered end of a lock-out (a second before each start)
        // always lies in this clock's past.
        clock = std::make_unique<foundation::ManualClock>(QDateTime::currentDateTimeUtc().addSecs(3600));
    }
    void TearDown() override
    {
        quit();
        ui::View::setAnimationsInstant(false);
    }

    // Also runs before the first start, when delegate is still null and the reset does nothing.
    // Alerts are closed because enter expects at most one on screen and would take a leftover for
    // its own answer.
    void quit()
    {
        for (ui::AlertView* alert : alerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        delegate.reset();
        testsupport::processEvents();
    }

    // A new process in the same home: the settings and the credential store read again.
    void start()
    {
        quit();
        // Drops state held in memory, so what follows is read from the home; turnLockOn
        // synchronizes for that reason. Defaults have to be registered again after the reset and
        // before the delegate is built.
        foundation::resetSharedState();
        RegisteredSettings::registerDefaults();
        delegate = std::make_unique<TessadriveAppDelegate>(*clock);
        window = new ui::Window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        root = new ProbeScreen;
        nav = new ui::NavigationController(root);
        window->setRootViewController(nav);
        delegate->setWindow(window, nav);
        window->makeKeyAndVisible();
        // Called by hand to stand for the platform's activation. The lock tests expect the lock to
        // be up, with its field ready for keys, once this and the event pass are done.
        delegate->applicationDidBecomeActive();
        testsupport::processEvents();
    }

    // Takes effect at the next start. ASSERT_TRUE needs a void function, and its failure leaves
    // only this helper, not the calling test.
    static void turnLockOn(const QString& password, const QString& hint = QString())
    {
        defaults().setBool(true, SettingsKeys::IsLockEnabled);
        defaults().setString(hint, SettingsKeys::LockHints);
        ASSERT_TRUE(RegisteredSettings::setSecret(password, SettingsKeys::LockPassword));
        defaults().synchronize();
    }

    ApplicationLock& lock() { return delegate->applicationLock(); }

    static QList<ui::AlertView*> alerts() { return launchtest::alertsOnScreen(); }

    // Types into the window, where the keyboard really goes, then Return; answers what the
    // alert said (empty when none came) after tapping its OK.
    QString enter(const QString& text)
    {
        testsupport::typeIntoWindow(window, text);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        // Sent to the native window rather than to the password field, so Qt routes the key by
        // focus; if the lock lost the keyboard, the entry would not reach it.
        QCoreApplication::sendEvent(window->windowHandle(), &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window->windowHandle(), &up);
        testsupport::processEvents();
        const QList<ui::AlertView*> shown = alerts();
        // An accepted password raises no alert, but neither does a Return that goes nowhere, so
        // callers expecting an empty answer also check isLocked.
        if (shown.isEmpty())
            return QString();
        EXPECT_EQ(shown.size(), 1);
        ui::AlertView* alert = shown.first();
        EXPECT_EQ(alert->title(), "Password");
        const QString said = alert->message();
        // The alert stands above the lock, and its button answers a tap.
        const QPoint middle = alert->mapTo(window, alert->rect().center());
        // childAt gives the topmost widget at the point, which may be the alert itself or
        // something inside it.
        EXPECT_TRUE(alert->isAncestorOf(window->childAt(middle)) || window->childAt(middle) == alert);
        for (ui::View* v : alert->subviews())
            if (ui::isAlertButton(v))
                testsupport::tap(v);
        testsupport::processEvents();
        EXPECT_TRUE(alerts().isEmpty()) << "the OK button closes the alert";
        return said;
    }

    // The lock view is what lies on top at every point of the window.
    bool lockCoversWindow()
    {
        ui::View* view = lock().m_passwordView();
        // A half-faded view does not count as covering, even at full size.
        if (!view || view->isHidden() || view->alpha() < 1)
            return false;
        if (view->frame().size().toSize() != window->size())
            return false;
        // Samples two opposite corners and the centre; in a 320 by 480 window the last point is
        // (317, 477). The lock view or a descendant must be topmost at each, and a null from
        // childAt fails too.
        for (QPoint p : {QPoint(2, 2), window->rect().center(), window->rect().bottomRight() - QPoint(2, 2)}) {
            QWidget* top = window->childAt(p);
            if (top != view && !view->isAncestorOf(top))
                return false;
        }
        return true;
    }

    QDateTime lockTill() { return defaults().dateForKey(SettingsKeys::LockTillDate).value_or(QDateTime()); }

    // Declared ahead of delegate and so destroyed after it, since the delegate is built on this
    // clock. Successive starts share it, which lets time pass across a restart.
    std::unique_ptr<foundation::ManualClock> clock;
    std::unique_ptr<TessadriveAppDelegate> delegate;
    // Replaced by each start, so a pointer taken from these members or from lock() has to be
    // fetched again after a restart.
    ui::Window* window = nullptr;
    ui::NavigationController* nav = nullptr;
    ProbeScreen* root = nullptr;
};

TEST_F(ApplicationLockTest, FiveAllowedSixWrongAnsweredThenALockOutThatOutlivesARestart)
{
    turnLockOn("open sesame");
    start();
    ASSERT_TRUE(lock().isLocked());
    ASSERT_TRUE(lockCoversWindow());
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(enter("guess"), kWrong) << "wrong entry " << n;
        EXPECT_EQ(lock().iLoginAttemptsCounter(), n);
    }
    // The seventh Return locks out, whatever it carries.
    EXPECT_EQ(enter("open sesame"), lockOutMessage(5, 2));
    EXPECT_EQ(lockTill(), clock->now().addSecs(120));
    // The lock-out itself clears the count; from here on the stored end date does the refusing.
    EXPECT_EQ(lock().iLoginAttemptsCounter(), 0);
    EXPECT_TRUE(lockCoversWindow());

    // Quitting and starting again keeps the lock-out.
    clock->advance(60s);
    start();
    ASSERT_TRUE(lockCoversWindow());
    EXPECT_EQ(enter("open sesame"), lockOutMessage(5, 2));
    EXPECT_EQ(lockTill(), clock->now().addSecs(120)) << "each Return during a lock-out moves its end";

    // With the first lock-out at T, the Return at T+60 moved the end to T+180. This one, at T+179,
    // is a second early and moves it to T+299. The last, at T+300, is past the end, so the right
    // password opens the lock.
    clock->advance(119s);
    EXPECT_EQ(enter("open sesame"), lockOutMessage(5, 2));
    clock->advance(121s);
    EXPECT_EQ(enter("open sesame"), QString());
    testsupport::processEvents();
    EXPECT_FALSE(lock().isLocked());
    // Both end states are checked, because a view at alpha 0 that is not hidden could still take
    // input.
    EXPECT_TRUE(lock().m_passwordView()->isHidden());
    EXPECT_EQ(lock().m_passwordView()->alpha(), 0);
}

TEST_F(ApplicationLockTest, WrongEntriesStayCountedAcrossUnlockAndRestart)
{
    turnLockOn("right");
    start();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(enter("wrong"), kWrong);
    EXPECT_EQ(enter("right"), QString());
    testsupport::processEvents();
    ASSERT_FALSE(lock().isLocked());
    EXPECT_EQ(lock().iLoginAttemptsCounter(), 3) << "a right password does not reset the count";

    start();
    ASSERT_TRUE(lock().isLocked());
    EXPECT_EQ(lock().iLoginAttemptsCounter(), 3) << "nor does a new start";
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(enter("wrong"), kWrong);
    // Three wrong entries before the unlock and three after the restart make six, so this seventh
    // Return locks out although its password is right.
    EXPECT_EQ(enter("right"), lockOutMessage(5, 2));
}

TEST_F(ApplicationLockTest, TheStoredPasswordIsComparedExactly)
{
    struct Case {
        const char* stored;
        const char* typed;
        bool opens;
    };
    // Case and a trailing space both matter, so an entry is neither folded nor trimmed. The last
    // pair checks that letters outside ASCII survive both storage and typing.
    const Case cases[] = {
        {"", "", true},
        {"Sesame", "Sesame", true},
        {"Sesame", "sesame", false},
        {"Sesame", "Sesame ", false},
        {"pässwörd", "pässwörd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        turnLockOn(QString::fromUtf8(c.stored));
        defaults().setInteger(0, SettingsKeys::LockFailedAttempts);
        start();
        EXPECT_EQ(enter(QString::fromUtf8(c.typed)), c.opens ? QString() : kWrong);
        testsupport::processEvents();
        EXPECT_EQ(lock().isLocked(), !c.opens);
    }
}

TEST_F(ApplicationLockTest, TheHintShowsAndHidesAndEachActivationStartsAfresh)
{
    turnLockOn("pw", "the cat's name");
    start();
    ui::Button* hint = lock().m_hintButton();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->currentTitle(), "Hint");
    EXPECT_TRUE(lock().m_hintLabel()->isHidden());
    EXPECT_EQ(lock().m_lockPassword()->placeholder(), "<Password>");

    testsupport::tap(hint);
    EXPECT_FALSE(lock().m_hintLabel()->isHidden());
    EXPECT_EQ(lock().m_hintLabel()->text(), "the cat's name");
    testsupport::tap(hint);
    EXPECT_TRUE(lock().m_hintLabel()->isHidden());

    // Half typed, hint open: the next activation clears both and takes the keyboard.
    testsupport::tap(hint);
    testsupport::typeIntoWindow(window, "half");
    EXPECT_EQ(lock().m_lockPassword()->text(), "half");
    // Changed while the old hint is still on the label; the activation below has to read the
    // setting again for the new text to appear.
    defaults().setString("changed", SettingsKeys::LockHints);
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(lock().m_hintLabel()->isHidden());
    EXPECT_EQ(lock().m_hintLabel()->text(), "changed");
    EXPECT_EQ(lock().m_lockPassword()->text(), "");
    EXPECT_TRUE(lock().m_lockPassword()->isEditing());
}

TEST_F(ApplicationLockTest, LockOffShowsNothingAndTakesNoKeyboard)
{
    start();
    EXPECT_FALSE(lock().isLocked());
    // With the lock off the view may not have been created at all, so null is as good as hidden.
    EXPECT_TRUE(lock().m_passwordView() == nullptr || lock().m_passwordView()->isHidden());
    testsupport::tap(root->probe);
    EXPECT_EQ(root->probe->received, 2);
}

TEST_F(ApplicationLockTest, NothingUnderTheLockTakesInputUntilItHasFaded)
{
    turnLockOn("pw");
    start();
    Probe& probe = *root->probe;
    // A click where the screen is, and input sent to the screen's own view.
    testsupport::tap(window, probe.mapTo(window, probe.rect().center()));
    // Events sent straight to the probe skip the window's hit test, so lying on top is not enough:
    // the lock must also keep the views beneath from receiving them.
    testsupport::tap(&probe);
    testsupport::pressKey(&probe, Qt::Key_A);
    QWheelEvent wheel(QPointF(10, 10), probe.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&probe, &wheel);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QDir::homePath())});
    QDragEnterEvent drag(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&probe, &drag);
    // The probe accepts a drag that reaches it, so an unaccepted event shows that this one did
    // not.
    EXPECT_FALSE(drag.isAccepted());
    EXPECT_EQ(probe.received, 0);

    // Screens that come later go under it, and it follows the window's turn.
    auto* pushed = new ProbeScreen;
    nav->pushViewController(pushed, false);
    testsupport::processEvents();
    EXPECT_TRUE(lockCoversWindow()) << "a pushed screen";
    root->presentModalViewController(new ProbeScreen, false);
    testsupport::processEvents();
    EXPECT_TRUE(lockCoversWindow()) << "a modal screen";
    // Unlike the lock's own alert, which enter expects above the lock, this one has to stay
    // beneath it.
    auto* other = new ui::AlertView("Elsewhere", "An alert of a screen below", nullptr, "OK");
    other->show();
    testsupport::processEvents();
    EXPECT_TRUE(lockCoversWindow()) << "an alert of a screen below";
    EXPECT_TRUE(lock().m_lockPassword()->isEditing()) << "the keyboard stays with the lock";
    // Closed before the next entry, or enter would take it for the lock's answer and fail on its
    // title.
    other->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeLeft));
    testsupport::processEvents();
    EXPECT_EQ(window->size(), QSize(480, 320));
    EXPECT_TRUE(lockCoversWindow()) << "a turned window";

    EXPECT_EQ(enter("pw"), QString());
    testsupport::processEvents();
    ASSERT_FALSE(lock().isLocked());
    root->dismissModalViewControllerAnimated(false);
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();
    testsupport::tap(&probe);
    // Nothing was counted while locked, so 2 is the press and release of this tap alone.
    EXPECT_EQ(probe.received, 2) << "input goes through again once the lock is gone";
}

TEST_F(ApplicationLockTest, ScreenshotOfTheLockIsDrawn)
{
    turnLockOn("pw", "Where the spare key hangs");
    start();
    testsupport::tap(lock().m_hintButton());
    testsupport::typeIntoWindow(window, "abc");
    testsupport::processEvents();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Saved ahead of the checks, so the picture is there to look at when one of them fails.
    shot.save(QDir::currentPath() + "/screenshot-lock.png");
    ASSERT_EQ(shot.size(), QSize(320, 480));
    // Not one flat colour: the padlock, the field and the hint are drawn on the dark ground.
    const auto count = [&](const QRect& area, const std::function<bool(QRgb)>& test) {
        return pixeltest::pixelsIn(shot, area, test);
    };
    // Channel sums run from 0 to 765. Those from 250 to 600 count as neither light nor dark, which
    // keeps mid tones out of both tests.
    const auto light = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) > 600; };
    const auto dark = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 250; };
    const QRect field = lock().m_lockPassword()->geometry();
    EXPECT_GT(count(field, light), field.width() * field.height() / 2) << "the white field";
    // Six pixels are cut from each side so that the field's edge is not counted as dots.
    EXPECT_GT(count(field.adjusted(6, 6, -6, -6), dark), 10) << "the dots of the typed password";
    // A box 60 wide and 90 high, centred on the field and ending 20 pixels above it; more than 500
    // of its 5400 pixels must be light.
    EXPECT_GT(count(QRect(field.center().x() - 30, field.top() - 110, 60, 90), light), 500) << "the padlock";
    const QRect hint = lock().m_hintLabel()->geometry();
    EXPECT_GT(count(hint, light), 40) << "the hint's text";
    // More than 9600 of the 19200 pixels in the top strip must be dark, which the probe's light
    // ground could not give.
    EXPECT_GT(count(QRect(0, 0, 320, 60), dark), 320 * 60 / 2) << "the screen below is covered";
}

} // namespace
