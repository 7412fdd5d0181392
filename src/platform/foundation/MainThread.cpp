/*
 * Hands functions to the application's thread and defers calls that belong to a QObject.
 * performOnMainThread runs fn at once, queues it, or blocks in runOnMainThreadAndWait, where
 * waiter and queued event share a BlockingCall whose stage settles whether fn runs. Deferred calls
 * sit in a registry keyed by context; firing and cancelling both have to claim a request there
 * under the lock, so one of them wins. Each half has its own mutex, and callbacks run with neither
 * held.
 */
#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace foundation {

namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id g_startThread = std::this_thread::get_id();

// Blocking hand-overs to the main thread, and whether its loop has left exec().
struct MainLoopState {
    std::mutex mutex;
    std::condition_variable changed;
    // The application whose signals are connected, so that repeated hand-overs do not connect them
    // again.
    QCoreApplication* watched = nullptr;
    bool quitting = false;
};

MainLoopState& mainLoop()
{
    static MainLoopState state;
    return state;
}

void leftMainLoop(QCoreApplication* app)
{
    auto& loop = mainLoop();
    {
        // Changing the flag under the lock keeps a waiter from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(loop.mutex);
        loop.quitting = true;
    }
    loop.changed.notify_all();
    // Should the loop turn again (a second exec(), or events pumped during shut-down),
    // hand-overs can be served again.
    QMetaObject::invokeMethod(
        app,
        [] {
            std::lock_guard lock(mainLoop().mutex);
            mainLoop().quitting = false;
        },
        Qt::QueuedConnection);
}

// Called with the lock held.
void watchApplication(MainLoopState& loop, QCoreApplication* app)
{
    if (loop.watched == app)
        return;
    // A new application starts with a loop that has not quit, whatever the previous one left
    // behind. The destroyed handler below clears the pointer, so a later application at the same
    // address is not mistaken for this one.
    loop.watched = app;
    loop.quitting = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [app] { leftMainLoop(app); });
    QObject::connect(app, &QObject::destroyed, [app] {
        std::lock_guard lock(mainLoop().mutex);
        if (mainLoop().watched == app)
            mainLoop().watched = nullptr;
    });
}

// The quit must be seen even when no hand-over was made before it.
void watchNewApplication()
{
    std::lock_guard lock(mainLoop().mutex);
    watchApplication(mainLoop(), QCoreApplication::instance());
}

// A call goes from Queued to Running to Finished, or from Queued to Abandoned. Each step after
// creation is taken under the main loop's mutex. A Running call is not abandoned, so whatever fn
// refers to on the waiter's stack stays valid until fn ends.
enum class Stage { Queued, Running, Finished, Abandoned };

struct BlockingCall {
    std::function<void()> fn;
    Stage stage = Stage::Queued;
};

// Travels inside the queued event. If the event is destroyed unrun (the application went
// away with it still queued), the waiter must hear of it all the same.
class PostedCall {
public:
    explicit PostedCall(std::shared_ptr<BlockingCall> call)
        : m_call(std::move(call))
    {
    }
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;

    ~PostedCall()
    {
        auto& loop = mainLoop();
        {
            std::lock_guard lock(loop.mutex);
            // After a normal run the stage is already Finished and stays so; only a call that did
            // not start is abandoned here.
            if (m_call->stage == Stage::Queued)
                m_call->stage = Stage::Abandoned;
        }
        loop.changed.notify_all();
    }

    void run()
    {
        auto& loop = mainLoop();
        {
            std::lock_guard lock(loop.mutex);
            if (m_call->stage != Stage::Queued)
                return; // the waiter gave up at the quit
            m_call->stage = Stage::Running;
        }
        // A guard rather than a plain statement after the call, so the waiter is released even if
        // fn leaves by an exception. The lock is not held while fn runs, so fn may make hand-overs
        // of its own.
        const auto finished = qScopeGuard([&] {
            {
                std::lock_guard lock(loop.mutex);
                m_call->stage = Stage::Finished;
            }
            loop.changed.notify_all();
        });
        m_call->fn();
    }

private:
    std::shared_ptr<BlockingCall> m_call;
};

void runOnMainThreadAndWait(QCoreApplication* app, std::function<void()> fn)
{
    auto& loop = mainLoop();
    auto call = std::make_shared<BlockingCall>();
    call->fn = std::move(fn);
    {
        std::lock_guard lock(loop.mutex);
        // Connects the signals before the flag is read, in case this application is not being
        // watched yet.
        watchApplication(loop, app);
        if (loop.quitting)
            return;
    }
    // PostedCall cannot be copied, so the queued lambda holds it by shared pointer; its destructor
    // then runs once, however often Qt moves or copies the lambda.
    auto posted = std::make_shared<PostedCall>(call);
    QMetaObject::invokeMethod(app, [posted] { posted->run(); }, Qt::QueuedConnection);
    // Leaves the event with the remaining reference. If this function kept one, an event dropped
    // unrun would not destroy the PostedCall and the wait below could last for ever. It has to
    // come before the lock, because that destructor takes the same mutex.
    posted.reset();

    std::unique_lock lock(loop.mutex);
    loop.changed.wait(lock, [&] {
        // The test and the change share one lock with run(), so either fn has started and is
        // waited for, or it is abandoned and run() returns without calling it.
        if (call->stage == Stage::Queued && loop.quitting)
            call->stage = Stage::Abandoned;
        return call->stage == Stage::Finished || call->stage == Stage::Abandoned;
    });
}

} // namespace

// Qt calls this while the QCoreApplication is being constructed.
Q_COREAPP_STARTUP_FUNCTION(watchNewApplication)

bool isMainThread()
{
    if (const auto* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == g_startThread;
}

void performOnMainThread(std::function<void()> fn, bool waitUntilDone)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    // Queuing and then waiting here would block the very loop that has to run fn.
    if (QThread::currentThread() == app->thread() && waitUntilDone) {
        fn();
        return;
    }
    if (!waitUntilDone) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
        return;
    }
    runOnMainThreadAndWait(app, std::move(fn));
}

namespace detail {
// Once registered, pending, fn and timer are guarded by the registry's mutex. The registry owns
// the request; handles and scheduled callbacks hold weak pointers, so a request that was removed
// expires for them.
struct PerformRequestState {
    QObject* context = nullptr;
    bool pending = true;
    std::function<void()> fn;
    std::unique_ptr<Timer> timer;
};
} // namespace detail

namespace {

using detail::PerformRequestState;

struct PendingRequests {
    struct ForContext {
        // One connection serves the whole context: made with its first request and cut when its
        // last one goes.
        QMetaObject::Connection onDestroyed;
        std::vector<std::shared_ptr<PerformRequestState>> requests;
    };
    std::mutex mutex;
    std::unordered_map<QObject*, ForContext> byContext;
};

PendingRequests& pendingRequests()
{
    static PendingRequests registry;
    return registry;
}

void addRequest(const std::shared_ptr<PerformRequestState>& request)
{
    auto& registry = pendingRequests();
    std::lock_guard lock(registry.mutex);
    auto [it, added] = registry.byContext.try_emplace(request->context);
    if (added) {
        QObject* context = request->context;
        it->second.onDestroyed =
            QObject::connect(context, &QObject::destroyed, [context] { cancelPreviousPerformRequests(context); });
    }
    it->second.requests.push_back(request);
}

struct TakenRequest {
    std::function<void()> fn;
    std::unique_ptr<Timer> timer;
};

// Removes a pending request, handing back what it held so that it is destroyed (and the
// callback run) outside the lock.
std::optional<TakenRequest> takeRequest(PerformRequestState& request)
{
    auto& registry = pendingRequests();
    std::lock_guard lock(registry.mutex);
    // Whoever clears pending first, the firing or the cancelling side, receives fn; the other gets
    // nothing. This is what keeps fn from running twice.
    if (!request.pending)
        return std::nullopt;
    request.pending = false;
    auto it = registry.byContext.find(request.context);
    if (it != registry.byContext.end()) {
        auto& list = it->second.requests;
        // The caller holds its own shared pointer, so request outlives the removal of its list
        // entry.
        std::erase_if(list, [&](const auto& r) { return r.get() == &request; });
        if (list.empty()) {
            QObject::disconnect(it->second.onDestroyed);
            registry.byContext.erase(it);
        }
    }
    return TakenRequest{std::move(request.fn), std::move(request.timer)};
}

void fire(const std::weak_ptr<PerformRequestState>& weak)
{
    const auto request = weak.lock();
    if (!request)
        return;
    // The timer, if there is one, stays in taken until fn has returned, and both are then
    // destroyed with no lock held, so fn may schedule or cancel calls itself.
    if (auto taken = takeRequest(*request))
        taken->fn();
}

std::shared_ptr<PerformRequestState> makeRequest(QObject* context, std::function<void()> fn)
{
    Q_ASSERT_X(context, "performAfterDelay", "a deferred call needs a context");
    auto request = std::make_shared<PerformRequestState>();
    request->context = context;
    request->fn = std::move(fn);
    return request;
}

} // namespace

PerformRequest performAfterDelay(QObject* context, std::chrono::milliseconds delay, std::function<void()> fn,
                                 Clock& clock)
{
    auto request = makeRequest(context, std::move(fn));
    // Registered before the timer exists, so a timer that fires at once already finds the request
    // pending.
    addRequest(request);
    auto timer = clock.scheduleTimer(delay, false, [weak = std::weak_ptr(request)] { fire(weak); });
    {
        std::lock_guard lock(pendingRequests().mutex);
        // Cancelled from elsewhere in the meantime: the timer goes with this scope.
        if (request->pending)
            request->timer = std::move(timer);
    }
    return PerformRequest(request);
}

PerformRequest performOnNextRunLoopTurn(QObject* context, std::function<void()> fn)
{
    auto request = makeRequest(context, std::move(fn));
    addRequest(request);
    // Posted to the context itself, so Qt drops the event if the context goes first.
    QMetaObject::invokeMethod(context, [weak = std::weak_ptr(request)] { fire(weak); }, Qt::QueuedConnection);
    return PerformRequest(request);
}

void cancelPreviousPerformRequests(QObject* context)
{
    std::vector<std::shared_ptr<PerformRequestState>> cancelled;
    {
        auto& registry = pendingRequests();
        std::lock_guard lock(registry.mutex);
        auto it = registry.byContext.find(context);
        if (it == registry.byContext.end())
            return;
        QObject::disconnect(it->second.onDestroyed);
        cancelled = std::move(it->second.requests);
        registry.byContext.erase(it);
        // A handle or callback may have locked its weak pointer just before; the cleared flag
        // tells it that the call is gone.
        for (const auto& request : cancelled)
            request->pending = false;
    }
    // Their timers and callbacks are destroyed here, outside the lock.
}

void PerformRequest::cancel()
{
    if (const auto request = m_state.lock())
        (void)takeRequest(*request);
}

bool PerformRequest::isPending() const
{
    // The pointer is empty for a default handle and expired once the request has been run or
    // cancelled and released; both count as not pending.
    const auto request = m_state.lock();
    if (!request)
        return false;
    std::lock_guard lock(pendingRequests().mutex);
    return request->pending;
}

} // namespace foundation
