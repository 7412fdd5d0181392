/*
 * Fills a table with the titles and icons of hub::serviceTable() and turns a tapped row into a
 * request for that service's account form. loadView builds the screen and table, then viewDidLoad
 * fills actionsArray and reloads. A row carries no link to its table entry, so the selection
 * handler finds the service again by localised title. Whoever opens the screen has to call
 * setNumberOfAccounts before a row is tapped, because the number is read at that moment.
 */
#include "hub/NewNetworkServiceViewController.h"

#include "app/ThemedScreen.h"
#include "core/MyStringsExpThemes.h"
#include "hub/HubScreens.h"
#include "hub/ServiceTable.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

using foundation::localizedString;

struct NewNetworkServiceViewController::Private {
    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
    int numberOfAccounts = 0;
    QList<ServiceRow> actionsArray;
};

NewNetworkServiceViewController::NewNetworkServiceViewController()
    : d(std::make_unique<Private>())
{
}

NewNetworkServiceViewController::~NewNetworkServiceViewController()
{
    // The QPointer reads null if the table was destroyed first. A table that outlives the
    // controller has to stop calling back into it, so both links are cut here.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

int NewNetworkServiceViewController::numberOfAccounts() const { return d->numberOfAccounts; }
void NewNetworkServiceViewController::setNumberOfAccounts(int number) { d->numberOfAccounts = number; }
const QList<NewNetworkServiceViewController::ServiceRow>& NewNetworkServiceViewController::actionsArray() const
{
    return d->actionsArray;
}
ui::TableView* NewNetworkServiceViewController::tableView() const { return d->tableView; }
ui::Toolbar* NewNetworkServiceViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* NewNetworkServiceViewController::mTitleLabel() const { return d->screen.title; }
ui::BarButtonItemRef NewNetworkServiceViewController::mbBarButtonBack() const { return d->screen.back; }
ui::ImageView* NewNetworkServiceViewController::miv_theme() const { return d->screen.theme; }

void NewNetworkServiceViewController::cancelAction()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void NewNetworkServiceViewController::loadView()
{
    // The root has to exist before the table can be added to it, and the outlets read null until
    // this assignment. The back handler captures this, so it relies on the controller being alive
    // when the button is pressed.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancelAction(); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void NewNetworkServiceViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    hub::applyRemoteServiceTheme(d->screen, localizedString("Add Account"));
    // Emptied first so that running viewDidLoad again does not list each service twice.
    d->actionsArray.clear();
    for (const hub::ServiceEntry& service : hub::serviceTable())
        d->actionsArray.append({localizedString(service.serviceName), service.chooserIcon});
    d->tableView->reloadData();
}

int NewNetworkServiceViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->actionsArray.size());
}

ui::TableViewCell* NewNetworkServiceViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("networkCellIdentifier");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = hub::makeServiceCell(ui::TableViewCellStyle::Default, identifier);
    // A reused cell may still show another row, so name and image are both set on every call.
    const ServiceRow& row = d->actionsArray.at(indexPath.row);
    hub::showServiceRow(*cell, row.name, row.image);
    return cell;
}

void NewNetworkServiceViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const QString& title = d->actionsArray.at(indexPath.row).name;
    // The first service whose localised title matches wins and the loop ends there, so titles must
    // stay distinct in every language.
    for (const hub::ServiceEntry& service : hub::serviceTable()) {
        if (!MyStringsExp::isEqualToLocalizedString(title, localizedString(service.serviceName)))
            continue;
        // The null account asks for the form of a new account. Without a navigation controller the
        // tap only clears the row's highlight.
        if (ui::NavigationController* navigation = navigationController())
            (void)openScreen(*navigation, hub::editorRequest(service, nullptr, d->numberOfAccounts));
        return;
    }
}
