/*
 * Runs operations one at a time, in the order added, on a worker thread started by the first of
 * them. addOperation fills the queue and wakes the worker; run() moves the front operation to
 * running, calls it unlocked and signals idle when nothing is left. One mutex guards the queue,
 * the running operation and the stop flag. Cancelling and destroying both go through dropQueued,
 * and the destructor then joins the worker.
 */
#include "platform/foundation/OperationQueue.h"

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace foundation {

namespace {

class FunctionOperation final : public Operation {
public:
    explicit FunctionOperation(std::function<void()> fn)
        : m_fn(std::move(fn))
    {
    }
    void main() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

} // namespace

struct OperationQueue::Private {
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable idle;
    std::deque<std::shared_ptr<Operation>> queued;
    // Set under the same lock that takes the operation off the queue, so no observer sees it in
    // neither place.
    std::shared_ptr<Operation> running;
    bool stopping = false;
    std::thread worker; // started with the first operation
    // Compared in the assertions that catch the worker waiting for itself or joining itself.
    std::thread::id workerId;

    // Called with the lock held; the caller lets go of the dropped operations after unlocking,
    // since their destructors may call back into the queue.
    std::deque<std::shared_ptr<Operation>> dropQueued()
    {
        if (running)
            running->cancel();
        std::deque<std::shared_ptr<Operation>> dropped;
        dropped.swap(queued);
        for (const auto& operation : dropped) {
            operation->cancel();
            markFinished(*operation);
        }
        return dropped;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            workAvailable.wait(lock, [&] { return stopping || !queued.empty(); });
            if (stopping)
                return;
            running = std::move(queued.front());
            queued.pop_front();
            // A second reference, because running is cleared under the lock. The last one held
            // here is let go further down, unlocked, as the operation's destructor may call the
            // queue.
            auto operation = running;
            lock.unlock();

            // The operation may have been cancelled before it was added or since it was taken off
            // the queue; it is then marked finished without running.
            if (!operation->isCancelled())
                operation->main();
            markFinished(*operation);

            lock.lock();
            running.reset();
            const bool nowIdle = queued.empty();
            lock.unlock();
            if (nowIdle)
                idle.notify_all();
            operation.reset();
            lock.lock();
        }
    }
};

OperationQueue::OperationQueue()
    : d(std::make_unique<Private>())
{
}

OperationQueue::~OperationQueue()
{
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(d->mutex);
        Q_ASSERT_X(!d->worker.joinable() || std::this_thread::get_id() != d->workerId, "~OperationQueue",
                   "an operation cannot destroy its own queue");
        // Set together with the emptying of the queue, so nothing can be added between the two and
        // be left behind.
        d->stopping = true;
        dropped = d->dropQueued();
    }
    d->workAvailable.notify_all();
    d->idle.notify_all();
    // There is no thread to join if no operation was ever queued. Otherwise this waits for the
    // running operation to return, and the dropped ones are released afterwards.
    if (d->worker.joinable())
        d->worker.join();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(d->mutex);
        if (d->stopping) {
            // A refused operation is still cancelled and marked finished, as a dropped one is.
            operation->cancel();
            markFinished(*operation);
            return;
        }
        d->queued.push_back(std::move(operation));
        if (!d->worker.joinable()) {
            // The new thread first needs the mutex held here, so workerId is set before any
            // operation can run.
            d->worker = std::thread([this] { d->run(); });
            d->workerId = d->worker.get_id();
        }
    }
    d->workAvailable.notify_one();
}

void OperationQueue::addOperation(std::function<void()> fn)
{
    addOperation(std::make_shared<FunctionOperation>(std::move(fn)));
}

void OperationQueue::cancelAllOperations()
{
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(d->mutex);
        dropped = d->dropQueued();
    }
    // With nothing running, the worker would not signal idle by itself, and a thread waiting for
    // the queue to empty would sleep on.
    d->idle.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(d->mutex);
    Q_ASSERT_X(!d->worker.joinable() || std::this_thread::get_id() != d->workerId,
               "OperationQueue::waitUntilAllOperationsAreFinished", "an operation would wait for itself");
    d->idle.wait(lock, [&] { return d->queued.empty() && !d->running; });
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(d->mutex);
    // Two queued operations and one running count as 3; a cancelled operation still counts until
    // it has returned.
    return int(d->queued.size()) + (d->running ? 1 : 0);
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    Q_ASSERT_X(count == 1, "OperationQueue::setMaxConcurrentOperationCount", "the queue is serial");
}

} // namespace foundation
