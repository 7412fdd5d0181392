/*
 * Checks how Screen lists screens, switches modes and takes windows, in two settings. Most tests
 * run in the test program itself, where a further screen is made up and listed through Screen's
 * replaceable source. The last one starts an X server with two screens and runs itself again there
 * as a child process, then judges that run by its exit code and output. Modes are in pixels while
 * bounds are in points, and the tests keep the two apart.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "support/EventLoop.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>

using ui::Screen;
using ui::ScreenMode;

namespace {

// A second screen the offscreen desktop does not have, listed while the guard lives.
struct ListedScreen {
    // Declared before previous because members are built in that order: the screen exists before
    // the source that hands out its address is installed. The source also holds this guard's own
    // address, so the guard must stay where it was made.
    Screen screen;
    Screen::Source previous;
    ListedScreen(const QRect& geometry, const QList<ScreenMode>& modes)
        : screen(geometry, modes)
        , previous(Screen::setOtherScreensSource([this] { return QList<Screen*>{&screen}; }))
    {
    }
    // The destructor body runs before the members go, so the old source is back before the screen
    // it listed disappears.
    ~ListedScreen() { Screen::setOtherScreensSource(std::move(previous)); }
};

TEST(Screen, DesktopScreenHasItsPixelSizeAsItsOnlyMode)
{
    const QList<Screen*> screens = Screen::screens();
    // This holds only while no extra source is installed, which is why ListedScreen takes its own
    // away again.
    ASSERT_EQ(screens.size(), QGuiApplication::screens().size());
    ASSERT_EQ(screens.first(), &Screen::mainScreen());
    const QScreen* desktop = QGuiApplication::primaryScreen();
    // Qt gives the geometry in points, and a mode is in pixels: 800 x 600 points at a ratio of 1.5
    // would be 1200 x 900.
    const ScreenMode only{QSizeF(desktop->geometry().size()) * desktop->devicePixelRatio()};
    Screen& main = Screen::mainScreen();
    EXPECT_EQ(main.availableModes(), QList<ScreenMode>{only});
    EXPECT_EQ(main.currentMode(), only);
    EXPECT_TRUE(main.setCurrentMode(only));

    // A size that is not among the modes is refused with a message, and the current mode stays as
    // it was.
    const auto refused = main.setCurrentMode({QSizeF(640, 480)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The screen has no mode of 640 x 480 pixels.");
    EXPECT_EQ(main.currentMode(), only);
    // The main screen stays the application's screen in points.
    EXPECT_EQ(main.bounds().size(), ui::Application::sharedApplication().screenSize());
}

TEST(Screen, ListedScreenSwitchesAmongItsModes)
{
    {
        // The first mode in the list is the current one at the start. The inner braces end the
        // guard's life before the last check.
        ListedScreen tv(QRect(1280, 0, 1280, 720), {{QSizeF(1280, 720)}, {QSizeF(1920, 1080)}});
        EXPECT_EQ(Screen::screens(), (QList<Screen*>{&Screen::mainScreen(), &tv.screen}));
        EXPECT_EQ(tv.screen.currentMode().size, QSizeF(1280, 720));
        // The bounds begin at 0, 0 even though the screen lies at x 1280 on the desktop;
        // geometry() is what keeps the position.
        EXPECT_EQ(tv.screen.bounds(), ui::Rect(0, 0, 1280, 720));

        ASSERT_TRUE(tv.screen.setCurrentMode({QSizeF(1920, 1080)}));
        EXPECT_EQ(tv.screen.currentMode().size, QSizeF(1920, 1080));
        EXPECT_EQ(tv.screen.bounds(), ui::Rect(0, 0, 1920, 1080));
        EXPECT_EQ(tv.screen.geometry(), QRect(1280, 0, 1920, 1080)) << "it stays where it was";

        EXPECT_FALSE(tv.screen.setCurrentMode({QSizeF(800, 600)}));
        EXPECT_EQ(tv.screen.currentMode().size, QSizeF(1920, 1080));
    }
    EXPECT_EQ(Screen::screens().size(), QGuiApplication::screens().size()) << "the desktop's list is back";
}

TEST(Screen, WindowOnAnotherScreenCoversItWithoutFrameStatusBarOrKeys)
{
    // Made before the window, so that it is destroyed after it and the window's pointer to its
    // screen stays good.
    ListedScreen tv(QRect(1280, 0, 1024, 768), {{QSizeF(1024, 768)}});
    ui::Window window(ui::Rect(0, 0, 320, 480));
    ASSERT_TRUE(window.isKeyWindow()) << "the first window takes the keys";
    window.placeOnScreen(tv.screen);
    window.show();

    EXPECT_EQ(window.placedScreen(), &tv.screen);
    // The frame is in desktop coordinates and takes the screen's whole size; the 320 x 480 the
    // window was made with is given up.
    EXPECT_EQ(window.frame(), ui::Rect(1280, 0, 1024, 768));
    EXPECT_EQ(window.geometry(), QRect(1280, 0, 1024, 768));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window.isKeyWindow());
    // Even when the application asks for the status bar, a window on another screen goes without
    // it.
    ui::Application::sharedApplication().setStatusBarHidden(false);
    EXPECT_TRUE(window.isStatusBarHidden());
}

// A 10 x 20 picture, red above and blue below, in a 200 x 100 view: turned a quarter either
// way, it fills the whole view, its top on the side the turn takes it to.
TEST(Screen, QuarterTurnedViewDrawsIntoItsWholeFrame)
{
    QImage picture(10, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, y, Qt::red);
    struct Case {
        double radians;
        QColor left, right;
    };
    // A positive angle turns clockwise, so a quarter turn takes the red top to the right and
    // leaves blue on the left. Three quarters forward and one quarter back are the same turn and
    // must look alike. Turned, the picture is 20 x 10, which fills 200 x 100 at ten times its
    // size.
    for (const Case& c : {Case{3 * M_PI / 2, Qt::red, Qt::blue}, Case{M_PI / 2, Qt::blue, Qt::red},
                          Case{-M_PI / 2, Qt::red, Qt::blue}}) {
        SCOPED_TRACE(c.radians);
        ui::ImageView view(ui::Rect(0, 0, 200, 100));
        view.setImage(graphics::Image(picture));
        view.setRotation(c.radians);
        const QImage shown = view.renderedImage();
        EXPECT_EQ(shown.pixelColor(5, 50), c.left);
        EXPECT_EQ(shown.pixelColor(194, 50), c.right);
        EXPECT_EQ(shown.pixelColor(0, 0), c.left) << "no corner is left out";
        EXPECT_EQ(shown.pixelColor(199, 99), c.right);
    }
}

// ---------------------------------------------------------------------------------------
// Two real screens: an X server with two screens, which the desktop platform lists as two.

// The test runs a second time inside the X server, as a process of its own on Qt's X11
// platform; this is what it checks there.
constexpr char kInsideXvfb[] = "TD_SCREEN_TEST_INSIDE_XVFB";

QString windowsOfXScreen(const QString& display)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-root"),
                                                QStringLiteral("-tree")});
    // This is also false when xwininfo could not be started. The sentence returned holds no window
    // title, so the check that looks for the title fails.
    if (!xwininfo.waitForFinished(20000))
        return QStringLiteral("xwininfo did not answer");
    return QString::fromUtf8(xwininfo.readAllStandardOutput() + xwininfo.readAllStandardError());
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// caller returns right after.
void checkInsideXvfb()
{
    // Shows that the platform argument given to the child took effect; on another platform the
    // rest would prove nothing.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QList<Screen*> screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2);
    Screen& second = *screens.at(1);
    // In pixels, though the program draws at 1.5 pixels a point (683 x 512 points here).
    EXPECT_EQ(second.availableModes(), QList<ScreenMode>{{QSizeF(1024, 768)}});
    // 1024 / 1.5 is 682.67, rounded to 683, and 768 / 1.5 is 512.
    EXPECT_EQ(second.bounds(), ui::Rect(0, 0, 683, 512));
    // That is the first screen's mode, so each screen must answer from its own list.
    EXPECT_FALSE(second.setCurrentMode({QSizeF(1280, 800)}));
    EXPECT_EQ(screens.at(0)->currentMode().size, QSizeF(1280, 800));

    ui::Window window(ui::Rect(0, 0, 320, 480));
    window.setWindowTitle(QStringLiteral("second screen probe"));
    window.placeOnScreen(second);
    window.show();
    // The X server has to have the window before it is asked about it. The handle is tested first
    // because a widget has none until its native window is made.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_EQ(window.screen(), QGuiApplication::screens().at(1));
    // It starts at 0, 0 because each X screen has a root window and coordinates of its own.
    EXPECT_EQ(window.geometry(), QRect(0, 0, 683, 512));

    // What the X server says, not what Qt believes: the window hangs from the second screen's
    // root window only.
    const QString display = qEnvironmentVariable("DISPLAY");
    // A display name takes the screen number after a dot: ":99" becomes ":99.1" for the second
    // screen and ":99.0" for the first.
    EXPECT_TRUE(windowsOfXScreen(display + QStringLiteral(".1")).contains("second screen probe"));
    EXPECT_FALSE(windowsOfXScreen(display + QStringLiteral(".0")).contains("second screen probe"));
}

TEST(ScreenUnderX, BothScreensAreListedAndAWindowLandsOnTheSecond)
{
    // The variable marks the child process. Without this branch the child would start a server and
    // a child of its own, and so on.
    if (qEnvironmentVariableIsSet(kInsideXvfb)) {
        checkInsideXvfb();
        return;
    }
    // Two screens, so that a window can be put on the second.
    testsupport::XvfbServer server({QStringLiteral("1280x800x24"), QStringLiteral("1024x768x24")});
    ASSERT_FALSE(server.display().isEmpty()) << qPrintable(server.problem());

    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideXvfb), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    // A scale other than 1 makes points and pixels differ, so mixing them up shows in the sizes.
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    // The filter is built from the running test's own name, so the child runs this one test and
    // renaming it needs no change here.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    inside.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name()),
                  QStringLiteral("-platform"), QStringLiteral("xcb")});
    ASSERT_TRUE(inside.waitForFinished(60000));
    const QString told = QString::fromLocal8Bit(inside.readAll());
    EXPECT_EQ(inside.exitCode(), 0) << qPrintable(told);
    // The exit code is not enough: a filter that matches no test also ends with 0, but then the
    // summary does not say that one test passed.
    EXPECT_TRUE(told.contains("[  PASSED  ] 1 test")) << qPrintable(told);
}

} // namespace
