#pragma once
// The screens the program can show on: the main one, where the application window lives, and
// any further screen the desktop has (a projector or a television, say), with the display
// modes each offers. A desktop screen has one mode, its size in pixels.
#include "platform/ui/Geometry.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <expected>
#include <functional>

class QScreen;

namespace ui {

// A display mode: the screen's size in pixels.
struct ScreenMode {
    Size size;
    bool operator==(const ScreenMode&) const = default;
};

struct ScreenError {
    QString message;
};

class Screen {
public:
    // The screen of the application window.
    static Screen& mainScreen();
    // Every screen there is, the main one first.
    static QList<Screen*> screens();

    // Where screens() takes the screens other than the main one from: the desktop's, unless a
    // list of its own is put here (where a machine has fewer screens than a case needs). An
    // empty function brings the desktop's back. Returns the source it replaces.
    using Source = std::function<QList<Screen*>()>;
    static Source setOtherScreensSource(Source source);

    // A screen the desktop does not list: at `geometry` (in points) with `modes`, the first
    // of them current. The caller keeps it alive while it is listed or shown on.
    Screen(const QRect& geometry, const QList<ScreenMode>& modes);
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The main screen: the application's screen in points in its present orientation; any
    // other: its size in points, from (0, 0).
    Rect bounds() const;
    // Below the status bar.
    Rect applicationFrame() const;
    // Pixels a point takes.
    double scale() const;

    QList<ScreenMode> availableModes() const;
    ScreenMode currentMode() const;
    // Only a mode of availableModes() can be set.
    [[nodiscard]] std::expected<void, ScreenError> setCurrentMode(const ScreenMode& mode);

    // Where the screen lies on the desktop, in points.
    QRect geometry() const;
    // The desktop's screen behind it; null for a screen the desktop does not list (or no longer).
    QScreen* qScreen() const;

private:
    friend struct ScreenList;
    Screen();
    explicit Screen(QScreen* screen);

    bool m_main = false;
    QPointer<QScreen> m_screen;
    QRect m_geometry;
    QList<ScreenMode> m_modes;
    int m_current = 0;
};

} // namespace ui
