#pragma once
// What the Picasa browser's tests wait for and read back: the titles of a list, a browser with
// nothing in flight and no busy alert up, the messages shown (dismissed as they are read), and
// a browser pushed for an account over a service of the test's choosing.
#include "photos/PicasaViewController.h"

#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"

#include <gtest/gtest.h>

namespace photostest {

inline QStringList titles(const QList<clients::PicasaEntry>& entries)
{
    QStringList out;
    for (const clients::PicasaEntry& e : entries)
        out << e.title;
    return out;
}

inline bool settled(PicasaViewController* screen)
{
    return testsupport::waitUntil(
        [&] {
            if (!screen->model() || !screen->model()->isIdle())
                return false;
            for (ui::AlertView* alert : librarytest::alertsOnScreen())
                if (alert->message() == QLatin1String("Please wait..."))
                    return false;
            return true;
        },
        std::chrono::milliseconds(20000));
}

inline QStringList takeMessages()
{
    QStringList out;
    for (ui::AlertView* alert : librarytest::alertsOnScreen()) {
        out << (alert->message().isEmpty() ? alert->title() : alert->message());
        alert->dismissWithClickedButtonIndex(0, false);
    }
    testsupport::processEvents();
    return out;
}

inline PicasaViewController* openBrowser(ui::NavigationController& nav, store::ManagedObjectContext* context,
                                         Accounts* account, PicasaViewController::ServiceSource service,
                                         const std::function<void(PicasaViewController&)>& set = {})
{
    auto* screen = new PicasaViewController([context] { return context; }, std::move(service));
    screen->setAccount(account);
    if (set)
        set(*screen);
    nav.pushViewController(screen, false);
    EXPECT_TRUE(settled(screen));
    return screen;
}

} // namespace photostest
