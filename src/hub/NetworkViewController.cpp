/*
 * Runs a table with two sections, stored accounts and fixed services. The services are built when
 * the view loads, while the accounts are read from the store at each appearance, so changes made
 * on other screens show up on return. Edit mode puts an "Add Account" row above the accounts,
 * which shifts row numbers against the account list by one; a swipe to delete does not, and
 * isSwipeToDelete keeps the two apart. A tap opens a form in edit mode and a browser otherwise.
 * Deleting and moving change the list and the store together and save at once.
 */
#include "hub/NetworkViewController.h"

#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "core/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "core/BuildSettings.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysLanguage.h"
#include "core/UIColorHSVAdditions.h"
#include "hub/HubScreens.h"
#include "hub/ServiceTable.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

using foundation::localizedString;

namespace {

// The Services rows, in their order: English title and image.
constexpr std::pair<const char*, const char*> kServices[] = {
    {"Flickr", "flickr"},
    {"Web Browser", "browser"},
    {"Google Tasks", "gtasks"},
    {"Google Dictionary", "Dictionary"},
    {"Google Translate", "Translate"},
    {"Download GMail Att.", "GMail"},
    {"Download from HTTP", "download"},
    {"Receive from Bluetooth", "Bluetooth"},
};

// Builds the request for the rows that are no more than a page in the built-in web screen.
ScreenRequest webPage(const QString& address)
{
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    request.m_url = QUrl(address);
    return request;
}

} // namespace

// Holds the screen's parts, the rows of both sections and the rules that turn a table row into an
// account.
struct NetworkViewController::Private {
    StoreContextSource contextSource;
    ThemedScreen screen;
    ui::BarButtonItemRef edit;
    QPointer<ui::TableView> tableView;
    store::RecordRef<Folder> folder;
    QList<Accounts*> accountsArray;
    QList<ServiceRow> actionsArray;
    // True from the table's will-begin call for a row until its did-end call.
    bool isSwipeToDelete = false;

    // Only the table's own edit mode has the "Add Account" row; a swipe leaves rows in place.
    bool hasAddRow() const { return tableView && tableView->isEditing() && !isSwipeToDelete; }
    // With the extra row shown, row 3 is account 2 and row 0 gives -1; without it, row 3 is
    // account 3.
    int accountIndex(const ui::IndexPath& p) const { return hasAddRow() ? p.row - 1 : p.row; }
    // An index outside the list gives null, so the "Add Account" row and a stale row both come
    // back as null and callers have to test for it.
    Accounts* accountAt(const ui::IndexPath& p) const { return accountsArray.value(accountIndex(p)); }
    // After deletions the count can equal a number still in use; the next free number cannot.
    qint64 nextOrderedBy() const
    {
        // With records numbered 0 and 2 the answer is 3, while the count, 2, is already taken. An
        // empty list gives 0.
        qint64 next = 0;
        for (const Accounts* account : accountsArray)
            next = std::max(next, account->orderedBy() + 1);
        return next;
    }
};

NetworkViewController::NetworkViewController(StoreContextSource context)
    : d(std::make_unique<Private>())
{
    d->contextSource = std::move(context);
}

NetworkViewController::~NetworkViewController()
{
    // The table may outlive this object's members, so it is detached before it can ask a
    // half-destroyed controller for rows. The pointer is null if the table went first.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

Folder* NetworkViewController::folder() const { return d->folder.get(); }
void NetworkViewController::setFolder(Folder* folder) { d->folder.set(folder); }
const QList<Accounts*>& NetworkViewController::accountsArray() const { return d->accountsArray; }
const QList<NetworkViewController::ServiceRow>& NetworkViewController::actionsArray() const { return d->actionsArray; }
bool NetworkViewController::isSwipeToDelete() const { return d->isSwipeToDelete; }
ui::TableView* NetworkViewController::tableView() const { return d->tableView; }
ui::Toolbar* NetworkViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* NetworkViewController::mTitleLabel() const { return d->screen.title; }
ui::BarButtonItemRef NetworkViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef NetworkViewController::mbBarButtonEdit() const { return d->edit; }
ui::ImageView* NetworkViewController::miv_theme() const { return d->screen.theme; }

void NetworkViewController::fetchAccounts()
{
    // Cleared first, so that without a context the list is empty and holds no old record pointers.
    d->accountsArray.clear();
    if (store::ManagedObjectContext* context = contextOf(d->contextSource))
        d->accountsArray = fetchOrExit<Accounts>(
            *context, {QString::fromLatin1(Accounts::kEntityName), std::nullopt, {{QStringLiteral("orderedBy"), true}}});
}

void NetworkViewController::editButtonClicked()
{
    // The table's own state is toggled, since that is what the row numbering depends on.
    if (d->tableView)
        setEditing(!d->tableView->isEditing(), true);
}

void NetworkViewController::cancelAction()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Switches the button title, the table's mode and the "Add Account" row together. A call that
// would not change the table's mode stops early, as the row would otherwise be inserted or removed
// twice.
void NetworkViewController::setEditing(bool editing, bool animated)
{
    ui::ViewController::setEditing(editing, animated);
    // The swipe's Delete button is up: the table keeps its numbering until it goes.
    if (d->isSwipeToDelete || !d->tableView || d->tableView->isEditing() == editing)
        return;
    d->edit->setTitle(localizedString(editing ? "Done" : "Edit"));
    // The mode must change before the row update, because the row count is worked out from it:
    // with 3 accounts the table goes from 3 rows to 4, which has to agree with the single
    // insertion below.
    d->tableView->setEditing(editing, animated);
    const QList<ui::IndexPath> addRow{ui::indexPathForRow(0, AccountsSection)};
    d->tableView->beginUpdates();
    if (editing)
        d->tableView->insertRowsAtIndexPaths(addRow, ui::TableViewRowAnimation::Left);
    else
        d->tableView->deleteRowsAtIndexPaths(addRow, ui::TableViewRowAnimation::Left);
    d->tableView->endUpdates();
    // The first account has moved down to row 1 and is redrawn there. Without accounts there is no
    // such row to reload, hence the test.
    if (editing && !d->accountsArray.isEmpty())
        d->tableView->reloadRowsAtIndexPaths({ui::indexPathForRow(1, AccountsSection)}, ui::TableViewRowAnimation::Fade);
}

void NetworkViewController::loadView()
{
    // Made before the screen, which takes it as the item for its bar.
    d->edit = ui::BarButtonItem::withTitle(localizedString("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                           [this](ui::BarButtonItem&) { editButtonClicked(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancelAction(); }, d->edit);
    // The table goes into the root made just before, and the finished root then becomes the view.
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void NetworkViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->isSwipeToDelete = false;
    // Relies on the bar, labels and buttons that loadView has put into the screen.
    hub::applyRemoteServiceTheme(d->screen, localizedString("Network"));
    d->edit->setTitle(localizedString("Edit"));
    d->accountsArray.clear();
    // The services are appended below, so a second load without this would list them twice.
    d->actionsArray.clear();
    for (const auto& [name, image] : kServices)
        d->actionsArray.append({localizedString(name), QString::fromLatin1(image)});
    // Taps in edit mode open the chooser and the account forms; without this they would not
    // arrive.
    d->tableView->setAllowsSelectionDuringEditing(true);
}

void NetworkViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The list has to be fresh before the reload, which reads its row count and texts from it.
    fetchAccounts();
    d->tableView->reloadData();
}

QString NetworkViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == AccountsSection ? "Accounts" : "Services");
}

int NetworkViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    if (section == ServicesSection)
        return int(d->actionsArray.size());
    // Three accounts give 3 rows normally and during a swipe, and 4 in edit mode.
    return int(d->accountsArray.size()) + (d->hasAddRow() ? 1 : 0);
}

ui::TableViewCell* NetworkViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath)
{
    // A reused cell keeps the style it was created with, so the Subtitle cells of the accounts
    // have an identifier of their own.
    const auto cellFor = [&](ui::TableViewCellStyle style, const QString& identifier) {
        ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
        return cell ? cell : hub::makeServiceCell(style, identifier);
    };
    if (indexPath.section == ServicesSection) {
        ui::TableViewCell* cell = cellFor(ui::TableViewCellStyle::Default, QStringLiteral("networkCellIdentifier"));
        const ServiceRow& row = d->actionsArray.at(indexPath.row);
        hub::showServiceRow(*cell, row.name, row.image);
        return cell;
    }
    if (d->hasAddRow() && indexPath.row == 0) {
        ui::TableViewCell* cell = cellFor(ui::TableViewCellStyle::Default, QStringLiteral("AddFolderCell"));
        // The empty image name also removes a picture left in a reused cell.
        hub::showServiceRow(*cell, localizedString("Add Account"), QString());
        return cell;
    }
    ui::TableViewCell* cell = cellFor(ui::TableViewCellStyle::Subtitle, QStringLiteral("acountsCellIdentifier"));
    const Accounts* account = d->accountAt(indexPath);
    // The table needs a cell in any case, even when the row has no account.
    if (!account)
        return cell;
    // May be null for a service name that is not in the table of services; the account is then
    // still listed, without an icon.
    const hub::ServiceEntry* service = hub::serviceEntry(account->serviceName());
    hub::showServiceRow(*cell, localizedString(account->serviceName()), service ? service->hubIcon : QString());
    // Alias "Work" with login "ann" shows as "Work:ann"; without an alias only "ann" is shown.
    cell->detailTextLabel()->setText(account->alias().isEmpty() ? account->login()
                                                                : account->alias() + QLatin1Char(':') + account->login());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());
    return cell;
}

void NetworkViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // The highlight is taken off first, so it does not stay on when one of the returns below opens
    // nothing.
    tableView.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (indexPath.section == ServicesSection) {
        openService(*navigation, indexPath.row);
        return;
    }
    if (d->hasAddRow() && indexPath.row == 0) {
        ScreenRequest chooser(LibraryScreen::NewNetworkServiceViewController);
        // Despite the field's name this is the next free order number, not the count, so that the
        // new account sorts after the existing ones.
        chooser.numberOfAccounts = int(d->nextOrderedBy());
        (void)openScreen(*navigation, chooser);
        return;
    }
    Accounts* account = d->accountAt(indexPath);
    // A missing account and an unknown service both end in null here, and the tap then does
    // nothing.
    const hub::ServiceEntry* service = account ? hub::serviceEntry(account->serviceName()) : nullptr;
    if (!service)
        return;
    // Forms only change the store; browsing needs the service.
    if (d->hasAddRow()) {
        (void)openScreen(*navigation, hub::editorRequest(*service, account, int(d->nextOrderedBy())));
        return;
    }
    if (!hub::internetIsReachable())
        return;
    (void)openScreen(*navigation, hub::browserRequest(*service, account, folder(), hub::BrowserMode::Browse));
}

// Finds the tapped title's position in kServices and switches on it. The case numbers are those
// positions, so a change of order in the table needs the same change in the switch.
void NetworkViewController::openService(ui::NavigationController& navigation, int row)
{
    const QString& title = d->actionsArray.at(row).name;
    // Stays -1 when no title matches, which leads to the default case and opens nothing.
    int match = -1;
    for (int i = 0; i < int(std::size(kServices)) && match < 0; ++i)
        if (MyStringsExp::isEqualToLocalizedString(title, localizedString(kServices[i].first)))
            match = i;
    // Only a starting value: each case that reaches openScreen replaces it.
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    const foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    switch (match) {
    case 0: {
        TessadriveAppDelegate* app = TessadriveAppDelegate::sharedDelegate();
        // An empty token means that nobody is signed in. Without the app object the sign-in screen
        // is opened too.
        if (app && !app->flickrContext().authToken().isEmpty()) {
            request = ScreenRequest(LibraryScreen::FlickrViewController).withFolder(folder());
        } else {
            // A sign-in that completes later opens the browser with nothing to upload.
            if (app) {
                app->setAttachment(nullptr);
                app->setPhotoEntry(std::nullopt);
            }
            request = ScreenRequest(LibraryScreen::FlickrAuthorizationViewController);
        }
        break;
    }
    // The address itself goes through the translation lookup, so a language can have its own start
    // page.
    case 1: request = webPage(localizedString(BuildSettings::newsStartPage())); break;
    case 2: request = webPage(BuildSettings::tasksPageAddress()); break;
    // This address and the next are read from the user defaults at the tap, so a changed setting
    // counts from the next tap on.
    case 3: request = webPage(defaults.stringForKey(SettingsKeys::GoogleDict)); break;
    case 4: request = webPage(defaults.stringForKey(SettingsKeys::GoogleTranslate)); break;
    case 5: request = ScreenRequest(LibraryScreen::GMailWebViewController).withFolder(folder()); break;
    case 6: request = ScreenRequest(LibraryScreen::LoadFromHttpViewController).withFolder(folder()); break;
    case 7: request = ScreenRequest(LibraryScreen::BluetoothViewController).withFolder(folder()); break;
    default: return;
    }
    (void)openScreen(navigation, request);
}

bool NetworkViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    return indexPath.section == AccountsSection;
}

ui::TableViewCellEditingStyle NetworkViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                                            const ui::IndexPath& indexPath)
{
    if (indexPath.section != AccountsSection)
        return ui::TableViewCellEditingStyle::None;
    // Tested before the general answer, because this row has no account that could be deleted.
    if (d->hasAddRow() && indexPath.row == 0)
        return ui::TableViewCellEditingStyle::Insert;
    return ui::TableViewCellEditingStyle::Delete;
}

void NetworkViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                        const ui::IndexPath& indexPath)
{
    // Only the deletion of an account is handled here; adding one starts from a tap on the row.
    if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != AccountsSection)
        return;
    // Worked out while the list still matches the rows on screen. In edit mode row 1 is index 0;
    // during a swipe row 1 is index 1.
    const int index = d->accountIndex(indexPath);
    // Null for an index outside the list, which the test below turns into no action.
    Accounts* account = d->accountsArray.value(index);
    store::ManagedObjectContext* context = contextOf(d->contextSource);
    if (!account || !context)
        return;
    // The store takes the password and token out of the credential store with the record.
    context->deleteObject(account);
    // The list must drop the pointer together with the record, or the reload would read a deleted
    // account.
    d->accountsArray.removeAt(index);
    saveOrExit(*context);
    // After the swipe's Delete button has gone.
    QTimer::singleShot(20, this, [this] {
        // The timer is bound to this controller and does not fire once it is gone; the table is
        // tested separately because it can go first.
        if (d->tableView)
            d->tableView->reloadData();
    });
}

void NetworkViewController::tableViewWillBeginEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&)
{
    // From here on hasAddRow answers false, so rows and list indices are the same for as long as
    // the swipe lasts.
    d->isSwipeToDelete = true;
}

void NetworkViewController::tableViewDidEndEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&)
{
    // Ends the unshifted numbering; setEditing can change the table's mode again.
    d->isSwipeToDelete = false;
}

bool NetworkViewController::tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // The "Add Account" row itself stays in its place at the top.
    return indexPath.section == AccountsSection && !(d->hasAddRow() && indexPath.row == 0);
}

ui::IndexPath NetworkViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView&,
                                                                                        const ui::IndexPath& source,
                                                                                        const ui::IndexPath& proposed)
{
    // Answering with the source sends the row back where it came from, both for a drop among the
    // services and for one above the "Add Account" row.
    if (proposed.section != AccountsSection || proposed.row == 0)
        return source;
    return proposed;
}

void NetworkViewController::tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from,
                                                        const ui::IndexPath& to)
{
    // Row 0 is taken to be the "Add Account" row, so both rows go down by one. Moving row 3 to row
    // 1 is index 2 to 0 and turns A, B, C into C, A, B.
    const int source = from.row - 1, target = to.row - 1;
    store::ManagedObjectContext* context = contextOf(d->contextSource);
    if (from == to || source < 0 || target < 0 || source >= d->accountsArray.size() || !context)
        return;
    // A move needs both indices inside the list, so the target is limited to the last one: with 3
    // accounts, row 4 gives index 3 and is brought down to 2.
    d->accountsArray.move(source, std::min(target, int(d->accountsArray.size()) - 1));
    // Every record is numbered afresh: numbering only the moved range leaves the gaps of
    // deleted accounts, which put the moved record back in another place on the next fetch.
    for (int i = 0; i < d->accountsArray.size(); ++i)
        if (d->accountsArray[i]->orderedBy() != i)
            d->accountsArray[i]->setOrderedBy(i);
    // One save covers all the new numbers, so the stored order is not left half renumbered between
    // saves.
    saveOrExit(*context);
}
