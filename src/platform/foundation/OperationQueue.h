#pragma once
// A serial operation queue: one worker thread runs the operations one at a time, in the
// order they were added.
#include <atomic>
#include <functional>
#include <memory>

namespace foundation {

class Operation {
public:
    virtual ~Operation() = default;

    // Runs on the queue's thread. A long operation checks isCancelled() now and then.
    virtual void main() = 0;

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // True once main() has returned, or once the queue has dropped the operation unrun.
    bool isFinished() const { return m_finished; }

private:
    friend class OperationQueue;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

class OperationQueue {
public:
    OperationQueue();
    // Cancels the running operation and drops the queued ones, then waits for the running one.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // An operation cancelled before its turn is finished without its main() running.
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void()> fn);

    // Cancels the running operation; the queued ones are cancelled and dropped unrun.
    void cancelAllOperations();

    // Blocks until nothing is queued or running. Not from inside an operation of this queue.
    void waitUntilAllOperationsAreFinished();

    // Operations queued or running.
    int operationCount() const;

    // The queue is serial: 1 is the only count it takes; others are a programming error and
    // are ignored.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const { return 1; }

private:
    struct Private;
    static void markFinished(Operation& operation) { operation.m_finished = true; }
    std::unique_ptr<Private> d;
};

} // namespace foundation
