#pragma once
// The one way work goes to a worker and its result comes back: the work runs off the main
// thread, the delivery runs on the main thread, and a delivery whose receiver has been
// destroyed meanwhile is dropped. Screens and caches come and go while pictures decode and
// folders are read; nothing a worker hands back may reach an object that has gone.
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QObject;

namespace foundation {

class OperationQueue;

// The liveness of a receiver that is no QObject: it keeps a guard as a member, and work
// started for it delivers nothing once the guard has been destroyed (or reset).
class ReceiverGuard {
public:
    ReceiverGuard();
    ReceiverGuard(const ReceiverGuard&) = delete;
    ReceiverGuard& operator=(const ReceiverGuard&) = delete;
    // Drops what is on its way to the receiver now; later work delivers again.
    void reset();

private:
    friend class Receiver;
    std::shared_ptr<char> m_token;
};

// Who a delivery is for. Made and checked on the main thread; copied to any thread.
class Receiver {
public:
    Receiver(const QObject* object);
    Receiver(const ReceiverGuard& guard);

    // Main thread only: true while the object or the guard lives.
    bool isAlive() const;

    // From any thread: runs fn on the main thread on a later turn, in the order of the posts
    // of one thread, unless the receiver is gone by then.
    void post(std::function<void()> fn) const;

private:
    QPointer<const QObject> m_object;
    std::weak_ptr<char> m_token;
    bool m_isObject;
};

namespace detail {
void startOnPool(std::function<void()> job);
void startOnQueue(OperationQueue& queue, std::function<void()> job);

template <typename Work, typename Deliver>
std::function<void()> job(Receiver receiver, Work work, Deliver deliver)
{
    return [receiver = std::move(receiver), work = std::move(work), deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            receiver.post([deliver = std::move(deliver)]() mutable { deliver(); });
        } else {
            auto result = std::make_shared<std::invoke_result_t<Work&>>(work());
            receiver.post([deliver = std::move(deliver), result]() mutable { deliver(std::move(*result)); });
        }
    };
}
} // namespace detail

// Runs work() on a worker of the shared pool, then deliver(result) (or deliver() for work
// that returns nothing) on the main thread while the receiver lives.
template <typename Work, typename Deliver>
void runInBackground(Receiver receiver, Work work, Deliver deliver)
{
    detail::startOnPool(detail::job(std::move(receiver), std::move(work), std::move(deliver)));
}

// The same on a serial queue, for work that must not run beside its kind.
template <typename Work, typename Deliver>
void runInBackground(OperationQueue& queue, Receiver receiver, Work work, Deliver deliver)
{
    detail::startOnQueue(queue, detail::job(std::move(receiver), std::move(work), std::move(deliver)));
}

} // namespace foundation
