#include "platform/httpserver/PasswordGuesses.h"

#include "platform/foundation/Clock.h"

#include <algorithm>

namespace httpserver {

namespace {

// Addresses remembered at most; a flood of new ones pushes out the quietest first.
constexpr qsizetype maxRecords = 4096;
// A record whose last wrong answer is this old, and whose lock-out is over, is forgotten.
constexpr qint64 forgetAfterSeconds = 24 * 3600;

} // namespace

PasswordGuesses::PasswordGuesses(foundation::Clock& clock) : clock_(clock) {}

std::chrono::seconds PasswordGuesses::lockedFor(const QHostAddress& client)
{
    const auto it = records_.constFind(client);
    if (it == records_.cend() || !it->lockedUntil.isValid())
        return {};
    const qint64 ms = clock_.now().msecsTo(it->lockedUntil);
    // Rounded up: a Retry-After of 0 would invite the next guess at once.
    return ms > 0 ? std::chrono::seconds((ms + 999) / 1000) : std::chrono::seconds{};
}

std::chrono::milliseconds PasswordGuesses::failed(const QHostAddress& client)
{
    if (!records_.contains(client))
        makeRoom();
    Record& record = records_[client];
    const QDateTime now = clock_.now();
    record.lastFailure = now;
    if (++record.failures < allowedFailures)
        return std::chrono::seconds(1) * (1 << (record.failures - 1));
    const auto lockout = std::min<std::chrono::seconds>(firstLockout * (1 << std::min(record.lockouts, 10)), longestLockout);
    record.lockedUntil = now.addSecs(lockout.count());
    ++record.lockouts;
    record.failures = 0;
    return {};
}

void PasswordGuesses::succeeded(const QHostAddress& client) { records_.remove(client); }

void PasswordGuesses::makeRoom()
{
    const QDateTime now = clock_.now();
    records_.removeIf([&](const auto& entry) {
        const Record& r = entry.value();
        return r.lastFailure.secsTo(now) > forgetAfterSeconds && !(r.lockedUntil.isValid() && r.lockedUntil > now);
    });
    if (records_.size() < maxRecords)
        return;
    const auto quietest = std::min_element(records_.cbegin(), records_.cend(), [](const Record& a, const Record& b) {
        return a.lastFailure < b.lastFailure;
    });
    records_.erase(quietest);
}

} // namespace httpserver
