#pragma once
// The mirror on a second screen: when one is attached as the program starts, the user picks
// one of its display modes, and from then on the application window is shown on it, turned a
// quarter, 15 times a second.
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace foundation {
class Clock;
class Timer;
} // namespace foundation

namespace ui {
class ImageView;
class Window;
} // namespace ui

class ExternalDisplay : public ui::AlertViewDelegate {
public:
    // What the mirror shows at each tick.
    using Capture = std::function<graphics::Image()>;
    // The mirror's ticks come from `clock`, which must outlive this.
    ExternalDisplay(foundation::Clock& clock, Capture capture);
    ~ExternalDisplay() override;
    ExternalDisplay(const ExternalDisplay&) = delete;
    ExternalDisplay& operator=(const ExternalDisplay&) = delete;

    // The window as the user sees it, its alerts included, at its pixel density; null for no
    // window.
    static graphics::Image pictureOfWindow(ui::Window* window);

    void hideExternalWindow();
    // Asks for the second screen's size when there is a second screen; does nothing otherwise.
    void offerSizeChoice();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    // Shows a new picture on the second screen.
    void updateTVOut();

    // Made when the user has picked a size.
    ui::Window* window() const;
    ui::ImageView* imageView() const;
    // While the size choice is open.
    ui::AlertView* sizeAlert() const;
    bool isMirroring() const;

private:
    void mirrorOn(ui::Screen& screen);

    foundation::Clock& m_clock;
    Capture m_capture;
    QPointer<ui::Window> externalWindow;
    QPointer<ui::ImageView> m_frontImageView;
    ui::Screen* externalScreen = nullptr;
    QList<ui::ScreenMode> screenModes;
    std::unique_ptr<foundation::Timer> updateTimer;
    QPointer<ui::AlertView> m_sizeAlert;
};
