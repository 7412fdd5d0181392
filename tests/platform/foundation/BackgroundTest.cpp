/*
 * Checks that work handed to runInBackground runs on another thread and that its result comes back
 * on the main thread, with or without an explicit queue. The main thread has to turn its event
 * loop for a delivery to arrive, so the tests wait with waitUntil or processEvents. A Receiver
 * stands between the work and the object that wants the result, and once that object or its guard
 * is gone the result is dropped. Posts from inside the work take the same road and keep their
 * order.
 */
#include "platform/foundation/Background.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/OperationQueue.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>

using foundation::Receiver;
using foundation::ReceiverGuard;
using foundation::runInBackground;
using testsupport::waitUntil;

TEST(Background, WorkRunsOffTheMainThreadAndItsResultArrivesOnIt)
{
    QObject receiver;
    foundation::OperationQueue queue;
    for (const bool onQueue : {false, true}) {
        // Starts at the value the test must disprove, so work that never stored its answer would
        // fail too. It is atomic because a worker writes it, while the two plain variables below
        // are written by the delivery on the main thread.
        std::atomic<bool> workOnMain{true};
        std::optional<int> delivered;
        bool deliveredOnMain = false;
        auto work = [&] {
            workOnMain = foundation::isMainThread();
            return 42;
        };
        auto deliver = [&](int value) {
            deliveredOnMain = foundation::isMainThread();
            delivered = value;
        };
        if (onQueue)
            runInBackground(queue, &receiver, work, deliver);
        else
            runInBackground(&receiver, work, deliver);
        ASSERT_TRUE(waitUntil([&] { return delivered.has_value(); })) << onQueue;
        EXPECT_EQ(*delivered, 42) << onQueue;
        EXPECT_FALSE(workOnMain) << onQueue;
        EXPECT_TRUE(deliveredOnMain) << onQueue;
    }
}

// The receiver goes while its work runs, or after the work has posted and before the main
// thread turns: either way nothing reaches it (the sanitizer preset sees any touch).
TEST(Background, NothingReachesAReceiverDestroyedWhileItsWorkRuns)
{
    enum class Kind { Object, Guard, GuardReset };
    for (const Kind kind : {Kind::Object, Kind::Guard, Kind::GuardReset}) {
        auto object = std::make_unique<QObject>();
        auto guard = std::make_unique<ReceiverGuard>();
        // The Receiver is made while its object or guard still exists, and the work starts with it
        // before either goes away.
        const Receiver receiver = kind == Kind::Object ? Receiver(object.get()) : Receiver(*guard);
        std::promise<void> receiverGone;
        std::atomic<bool> workDone{false};
        // Shared and captured by value, so a delivery that came late would still write to live
        // memory and not to a finished loop pass.
        auto delivered = std::make_shared<bool>(false);
        runInBackground(
            receiver,
            [gone = receiverGone.get_future().share(), &workDone] {
                // Holds the work back until the receiver is gone, so the result always meets a
                // dead receiver. The future is shared because a plain one would make the lambda
                // uncopyable.
                gone.wait();
                workDone = true;
                return std::make_unique<int>(7); // a result that owns memory
            },
            [delivered](std::unique_ptr<int>) { *delivered = true; });
        switch (kind) {
        case Kind::Object: object.reset(); break;
        case Kind::Guard: guard.reset(); break;
        // Here the guard object itself lives on, and reset() alone must cut off the Receiver taken
        // from it earlier.
        case Kind::GuardReset: guard->reset(); break;
        }
        receiverGone.set_value();
        // workDone is set before the work returns, so the result may not be posted yet when this
        // wait ends. The extra turns below cover that gap.
        ASSERT_TRUE(waitUntil([&] { return workDone.load(); })) << int(kind);
        // Turns enough for the post to have arrived and been dropped.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(*delivered) << int(kind);
    }
}

TEST(Background, PostsFromOneWorkerArriveInOrderAndWorkWithoutAResultIsDeliveredToo)
{
    QObject receiver;
    QList<int> arrived;
    bool done = false;
    runInBackground(
        &receiver,
        [r = Receiver(&receiver), &arrived] {
            for (int i = 0; i < 100; ++i)
                r.post([i, &arrived] { arrived.append(i); });
        },
        [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Checked as soon as done is set, with no further wait: the completion of work that returns
    // nothing must queue behind all 100 posts.
    ASSERT_EQ(arrived.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(arrived[i], i);
}
