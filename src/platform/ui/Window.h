#pragma once
// The application's window: the phone's screen (320 x 480 points, or 768 x 1024 in the
// tablet layout) in a desktop window, with the status bar on top and the root screen below.
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace foundation {
class Clock;
}

namespace ui {

class Screen;

class Window : public View {
    Q_OBJECT
public:
    // The window manager places and decorates the window; the frame's origin is not asked for.
    explicit Window(const Rect& frame);
    // The status bar's clock reads and follows `clock`, which must outlive the window.
    Window(const Rect& frame, foundation::Clock& clock);
    ~Window() override;

    ViewController* rootViewController() const { return m_root; }
    // Takes the controller over and shows its view in the application frame.
    void setRootViewController(ViewController* controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const;

    InterfaceOrientation orientation() const { return m_orientation; }
    // Turns the screen when the screen on top agrees, sending the rotation callbacks; false
    // when it refuses.
    bool rotate(InterfaceOrientation orientation, double duration = 0.3);

    // The area below the status bar, in window coordinates.
    Rect applicationFrame() const;
    void setStatusBarHidden(bool hidden);
    bool isStatusBarHidden() const;

    // Puts the window on `screen`, which must outlive the window: on any screen but the main
    // one it covers the whole screen, without the window manager's frame or a status bar.
    void placeOnScreen(Screen& screen);
    // The screen the window was put on; null for a window left where the desktop put it.
    Screen* placedScreen() const { return m_screen; }

    // The layer that modal screens, popovers and alerts cover the content with.
    View* overlayLayer();

    void layoutContent();

protected:
    void layoutSubviews() override;

private:
    bool isOnOtherScreen() const;

    QPointer<ViewController> m_root;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
    View* m_statusBar = nullptr;
    View* m_overlay = nullptr;
    Screen* m_screen = nullptr;
};

} // namespace ui
