#include "platform/ui/Application.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/SoundOutput.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

constexpr std::chrono::milliseconds kFirstFramePatience(3000);

// Sees widgets paint, and asks after each burst of paints (those of one frame run together)
// whether the frame is on the screen now.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_asked) {
            m_asked = true;
            QTimer::singleShot(0, this, [this] {
                m_asked = false;
                m_painted();
            });
        }
        return false;
    }

private:
    std::function<void()> m_painted;
    bool m_asked = false;
};

} // namespace

bool Application::isFirstFramePending() const
{
    if (m_framePainted)
        return false;
    // A window paints its first frame as it is first exposed.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return window->isVisible() && window->windowHandle() && !window->windowHandle()->isExposed();
    });
}

void Application::afterFirstFrame(QObject* receiver, std::function<void()> work)
{
    // Asked on a later turn: a window made visible meanwhile still counts.
    QTimer::singleShot(0, receiver, [this, target = QPointer<QObject>(receiver), work = std::move(work)]() mutable {
        if (!isFirstFramePending()) {
            work();
            return;
        }
        m_afterFirstFrame.emplace_back(target, std::move(work));
        if (m_frameWatch)
            return;
        // Widgets also paint into images (a grab, a rendered bar item): only a window that has
        // been exposed has put its frame on the screen.
        m_frameWatch = new FirstPaintWatch([this] {
            if (!isFirstFramePending())
                runAfterFirstFrame();
        });
        qApp->installEventFilter(m_frameWatch);
        // A window the desktop never shows (another workspace, a minimised start) must not
        // hold the work back for ever.
        QTimer::singleShot(kFirstFramePatience, m_frameWatch, [this] { runAfterFirstFrame(); });
    });
}

void Application::runAfterFirstFrame()
{
    m_framePainted = true;
    if (m_frameWatch) {
        qApp->removeEventFilter(m_frameWatch);
        m_frameWatch->deleteLater();
        m_frameWatch = nullptr;
    }
    // On a later turn still: what else waited for this frame (its flush, a late paint) goes
    // first.
    for (auto& [target, run] : std::exchange(m_afterFirstFrame, {}))
        if (target)
            QTimer::singleShot(0, target, std::move(run));
}

Application& Application::sharedApplication()
{
    static Application app;
    // Players play on in silence where sound cannot be heard; the user hears why once, from
    // whichever screen played first.
    static const foundation::ObserverToken soundAlert = foundation::NotificationCenter::defaultCenter().observe(
        media::SoundCannotBePlayedNotification, [](const QString& why) {
            (new AlertView(foundation::localizedString("Sound cannot be played."), why, nullptr,
                           foundation::localizedString("OK")))
                ->show();
        });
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
