/*
 * Loading the view starts one flickr.photosets.getList read behind the shared busy alert. The
 * reply is kept whole, and the row count, the cells and a tap each derive the set list from it, so
 * storing a reply and reloading the table is enough to show it. m_busyShown records that the alert
 * is up for this screen: it is raised before the read starts, lowered by a reply, a failure or a
 * click on the alert, and consulted by the destructor. A tap hands the set's id and the photo id
 * given by the opener to the delegate, and only then leaves the screen.
 */
#include "photos/FlickrSetsViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "photos/FlickrBrowserModel.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "remote/RemoteActionsViewController.h"
#include "remote/RemoteNavigation.h"

using foundation::localizedString;

namespace {

// The read is started under this tag, and replied() compares against it before keeping an answer.
const QString kGetSetsList = QStringLiteral("kGetSetsList");
const QString kSetCell = QStringLiteral("SetCell");

} // namespace

struct FlickrSetsViewController::Views {
    WeakRemoteDelegate<FlickrSetsViewControllerDelegate> delegate;
    ThemedScreen screen;
    // Turns null by itself if the table is destroyed first, which is why its users test it.
    QPointer<ui::TableView> tableView;
};

FlickrSetsViewController::FlickrSetsViewController(photos::FlickrContextSource context, photos::FlickrUserSource userID)
    : m_context(context ? std::move(context) : photos::applicationFlickrContext())
    , m_userID(userID ? std::move(userID) : photos::applicationFlickrUserID())
    , m_views(std::make_unique<Views>())
{
}

FlickrSetsViewController::~FlickrSetsViewController()
{
    // Its delegate is this screen: the alert must not outlive it.
    if (m_busyShown)
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The read's callbacks capture this, so it is dropped before the table is unhooked and the
    // members go.
    m_read.reset();
    if (m_views->tableView) {
        // The table was made with this screen as its source and delegate; it must not keep those
        // pointers if it lives longer.
        m_views->tableView->setDataSource(nullptr);
        m_views->tableView->setDelegate(nullptr);
    }
}

FlickrSetsViewControllerDelegate* FlickrSetsViewController::delegate() const { return m_views->delegate.get(); }
void FlickrSetsViewController::setDelegate(FlickrSetsViewControllerDelegate* delegate) { m_views->delegate.set(delegate); }

QVariantList FlickrSetsViewController::sets() const
{
    // Worked out from the stored reply at each call, so there is no second list to keep in step.
    return clients::flickrListAt(m_photosSetsDictionary, QStringLiteral("photosets.photoset"));
}

ui::TableView* FlickrSetsViewController::tableView() const { return m_views->tableView; }
ui::Toolbar* FlickrSetsViewController::m_topToolBar() const { return m_views->screen.toolbar; }
ui::Label* FlickrSetsViewController::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef FlickrSetsViewController::mbBarButtonBack() const { return m_views->screen.back; }
ui::ImageView* FlickrSetsViewController::miv_theme() const { return m_views->screen.theme; }

void FlickrSetsViewController::loadView()
{
    m_views->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); });
    m_views->tableView = addScreenTable(*m_views->screen.root, this);
    setView(m_views->screen.root);
}

void FlickrSetsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(m_views->screen, localizedString(m_isMoving ? QStringLiteral("Move To Set") : QStringLiteral("Remove From Set")));
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(localizedString(QStringLiteral("Getting Sets")), this);
    // Raised before get(), so that even an answer delivered at once would find it set and lower
    // it; raised afterwards, it would stay up with no alert behind it.
    m_busyShown = true;
    m_read = std::make_unique<photos::FlickrScreenRead>(
        m_context, [this](const QString& tag, const QVariantMap& response) { replied(tag, response); },
        [this](const QString& description) { failed(description); });
    m_read->get(kGetSetsList, QStringLiteral("flickr.photosets.getList"), photos::flickrUserArguments(m_userID));
}

void FlickrSetsViewController::replied(const QString& tag, const QVariantMap& response)
{
    // Lowered before the alert is hidden: a click reported from then on is ignored and does not
    // pop to the root.
    m_busyShown = false;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The alert comes down for any answer, but only the set list's answer replaces the stored one.
    if (tag != kGetSetsList)
        return;
    m_photosSetsDictionary = response;
    updateUserInterface();
}

void FlickrSetsViewController::failed(const QString& description)
{
    m_busyShown = false;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The stored reply is left alone, so after a failed first read the table stays empty and Back
    // still works.
    photos::showFlickrFailure(localizedString(QStringLiteral("API Failed")), description,
                              localizedString(QStringLiteral("Dismiss")));
}

void FlickrSetsViewController::updateUserInterface()
{
    if (m_views->tableView)
        m_views->tableView->reloadData();
}

void FlickrSetsViewController::cancel()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void FlickrSetsViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int)
{
    // With no read pending the click has nothing to cancel, and the navigation stack must stay as
    // it is.
    if (!m_busyShown)
        return;
    m_busyShown = false;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The read goes with the screen.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

int FlickrSetsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(sets().size()); }

ui::TableViewCell* FlickrSetsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath)
{
    // value() gives an invalid QVariant for a row beyond the list, and toMap() turns that into an
    // empty map.
    const QVariantMap set = sets().value(indexPath.row).toMap();
    ui::TableViewCell* cell =
        photos::flickrAlbumCell(tableView, kSetCell, photos::FlickrBrowserModel::setText(set, QStringLiteral("title")));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void FlickrSetsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // One copy serves both the bounds check and at(), which must not be given an index out of
    // range: with three sets only rows 0 to 2 pass.
    const QVariantList sets = this->sets();
    if (indexPath.row < 0 || indexPath.row >= sets.size())
        return;
    const QString setId = sets.at(indexPath.row).toMap().value(QStringLiteral("id")).toString();
    // Without a delegate the choice is dropped, but the screen still returns.
    if (FlickrSetsViewControllerDelegate* target = delegate()) {
        if (m_isMoving)
            target->addPhotoToSet(setId, m_photoIdString);
        else
            target->removePhotoFromSet(setId, m_photoIdString);
    }
    remote::returnBeneathOpener(*this);
}
