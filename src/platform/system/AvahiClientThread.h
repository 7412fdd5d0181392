#pragma once
// A client of the local network's service daemon whose callbacks run on a poll thread of its
// own. Shared by publishing and browsing. Where no daemon runs, opening fails at once.
#include <QString>
#include <avahi-client/client.h>
#include <expected>

struct AvahiThreadedPoll;

namespace sys {

class AvahiClientThread {
public:
    using StateCallback = void (*)(AvahiClient*, AvahiClientState, void*);

    AvahiClientThread() = default;
    ~AvahiClientThread() { close(); }
    AvahiClientThread(const AvahiClientThread&) = delete;
    AvahiClientThread& operator=(const AvahiClientThread&) = delete;

    // Connects to the daemon; `changed` hears the client's states on the poll thread once
    // start() has run (and possibly during open itself).
    [[nodiscard]] std::expected<AvahiClient*, QString> open(StateCallback changed, void* userData);
    [[nodiscard]] std::expected<void, QString> start();
    // Stops the thread, then frees the client with all it made (entry groups, browsers).
    void close();
    AvahiClient* client() const { return m_client; }

    // Whatever the callbacks share with other threads is read and written under this lock.
    template <class F>
    auto locked(F f) const
    {
        lock();
        auto result = f();
        unlock();
        return result;
    }

private:
    void lock() const;
    void unlock() const;

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
};

} // namespace sys
