/*
 * Runs an operation queue with real worker threads and checks order, cancelling, waiting and
 * destruction. Gates hold an operation at a known point, so that the test thread can act while it
 * is certainly running. Operations record whether their body ran, which separates those that were
 * executed from those merely marked finished.
 */
#include "platform/foundation/OperationQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using foundation::Operation;
using foundation::OperationQueue;

namespace {

// Once open it stays open, so it does not matter whether the waiter or the opener comes first.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notified after the lock is released, so a woken thread does not run straight into a held
        // mutex.
        m_cv.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        // The condition covers spurious wake-ups and a gate that was opened beforehand.
        m_cv.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

class Recording : public Operation {
public:
    explicit Recording(std::function<void(Operation&)> body = {})
        : m_body(std::move(body))
    {
    }
    void main() override
    {
        // Set before the body, so it holds even while the body is still blocked. It is atomic
        // because a worker writes it and the test reads it.
        ran = true;
        if (m_body)
            m_body(*this);
    }
    std::atomic<bool> ran{false};

private:
    std::function<void(Operation&)> m_body;
};

} // namespace

// With a limit of one, all 50 blocks must share one thread that is not the caller's.
TEST(OperationQueue, RunsOperationsInOrderOnOneWorkerThread)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        queue.addOperation([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(queue.operationCount(), 0);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(OperationQueue, CancelAllCancelsTheRunningOneAndDropsTheQueued)
{
    OperationQueue queue;
    Gate started;
    Gate release;
    bool sawCancel = false;
    auto running = std::make_shared<Recording>([&](Operation& self) {
        started.open();
        release.pass();
        sawCancel = self.isCancelled();
    });
    std::vector<std::shared_ptr<Recording>> queued;
    for (int i = 0; i < 4; ++i)
        queued.push_back(std::make_shared<Recording>());

    queue.addOperation(running);
    for (const auto& op : queued)
        queue.addOperation(op);
    // Without this wait the cancel could catch the first operation still queued and drop it too.
    // The count of five is one running plus four queued, and relies on the default limit holding
    // those four back.
    started.pass();
    EXPECT_EQ(queue.operationCount(), 5);

    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1) << "the running one stays until it returns";
    release.open();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(running->isFinished());
    // Dropped operations count as finished although their body never ran.
    for (const auto& op : queued) {
        EXPECT_FALSE(op->ran);
        EXPECT_TRUE(op->isCancelled());
        EXPECT_TRUE(op->isFinished());
    }

    // The queue keeps working after a cancel.
    auto after = std::make_shared<Recording>();
    queue.addOperation(after);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(after->ran);
}

TEST(OperationQueue, AnOperationCancelledBeforeItsTurnNeverRuns)
{
    OperationQueue queue;
    queue.waitUntilAllOperationsAreFinished(); // nothing added yet: returns at once
    auto cancelled = std::make_shared<Recording>();
    cancelled->cancel();
    queue.addOperation(cancelled);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(cancelled->ran);
    EXPECT_TRUE(cancelled->isFinished());
}

// The body leaves its loop only when cancelled, so a destructor that waited before cancelling
// would hang.
TEST(OperationQueue, DestructorCancelsAndWaitsForTheRunningOperation)
{
    // These outlive the queue, because the worker uses them until the destructor has returned.
    Gate started;
    std::atomic<bool> returned{false};
    auto running = std::make_shared<Recording>([&](Operation& self) {
        started.open();
        while (!self.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        returned = true;
    });
    auto queued = std::make_shared<Recording>();
    {
        OperationQueue queue;
        queue.addOperation(running);
        queue.addOperation(queued);
        started.pass();
    }
    // The flag is the last thing the body sets, so finding it true right after the block shows
    // that the destructor waited.
    EXPECT_TRUE(returned);
    EXPECT_TRUE(running->isFinished());
    EXPECT_FALSE(queued->ran);
    EXPECT_TRUE(queued->isFinished());
}
