/*
 * Loading the view starts one flickr.tags.getListUser read, and its reply is stored whole. The row
 * count and the cells both derive their texts from that reply through tags(), so a table reload
 * after storing it is all the display needs. No busy alert covers the read: the table is empty
 * until the answer arrives, and a failure shows a message and leaves the list as it was.
 */
#include "photos/FlickrTagsViewController.h"

#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

using foundation::localizedString;

namespace {

const QString kGetTagsList = QStringLiteral("GetTagsList");
const QString kTagCell = QStringLiteral("TagCell");

} // namespace

struct FlickrTagsViewController::Views {
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::TableView> tableView;
};

FlickrTagsViewController::FlickrTagsViewController(photos::FlickrContextSource context, photos::FlickrUserSource userID)
    : m_context(context ? std::move(context) : photos::applicationFlickrContext())
    , m_userID(userID ? std::move(userID) : photos::applicationFlickrUserID())
    , m_views(std::make_unique<Views>())
{
}

FlickrTagsViewController::~FlickrTagsViewController()
{
    // The answer callback captures this, so the read is dropped while the object is still whole.
    m_read.reset();
    if (m_views->tableView) {
        // The table holds this screen as source and delegate and must not call it once it is gone.
        m_views->tableView->setDataSource(nullptr);
        m_views->tableView->setDelegate(nullptr);
    }
}

QStringList FlickrTagsViewController::tags() const
{
    QStringList out;
    // A record without a text still adds an empty string, so there are as many rows as records and
    // the order is kept.
    for (const QVariant& tag : clients::flickrListAt(m_photosSetsDictionary, QStringLiteral("who.tags.tag")))
        out << tag.toMap().value(QString::fromLatin1(clients::kFlickrTextKey)).toString();
    return out;
}

ui::TableView* FlickrTagsViewController::tableView() const { return m_views->tableView; }
ui::Toolbar* FlickrTagsViewController::m_topToolBar() const { return m_views->screen.toolbar; }
ui::Label* FlickrTagsViewController::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef FlickrTagsViewController::mbBarButtonBack() const { return m_views->screen.back; }
ui::BarButtonItemRef FlickrTagsViewController::saveButton() const { return m_views->save; }
ui::ImageView* FlickrTagsViewController::miv_theme() const { return m_views->screen.theme; }

void FlickrTagsViewController::loadView()
{
    // Made before the screen, because makeThemedScreen takes the finished item for its bar.
    m_views->save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this, [this](ui::BarButtonItem&) { save(); });
    m_views->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, m_views->save);
    m_views->tableView = addScreenTable(*m_views->screen.root, this);
    setView(m_views->screen.root);
}

void FlickrTagsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(m_views->screen, localizedString(QStringLiteral("Tags")));
    // Every answer is the list: this screen asks nothing else.
    m_read = std::make_unique<photos::FlickrScreenRead>(
        m_context,
        [this](const QString&, const QVariantMap& response) {
            // Stored before the reload, since the table asks tags() for its rows and that reads
            // this reply.
            m_photosSetsDictionary = response;
            updateUserInterface();
        },
        [](const QString& description) {
            photos::showFlickrFailure(QStringLiteral("API Failed"), description, localizedString(QStringLiteral("Dismiss")));
        });
    // Sent once for each load of the view; later reloads of the table only use the stored reply.
    m_read->get(kGetTagsList, QStringLiteral("flickr.tags.getListUser"), photos::flickrUserArguments(m_userID));
}

void FlickrTagsViewController::updateUserInterface()
{
    // There is no table before loadView, and then there is nothing to reload.
    if (m_views->tableView)
        m_views->tableView->reloadData();
}

// There is no edit to store, so saving comes down to leaving.
void FlickrTagsViewController::save() { cancel(); }

void FlickrTagsViewController::cancel()
{
    // Outside a navigation controller there is nothing to return to and the call does nothing.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

int FlickrTagsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(tags().size()); }

ui::TableViewCell* FlickrTagsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath)
{
    // value() gives an empty string for a row beyond the list, so such a row would be blank.
    ui::TableViewCell* cell = photos::flickrAlbumCell(tableView, kTagCell, tags().value(indexPath.row));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    return cell;
}

void FlickrTagsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Only the highlight is taken away; the check mark belongs to the cell and is not touched.
    tableView.deselectRowAtIndexPath(indexPath, true);
}
