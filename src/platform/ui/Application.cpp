#include "platform/ui/Application.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>

namespace ui {

Screen& Screen::mainScreen()
{
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const
{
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
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

Application& Application::sharedApplication()
{
    static Application app;
    return app;
}

void Application::setLayout(UserInterfaceLayout layout) { m_layout = layout; }

Size Application::screenSize() const
{
    return m_layout == UserInterfaceLayout::Tablet ? Size(768, 1024) : Size(320, 480);
}

QList<Window*> Application::windows() const
{
    QList<Window*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w))
            list.append(window);
    return list;
}

void Application::setStatusBarHidden(bool hidden, bool)
{
    m_statusBarHidden = hidden;
    for (Window* w : windows())
        w->setStatusBarHidden(hidden);
}

void Application::setStatusBarStyle(StatusBarStyle style, bool)
{
    m_statusBarStyle = style;
    for (Window* w : windows())
        w->update();
}

InterfaceOrientation Application::statusBarOrientation() const
{
    return m_keyWindow ? m_keyWindow->orientation() : InterfaceOrientation::Portrait;
}

bool Application::openURL(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace ui
