/*
 * Mirrors a captured picture onto a second screen at a size the user chooses. offerSizeChoice
 * keeps the screen and its modes while the alert is open, and the answer takes them out again,
 * sets the mode and calls mirrorOn. That creates the window on first use, shows a first picture
 * and starts the repeating timer, which calls updateTVOut from then on.
 */
#include "app/ExternalDisplay.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

#include <QPixmap>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// A fifteenth of a second, rounded down so that a second holds 15 ticks.
constexpr std::chrono::milliseconds kTVOutInterval{1000 / 15};

} // namespace

ExternalDisplay::ExternalDisplay(foundation::Clock& clock, Capture capture)
    : m_clock(clock)
    , m_capture(std::move(capture))
{
}

ExternalDisplay::~ExternalDisplay()
{
    // The alert may still be open and must not report a click to a destroyed object. The window is
    // deleted here because this class made it; the pointer is null if none was made or it has
    // already gone.
    if (m_sizeAlert)
        m_sizeAlert->setDelegate(nullptr);
    delete externalWindow.data();
}

graphics::Image ExternalDisplay::pictureOfWindow(ui::Window* window)
{
    if (!window)
        return graphics::Image();
    QImage picture = window->grab().toImage();
    // The ratio is read before the picture is moved into the result, since a moved-from image can
    // no longer be asked for it.
    const double ratio = picture.devicePixelRatio();
    return graphics::Image(std::move(picture), graphics::ImageOrientation::Up, ratio);
}

void ExternalDisplay::hideExternalWindow()
{
    if (externalWindow)
        externalWindow->hide();
}

ui::Window* ExternalDisplay::window() const { return externalWindow; }

ui::ImageView* ExternalDisplay::imageView() const { return m_frontImageView; }

ui::AlertView* ExternalDisplay::sizeAlert() const { return m_sizeAlert; }

bool ExternalDisplay::isMirroring() const { return updateTimer && updateTimer->isValid(); }

void ExternalDisplay::offerSizeChoice()
{
    const QList<ui::Screen*> screens = ui::Screen::screens();
    // An open alert blocks a second one, which would overwrite the screen and modes that the first
    // answer relies on.
    if (screens.size() < 2 || m_sizeAlert)
        return;
    // An alert without buttons could never be answered.
    if (screens.at(1)->availableModes().isEmpty())
        return;
    externalScreen = screens.at(1);
    // Buttons are added in this list's order, so a button's index is also its mode's index. The
    // list is kept so that the answer refers to the modes offered.
    screenModes = externalScreen->availableModes();
    m_sizeAlert = new ui::AlertView(foundation::localizedString("External Display Size"),
                                    foundation::localizedString("Choose a size for the external display."), this,
                                    QString());
    const QString title = foundation::localizedString("%.0f x %.0f pixels");
    for (const ui::ScreenMode& mode : std::as_const(screenModes))
        m_sizeAlert->addButtonWithTitle(QString::asprintf(qPrintable(title), mode.size.width(), mode.size.height()));
    m_sizeAlert->show();
}

void ExternalDisplay::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    // Both are cleared before any check, so even a rejected index ends the choice and a repeated
    // answer finds no screen. With 2 modes, indexes 0 and 1 pass and 2 is refused.
    ui::Screen* screen = std::exchange(externalScreen, nullptr);
    const QList<ui::ScreenMode> modes = std::exchange(screenModes, {});
    if (!screen || buttonIndex < 0 || buttonIndex >= modes.size())
        return;
    // A refused mode is only logged: mirroring still starts, at the size the screen has.
    if (auto set = screen->setCurrentMode(modes.at(buttonIndex)); !set)
        std::fprintf(stderr, "tessadrive: the external display keeps its size: %s\n",
                     qPrintable(set.error().message));
    mirrorOn(*screen);
}

void ExternalDisplay::mirrorOn(ui::Screen& screen)
{
    // The window and image view are made once and reused if mirroring starts again.
    if (!externalWindow) {
        externalWindow = new ui::Window(screen.bounds(), m_clock);
        m_frontImageView = new ui::ImageView();
        m_frontImageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        externalWindow->addSubview(m_frontImageView);
    }
    externalWindow->placeOnScreen(screen);
    // The window stands upright on the second screen; the picture lies on its side.
    m_frontImageView->setRotation(m_frontImageView->rotation() + 3 * M_PI / 2);
    m_frontImageView->setFrame(screen.bounds());
    externalWindow->setBackgroundColor(QColor(85, 85, 85));
    // Shown without taking the keyboard: keys and alerts stay with the application window.
    externalWindow->show();
    externalWindow->raise();
    // The first picture is drawn at once, so the window does not stay empty until the first tick,
    // 66 ms later.
    updateTVOut();
    // The timer is owned here because its callback uses this object. Assigning a new one releases
    // the one before it.
    updateTimer = m_clock.scheduleTimer(kTVOutInterval, true, [this] { updateTVOut(); });
}

void ExternalDisplay::updateTVOut()
{
    if (m_frontImageView)
        m_frontImageView->setImage(m_capture());
}
