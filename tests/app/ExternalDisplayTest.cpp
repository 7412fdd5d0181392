#include "app/ExternalDisplay.h"

#include "LaunchFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/EventLoop.h"
#include "support/Touch.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using launchtest::alertsOnScreen;

namespace {

// A television with three modes: this machine's desktop has one screen, so the second one
// is made up.
struct Television {
    ui::Screen screen{QRect(0, 0, 1280, 720), {{QSizeF(1280, 720)}, {QSizeF(1920, 1080)}, {QSizeF(720, 576)}}};
    ui::Screen::Source previous;
    Television()
    {
        previous = ui::Screen::setOtherScreensSource([this] { return QList<ui::Screen*>{&screen}; });
    }
    ~Television() { ui::Screen::setOtherScreensSource(std::move(previous)); }
};

QStringList buttonTitles(ui::AlertView& alert)
{
    QStringList titles;
    for (int i = 0; i < alert.numberOfButtons(); ++i)
        titles << alert.buttonTitleAtIndex(i);
    return titles;
}

ui::AlertButton* buttonAt(ui::AlertView& alert, int index)
{
    for (ui::View* v : alert.subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->buttonIndex() == index)
            return static_cast<ui::AlertButton*>(v);
    return nullptr;
}

void dismissAlerts()
{
    for (ui::AlertView* alert : alertsOnScreen())
        alert->dismissWithClickedButtonIndex(-1, false);
    testsupport::processEvents();
}

// The application window with the mirror beside it; each capture is a picture of its own
// shade, so that a test tells the pictures apart.
class ExternalDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        mainWindow = std::make_unique<ui::Window>(ui::Rect(0, 0, 320, 480), clock);
        mainWindow->makeKeyAndVisible();
    }
    void TearDown() override
    {
        display.reset();
        dismissAlerts();
        mainWindow.reset();
        ui::View::setAnimationsInstant(false);
    }
    graphics::Image capture()
    {
        QImage picture(32, 48, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(++captures % 256, 0, 0));
        return graphics::Image(picture);
    }
    void pickButton(int index)
    {
        ui::AlertView* alert = display->sizeAlert();
        ASSERT_TRUE(alert);
        ui::AlertButton* button = buttonAt(*alert, index);
        ASSERT_TRUE(button);
        testsupport::tap(button);
        testsupport::processEvents();
    }

    foundation::ManualClock clock;
    std::unique_ptr<ui::Window> mainWindow;
    int captures = 0;
    std::unique_ptr<ExternalDisplay> display =
        std::make_unique<ExternalDisplay>(clock, [this] { return capture(); });
};

// One screen, or a second one that has gone and offers no mode: nothing to choose.
TEST_F(ExternalDisplayTest, WithoutASecondScreenWithModesNothingIsOfferedOrMirrored)
{
    ui::Screen gone(QRect(), {});
    for (const QList<ui::Screen*>& others : {QList<ui::Screen*>{}, QList<ui::Screen*>{&gone}}) {
        const auto previous = ui::Screen::setOtherScreensSource([others] { return others; });
        display->offerSizeChoice();
        ui::Screen::setOtherScreensSource(previous);
        EXPECT_EQ(display->sizeAlert(), nullptr);
        EXPECT_TRUE(alertsOnScreen().isEmpty());
        clock.advance(1s);
        EXPECT_EQ(captures, 0);
        EXPECT_FALSE(display->isMirroring());
        EXPECT_EQ(display->window(), nullptr);
    }
}

TEST_F(ExternalDisplayTest, SizeAlertOffersEachModeOnceWithoutCancel)
{
    Television tv;
    display->offerSizeChoice();
    ui::AlertView* alert = display->sizeAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "External Display Size");
    EXPECT_EQ(alert->message(), "Choose a size for the external display.");
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(buttonTitles(*alert),
              QStringList({"1280 x 720 pixels", "1920 x 1080 pixels", "720 x 576 pixels"}));
    // Nothing is mirrored before the user has chosen.
    clock.advance(1s);
    EXPECT_EQ(captures, 0);
}

TEST_F(ExternalDisplayTest, PickedSizeMirrorsTurnedOnTheSecondScreen15TimesASecond)
{
    Television tv;
    display->offerSizeChoice();
    pickButton(1);

    EXPECT_EQ(tv.screen.currentMode().size, QSizeF(1920, 1080));
    ui::Window* external = display->window();
    ASSERT_TRUE(external);
    EXPECT_TRUE(external->isVisible());
    EXPECT_EQ(external->placedScreen(), &tv.screen);
    EXPECT_EQ(external->frame(), ui::Rect(0, 0, 1920, 1080));
    // The application window keeps the keyboard and the alerts.
    EXPECT_TRUE(mainWindow->isKeyWindow());

    ui::ImageView* mirror = display->imageView();
    ASSERT_TRUE(mirror);
    EXPECT_NEAR(std::fmod(mirror->rotation(), 2 * M_PI), 3 * M_PI / 2, 1e-9);
    EXPECT_EQ(mirror->frame(), tv.screen.bounds());

    EXPECT_EQ(captures, 1) << "one picture as soon as the size is chosen";
    clock.advance(1s);
    EXPECT_EQ(captures, 16) << "one capture per tick, 15 ticks a second";
    EXPECT_EQ(mirror->image().bitmap().pixelColor(0, 0), QColor(16, 0, 0)) << "the latest picture shows";
    EXPECT_TRUE(display->isMirroring());
    clock.advance(2s);
    EXPECT_EQ(captures, 46);
}

// What the user sees on the second screen: the application window as it is shown, lying on
// its side in the middle of a dark grey screen.
TEST_F(ExternalDisplayTest, MirrorShowsTheApplicationWindowTurned)
{
    auto* content = new ui::View(ui::Rect(0, 20, 320, 460));
    content->setBackgroundColor(QColor(0, 160, 0));
    mainWindow->addSubview(content);
    content->show();
    display = std::make_unique<ExternalDisplay>(clock, [this] {
        ++captures;
        return ExternalDisplay::pictureOfWindow(mainWindow.get());
    });
    Television tv;
    display->offerSizeChoice();
    pickButton(0);
    ASSERT_EQ(captures, 1);
    // The first picture still has the size alert on it; the next tick's has not.
    clock.advance(100ms);
    ASSERT_EQ(captures, 2);

    const graphics::Image picture = display->imageView()->image();
    EXPECT_EQ(picture.size(), QSizeF(320, 480)) << "the window alone, not the desktop around it";
    ui::Window* external = display->window();
    ASSERT_TRUE(external);
    const QImage shown = external->renderedImage();
    shown.save(QDir::currentPath() + QStringLiteral("/screenshot-external-display.png"));
    ASSERT_EQ(shown.size(), QSize(1280, 720));

    const QColor grey(85, 85, 85);
    EXPECT_EQ(shown.pixelColor(5, 360), grey) << "the turned window leaves the sides";
    EXPECT_EQ(shown.pixelColor(1274, 360), grey);
    EXPECT_EQ(shown.pixelColor(640, 600), QColor(0, 160, 0)) << "the content shows, not a blank screen";
    // A quarter turn to the left, fitted to the screen's height (720 / 320 = 2.25 pixels a
    // point): the status bar at the window's top lies along the left edge of the picture, the
    // content to its right.
    const int left = (1280 - 480 * 9 / 4) / 2;
    EXPECT_EQ(shown.pixelColor(left - 5, 360), grey);
    EXPECT_NE(shown.pixelColor(left + 5, 360), QColor(0, 160, 0));
    EXPECT_NE(shown.pixelColor(left + 5, 360), grey);
    EXPECT_EQ(shown.pixelColor(left + 60, 360), QColor(0, 160, 0));
}

class ExternalDisplayLaunch : public launchtest::LaunchTest {};

TEST_F(ExternalDisplayLaunch, LaunchOffersTheSizesOnlyWhenASecondScreenIsThere)
{
    launch();
    EXPECT_EQ(delegate->externalDisplay().sizeAlert(), nullptr);
    EXPECT_FALSE(launchtest::toldOnScreen().contains("External Display Size"));

    Television tv;
    launch();
    ui::AlertView* alert = delegate->externalDisplay().sizeAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_FALSE(delegate->externalDisplay().isMirroring());
}

} // namespace
