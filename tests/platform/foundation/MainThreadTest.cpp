/*
 * Tests the ways of getting a function to run on the main thread: at once or queued from another
 * thread, after a delay, and on the next turn of the loop. Hand-overs from a worker are served
 * when the main thread turns its event loop, so a test must keep it turning before it joins the
 * worker. Delayed calls follow a clock, which most of these tests move by hand, and they are tied
 * to a context object. They can be dropped through their own handle, for a whole context at once,
 * or by destroying the context.
 */
#include "platform/foundation/MainThread.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using foundation::ManualClock;

namespace {

// Waits for a flag without turning the main loop.
bool waitWithoutPumping(const std::atomic<bool>& flag)
{
    // Bounds the wait, so a worker that stays blocked makes the test fail instead of hang.
    QDeadlineTimer deadline(10s);
    while (!flag) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(MainThread, WorkerHandsOverInOrderAndWaitsForTheMainThread)
{
    EXPECT_TRUE(foundation::isMainThread());
    std::atomic<bool> workerIsMain{true};
    std::atomic<bool> returned{false};
    std::vector<int> order;        // written on the main thread only
    std::vector<bool> onMainThread;
    size_t seenOnReturn = 0;

    std::thread worker([&] {
        workerIsMain = foundation::isMainThread();
        // Makes a function that notes its number and thread. The number is copied, since the loop
        // variable will have moved on by the time a queued call runs.
        auto record = [&](int i) {
            return [&, i] {
                order.push_back(i);
                onMainThread.push_back(foundation::isMainThread() && QThread::currentThread() == qApp->thread());
            };
        };
        for (int i = 0; i < 3; ++i)
            foundation::performOnMainThread(record(i), false);
        // Waits, so it must come after the three queued calls and return when all four have run.
        foundation::performOnMainThread(record(3), true);
        // Read on the worker without a lock. The waiting call above has returned, so the main
        // thread has finished its writes to order.
        seenOnReturn = order.size();
        returned = true;
    });
    // The main thread must turn its loop here. Joining first would block both sides, as the worker
    // waits for the main thread to serve it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return returned.load(); }));
    worker.join();

    EXPECT_FALSE(workerIsMain);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(onMainThread, std::vector<bool>(4, true));
    EXPECT_EQ(seenOnReturn, 4u) << "the waiting call returns only after its function ran";
}

TEST(MainThread, OnTheMainThreadWaitingRunsAtOnceAndNotWaitingDefers)
{
    bool ranInline = false;
    // Waiting on the main thread must run the function directly, because nobody else could turn
    // the loop to serve it.
    foundation::performOnMainThread([&] { ranInline = true; }, true);
    EXPECT_TRUE(ranInline);

    bool deferred = false;
    foundation::performOnMainThread([&] { deferred = true; }, false);
    EXPECT_FALSE(deferred);
    EXPECT_TRUE(testsupport::waitUntil([&] { return deferred; }));
}

TEST(MainThread, WaitingHandOverReturnsUnrunOnceTheMainLoopHasQuit)
{
    // Queued before exec() starts, so the loop runs briefly and then quits, which leaves the state
    // this test needs.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        foundation::performOnMainThread([&] { ran = true; }, true);
        returned = true;
    });
    // The main loop is not turned here, so a return can only mean that the waiting call gave up,
    // not that its function was served.
    const bool returnedWithoutTheLoop = waitWithoutPumping(returned);
    if (!returnedWithoutTheLoop)
        testsupport::waitUntil([&] { return returned.load(); }); // let the worker go before failing
    worker.join();
    ASSERT_TRUE(returnedWithoutTheLoop);

    // The loop turns again: the abandoned call stays unrun, and new hand-overs are served.
    QCoreApplication::processEvents();
    // The call was given up, and a turn of the loop must not bring it back. Its caller has long
    // returned, so whatever the function refers to might be gone.
    EXPECT_FALSE(ran);
    std::atomic<bool> ranAgain{false};
    std::atomic<bool> returnedAgain{false};
    std::thread second([&] {
        foundation::performOnMainThread([&] { ranAgain = true; }, true);
        returnedAgain = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return returnedAgain.load(); }));
    second.join();
    EXPECT_TRUE(ranAgain);
    EXPECT_FALSE(ran);
}

TEST(PerformAfterDelay, RunsOnceWhenTheClockPassesTheDelay)
{
    ManualClock clock;
    QObject context;
    int calls = 0;
    auto request = foundation::performAfterDelay(&context, 500ms, [&] { ++calls; }, clock);

    // A turn of the event loop must not trigger the call, since it belongs to the manual clock.
    QCoreApplication::processEvents();
    // Stops one millisecond short of the 500. The next step reaches it exactly, and that is enough
    // to run the call.
    clock.advance(499ms);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(request.isPending());
    clock.advance(1ms);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(request.isPending());
    clock.advance(10s);
    EXPECT_EQ(calls, 1);
    request.cancel(); // after the run: nothing to do
}

TEST(PerformAfterDelay, NeverRunsForADestroyedOrCancelledContext)
{
    ManualClock clock;
    int cancelledCalls = 0;
    int keptCalls = 0;

    auto gone = std::make_unique<QObject>();
    // The returned handle is ignored, and that does not cancel anything: the call for kept further
    // down is made the same way and does run.
    foundation::performAfterDelay(gone.get(), 100ms, [&] { ++cancelledCalls; }, clock);
    gone.reset();
    EXPECT_EQ(clock.pendingTimerCount(), 0) << "the context's timers go with it";

    QObject cancelled;
    QObject kept;
    foundation::performAfterDelay(&cancelled, 100ms, [&] { ++cancelledCalls; }, clock);
    foundation::performAfterDelay(&cancelled, 200ms, [&] { ++cancelledCalls; }, clock);
    foundation::performAfterDelay(&kept, 150ms, [&] { ++keptCalls; }, clock);
    auto single = foundation::performAfterDelay(&kept, 50ms, [&] { ++cancelledCalls; }, clock);
    // Clears both calls of this context and leaves those of kept alone.
    foundation::cancelPreviousPerformRequests(&cancelled);
    // Cancels the 50 ms call by itself. The other call on the same context, due at 150 ms, must
    // still run.
    single.cancel();

    clock.advance(1s);
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_EQ(keptCalls, 1);
}

TEST(PerformAfterDelay, ACallMayRearmAndCancelFromInside)
{
    ManualClock clock;
    QObject context;
    std::vector<qint64> ticks;
    const QDateTime start = clock.now();
    // A named std::function, so that the body can hand itself over again for the next round.
    std::function<void()> tick = [&] {
        ticks.push_back(start.msecsTo(clock.now()));
        // As an idle tick does: drop what is pending, then arm the next one.
        foundation::cancelPreviousPerformRequests(&context);
        if (ticks.size() < 3)
            foundation::performAfterDelay(&context, 500ms, tick, clock);
    };
    foundation::performAfterDelay(&context, 500ms, tick, clock);
    // Due at 700, but the first tick at 500 drops all that is pending for the context, so -1 must
    // not appear.
    foundation::performAfterDelay(&context, 700ms, [&] { ticks.push_back(-1); }, clock);

    clock.advance(5s);
    // Each tick arms the next one 500 ms after its own time, all within a single advance, and the
    // third arms none.
    EXPECT_EQ(ticks, (std::vector<qint64>{500, 1000, 1500}));
}

TEST(PerformAfterDelay, UsesTheEventLoopWithTheSystemClock)
{
    QObject context;
    bool ran = false;
    // No clock is passed, so the system clock applies and the call needs the event loop to come
    // through.
    auto request = foundation::performAfterDelay(&context, 1ms, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran; }));
    EXPECT_FALSE(request.isPending());
}

TEST(PerformOnNextRunLoopTurn, RunsOnTheNextTurnUnlessCancelledOrItsContextIsGone)
{
    QObject context;
    QObject cancelled;
    auto gone = std::make_unique<QObject>();
    std::vector<int> ran;
    // Four calls are queued and three are taken back, each in another way: by destroying the
    // context, by cancelling for the context, and through the handle.
    foundation::performOnNextRunLoopTurn(gone.get(), [&] { ran.push_back(0); });
    foundation::performOnNextRunLoopTurn(&cancelled, [&] { ran.push_back(1); });
    auto handle = foundation::performOnNextRunLoopTurn(&context, [&] { ran.push_back(2); });
    foundation::performOnNextRunLoopTurn(&context, [&] { ran.push_back(3); });
    gone.reset();
    foundation::cancelPreviousPerformRequests(&cancelled);
    // Cancels the call for 2 alone. The call for 3 shares its context and must survive.
    handle.cancel();

    // A manual clock has no say in it.
    ManualClock clock;
    clock.advance(1h);
    EXPECT_TRUE(ran.empty());

    ASSERT_TRUE(testsupport::waitUntil([&] { return !ran.empty(); }));
    // Gives a wrongly surviving call one more chance to show up before the result is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>{3});
}
