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
#include <memory>
#include <optional>
#include <vector>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace ui {

namespace {

constexpr std::chrono::milliseconds kFirstFramePatience(3000);

template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XReply<Reply> xReply(Reply* reply)
{
    return XReply<Reply>(reply, &std::free);
}

// Whether the application object to come will take the X11 platform with the screens as the X
// server describes them, scaled by its Xft.dpi alone: anything else (another platform, scales
// or DPI asked for in the environment) leaves the answer to Qt.
bool qtWillUsePlainX11()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "xcb")
        return false;
    // Qt prefers the Wayland platform in a Wayland session.
    if (platform.isEmpty() && qgetenv("XDG_SESSION_TYPE") == "wayland")
        return false;
    for (const char* knob : {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_XCB_NO_XRANDR"})
        if (qEnvironmentVariableIsSet(knob))
            return false;
    return true;
}

// The size Qt will give the primary screen's available geometry, read from the X server as
// Qt's X11 platform reads it: the primary RandR monitor (else the first, else the whole X
// screen), within the window manager's work area, in pixels of Xft.dpi over 96 (at least 1). Opening the
// display takes a fraction of what an application object of its own would.
std::optional<QSize> x11AvailableSize()
{
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, &screenNumber),
                                                                                  &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return std::nullopt;
    const xcb_screen_t* screen = screens.data;
    const xcb_window_t root = screen->root;

    // Asked all at once: one round trip.
    const auto versionCookie = xcb_randr_query_version(c, 1, 5);
    const auto monitorsCookie = xcb_randr_get_monitors(c, root, 1);
    constexpr char kWorkArea[] = "_NET_WORKAREA";
    const auto workAreaAtomCookie = xcb_intern_atom(c, 1, sizeof kWorkArea - 1, kWorkArea);
    const auto resourcesCookie = xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);

    QRect geometry(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const auto version = xReply(xcb_randr_query_version_reply(c, versionCookie, nullptr));
    const auto monitors = xReply(xcb_randr_get_monitors_reply(c, monitorsCookie, nullptr));
    if (version && (version->major_version > 1 || version->minor_version >= 5) && monitors
        && monitors->nMonitors > 0) {
        std::optional<QRect> first;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const QRect monitor(it.data->x, it.data->y, it.data->width, it.data->height);
            if (!first)
                first = monitor;
            if (it.data->primary) {
                first = monitor;
                break;
            }
        }
        geometry = *first;
    } else if (version) {
        // Before monitors: the primary output's CRTC.
        const auto primary = xReply(xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
        if (primary && primary->output != XCB_NONE) {
            const auto output = xReply(xcb_randr_get_output_info_reply(
                c, xcb_randr_get_output_info(c, primary->output, XCB_CURRENT_TIME), nullptr));
            if (output && output->crtc != XCB_NONE) {
                const auto crtc = xReply(xcb_randr_get_crtc_info_reply(
                    c, xcb_randr_get_crtc_info(c, output->crtc, XCB_CURRENT_TIME), nullptr));
                if (crtc && crtc->width > 0 && crtc->height > 0)
                    geometry = QRect(crtc->x, crtc->y, crtc->width, crtc->height);
            }
        }
    }

    QRect available = geometry;
    const auto workAreaAtom = xReply(xcb_intern_atom_reply(c, workAreaAtomCookie, nullptr));
    if (workAreaAtom && workAreaAtom->atom != XCB_NONE) {
        const auto workArea = xReply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, workAreaAtom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        if (workArea && workArea->type == XCB_ATOM_CARDINAL && workArea->format == 32
            && xcb_get_property_value_length(workArea.get()) >= 16) {
            const auto* area = static_cast<const uint32_t*>(xcb_get_property_value(workArea.get()));
            available = geometry & QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
        }
    }

    double dpi = 96;
    const auto resources = xReply(xcb_get_property_reply(c, resourcesCookie, nullptr));
    if (resources && resources->format == 8) {
        const QByteArray text(static_cast<const char*>(xcb_get_property_value(resources.get())),
                              xcb_get_property_value_length(resources.get()));
        for (const QByteArray& line : text.split('\n')) {
            if (!line.startsWith("Xft.dpi:"))
                continue;
            // A whole number, as Qt takes it.
            bool ok = false;
            const int value = line.mid(8).trimmed().toInt(&ok);
            if (ok && value > 0)
                dpi = value;
        }
    }
    // Qt scales by less than 1 nowhere.
    const double factor = std::max(1.0, dpi / 96);
    return QSize(qRound(available.width() / factor), qRound(available.height() / factor));
}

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
    if (const auto available = qtWillUsePlainX11() ? x11AvailableSize() : std::nullopt) {
        scale = defaultScaleFactor(screenSize(), *available);
    } else {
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
