/*
 * Keeps two lists in step: the path of folders entered and the folders listed at its end. A row
 * tap changes the path first and then requests a listing; the answer replaces the folder list and
 * reloads the table, whose rows are built from both lists. One call handle is held at a time, and
 * releasing it is how a new request, a choice or a way off the screen silences the old one. A
 * button tap is traced to its row by position, and the delegate hears the folder and the path
 * before the stack is unwound.
 */
#include "gdocs/GDocEntryMoveToFolderViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "gdocs/GoogleDocsBrowserModel.h"
#include "gdocs/GoogleDocsEntryLook.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "remote/RemoteNavigation.h"
#include "remote/RemoteRowCells.h"

#include <QTimer>

using foundation::localizedString;
using gdocs::GoogleDocsEntry;

namespace {

// The id listed when the path is empty, since the top level has no entry of its own to take an id
// from.
const QString kRoot = QStringLiteral("root");
const QString kRootCell = QStringLiteral("rootCell");
const QString kUserAgent = QStringLiteral("Morwenlab-Tessadrive-4.9");

} // namespace

namespace gdocs {

std::unique_ptr<DocListService> makeMoveToFolderDocsService(const clients::GoogleDocsClient::Endpoints& endpoints)
{
    return makeClientDocListService(endpoints, kUserAgent);
}

// All pickers share this one service, so the account is set on it again through docsService()
// before each listing.
DocListService& sharedMoveToFolderDocsService()
{
    // Built once, on the first call. The released pointer is never deleted, so no destructor runs
    // at program exit while something could still refer to the service.
    static DocListService* service =
        makeMoveToFolderDocsService(clients::GoogleDocsClient::endpointsFromSettings()).release();
    return *service;
}

} // namespace gdocs

// Defined here so that the header needs no ThemedScreen. The object exists from construction,
// which lets the outlet getters be called before the view loads.
struct GDocEntryMoveToFolderViewController::Views {
    ThemedScreen screen;
};

GDocEntryMoveToFolderViewController::GDocEntryMoveToFolderViewController(ServiceSource service)
    : m_serviceSource(std::move(service))
    , m_views(std::make_unique<Views>())
{
}

GDocEntryMoveToFolderViewController::~GDocEntryMoveToFolderViewController()
{
    // The pending call's callback captures this object, so the call has to go before the members
    // it would touch.
    abandonListing();
    // The table pointer is a QPointer and reads null if the view tree went first. A table that is
    // still alive must stop asking this object for rows.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

Accounts* GDocEntryMoveToFolderViewController::account() const { return m_account.get(); }
void GDocEntryMoveToFolderViewController::setAccount(Accounts* account) { m_account.set(account); }
ui::ImageView* GDocEntryMoveToFolderViewController::miv_theme() const { return m_views->screen.theme; }
ui::Label* GDocEntryMoveToFolderViewController::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef GDocEntryMoveToFolderViewController::mbBarButtonBack() const { return m_views->screen.back; }
ui::Toolbar* GDocEntryMoveToFolderViewController::m_topToolBar() const { return m_views->screen.toolbar; }

gdocs::DocListService& GDocEntryMoveToFolderViewController::docsService()
{
    return gdocs::signedInService(m_serviceSource(), m_account.get());
}

void GDocEntryMoveToFolderViewController::loadView()
{
    // The themed screen comes first because the table is added to its root; the root becomes the
    // view only when both are in place.
    m_views->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); });
    m_tableView = addScreenTable(*m_views->screen.root, this);
    setView(m_views->screen.root);
}

void GDocEntryMoveToFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Registered before the reload below, since building a folder row may load its cell from this
    // nib.
    GoogleDocsTableViewCell::registerNib();
    m_animationWhenFinish = 0;
    applyGoogleTheme(m_views->screen, localizedString(QStringLiteral("Select Folder")));
    // The first rows are the folders the opener gave: no request.
    m_tableView->reloadData();
}

void GDocEntryMoveToFolderViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    // Off the stack, however it went: a listing that ends now would reach a screen nobody sees.
    ui::NavigationController* navigation = navigationController();
    // Being covered by another screen also ends up here, but then this screen is still in the
    // stack and its listing goes on.
    if (!navigation || !navigation->viewControllers().contains(this))
        abandonListing();
}

bool GDocEntryMoveToFolderViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

void GDocEntryMoveToFolderViewController::cancel()
{
    dropListing();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Listing.

void GDocEntryMoveToFolderViewController::dropListing()
{
    // Destroyed at once: an answer already on its way must not reach this screen.
    m_listing.reset();
}

void GDocEntryMoveToFolderViewController::abandonListing()
{
    // The busy alert of a listing in flight reports to this screen: it goes with the listing.
    if (m_listing)
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    dropListing();
}

void GDocEntryMoveToFolderViewController::fetchDocListForFolderID(const QString& folderId)
{
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(localizedString(QStringLiteral("Getting document list")),
                                                                   this);
    // A second request replaces the first, so two answers can never compete for the folder list.
    dropListing();
    // The account is applied as part of obtaining the service, so a change of account takes effect
    // with the next listing.
    m_listing = docsService().fetchDocList(folderId, [this](clients::GoogleDocsResult<gdocs::GoogleDocsFeed> result) {
        // The call is on the stack of its own answer: it goes on a later turn.
        std::shared_ptr<gdocs::GoogleDocsCall> answered(std::move(m_listing));
        // The empty lambda holds the last reference, and the call is destroyed when the timer lets
        // go of it. Moving the handle out has already made m_listing null, so isListing() is false
        // while the answer is handled.
        QTimer::singleShot(0, [answered] {});
        listingArrived(std::move(result));
    });
}

void GDocEntryMoveToFolderViewController::listingArrived(clients::GoogleDocsResult<gdocs::GoogleDocsFeed> result)
{
    // Going into a folder sets 3 and curls up; going back sets 4 and curls down. With 0, or before
    // the view is loaded, the rows change without a page turn.
    if (m_animationWhenFinish != 0 && isViewLoaded()) {
        ui::View::beginAnimations(QString());
        ui::View::setAnimationDuration(0.75);
        ui::View::setAnimationTransitionForView(m_animationWhenFinish == 3 ? ui::ViewAnimationTransition::CurlUp
                                                                           : ui::ViewAnimationTransition::CurlDown,
                                                view());
        ui::View::commitAnimations();
    }
    // Cleared whether or not it was played, so a page turn belongs to one listing only.
    m_animationWhenFinish = 0;
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    alert.hideBusyAlertMessage();
    // Emptied on failure too, which leaves row 0 alone. If the path is A, B and listing B fails,
    // the table shows just "..", and tapping it lists A again.
    m_folders.clear();
    if (!result) {
        // The path keeps the folder that failed, so ".." still leads back up.
        alert.alertWithMessage(gdocs::listingFailureText(result.error()));
    } else {
        // The top-level answer can include nested folders, so there only folders without parent
        // links are kept. Given A with no parent, B inside A and a document, the top level shows A
        // alone; once A is entered, B is kept because the parent test no longer applies.
        const bool topLevel = m_levels.isEmpty();
        for (const GoogleDocsEntry& entry : result->entries)
            if (entry.isFolder && (!topLevel || entry.parentLinks.isEmpty()))
                m_folders.append(entry);
    }
    if (m_tableView)
        m_tableView->reloadData();
}

void GDocEntryMoveToFolderViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int)
{
    // Alerts are told apart by their text, so a button on one with another message does not move
    // the stack.
    if (!MyStringsExp::isEqualToLocalizedString(alertView.message(), QStringLiteral("Please wait...")))
        return;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // Nothing of the listing may arrive once the user has left for the first screen.
    dropListing();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The table.

ui::TableViewCell* GDocEntryMoveToFolderViewController::rootRowCell(ui::TableView& tableView)
{
    // The image, button and tap handler are made once per cell; the text, colour and icon below
    // are set again on each use.
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kRootCell);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kRootCell);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        const graphics::Image image = Operations::iphoneIpadImageNamed(QStringLiteral("MoveToFolder"));
        auto* button = new ui::Button(ui::ButtonType::Custom, ui::Rect(0, 0, image.size().width(), image.size().height()));
        button->setBackgroundImage(image, ui::ControlStateNormal);
        button->setBackgroundColor(Qt::transparent);
        // Registered with the picker, so the taps stop reaching it when it goes.
        button->addTarget(this, [this](ui::Control& sender) { downloadButtonTapped(sender); },
                          ui::ControlEventTouchUpInside);
        cell->setAccessoryView(button);
    }
    cell->textLabel()->setText(localizedString(QStringLiteral("Root")));
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")));
    return cell;
}

ui::TableViewCell* GDocEntryMoveToFolderViewController::upRowCell(ui::TableView& tableView)
{
    // The leading :: picks the shared free function. Without it the name would find this member,
    // which would call itself without end.
    ui::TableViewCell* cell = ::upRowCell(tableView);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

ui::TableViewCell* GDocEntryMoveToFolderViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      const ui::IndexPath& indexPath)
{
    if (indexPath.row == 0)
        return m_levels.isEmpty() ? rootRowCell(tableView) : upRowCell(tableView);
    // A null result, whether nothing was queued or the cell is of another class, leads to a fresh
    // one from the nib.
    auto* cell = qobject_cast<GoogleDocsTableViewCell*>(
        tableView.dequeueReusableCellWithIdentifier(GoogleDocsTableViewCell::kReuseIdentifier));
    if (!cell)
        cell = qobject_cast<GoogleDocsTableViewCell*>(ui::CellNibRegistry::loadCell(GoogleDocsTableViewCell::kNibName, this));
    // Row 0 is the extra first row, so row 3 shows folder 2. value() gives a default entry for an
    // index out of range instead of failing.
    const GoogleDocsEntry entry = m_folders.value(indexPath.row - 1);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    gdocs::showEntryLines(*cell, entry);
    if (entry.isFolder) {
        cell->m_docTypeButton()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")), ui::ControlStateNormal);
        cell->m_downloadButton()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("MoveToFolder")),
                                           ui::ControlStateNormal);
        cell->m_docTypeLabel()->setTextColor(QColor::fromRgbF(1.0f, 77.0f / 255.0f, 1.0f, 1.0f));
    }
    return cell;
}

void GDocEntryMoveToFolderViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    ui::Label* title = m_views->screen.title;
    if (indexPath.row >= 1 && indexPath.row <= m_folders.size()) {
        // A copy, because the arriving answer clears m_folders.
        const GoogleDocsEntry folder = m_folders.at(indexPath.row - 1);
        // The path grows before the request because listingArrived() reads it to decide whether
        // the top-level filter applies.
        m_levels.append(folder);
        if (title)
            title->setText(folder.title);
        fetchDocListForFolderID(folder.resourceId);
        m_animationWhenFinish = 3;
    } else if (indexPath.row == 0 && !m_levels.isEmpty()) {
        // From A, B this leaves A, whose title and id are used next. From A alone it leaves
        // nothing, so the title becomes "Google Docs" and "root" is listed.
        m_levels.removeLast();
        if (title)
            title->setText(m_levels.isEmpty() ? localizedString(QStringLiteral("Google Docs")) : m_levels.last().title);
        fetchDocListForFolderID(m_levels.isEmpty() ? kRoot : m_levels.last().resourceId);
        m_animationWhenFinish = 4;
    }
}

void GDocEntryMoveToFolderViewController::downloadButtonTapped(ui::Control& sender)
{
    if (!m_tableView)
        return;
    // The row comes from where the finger was lifted, so reused cells need not remember which row
    // they show. A point outside the rows gives none.
    const std::optional<ui::IndexPath> indexPath =
        m_tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(m_tableView));
    if (!indexPath)
        return;
    if (indexPath->row == 0) {
        // Only the top level's first row has a button; the ".." row stands for no destination.
        if (m_levels.isEmpty())
            choose(std::nullopt);
        return;
    }
    if (indexPath->row <= m_folders.size())
        choose(m_folders.at(indexPath->row - 1));
}

// A folder passed in is copied into the optional argument, so it stays valid even if the folder
// list changes or this screen is deleted during the delegate's call.
void GDocEntryMoveToFolderViewController::choose(const std::optional<GoogleDocsEntry>& folder)
{
    dropListing();
    // Becomes null if the delegate's answer deletes this screen, in which case the return below is
    // skipped. Without a delegate nothing is reported, yet the stack still returns.
    QPointer<GDocEntryMoveToFolderViewController> self(this);
    // Copies: the delegate's answer may take this screen away.
    const QList<GoogleDocsEntry> level = m_levels;
    if (GDocEntryMoveToFolderDelegate* target = delegate())
        target->moveToFolder(folder, level);
    // Back to the browser, two screens beneath the picker; the details screen goes with it.
    if (self)
        remote::returnBeneathOpener(*this);
}
