/*
 * Keeps observers in registration order and calls the matching ones synchronously on the posting
 * thread. The centre and its tokens share a NotificationCenterState, which tokens and destroyed()
 * connections hold weakly, so either side may go first. postNotification copies the matching
 * registrations under the lock and calls them after releasing it; each registration's removed flag
 * carries later removals into that copy.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <mutex>
#include <vector>

namespace foundation {

namespace detail {

// Shared between the list and any post in progress, so it can outlive its removal from the list
// until that post ends.
struct Registration {
    quint64 id = 0;
    QObject* observer = nullptr; // null for a token's registration
    QPointer<QObject> alive;
    QString name;
    // Shared so that an observer removing itself finishes its own call.
    std::shared_ptr<const NotificationCenter::Handler> fn;
    QMetaObject::Connection onDestroyed;
    // Atomic because a post reads it without the lock while another thread may be setting it.
    std::atomic<bool> removed{false};
};

struct NotificationCenterState {
    std::mutex mutex;
    // Starts at 1 because an id of 0 marks an empty token.
    quint64 nextId = 1;
    std::vector<std::shared_ptr<Registration>> registrations; // in registration order

    // Called with the lock held. The handlers of the removed go when the caller's copy does,
    // outside the lock.
    template <typename Pred>
    std::vector<std::shared_ptr<Registration>> removeIf(Pred pred)
    {
        std::vector<std::shared_ptr<Registration>> removed;
        std::erase_if(registrations, [&](const std::shared_ptr<Registration>& r) {
            if (!pred(*r))
                return false;
            r->removed = true;
            QObject::disconnect(r->onDestroyed);
            removed.push_back(r);
            return true;
        });
        return removed;
    }

    void remove(quint64 id)
    {
        // Declared before the lock so that it is destroyed after it: a handler's captures may have
        // destructors that call back into this centre, and the mutex is not recursive. The other
        // removing functions keep the same order.
        std::vector<std::shared_ptr<Registration>> removed;
        std::lock_guard lock(mutex);
        removed = removeIf([id](const Registration& r) { return r.id == id; });
    }

    quint64 add(QObject* observer, const QString& name, NotificationCenter::Handler fn,
                const std::weak_ptr<NotificationCenterState>& self)
    {
        auto registration = std::make_shared<Registration>();
        registration->observer = observer;
        registration->alive = observer;
        registration->name = name;
        registration->fn = std::make_shared<const NotificationCenter::Handler>(std::move(fn));
        std::lock_guard lock(mutex);
        registration->id = nextId++;
        if (observer) {
            // The weak pointer lets the observer outlive the centre, and the id limits the removal
            // to this one registration, since each has its own connection.
            registration->onDestroyed = QObject::connect(observer, &QObject::destroyed, [self, id = registration->id] {
                if (auto state = self.lock())
                    state->remove(id);
            });
        }
        registrations.push_back(registration);
        return registration->id;
    }
};

} // namespace detail

using detail::NotificationCenterState;
using detail::Registration;

ObserverToken::ObserverToken(std::weak_ptr<NotificationCenterState> center, quint64 id)
    : m_center(std::move(center))
    , m_id(id)
{
}

ObserverToken::~ObserverToken() { reset(); }

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : m_center(std::move(other.m_center))
    , m_id(std::exchange(other.m_id, 0))
{
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // Without this test, moving a token onto itself would remove its own registration.
    if (this != &other) {
        reset();
        m_center = std::move(other.m_center);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ObserverToken::reset()
{
    if (m_id == 0)
        return;
    // Fails once the centre is gone, when there is no registration left to remove.
    if (auto center = m_center.lock())
        center->remove(m_id);
    m_center.reset();
    m_id = 0;
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter()
    : d(std::make_shared<NotificationCenterState>())
{
}

NotificationCenter::~NotificationCenter()
{
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(d->mutex);
    // Besides emptying the list, this cuts the connections to living observers and marks the
    // registrations as removed, which a post still working through its copy will notice.
    removed = d->removeIf([](const Registration&) { return true; });
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, Handler fn)
{
    Q_ASSERT_X(observer, "NotificationCenter::addObserver", "use the token form for an owner that is no QObject");
    // Where assertions are compiled out, a null observer is ignored; adding it would make a
    // registration with neither a token nor an observer to end it.
    if (observer)
        d->add(observer, name, std::move(fn), d);
}

ObserverToken NotificationCenter::addObserver(const QString& name, Handler fn)
{
    return ObserverToken(d, d->add(nullptr, name, std::move(fn), d));
}

void NotificationCenter::removeObserver(QObject* observer)
{
    if (!observer)
        return;
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(d->mutex);
    // Token registrations have a null observer, so they do not match here and end through their
    // token.
    removed = d->removeIf([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    if (name.isEmpty()) {
        removeObserver(observer);
        return;
    }
    if (!observer)
        return;
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(d->mutex);
    removed = d->removeIf([&](const Registration& r) { return r.observer == observer && r.name == name; });
}

void NotificationCenter::postNotification(const Notification& notification)
{
    // With A, B and C registered, suppose A's handler removes C and adds D. C is in this copy but
    // is skipped by its flag; D is not in it and waits for the next post.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& r : d->registrations)
            if (r->name.isEmpty() || r->name == notification.name)
                matching.push_back(r);
    }
    for (const auto& r : matching) {
        if (r->removed)
            continue;
        // An observer in the middle of its destruction has lost its QPointer but not yet
        // sent destroyed().
        if (r->observer && r->alive.isNull())
            continue;
        (*r->fn)(notification);
    }
}

void NotificationCenter::postNotificationName(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

} // namespace foundation
