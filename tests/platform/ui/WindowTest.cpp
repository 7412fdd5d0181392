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
#include <QProcess>
#include <QProcessEnvironment>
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

// The scale chosen at start on an X display of the test's own, against the scale for the
// screen Qt itself reports there: the same, without an application object made to ask Qt.
TEST(ScaleFactorOnDisplayTest, ReadFromTheXServerAsQtReadsItWithoutAnApplicationObject)
{
    struct Case {
        const char* name;
        const char* screen;
        const char* layout;
        QString workArea;  // _NET_WORKAREA, as a window manager with a panel sets it
        QString resources; // RESOURCE_MANAGER, as xrdb sets it
        QString userScale; // QT_SCALE_FACTOR set by the user
        QByteArray scale;
    };
    const Case cases[] = {
        {"bare 800 x 600", "800x600x24", "phone", {}, {}, {}, "1.15"},
        {"a panel's work area", "800x600x24", "phone", QStringLiteral("0, 30, 800, 570"), {}, {}, "1.05"},
        {"Xft.dpi 120 shrinks the screen Qt reports", "1200x900x24", "phone", {},
         QStringLiteral("Xft.antialias:\t1\nXft.dpi:\t120\n"), {}, "1.4"},
        {"an Xft.dpi under 96 shrinks nothing", "800x600x24", "phone", {}, QStringLiteral("Xft.dpi:\t72\n"), {}, "1.15"},
        {"tablet under a panel", "1920x1200x24", "tablet", QStringLiteral("0, 0, 1920, 1170"), {}, {}, "1.05"},
        {"the user's scale wins", "800x600x24", "phone", {}, {}, QStringLiteral("2"), "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess server;
        // -noreset: the properties set stay when xprop, the last client, leaves.
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-noreset", "-screen", "0", c.screen, "-nolisten", "tcp"});
        ASSERT_TRUE(server.waitForStarted()) << "Xvfb (xvfb) is needed";
        ASSERT_TRUE(server.waitForReadyRead(20000));
        const QString display = QStringLiteral(":") + QString::fromLatin1(server.readAllStandardOutput()).trimmed();
        const auto setRootProperty = [&](const QString& name, const QString& format, const QString& value) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {"-display", display, "-root", "-f", name, format, "-set", name, value});
            ASSERT_TRUE(xprop.waitForFinished()) << "xprop (x11-utils) is needed";
            ASSERT_EQ(xprop.exitCode(), 0) << xprop.readAllStandardError().toStdString();
        };
        if (!c.workArea.isEmpty())
            setRootProperty(QStringLiteral("_NET_WORKAREA"), QStringLiteral("32c"), c.workArea);
        if (!c.resources.isEmpty())
            setRootProperty(QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("8s"), c.resources);

        const auto run = [&](QStringList arguments) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            for (const char* knob : {"QT_SCALE_FACTOR", "XDG_SESSION_TYPE", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
                                     "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
                env.remove(QString::fromLatin1(knob));
            if (!c.userScale.isEmpty())
                env.insert(QStringLiteral("QT_SCALE_FACTOR"), c.userScale);
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(TD_SCALE_FACTOR), arguments << QString::fromLatin1(c.layout));
            EXPECT_TRUE(program.waitForFinished(60000));
            EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
            return program.readAllStandardOutput().split('\n');
        };
        const QList<QByteArray> chosen = run({});
        EXPECT_EQ(chosen.first(), c.scale);
        EXPECT_FALSE(chosen.contains("application object made"));
        if (c.userScale.isEmpty()) {
            const QList<QByteArray> byQt = run({QStringLiteral("--by-qt")});
            ASSERT_GE(byQt.size(), 2);
            EXPECT_EQ(byQt.at(1), c.scale);
        }
        server.terminate();
        server.waitForFinished();
    }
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
