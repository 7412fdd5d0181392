#pragma once
// The device's idle timer: the screen may dim and lock only while nobody keeps it awake.
// Several parts of the program hold it off independently (a busy alert, web sharing), so it
// is counted by owner: one owner letting go never lets the screen sleep under another.
// On the desktop the hold is the session's screen-saver inhibit; without a session bus only
// the count is kept. Main thread only.
#include <memory>

class QDBusConnection;

namespace sys {

class IdleTimer {
public:
    // The program's idle timer, speaking to the session bus when there is one.
    static IdleTimer& shared();

    // One that only counts.
    IdleTimer();
    // One that asks the screen saver on `bus` (a test's private bus, say).
    explicit IdleTimer(const QDBusConnection& bus);
    ~IdleTimer();
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    // `owner` only names the hold; it is never dereferenced. Asking twice with the same
    // owner is one hold, and letting go of a hold that was never taken does nothing.
    void setDisabled(const void* owner, bool disabled);
    bool isDisabledBy(const void* owner) const;
    // True while any owner keeps the screen awake.
    bool isIdleTimerDisabled() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sys
