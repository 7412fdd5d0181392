/*
 * Pins down how timers behave on a clock moved by hand and on the system clock. With ManualClock
 * nothing fires until advance() is called, which then runs the due callbacks one after another,
 * each seeing the time at which it was due. The returned Timer handle controls the timer:
 * invalidating or destroying it stops further calls. The system clock needs a running event loop
 * instead, so its test waits with waitUntil.
 */
#include "platform/foundation/Clock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;
using foundation::Clock;
using foundation::ManualClock;
using foundation::Timer;

namespace {

// A fixed moment in UTC, so expected times can be written as plain milliseconds from the start.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'300'000'000, Qt::UTC);

qint64 msSinceStart(const Clock& clock) { return kStart.msecsTo(clock.now()); }

} // namespace

TEST(ManualClock, RepeatingTimerFiresOnceForEveryIntervalItCompletes)
{
    struct Case {
        std::chrono::milliseconds interval;
        std::vector<std::chrono::milliseconds> steps;
        std::vector<qint64> firedAt;
    };
    // One advance of 2600 ms over a 500 ms interval gives five calls, at 500 to 2500, and the last
    // 100 ms count towards the next. Steps of 499, 1 and 499 ms reach 998, so only the call at 500
    // happens. Steps that stop short of the interval, such as 0 and 66 of 67 ms, give none.
    const std::vector<Case> cases = {
        {500ms, {2600ms}, {500, 1000, 1500, 2000, 2500}},
        {500ms, {499ms, 1ms, 499ms}, {500}},
        {500ms, {250ms, 250ms, 250ms, 250ms}, {500, 1000}},
        {67ms, {0ms, 66ms}, {}},
    };
    for (const Case& c : cases) {
        ManualClock clock(kStart);
        std::vector<qint64> firedAt;
        // The callback records the clock's own reading, which must be the due time and not the end
        // of the advance.
        auto timer = clock.scheduleTimer(c.interval, true, [&] { firedAt.push_back(msSinceStart(clock)); });
        qint64 total = 0;
        for (auto step : c.steps) {
            clock.advance(step);
            total += step.count();
        }
        EXPECT_EQ(firedAt, c.firedAt) << "interval " << c.interval.count();
        EXPECT_EQ(msSinceStart(clock), total);
        EXPECT_TRUE(timer->isValid());
    }
}

TEST(ManualClock, FiresInDueOrderAndTiesInSchedulingOrder)
{
    ManualClock clock(kStart);
    std::vector<std::pair<char, qint64>> log;
    auto note = [&](char name) { return [&log, &clock, name] { log.emplace_back(name, msSinceStart(clock)); }; };
    auto a = clock.scheduleTimer(300ms, false, note('a'));
    auto b = clock.scheduleTimer(100ms, true, note('b'));
    auto c = clock.scheduleTimer(100ms, false, note('c'));

    EXPECT_TRUE(log.empty()) << "nothing fires until the clock moves";
    clock.advance(350ms);

    // At 100 b precedes c because it was scheduled first. At 300 a precedes b for the same reason,
    // although b has been repeating in between. The advance ends at 350, before b is due again at
    // 400.
    const std::vector<std::pair<char, qint64>> expected = {{'b', 100}, {'c', 100}, {'b', 200}, {'a', 300}, {'b', 300}};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(a->isValid());
    EXPECT_TRUE(b->isValid());
    // The two one-shot timers are spent, which leaves the repeating b.
    EXPECT_EQ(clock.pendingTimerCount(), 1);
}

TEST(ManualClock, CallbacksMayStopAndScheduleTimers)
{
    ManualClock clock(kStart);
    std::vector<std::pair<char, qint64>> log;
    std::unique_ptr<Timer> ticker, later, victim;
    int ticks = 0;
    // Due at 250, but the ticker's second call invalidates it at 200, so 'v' must not appear in
    // the log.
    victim = clock.scheduleTimer(250ms, false, [&] { log.emplace_back('v', msSinceStart(clock)); });
    ticker = clock.scheduleTimer(100ms, true, [&] {
        log.emplace_back('t', msSinceStart(clock));
        switch (++ticks) {
        case 1:
            // Scheduled from inside a callback at 100, it is due at 150 and still fires within the
            // same advance. Its delay counts from the callback's time, not from the end of the
            // advance.
            later = clock.scheduleTimer(50ms, false, [&] { log.emplace_back('l', msSinceStart(clock)); });
            break;
        case 2:
            victim->invalidate();
            break;
        case 3:
            ticker.reset(); // destroys the timer whose callback this is
            break;
        }
    });

    clock.advance(1s);

    const std::vector<std::pair<char, qint64>> expected = {{'t', 100}, {'l', 150}, {'t', 200}, {'t', 300}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_FALSE(victim->isValid());
}

TEST(ManualClock, TimersMayOutliveTheClock)
{
    std::unique_ptr<Timer> timer;
    {
        ManualClock clock(kStart);
        timer = clock.scheduleTimer(1s, false, [] {});
        EXPECT_TRUE(timer->isValid());
    }
    // Destroying the clock invalidates its timers, and the handle must not reach back into the
    // clock when it is invalidated or destroyed afterwards.
    EXPECT_FALSE(timer->isValid());
    timer->invalidate();
    timer.reset();
}

TEST(SystemClock, TimersRunOnTheEventLoopAndStopWhenInvalidated)
{
    auto& clock = Clock::system();
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_GE(clock.now(), before);

    bool destroyedFired = false;
    int repeats = 0;
    bool sentinel = false;
    auto destroyed = clock.scheduleTimer(1ms, false, [&] { destroyedFired = true; });
    destroyed.reset();
    // Declared before it is assigned, so that the callback can name its own timer and stop it on
    // the third call.
    std::unique_ptr<Timer> repeating;
    repeating = clock.scheduleTimer(1ms, true, [&] {
        if (++repeats == 3)
            repeating->invalidate();
    });
    // Due well after the 1 ms timers. Once it has fired, a destroyed timer that still ran or a
    // fourth repeat would have had time to show.
    auto last = clock.scheduleTimer(50ms, false, [&] { sentinel = true; });

    ASSERT_TRUE(testsupport::waitUntil([&] { return sentinel; }));
    EXPECT_FALSE(destroyedFired);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(repeating->isValid());
    EXPECT_FALSE(last->isValid()) << "a one-shot timer is spent once it has fired";
}
