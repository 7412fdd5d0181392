/*
 * Owns a threaded poll and the Avahi client that runs on it. Opening makes both without running
 * the thread, starting sets it going, and closing undoes either stage, so a failure in open or
 * start leaves both pointers null.
 */
#include "platform/system/AvahiClientThread.h"

#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

namespace sys {

std::expected<AvahiClient*, QString> AvahiClientThread::open(StateCallback changed, void* userData)
{
    close();
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return std::unexpected(QStringLiteral("no memory for the daemon's thread"));
    int error = 0;
    // No flags: without a daemon this fails at once rather than waiting for one to appear.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), changed, userData, &error);
    if (!m_client) {
        close();
        return std::unexpected(QString::fromUtf8(avahi_strerror(error)));
    }
    return m_client;
}

std::expected<void, QString> AvahiClientThread::start()
{
    if (!m_poll || avahi_threaded_poll_start(m_poll) < 0) {
        close();
        return std::unexpected(QStringLiteral("the daemon's thread did not start"));
    }
    return {};
}

// The order matters: no callback may be running when the client is freed, and the client still
// needs the poll while it goes. It must not be called from a callback, since the poll thread
// cannot stop itself.
void AvahiClientThread::close()
{
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client);
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
    m_poll = nullptr;
    m_client = nullptr;
}

void AvahiClientThread::lock() const
{
    if (m_poll)
        avahi_threaded_poll_lock(m_poll);
}

void AvahiClientThread::unlock() const
{
    if (m_poll)
        avahi_threaded_poll_unlock(m_poll);
}

} // namespace sys
