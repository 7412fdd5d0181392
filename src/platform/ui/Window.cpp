#include "platform/ui/Window.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace ui {

namespace {

// The strip at the top with the time: the time changes with the minute, so the strip is
// drawn again at each minute's turn.
class StatusBar : public View {
public:
    StatusBar(const Rect& frame, QWidget* parent, foundation::Clock& clock)
        : View(frame, parent)
        , m_clock(clock)
    {
        showTime();
    }

protected:
    void drawRect(QPainter& p, const Rect& rect) override
    {
        const auto style = Application::sharedApplication().statusBarStyle();
        p.fillRect(rect, style == StatusBarStyle::Default ? QColor(0xa8, 0xb4, 0xc4) : QColor(0, 0, 0));
        p.setPen(style == StatusBarStyle::Default ? Qt::black : Qt::white);
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect, Qt::AlignCenter, m_time);
    }

private:
    void showTime()
    {
        const QDateTime now = m_clock.now();
        m_time = now.toLocalTime().toString(QStringLiteral("HH:mm"));
        update();
        // Local time differs from UTC by whole minutes, so UTC's minute turns are local ones.
        const qint64 intoMinute = now.toMSecsSinceEpoch() % 60000;
        const auto untilTurn = std::chrono::milliseconds(60000 - (intoMinute < 0 ? intoMinute + 60000 : intoMinute));
        m_timer = m_clock.scheduleTimer(untilTurn, false, [this] { showTime(); });
    }

    foundation::Clock& m_clock;
    QString m_time;
    std::unique_ptr<foundation::Timer> m_timer;
};

} // namespace

Window::Window(const Rect& frame)
    : Window(frame, foundation::Clock::system())
{
}

Window::Window(const Rect& frame, foundation::Clock& clock)
    : View(frame)
{
    // The view set the frame as the window's geometry; a window that asks for a place of its
    // own is put with its client area there, its title bar off the screen's edge.
    setAttribute(Qt::WA_Moved, false);
    setWindowTitle(QStringLiteral("Tessadrive"));
    setBackgroundColor(Qt::black);
    setFixedSize(int(frame.width()), int(frame.height()));
    m_statusBar = new StatusBar(Rect(0, 0, frame.width(), Application::statusBarHeight), this, clock);
    m_statusBar->setHidden(Application::sharedApplication().isStatusBarHidden());
    m_overlay = new View(Rect(QPointF(0, 0), frame.size()), this);
    m_overlay->setHidden(true);
    if (!Application::sharedApplication().keyWindow())
        Application::sharedApplication().setKeyWindow(this);
}

Window::~Window()
{
    if (m_root)
        delete m_root.data();
    if (Application::sharedApplication().keyWindow() == this)
        Application::sharedApplication().setKeyWindow(nullptr);
}

void Window::setRootViewController(ViewController* controller)
{
    if (m_root == controller)
        return;
    if (m_root) {
        if (isVisible()) {
            m_root->beginAppearance(false, false);
            m_root->endAppearance(false);
        }
        m_root->deleteLater();
    }
    m_root = controller;
    if (!controller)
        return;
    controller->setParent(this);
    View* v = controller->view();
    addSubview(v);
    layoutContent();
    m_statusBar->raise();
    m_overlay->raise();
    if (isVisible()) {
        controller->beginAppearance(true, false);
        controller->endAppearance(false);
    }
}

void Window::makeKeyAndVisible()
{
    Application::sharedApplication().setKeyWindow(this);
    const bool wasVisible = isVisible();
    show();
    // The offscreen platform (sharing without a display) has no stacking and says so on stderr.
    if (!isWindow() || QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    if (!wasVisible && m_root) {
        m_root->beginAppearance(true, false);
        m_root->endAppearance(false);
    }
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow() == this; }

Rect Window::applicationFrame() const
{
    const Rect b = bounds();
    if (m_statusBar->isHidden())
        return b;
    return Rect(0, Application::statusBarHeight, b.width(), b.height() - Application::statusBarHeight);
}

bool Window::isOnOtherScreen() const { return m_screen && m_screen != &Screen::mainScreen(); }

void Window::setStatusBarHidden(bool hidden)
{
    m_statusBar->setHidden(hidden || isOnOtherScreen());
    layoutContent();
}

bool Window::isStatusBarHidden() const { return m_statusBar->isHidden(); }

void Window::placeOnScreen(Screen& screen)
{
    m_screen = &screen;
    const bool other = isOnOtherScreen();
    setWindowFlag(Qt::FramelessWindowHint, other);
    m_statusBar->setHidden(other || Application::sharedApplication().isStatusBarHidden());
    if (QScreen* desktopScreen = screen.qScreen())
        QWidget::setScreen(desktopScreen);
    if (other) {
        // Keys and alerts stay with the windows on the main screen.
        if (isKeyWindow())
            Application::sharedApplication().setKeyWindow(nullptr);
        const QRect area = screen.geometry();
        setFixedSize(area.size());
        applyFrame(Rect(area));
        setAttribute(Qt::WA_Moved, true);
    }
    layoutContent();
}

View* Window::overlayLayer() { return m_overlay; }

void Window::layoutContent()
{
    m_statusBar->setFrame(Rect(0, 0, frame().width(), Application::statusBarHeight));
    m_overlay->setFrame(Rect(QPointF(0, 0), frame().size()));
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setFrame(applicationFrame());
}

void Window::layoutSubviews() { layoutContent(); }

bool Window::rotate(InterfaceOrientation orientation, double duration)
{
    if (orientation == m_orientation)
        return true;
    ViewController* target = m_root ? m_root->rotationTarget() : nullptr;
    if (target && !target->shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    const InterfaceOrientation from = m_orientation;
    if (m_root)
        m_root->sendRotation(orientation, from, duration, 0);
    m_orientation = orientation;
    const Size portrait = Application::sharedApplication().screenSize();
    const Size size = isLandscape(orientation) ? portrait.transposed() : portrait;
    setFixedSize(int(size.width()), int(size.height()));
    // Where the window stands on the desktop is the person's and the window manager's choice:
    // only its size changes.
    const bool placed = testAttribute(Qt::WA_Moved);
    applyFrame(Rect(QPointF(geometry().topLeft()), size));
    setAttribute(Qt::WA_Moved, placed);
    layoutContent();
    // Modal screens cover the whole content.
    for (View* v : m_overlay->subviews())
        v->setFrame(applicationFrame());
    if (m_root)
        m_root->sendRotation(orientation, from, duration, 1);
    if (m_root)
        m_root->sendRotation(orientation, from, duration, 2);
    return true;
}


} // namespace ui
