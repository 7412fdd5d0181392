#pragma once
// What the Picasa browser's tests wait for and read back: the titles of a list, a browser with
// nothing in flight and no busy alert up, the messages shown (dismissed as they are read), a
// browser pushed for an account over a service of the test's choosing, the account, and a tap on
// a details screen's row.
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

// A saved "Picasa" account of that login and password.
inline Accounts* picasaAccount(store::ManagedObjectContext& context, const QString& login, const QString& password)
{
    auto* account = context.insertNewObject<Accounts>();
    account->setServiceName("Picasa");
    account->setLogin(login);
    account->setPassword(password);
    EXPECT_TRUE(context.save());
    return account;
}

// Taps the row of a details screen titled `title`, as the table does.
template <typename Screen>
void tapDetailsRow(Screen* screen, const QString& title)
{
    const QList<WebDavActionRow>& rows = screen->actionsArray();
    for (int row = 0; row < rows.size(); ++row)
        if (rows.at(row).name == title) {
            screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, row});
            testsupport::processEvents();
            return;
        }
    ADD_FAILURE() << "no row " << title.toStdString();
}

} // namespace photostest
