// The remote slide show's change of photo, for bench/slide_show_vs_curl.sh:
//   slide_show_bench <base address> <count>
// Opens the Picasa slide show in a window on a list of <count> photos at <base>/photo-<i>.jpg,
// waits for the first, then pages forward through the rest one change after another, each
// started as soon as the photo before it is shown. Prints the mean milliseconds from a forward
// tap to the new photo shown, and the main thread's longest stretch without a turn of its event
// loop over all the changes (the taps, the frozen screen, the arrivals and their drawing). The
// service's certificate is trusted from $SLIDES_CA beside the system's; the program's home is
// $TESSADRIVE_HOME.
#include "BenchCertificate.h"
#include "app/TessadriveAppDelegate.h"
#include "photos/PicasaSlidesShowViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.value(2).toInt();
    if (args.size() != 3 || count < 2) {
        std::fputs("usage: slide_show_bench <base address> <count of at least 2>\n", stderr);
        return 2;
    }
    if (!bench::trustCertificateFrom("SLIDES_CA")) {
        std::fputs("no certificate in $SLIDES_CA\n", stderr);
        return 1;
    }
    TessadriveAppDelegate::initialize();

    QList<clients::PicasaEntry> entries;
    for (int i = 0; i < count; ++i) {
        clients::PicasaEntry entry;
        entry.kind = clients::PicasaEntry::Kind::Photo;
        entry.contents = {clients::PicasaMedia{QUrl(QStringLiteral("%1/photo-%2.jpg").arg(args[1]).arg(i)),
                                               QStringLiteral("image/jpeg")}};
        entries << entry;
    }

    ui::Window window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    auto* nav = new ui::NavigationController(new ui::ViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* show = new PicasaSlidesShowViewController;
    show->setPicasaPicturesArray(entries);
    nav->pushViewController(show, false);

    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    bool started = false;
    qint64 firstTap = 0;
    qint64 lastTurn = 0;
    qint64 longestStretch = 0;
    bool failed = false;
    qint64 shownKey = 0;
    // A timer that would tick every few milliseconds: the longest gap between its ticks is the
    // longest the main thread was kept from its events. It also starts each change once the
    // photo before it shows.
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (started)
            longestStretch = std::max(longestStretch, now - lastTurn);
        lastTurn = now;
        if (show->isFetching())
            return;
        // Every photo decodes into a picture of its own: the same one still there means none came.
        const qint64 key = show->m_imageView()->image().bitmap().cacheKey();
        if (show->m_imageView()->image().isNull() || key == shownKey) {
            std::fprintf(stderr, "photo %d did not come\n", show->m_indexPath());
            failed = true;
            return app.quit();
        }
        shownKey = key;
        if (show->m_indexPath() == count - 1)
            return app.quit();
        if (!started) {
            started = true;
            firstTap = now;
        }
        show->forwardAction();
        ++changes;
    });
    turns.start(2);
    app.exec();
    if (failed || changes != count - 1)
        return 1;
    const qint64 elapsed = clock.elapsed() - firstTap;
    std::printf("%.1f %lld\n", double(elapsed) / changes, qlonglong(longestStretch));
    return 0;
}
