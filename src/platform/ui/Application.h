#pragma once
// The application object as the screens see it: the key window, the screen's size, the status
// bar, the layout (phone or tablet).
#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

#include <QList>
#include <QPointer>
#include <QUrl>

namespace ui {


enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque };
enum class UserInterfaceLayout { Phone, Tablet };

class Screen {
public:
    static Screen& mainScreen();
    // The screen in points in its present orientation.
    Rect bounds() const;
    // Below the status bar.
    Rect applicationFrame() const;
    double scale() const;
};

class Application {
public:
    static Application& sharedApplication();

    // The phone's 320 x 480 or the tablet's 768 x 1024; chosen before the window is made.
    UserInterfaceLayout layout() const { return m_layout; }
    void setLayout(UserInterfaceLayout layout);
    Size screenSize() const;  // portrait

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

    static constexpr double statusBarHeight = 20;

private:
    UserInterfaceLayout m_layout = UserInterfaceLayout::Phone;
    QPointer<Window> m_keyWindow;
    bool m_statusBarHidden = false;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    bool m_networkActivity = false;
};

} // namespace ui
