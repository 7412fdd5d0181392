#pragma once
// The application object as the screens see it: the key window, the screen's size, the status
// bar, the layout (phone or tablet).
#include "platform/ui/Geometry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <utility>
#include <vector>
#include <QUrl>
#include <functional>

namespace ui {


enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque };
enum class UserInterfaceLayout { Phone, Tablet };

class Application {
public:
    static Application& sharedApplication();

    // The phone's 320 x 480 or the tablet's 768 x 1024; chosen before the window is made.
    UserInterfaceLayout layout() const { return m_layout; }
    void setLayout(UserInterfaceLayout layout);
    Size screenSize() const;  // portrait

    // How many desktop pixels a point takes: the phone's 1.5 where the portrait window, with
    // a window manager's frame, fits `available` (the screen less its panels) at it; else the
    // largest that fits, in steps of 0.05, but never below 1 (Qt's widgets draw wrongly
    // there). 1.5 when nothing is known.
    static double defaultScaleFactor(Size portrait, QSize available);
    // Unless QT_SCALE_FACTOR is set, sets it to the default scale for the layout on the primary
    // screen. Qt takes the scale only as the application object is made, so call it before the
    // real one exists. On X11 the screen is read from the X server as Qt will read it; elsewhere
    // (Wayland, the offscreen platform, scales set in the environment) only Qt knows, and an
    // application object of its own asks it.
    void chooseScaleFactor(int argc, char** argv) const;

    Window* keyWindow() const { return m_keyWindow; }
    void setKeyWindow(Window* window) { m_keyWindow = window; }
    QList<Window*> windows() const;

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    InterfaceOrientation statusBarOrientation() const;

    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivity = visible; }

    // Hands the URL to the desktop (browser, mail program ...); false when nothing takes it.
    bool openURL(const QUrl& url);

    // Runs `work` on a later turn of the event loop, once every window shown has painted its
    // first frame (at once on that turn when none waits for one): for work that a large
    // library would otherwise make the first frame wait for. Dropped when `receiver` goes
    // first.
    void afterFirstFrame(QObject* receiver, std::function<void()> work);
    // A window is shown but has not painted its first frame yet.
    bool isFirstFramePending() const;

    static constexpr double statusBarHeight = 20;

private:
    UserInterfaceLayout m_layout = UserInterfaceLayout::Phone;
    QPointer<Window> m_keyWindow;
    bool m_statusBarHidden = false;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    bool m_networkActivity = false;
    void runAfterFirstFrame();
    bool m_framePainted = false;
    QObject* m_frameWatch = nullptr;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_afterFirstFrame;
};

} // namespace ui
