#pragma once
// Time as the program counts it: the current date and timers. Everything that waits for a
// time (lock-outs, idle ticks, slide shows, the mirror timer) goes through a Clock, so that a
// test drives the time with a ManualClock instead of sleeping.
#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace foundation {

namespace detail {
struct ManualClockState;
}

// A scheduled timer. Destroying it or calling invalidate() stops it for good; both are safe
// from inside the timer's own callback.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    // False once invalidated or, for a one-shot timer, once it has fired.
    virtual bool isValid() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // fn runs once after interval, or every interval while the timer is valid when repeats.
    [[nodiscard]] virtual std::unique_ptr<Timer> scheduleTimer(std::chrono::milliseconds interval, bool repeats,
                                                               std::function<void()> fn) = 0;

    // The wall clock; its timers are QTimers on the event loop of the thread that schedules
    // them, and must be destroyed on that thread.
    static Clock& system();
};

// A clock that only moves when told to. Its timers fire on the thread that calls advance().
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC));
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() const override;
    [[nodiscard]] std::unique_ptr<Timer> scheduleTimer(std::chrono::milliseconds interval, bool repeats,
                                                       std::function<void()> fn) override;

    // Moves the time forward by `by`, firing each timer that falls due on the way in due-time
    // order (timers due at the same moment in the order they were scheduled), a repeating one
    // once for every interval it completes. During a callback now() answers its due time.
    // Timers scheduled by a callback fire in the same advance when they fall due within it.
    void advance(std::chrono::milliseconds by);

    // Timers still waiting to fire.
    int pendingTimerCount() const;

private:
    std::shared_ptr<detail::ManualClockState> d;
};

} // namespace foundation
