#include "BenchProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bench_probe {
namespace {

constexpr int kTickMs = 5;

// Milliseconds since the kernel started this process, on the clock /proc/self/stat counts in.
double millisSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces and parentheses: the fields are counted after its end.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTimeField = 22 - 3; // field 22 of the line; this list starts at field 3
    if (fields.size() <= kStartTimeField)
        return -1;
    const double startSeconds = fields[kStartTimeField].toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startSeconds) * 1000;
}

void report(const char* what, double value)
{
    std::fprintf(stderr, "probe %s %.0f\n", what, value);
    std::fflush(stderr);
}

// Waits for the first paint of a window the screen shows, then watches the main thread with a
// timer that measures how late it fires.
class Probe : public QObject {
public:
    explicit Probe(QObject* parent)
        : QObject(parent)
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(kTickMs);
        connect(&ticker, &QTimer::timeout, this, &Probe::tick);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive || !ticker.isActive())
                return;
            std::fputs("probe activated\n", stderr);
            std::fflush(stderr);
            longestMs = 0;
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted && isOnScreen(watched)) {
            painted = true;
            qApp->removeEventFilter(this);
            // Posted ahead of whatever else waits, it runs as soon as the paint in progress has
            // been drawn and flushed.
            QCoreApplication::postEvent(this, new QEvent(paintedEvent()), Qt::HighEventPriority);
        }
        return false;
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != paintedEvent())
            return;
        report("first-frame-ms", millisSinceProcessStart());
        sinceTick.start();
        ticker.start();
    }

private:
    static QEvent::Type paintedEvent()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    // A widget painted into an exposed window, not into a picture of itself.
    static bool isOnScreen(QObject* watched)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isVisible())
            return false;
        const QWindow* handle = widget->window()->windowHandle();
        return handle && handle->isExposed();
    }

    void tick()
    {
        const qint64 lateMs = qRound64(double(sinceTick.nsecsElapsed()) / 1e6) - kTickMs;
        sinceTick.restart();
        if (lateMs > longestMs) {
            longestMs = lateMs;
            report("longest-stretch-ms", double(lateMs));
        }
    }

    bool painted = false;
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
};

} // namespace

void installIfAsked()
{
    if (qEnvironmentVariableIsEmpty("TESSADRIVE_BENCH_PROBE") || !qApp)
        return;
    qApp->installEventFilter(new Probe(qApp));
}

} // namespace bench_probe
