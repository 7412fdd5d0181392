#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <memory>
#include <vector>

namespace ui {

// The desktop's screens as Screen objects. An object stays as long as the process, so that a
// pointer handed out before a screen was unplugged does not dangle: it merely loses its
// QScreen.
struct ScreenList {
    static Screen* forDesktopScreen(QScreen* screen)
    {
        static std::vector<std::unique_ptr<Screen>> made;
        for (const auto& s : made)
            if (s->m_screen == screen)
                return s.get();
        made.push_back(std::unique_ptr<Screen>(new Screen(screen)));
        return made.back().get();
    }

    static QList<Screen*> desktopOthers()
    {
        QList<Screen*> others;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != primary)
                others.append(forDesktopScreen(screen));
        return others;
    }

    static Screen::Source& source()
    {
        static Screen::Source source;
        return source;
    }
};

namespace {

// Qt gives a screen's size in points, rounded from its pixels, so that at a ratio of 1.5 both
// 1024 and 1025 pixels give 683 points. Every display size in use is even: of the pixel
// counts that round to `points`, the even one is the screen's.
int pixelsOf(int points, double ratio)
{
    const int low = int(std::ceil((points - 0.5) * ratio));
    const int high = int(std::ceil((points + 0.5) * ratio)) - 1;
    for (int pixels = low; pixels <= high; ++pixels)
        if (pixels % 2 == 0)
            return pixels;
    return qRound(points * ratio);
}

ScreenMode modeOf(const QScreen& screen)
{
    const QSize points = screen.geometry().size();
    const double ratio = screen.devicePixelRatio();
    return ScreenMode{Size(pixelsOf(points.width(), ratio), pixelsOf(points.height(), ratio))};
}

} // namespace

Screen::Screen()
    : m_main(true)
{
}

Screen::Screen(QScreen* screen)
    : m_screen(screen)
{
}

Screen::Screen(const QRect& geometry, const QList<ScreenMode>& modes)
    : m_geometry(geometry)
    , m_modes(modes)
{
}

Screen& Screen::mainScreen()
{
    static Screen screen;
    return screen;
}

QList<Screen*> Screen::screens()
{
    const Source& source = ScreenList::source();
    return QList<Screen*>{&mainScreen()} + (source ? source() : ScreenList::desktopOthers());
}

Screen::Source Screen::setOtherScreensSource(Source source) { return std::exchange(ScreenList::source(), std::move(source)); }

QScreen* Screen::qScreen() const { return m_main ? QGuiApplication::primaryScreen() : m_screen.data(); }

Rect Screen::bounds() const
{
    if (!m_main)
        return Rect(QPointF(0, 0), Size(geometry().size()));
    const Size portrait = Application::sharedApplication().screenSize();
    const Window* w = Application::sharedApplication().keyWindow();
    if (w && isLandscape(w->orientation()))
        return Rect(QPointF(0, 0), portrait.transposed());
    return Rect(QPointF(0, 0), portrait);
}

Rect Screen::applicationFrame() const
{
    const Rect b = bounds();
    if (Application::sharedApplication().isStatusBarHidden())
        return b;
    return Rect(0, Application::statusBarHeight, b.width(), b.height() - Application::statusBarHeight);
}

double Screen::scale() const
{
    const QScreen* s = qScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

QList<ScreenMode> Screen::availableModes() const
{
    if (const QScreen* s = qScreen())
        return {modeOf(*s)};
    return m_modes;
}

ScreenMode Screen::currentMode() const
{
    if (const QScreen* s = qScreen())
        return modeOf(*s);
    return m_current < m_modes.size() ? m_modes.at(m_current) : ScreenMode{geometry().size()};
}

std::expected<void, ScreenError> Screen::setCurrentMode(const ScreenMode& mode)
{
    const QList<ScreenMode> modes = availableModes();
    const qsizetype index = modes.indexOf(mode);
    if (index < 0)
        return std::unexpected(ScreenError{QStringLiteral("The screen has no mode of %1 x %2 pixels.")
                                               .arg(mode.size.width())
                                               .arg(mode.size.height())});
    // The desktop sets its screens' sizes; its one mode is the present size.
    if (!qScreen()) {
        m_current = int(index);
        m_geometry.setSize((mode.size / scale()).toSize());
    }
    return {};
}

QRect Screen::geometry() const
{
    if (const QScreen* s = qScreen())
        return s->geometry();
    return m_geometry;
}

} // namespace ui
