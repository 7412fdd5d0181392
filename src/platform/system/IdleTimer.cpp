#include "platform/system/IdleTimer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QSet>
#include <optional>

namespace sys {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

struct IdleTimer::Private {
    std::optional<QDBusConnection> bus;
    QSet<const void*> owners;
    std::optional<uint> cookie;
    bool inhibitPending = false;
    // Replies that arrive after this timer is gone find no receiver.
    QObject replies;

    bool hasBus() const { return bus && bus->isConnected(); }

    void inhibit()
    {
        if (!hasBus() || cookie || inhibitPending)
            return;
        QString application = QCoreApplication::applicationName();
        if (application.isEmpty())
            application = QStringLiteral("Tessadrive");
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << application << QStringLiteral("Work in progress needs the screen awake");
        // Asynchronous: the answer comes from another process, and the interface must not
        // stall on it.
        inhibitPending = true;
        auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), &replies);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            inhibitPending = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
                return; // no screen saver on this bus: the count alone remains
            cookie = reply.value();
            // Everyone let go while the request was on its way.
            if (owners.isEmpty())
                uninhibit();
        });
    }

    void uninhibit()
    {
        if (!cookie || !hasBus())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *cookie;
        cookie.reset();
        bus->send(call);
    }
};

IdleTimer& IdleTimer::shared()
{
    // Never destroyed: the bus connection must not be torn down after the application object,
    // and the session drops a leftover inhibit when the process's connection closes.
    static IdleTimer* const instance = [] {
        const QDBusConnection session = QDBusConnection::sessionBus();
        return session.isConnected() ? new IdleTimer(session) : new IdleTimer();
    }();
    return *instance;
}

IdleTimer::IdleTimer()
    : d(std::make_unique<Private>())
{
}

IdleTimer::IdleTimer(const QDBusConnection& bus)
    : IdleTimer()
{
    d->bus = bus;
}

IdleTimer::~IdleTimer() { d->uninhibit(); }

void IdleTimer::setDisabled(const void* owner, bool disabled)
{
    if (disabled) {
        d->owners.insert(owner);
        d->inhibit();
        return;
    }
    if (!d->owners.remove(owner) || !d->owners.isEmpty())
        return;
    d->uninhibit();
}

bool IdleTimer::isDisabledBy(const void* owner) const { return d->owners.contains(owner); }

bool IdleTimer::isIdleTimerDisabled() const { return !d->owners.isEmpty(); }

} // namespace sys
