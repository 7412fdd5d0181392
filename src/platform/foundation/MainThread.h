#pragma once
// Work handed to the main thread (the thread of the application object, whose event loop is
// the run loop) and calls deferred on a run loop.
#include "platform/foundation/Clock.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace foundation {

// True on the thread of the application object; before it exists (or after it is gone), on
// the thread that started the program.
bool isMainThread();

// Debug builds stop where code that belongs to the main thread (the store's context, the
// screens) is called from a worker; such a call races with the main thread's own.
#define TD_ASSERT_MAIN_THREAD() Q_ASSERT_X(::foundation::isMainThread(), Q_FUNC_INFO, "called off the main thread")

// Runs fn on the main thread.
// - From another thread, fn is queued to the main loop; with waitUntilDone the call returns
//   once fn has run.
// - On the main thread, waitUntilDone runs fn at once; otherwise fn runs on a later turn.
// - With no application object there is no loop to hand fn to, and fn runs at once on the
//   calling thread.
// - Once the main loop has left exec() (the application is quitting), a waiting call from
//   another thread does not wait for a loop that will not turn again: it returns without
//   running fn, and fn never runs later. A waiter caught by the quit returns the same way
//   unless fn has already started, in which case it waits for fn to end. The main loop counts
//   as running again from its next turn.
void performOnMainThread(std::function<void()> fn, bool waitUntilDone);

namespace detail {
struct PerformRequestState;
}
class PerformRequest;

// Runs fn once after delay by clock, on the thread that makes the call (its event loop, for
// the system clock). The call belongs to context: it never runs once context is destroyed,
// and cancelPreviousPerformRequests(context) cancels it. context must not be null and must
// live on the calling thread.
PerformRequest performAfterDelay(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn,
                                 Clock& clock = Clock::system());

// Runs fn on the next turn of context's event loop, not after any time: it ignores every
// clock. Cancelled like performAfterDelay.
PerformRequest performOnNextRunLoopTurn(QObject* context, std::function<void()> fn);

// Cancels every call still pending for context.
void cancelPreviousPerformRequests(QObject* context);

// A deferred call made by performAfterDelay or performOnNextRunLoopTurn. Dropping the handle
// leaves the call scheduled.
class PerformRequest {
public:
    PerformRequest() = default;
    // The call will not run; nothing happens once it has run or been cancelled.
    void cancel();
    bool isPending() const;

private:
    friend PerformRequest performAfterDelay(QObject*, std::chrono::milliseconds, std::function<void()>, Clock&);
    friend PerformRequest performOnNextRunLoopTurn(QObject*, std::function<void()>);
    explicit PerformRequest(std::weak_ptr<detail::PerformRequestState> state)
        : m_state(std::move(state))
    {
    }
    std::weak_ptr<detail::PerformRequestState> m_state;
};

} // namespace foundation
