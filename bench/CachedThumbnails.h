#pragma once
// Thumbnails asked of the application's caches as a list's rows ask for them, timed until every
// one is cached: what the thumbnail benchmarks measure of the caches and their serial queue.
#include "core/Notifications.h"
#include "core/ThumbnailCaches.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace bench {

// Asks `ask(caches, item)` for every item, runs the application until each has a picture (or
// the queue has run dry), and prints the milliseconds from the first ask to the last picture
// stored, then the main thread's longest stretch without a turn of its event loop in that time
// (the asks included); 1, with how many were cached, unless every item then has a thumbnail of
// the caches' side.
template <typename Items, typename Ask>
int timeCachedThumbnails(QCoreApplication& app, const Items& items, Ask ask)
{
    ThumbnailCaches caches;
    qsizetype stored = 0;
    const auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        kTableUpdateDataNotification.name, [&](const foundation::Notification&) {
            if (++stored == qsizetype(items.size()))
                app.quit();
        });
    // A load that gives no picture posts nothing: the queue running dry says so.
    QTimer dry;
    QObject::connect(&dry, &QTimer::timeout, [&] {
        if (caches.operationQueue().operationCount() == 0)
            app.quit();
    });
    dry.start(200);

    QElapsedTimer clock;
    clock.start();
    // A timer that would tick every few milliseconds: the longest gap between its ticks is the
    // longest the main thread was kept from its events.
    qint64 lastTurn = 0;
    qint64 longestStretch = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStretch = std::max(longestStretch, now - lastTurn);
        lastTurn = now;
    });
    turns.start(2);
    for (const auto& item : items)
        (void)ask(caches, item);
    app.exec();
    const qint64 elapsed = clock.elapsed();
    longestStretch = std::max(longestStretch, elapsed - lastTurn);

    const bool all = std::all_of(items.begin(), items.end(), [&](const auto& item) {
        const graphics::Image image = ask(caches, item);
        return !image.isNull() && std::max(image.size().width(), image.size().height()) == kUrlThumbnailSide;
    });
    if (!all) {
        std::fprintf(stderr, "%lld of %lld pictures cached\n", qlonglong(stored), qlonglong(items.size()));
        return 1;
    }
    std::printf("%lld %lld\n", qlonglong(elapsed), qlonglong(longestStretch));
    return 0;
}

} // namespace bench
