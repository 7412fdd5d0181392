#include "platform/ui/Application.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

// Sees the first paint of any widget, then hands on: paints of one frame run together, so
// whatever is posted from the first one runs once that frame is on the screen.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_painted)
            QTimer::singleShot(0, std::exchange(m_painted, nullptr));
        return false;
    }

private:
    std::function<void()> m_painted;
};

} // namespace

void Application::afterFirstFrame(QObject* receiver, std::function<void()> work)
{
    if (m_framePainted) {
        QTimer::singleShot(0, receiver, std::move(work));
        return;
    }
    m_afterFirstFrame.emplace_back(receiver, std::move(work));
    if (m_frameWatch || !qApp)
        return;
    m_frameWatch = new FirstPaintWatch([this] {
        m_framePainted = true;
        qApp->removeEventFilter(m_frameWatch);
        m_frameWatch->deleteLater();
        m_frameWatch = nullptr;
        for (auto& [target, run] : std::exchange(m_afterFirstFrame, {}))
            if (target)
                run();
    });
    qApp->installEventFilter(m_frameWatch);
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

double Application::defaultScaleFactor(Size portrait, QSize available)
{
    constexpr double phoneScale = 1.5;
    // Below 1, Qt's widgets clip one another's drawing: a child shows less of itself the
    // further down the window it lies.
    constexpr double smallest = 1;
    // A title bar and borders; the window manager says how large only once the window is shown.
    constexpr double frameWidth = 16;
    constexpr double frameHeight = 48;
    if (available.isEmpty() || portrait.isEmpty())
        return phoneScale;
    const double fits = std::min((available.width() - frameWidth) / portrait.width(),
                                 (available.height() - frameHeight) / portrait.height());
    // The small allowance keeps a quotient like 1.2 from falling a step below itself.
    const double step = std::floor(fits * 20 + 1e-9) / 20;
    return std::clamp(step, smallest, phoneScale);
}

void Application::chooseScaleFactor(int argc, char** argv) const
{
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return;
    double scale = 0;
    {
        // The probe takes Qt's own options out of its copy of the arguments; the real
        // application object still needs them.
        std::vector<char*> arguments(argv, argv + argc);
        arguments.push_back(nullptr);
        QGuiApplication probe(argc, arguments.data());
        const QScreen* screen = QGuiApplication::primaryScreen();
        scale = defaultScaleFactor(screenSize(), screen ? screen->availableGeometry().size() : QSize());
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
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
