/*
 * Brings results back to the main thread and drops those whose receiver has gone. A Receiver
 * refers to its target weakly, so pending work does not keep it alive, and liveness is checked
 * when the delivery runs, not when it is posted.
 */
#include "platform/foundation/Background.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/OperationQueue.h"

#include <QObject>
#include <QThreadPool>

namespace foundation {

ReceiverGuard::ReceiverGuard()
    : m_token(std::make_shared<char>())
{
}

// Replacing the token expires the Receivers made earlier; those made afterwards hold the new one.
void ReceiverGuard::reset() { m_token = std::make_shared<char>(); }

Receiver::Receiver(const QObject* object)
    : m_object(object)
    , m_isObject(true)
{
}

Receiver::Receiver(const ReceiverGuard& guard)
    : m_token(guard.m_token)
    , m_isObject(false)
{
}

bool Receiver::isAlive() const { return m_isObject ? !m_object.isNull() : !m_token.expired(); }

void Receiver::post(std::function<void()> fn) const
{
    performOnMainThread(
        [receiver = *this, fn = std::move(fn)] {
            if (receiver.isAlive())
                fn();
        },
        false);
}

namespace detail {

void startOnPool(std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); }

void startOnQueue(OperationQueue& queue, std::function<void()> job) { queue.addOperation(std::move(job)); }

} // namespace detail

} // namespace foundation
