/*
 * Supplies the time and timers in two ways: from the wall clock with QTimer, or from a table of
 * due times that advance() works through. In both, the returned Timer is the handle, and
 * destroying it cancels the timer. A ManualClock owns its state, while its timers refer to it
 * weakly. A mutex guards that state and is released around each callback, so a callback may
 * schedule, cancel or read the time.
 */
#include "platform/foundation/Clock.h"

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <map>
#include <mutex>

namespace foundation {

using std::chrono::milliseconds;

namespace {

class SystemTimer final : public Timer {
public:
    SystemTimer(milliseconds interval, bool repeats, std::function<void()> fn)
        : m_timer(new QTimer)
        , m_firing(std::make_shared<bool>(false))
    {
        m_timer->setSingleShot(!repeats);
        m_timer->setInterval(interval);
        // The slot keeps its own references: the callback may destroy this object.
        QObject::connect(m_timer, &QTimer::timeout, m_timer,
                         [fn = std::make_shared<std::function<void()>>(std::move(fn)), firing = m_firing] {
                             *firing = true;
                             // Clears the flag even if the callback throws. The flag is shared, so
                             // this write is valid after the SystemTimer has been destroyed.
                             const auto done = qScopeGuard([&] { *firing = false; });
                             (*fn)();
                         });
        m_timer->start();
    }

    ~SystemTimer() override { invalidate(); }

    void invalidate() override
    {
        // Makes a second call harmless, as when the destructor follows an explicit invalidate().
        if (!m_timer)
            return;
        m_timer->stop();
        m_timer->disconnect();
        // A timer stopped from inside its own timeout is still emitting; let the loop free it.
        if (*m_firing)
            m_timer->deleteLater();
        else
            delete m_timer;
        m_timer = nullptr;
    }

    // Qt stops a single-shot timer before it emits timeout, so this is already false inside a
    // one-shot callback.
    bool isValid() const override { return m_timer && m_timer->isActive(); }

private:
    QTimer* m_timer;
    std::shared_ptr<bool> m_firing;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> scheduleTimer(milliseconds interval, bool repeats, std::function<void()> fn) override
    {
        return std::make_unique<SystemTimer>(interval, repeats, std::move(fn));
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

namespace detail {
struct ManualClockState {
    struct Entry {
        // Counted from the clock's start, on the same scale as elapsed.
        milliseconds due;
        milliseconds interval;
        bool repeats;
        // Shared so that a callback that invalidates its own timer keeps running.
        std::shared_ptr<std::function<void()>> fn;
    };

    mutable std::mutex mutex;
    QDateTime start;
    milliseconds elapsed{0};
    // Ids are not reused, so invalidating a timer that has already fired cannot remove a newer
    // one.
    quint64 nextId = 0;
    std::map<quint64, Entry> entries; // by id, which is also the order of scheduling
};
} // namespace detail

namespace {

class ManualTimer final : public Timer {
public:
    ManualTimer(std::weak_ptr<detail::ManualClockState> state, quint64 id)
        : m_state(std::move(state))
        , m_id(id)
    {
    }
    ~ManualTimer() override { invalidate(); }

    void invalidate() override
    {
        // The timer may outlive its clock.
        if (auto state = m_state.lock()) {
            std::lock_guard lock(state->mutex);
            state->entries.erase(m_id);
        }
    }

    bool isValid() const override
    {
        // The lock holds the state alive for the rest of the call, even if the clock is destroyed
        // meanwhile.
        auto state = m_state.lock();
        if (!state)
            return false;
        std::lock_guard lock(state->mutex);
        return state->entries.contains(m_id);
    }

private:
    std::weak_ptr<detail::ManualClockState> m_state;
    quint64 m_id;
};

} // namespace

ManualClock::ManualClock(const QDateTime& start)
    : d(std::make_shared<detail::ManualClockState>())
{
    d->start = start;
}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const
{
    std::lock_guard lock(d->mutex);
    return d->start.addMSecs(d->elapsed.count());
}

std::unique_ptr<Timer> ManualClock::scheduleTimer(milliseconds interval, bool repeats, std::function<void()> fn)
{
    // A negative interval counts as 0: a one-shot timer is then due at once, but still waits for
    // the next advance(), even one of 0 ms.
    interval = std::max(interval, milliseconds(0));
    // A repeating timer of no interval would keep advance() from ever returning.
    if (repeats)
        interval = std::max(interval, milliseconds(1));
    std::lock_guard lock(d->mutex);
    const quint64 id = d->nextId++;
    d->entries.emplace(id, detail::ManualClockState::Entry{d->elapsed + interval, interval, repeats,
                                        std::make_shared<std::function<void()>>(std::move(fn))});
    return std::make_unique<ManualTimer>(d, id);
}

// From 0, with a repeating timer of 40 ms and a one-shot of 100 ms, advance(100) fires the first
// at 40 and 80, then the one-shot at 100; the first is left due at 120.
void ManualClock::advance(milliseconds by)
{
    std::unique_lock lock(d->mutex);
    const milliseconds target = d->elapsed + std::max(by, milliseconds(0));
    for (;;) {
        auto next = d->entries.end();
        // Searched afresh each round because the last callback may have added or removed entries.
        // The strict comparison keeps the lowest id among equal due times, which is the one
        // scheduled first.
        for (auto it = d->entries.begin(); it != d->entries.end(); ++it)
            if (it->second.due <= target && (next == d->entries.end() || it->second.due < next->second.due))
                next = it;
        if (next == d->entries.end())
            break;
        // A callback that advanced the clock itself may have moved it past this timer.
        d->elapsed = std::max(d->elapsed, next->second.due);
        // The entry is rescheduled or erased before the lock is released, because the callback may
        // invalidate the timer and leave the iterator dangling. The copied pointer keeps the
        // function alive.
        auto fn = next->second.fn;
        if (next->second.repeats)
            next->second.due += next->second.interval;
        else
            d->entries.erase(next);
        lock.unlock();
        (*fn)();
        lock.lock();
    }
    // Covers the time left after the last timer. The maximum keeps the clock from going back when
    // a callback advanced it beyond this target.
    d->elapsed = std::max(d->elapsed, target);
}

int ManualClock::pendingTimerCount() const
{
    std::lock_guard lock(d->mutex);
    // A repeating timer counts once until it is invalidated; a one-shot is gone before its
    // callback runs.
    return int(d->entries.size());
}

} // namespace foundation
