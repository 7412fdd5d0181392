#pragma once
// Wrong passwords counted per client address, across its connections: each wrong answer is held
// back a little longer than the one before, and a few in a row lock the address out for a while,
// as the application's lock screen does with wrong entries. A right answer forgets them.
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <chrono>

namespace foundation {
class Clock;
}

namespace httpserver {

class PasswordGuesses {
public:
    // Wrong answers in a row before the address is locked out.
    static constexpr int allowedFailures = 5;
    // The first lock-out; each further one without a right answer between lasts twice as long,
    // up to the longest.
    static constexpr std::chrono::seconds firstLockout{120};
    static constexpr std::chrono::seconds longestLockout{3600};

    explicit PasswordGuesses(foundation::Clock& clock);

    // What is left of the address's lock-out; zero when it is not locked out.
    std::chrono::seconds lockedFor(const QHostAddress& client);
    // Counts a wrong answer and says how long to hold its refusal back: 1 s for the first, twice
    // that for each further one. The failure that uses up the allowance locks the address out
    // (lockedFor tells for how long) and is held back no longer.
    std::chrono::milliseconds failed(const QHostAddress& client);
    void succeeded(const QHostAddress& client);

private:
    struct Record {
        int failures = 0;
        int lockouts = 0;
        QDateTime lastFailure;
        QDateTime lockedUntil;
    };
    void makeRoom();

    foundation::Clock& clock_;
    QHash<QHostAddress, Record> records_;
};

} // namespace httpserver
