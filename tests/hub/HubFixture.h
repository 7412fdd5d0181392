#pragma once
// The services screens over the application's store, in a shown window whose navigation
// stack starts at a bare screen standing for the library list; every screen request the
// opener sees is recorded. Animations end at once.
#include "app/ScreenRequest.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "hub/NetworkViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/system/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/Touch.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace hubtest {

// The alerts shown now, in any window.
inline QList<ui::AlertView*> alertsOnScreen()
{
    QList<ui::AlertView*> shown;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
            shown.append(alert);
    return shown;
}

// The messages of the alerts shown now, which are then dismissed.
inline QStringList takeAlertMessages()
{
    QStringList messages;
    for (ui::AlertView* alert : alertsOnScreen()) {
        messages << alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
    }
    testsupport::processEvents();
    return messages;
}

class HubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        ui::View::setAnimationsInstant(true);
        TessadriveAppDelegate::initialize();
        launch();
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        nav = new ui::NavigationController(new ui::ViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        setScreenRequestObserverForTesting([this](const ScreenRequest& r) { requests.append(r); });
        testsupport::processEvents();
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        setScreenRequestObserverForTesting({});
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        window.reset();
        testsupport::processEvents();
        delegate.reset();
        ui::View::setAnimationsInstant(false);
    }

    void launch()
    {
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
    }
    // A new process in the same home: the screens go, the store is opened afresh.
    void relaunch()
    {
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        delegate.reset();
        foundation::resetSharedState();
        RegisteredSettings::registerDefaults();
        launch();
    }

    Accounts* account(const QString& service, const QString& login, qint64 orderedBy, const QString& alias = {})
    {
        auto* a = context->insertNewObject<Accounts>();
        a->setServiceName(service);
        a->setLogin(login);
        a->setAlias(alias);
        a->setOrderedBy(orderedBy);
        a->setSelected(0);
        return a;
    }
    void save() { ASSERT_TRUE(context->save()); }

    // The hub as the library's opener pushes it for the list's services button.
    NetworkViewController& openHub(Folder* folder = nullptr)
    {
        auto* hub = new NetworkViewController([this] { return context; });
        hub->setFolder(folder);
        nav->pushViewController(hub, true);
        testsupport::processEvents();
        requests.clear();
        return *hub;
    }
    static void tap(NetworkViewController& hub, int row, int section)
    {
        hub.tableViewDidSelectRowAtIndexPath(*hub.tableView(), ui::indexPathForRow(row, section));
        testsupport::processEvents();
    }
    // The logins of the hub's list, in its order.
    static QStringList listed(const NetworkViewController& hub)
    {
        QStringList logins;
        for (const Accounts* a : hub.accountsArray())
            logins << a->login();
        return logins;
    }

    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    QList<ScreenRequest> requests;
};

} // namespace hubtest
