// The application's window on the desktop: placed and decorated by the window manager, its
// status-bar clock, and the scale it starts with.
#include "platform/foundation/Clock.h"
#include "platform/media/SoundOutput.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/EventLoop.h"
#include "support/Touch.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace ui;
using namespace std::chrono_literals;

namespace {

Rect phoneScreen() { return Rect(QPointF(0, 0), Size(320, 480)); }

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

QImage statusBarStrip(Window& window)
{
    return window.grab(QRect(0, 0, 320, int(Application::statusBarHeight))).toImage();
}

// A window that asked for a place of its own got it at 0,0 with its client area there, so a
// window manager put the title bar above the screen.
TEST(Window, leavesItsPlaceAndDecorationToTheWindowManager)
{
    Window window(phoneScreen());
    window.makeKeyAndVisible();
    testsupport::processEvents();
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "asks for a position";
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_FALSE(flags & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint));
    if (flags & Qt::CustomizeWindowHint) {
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    }
}

TEST(Window, turningKeepsTheWindowWhereThePersonPutIt)
{
    Window window(phoneScreen());
    window.makeKeyAndVisible();
    window.move(140, 90);
    testsupport::processEvents();
    const QPoint placed = window.geometry().topLeft();
    ASSERT_TRUE(window.rotate(InterfaceOrientation::LandscapeLeft, 0));
    testsupport::processEvents();
    EXPECT_EQ(window.size(), QSize(480, 320));
    EXPECT_EQ(window.geometry().topLeft(), placed);
    EXPECT_EQ(window.applicationFrame(), Rect(0, Application::statusBarHeight, 480, 320 - Application::statusBarHeight));
}

TEST(Window, statusBarClockFollowsTheMinute)
{
    // Half a minute before the turn of a minute.
    foundation::ManualClock clock(QDateTime::fromSecsSinceEpoch(1'000'000'000 / 60 * 60 + 30, Qt::UTC));
    Window window(phoneScreen(), clock);
    window.makeKeyAndVisible();
    testsupport::processEvents();
    QWidget* statusBar = window.childAt(QPoint(5, 5));
    ASSERT_NE(statusBar, nullptr);
    const QImage before = statusBarStrip(window);

    PaintCounter paints(statusBar);
    clock.advance(29s);
    testsupport::processEvents();
    EXPECT_EQ(paints.count, 0) << "repainted within the minute";
    EXPECT_EQ(statusBarStrip(window), before);

    paints.count = 0;
    clock.advance(1s);
    testsupport::processEvents();
    EXPECT_GT(paints.count, 0) << "not repainted at the turn of the minute";
    const QImage turned = statusBarStrip(window);
    EXPECT_NE(turned, before);
    Window fresh(phoneScreen(), clock);
    EXPECT_EQ(statusBarStrip(fresh), turned) << "does not show the time now";

    paints.count = 0;
    clock.advance(60s);
    testsupport::processEvents();
    EXPECT_GT(paints.count, 0) << "the minute after";
    EXPECT_NE(statusBarStrip(window), turned);
}

// The tablet's 768 x 1024 points at the phone's 1.5 are taller than most screens.
TEST(Application, defaultScaleFitsTheWindowInTheScreensAvailableArea)
{
    struct Case {
        const char* name;
        Size portrait;
        QSize available;
        double scale;
    };
    const Case cases[] = {
        {"phone on a full-HD screen", Size(320, 480), QSize(1920, 1050), 1.5},
        {"phone on a 768-pixel screen", Size(320, 480), QSize(1366, 740), 1.4},
        {"phone on a narrow screen", Size(320, 480), QSize(400, 1000), 1.2},
        {"phone on 800 x 600 under a panel", Size(320, 480), QSize(800, 570), 1.05},
        {"tablet under a panel on 1920 x 1200", Size(768, 1024), QSize(1920, 1170), 1.05},
        {"tablet on a tall screen", Size(768, 1024), QSize(2560, 1600), 1.5},
        // Fitting would take less than a pixel a point, where Qt's widgets draw wrongly.
        {"tablet on 1280 x 1024", Size(768, 1024), QSize(1280, 1024), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scale = Application::defaultScaleFactor(c.portrait, c.available);
        EXPECT_DOUBLE_EQ(scale, c.scale);
    }
    // Nothing known of the screen: the phone's scale.
    EXPECT_DOUBLE_EQ(Application::defaultScaleFactor(Size(768, 1024), QSize()), 1.5);
}

} // namespace

// Work that a large library would make the first frame wait for runs once the window shown
// has put its first frame on the screen, and not for a receiver that has gone.
TEST(Application, workAfterTheFirstFrameRunsOnceTheWindowIsOnTheScreen)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    bool exposedWhenRun = false;
    int runs = 0;
    auto& app = ui::Application::sharedApplication();
    app.afterFirstFrame(&window, [&] {
        ++runs;
        exposedWhenRun = window.windowHandle() && window.windowHandle()->isExposed();
    });
    auto* gone = new QObject;
    app.afterFirstFrame(gone, [&] { ++runs; });
    delete gone;
    EXPECT_EQ(runs, 0) << "never at once";
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs > 0; }));
    testsupport::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(exposedWhenRun);
    EXPECT_FALSE(app.isFirstFramePending());
}

// The players only say that sound cannot be heard; the application shows it to the user, in an
// alert of its own whichever screen is up.
TEST(Application, soundThatCannotBeHeardIsToldInAnAlert)
{
    (void)ui::Application::sharedApplication();
    foundation::NotificationCenter::defaultCenter().post(media::SoundCannotBePlayedNotification,
                                                         QStringLiteral("No sound server is running."));
    testsupport::processEvents();
    QPointer<AlertView> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (AlertView* alert : top->findChildren<AlertView*>())
            if (alert->isVisible())
                shown = alert;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "Sound cannot be played.");
    EXPECT_EQ(shown->message(), "No sound server is running.");
    shown->dismissWithClickedButtonIndex(0, false);
    testsupport::processEvents();
    EXPECT_FALSE(shown);
}
