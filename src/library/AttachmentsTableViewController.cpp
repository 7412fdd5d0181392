// The library list's screen: its views, what it observes, and its table.
#include "library/AttachmentsTableViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/Notifications.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "library/CameraCapture.h"
#include "library/NewFolderViewController.h"
#include "library/WebSharingServer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/media/MoviePlayer.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

#include <chrono>
#include <cstdio>

using foundation::localizedString;
using ui::IndexPath;

namespace {

// The four bars share this height, and slideShareBar moves the sharing bar by exactly one of it.
// Changing the value shifts the whole stack together, because loadView computes every vertical
// position from it.
constexpr double kBarHeight = 44;
// More rows than the tallest window shows: the rest of a large library can wait for the first
// frame.
constexpr int kFirstScreenRows = 100;
constexpr double kSortBarHeight = 36;
// Gives the table time to finish its own move animation before scheduleUpdateUserInterface reloads
// it.
constexpr auto kReloadAfterDrop = std::chrono::milliseconds(20);

// These titles are also how an answer finds its question: the alert and sheet callbacks compare
// the title they receive with the localised form of these strings. Use the same constant to show a
// question and to recognise it, and keep the titles distinct.
const QString kDeleteFolderTitle = QStringLiteral("Delete Folder ?");
const QString kSelectSourceTitle = QStringLiteral("Select Source");
const QString kOCRorNextPhotoTitle = QStringLiteral("OCR or Next Photo?");
// The question after a photo waits until the picker has begun to leave.
constexpr auto kPhotoQuestionDelay = std::chrono::milliseconds(20);

// The model has its own position type and knows nothing of the table's index paths; this and
// indexPathOf are the two crossings between them.
LibraryListModel::Position positionOf(const IndexPath& indexPath)
{
    return {indexPath.section, indexPath.row};
}

IndexPath indexPathOf(LibraryListModel::Position position)
{
    return ui::indexPathForRow(position.row, position.section);
}

// The music library counts as an album here: in both modes the albums section shows a ".." row,
// the last sort segment reads "Size" and files cannot be deleted.
bool isAlbum(LibraryListModel::Mode mode)
{
    return mode == LibraryListModel::Mode::PhotoAlbum || mode == LibraryListModel::Mode::MusicLibrary;
}

// The default branch covers None, and any style added to the model later also leaves its row
// without an editing control.
ui::TableViewCellEditingStyle cellEditingStyle(LibraryListModel::EditingStyle style)
{
    switch (style) {
    case LibraryListModel::EditingStyle::Delete: return ui::TableViewCellEditingStyle::Delete;
    case LibraryListModel::EditingStyle::Insert: return ui::TableViewCellEditingStyle::Insert;
    default: return ui::TableViewCellEditingStyle::None;
    }
}

ui::BarButtonItemRef flexibleSpace()
{
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {});
}

// The photo albums are the application's: it reads them once and keeps them up to date.
const QList<media::AssetsGroup>& applicationAssetGroups()
{
    // The function returns a reference, so with no delegate it needs a list that outlives the
    // call; a temporary would dangle.
    static const QList<media::AssetsGroup> none;
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    return delegate ? delegate->assetGroups() : none;
}

} // namespace

// Uses the platform's own web-sharing functions; the other constructor takes them as an argument,
// so another set can be put in their place.
AttachmentsTableViewController::AttachmentsTableViewController(ContextSource context)
    : AttachmentsTableViewController(std::move(context), webSharingPlatform())
{
}

AttachmentsTableViewController::AttachmentsTableViewController(ContextSource context, WebSharing::Platform sharing)
    : m_contextSource(std::move(context))
    , m_webSharing(std::move(sharing))
{
    // The row cells are built through AttachmentTableViewCell::loadFromNib, so the builder is
    // registered before the table can ask for its first row.
    AttachmentTableViewCell::registerNib();
}

// Views, sheets and the picker may outlive this object and hold it as their delegate, so each link
// is cut here. The null checks matter: a controller whose view was never loaded has none of these
// objects.
AttachmentsTableViewController::~AttachmentsTableViewController()
{
    // Delayed reloads and the delayed photo question capture this object; left pending, they would
    // run on a destroyed controller.
    foundation::cancelPreviousPerformRequests(this);
    if (m_sharingSheet)
        m_sharingSheet->setDelegate(nullptr);
    if (m_sourceSheet)
        m_sourceSheet->setDelegate(nullptr);
    if (m_imagePicker)
        m_imagePicker->setDelegate(nullptr);
    // Balances beginGeneratingLibraryChangeNotifications in viewDidLoad. Without a loaded view
    // there is no library object and nothing to balance.
    if (mLibrary)
        mLibrary->endGeneratingLibraryChangeNotifications();
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_searchBarView)
        m_searchBarView->setDelegate(nullptr);
}

// Asks the source anew on every call, so the controller keeps no context pointer that could go
// stale. The dereference at the end relies on exitForStoreError not returning.
store::ManagedObjectContext& AttachmentsTableViewController::context()
{
    store::ManagedObjectContext* context = m_contextSource ? m_contextSource() : nullptr;
    if (!context)
        exitForStoreError({QStringLiteral("no document store")});
    return *context;
}

// Valid only after loadView, which makes the model. The assertion is a debug check and is compiled
// out of ordinary release builds, so callers must keep to this order themselves.
LibraryListModel& AttachmentsTableViewController::model() const
{
    Q_ASSERT_X(m_model, "AttachmentsTableViewController::model", "the view is not loaded");
    return *m_model;
}

// ---------------------------------------------------------------------------------------------
// Views

void AttachmentsTableViewController::loadView()
{
    // The model outlives the view: if loadView runs again, the same model, with its mode and open
    // folder, serves the new views. The album function is handed over itself, not its result, so
    // the model can ask for the current groups later.
    if (!m_model) {
        m_model = std::make_unique<LibraryListModel>(context(), applicationAssetGroups);
        // Every change of mode, wherever it starts, renames the last sort segment from here, so
        // the methods that open or leave an album need not do it.
        connect(m_model.get(), &LibraryListModel::modeChanged, this,
                [this] { setCustomSegmentTitle(isAlbum(m_model->mode())); });
    }
    // The view starts below the status bar, so its height is taken off once here and the frames
    // below are measured from the view's own top.
    const ui::Size screen = ui::Application::sharedApplication().screenSize();
    const double width = screen.width();
    const double height = screen.height() - ui::Application::statusBarHeight;
    auto* view = new ui::View(ui::RectMake(0, 0, width, height));
    view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    miv_theme = new ui::ImageView(view->bounds());
    miv_theme->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    view->addSubview(miv_theme);

    m_topToolBar = new ui::Toolbar(ui::RectMake(0, 0, width, kBarHeight));
    m_topToolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    view->addSubview(m_topToolBar);

    m_searchBarView = new ui::SearchBar(ui::RectMake(0, kBarHeight, width, kBarHeight));
    m_searchBarView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // The search bar and the table call back into this object; the destructor takes the delegate
    // links off again.
    m_searchBarView->setDelegate(this);
    view->addSubview(m_searchBarView);

    auto* sortBar = new ui::View(ui::RectMake(0, 2 * kBarHeight, width, kSortBarHeight));
    sortBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    sortBar->setBackgroundColor(QColor(0, 0, 0, 60));
    // The order of the titles must match SortDate, SortName, SortType and SortCustom: those
    // constants are used as segment indexes, and the selected index goes unchanged to the model's
    // setSortSegment. viewDidLoad replaces these titles with localised ones.
    m_sortControl = new ui::SegmentedControl({QStringLiteral("Date"), QStringLiteral("Name"),
                                                       QStringLiteral("Type"), QStringLiteral("Custom")},
                                                      ui::RectMake(8, 4, width - 16, kSortBarHeight - 8));
    m_sortControl->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_sortControl->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    // Selected before the target is added, so this first choice does not run toggleSortCriteria
    // while the table does not exist yet.
    m_sortControl->setSelectedSegmentIndex(SortDate);
    m_sortControl->addTarget(this, [this](ui::Control&) { toggleSortCriteria(); }, ui::ControlEventValueChanged);
    sortBar->addSubview(m_sortControl);
    view->addSubview(sortBar);

    // The toolbar, search bar and sort bar take 44 + 44 + 36 = 124 from the top. In a view 460
    // high the table gets 460 - 124 - 44 = 292, which ends where the bottom bar begins.
    const double tableTop = 2 * kBarHeight + kSortBarHeight;
    m_tableView = new ui::TableView(ui::RectMake(0, tableTop, width, height - tableTop - kBarHeight));
    m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_tableView->setBackgroundColor(Qt::transparent);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view->addSubview(m_tableView);

    m_bottomToolBar = new ui::Toolbar(ui::RectMake(0, height - kBarHeight, width, kBarHeight));
    // The flexible top margin keeps the bar on the bottom edge when the view's height changes; the
    // sharing bar below has the same mask, so the two stay together.
    m_bottomToolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    view->addSubview(m_bottomToolBar);

    // The web-sharing bar waits behind the bottom bar and slides up above it while sharing is
    // on, so the share button that switches it off stays in reach.
    m_shareView = new ui::View(ui::RectMake(0, height - kBarHeight, width, kBarHeight));
    m_shareView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    m_shareToolBar = new ui::Toolbar(ui::RectMake(0, 0, width, kBarHeight));
    m_shareToolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_shareView->addSubview(m_shareToolBar);
    // The two labels fill the bar as lines of 20 each, from 2 to 22 and from 22 to 42.
    // startHTTPServer moves the first one when the second has nothing to show.
    m_shareLabel = new ui::Label(ui::RectMake(8, 2, width - 16, 20));
    m_bonjourShareLabel = new ui::Label(ui::RectMake(8, 22, width - 16, 20));
    for (ui::Label* label : {m_shareLabel, m_bonjourShareLabel}) {
        label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(Qt::white);
        label->setFont(ui::boldSystemFontOfSize(13));
        // An address cut short cannot be typed into a browser.
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(8);
        m_shareView->addSubview(label);
    }
    view->insertSubviewBelowSubview(m_shareView, m_bottomToolBar);

    // Not added to the view directly: the top bar carries it as a custom item between two flexible
    // spaces.
    lbTitle = new ui::Label(ui::RectMake(0, 0, 120, kBarHeight));
    lbTitle->setTextAlignment(ui::TextAlignment::Center);
    lbTitle->setTextColor(Qt::white);
    QFont titleFont = lbTitle->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    lbTitle->setFont(titleFont);

    // Kept as a member because viewDidLoad and setEditing change its title. The camera and share
    // items are kept too, as a popover and a sheet are anchored to them.
    mbBarButtonEdit = ui::BarButtonItem::withTitle(QStringLiteral("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                                   [this](ui::BarButtonItem&) { editButtonClicked(); });
    mbBarButtonPhoto = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Camera, this,
                                                         [this](ui::BarButtonItem&) { photoClicked(); });
    m_topToolBar->setItems({mbBarButtonEdit, flexibleSpace(), ui::BarButtonItem::withCustomView(lbTitle),
                            flexibleSpace(), mbBarButtonPhoto});

    auto services = ui::BarButtonItem::withTitle(localizedString(QStringLiteral("Services")), ui::BarButtonItemStyle::Bordered,
                                                 this, [this](ui::BarButtonItem&) { googleClicked(); });
    mbBarButtonActions = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                           [this](ui::BarButtonItem&) { optionsClicked(); });
    auto mail = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Compose, this,
                                                  [this](ui::BarButtonItem&) { emailClicked(); });
    mbBarButtonShare = ui::BarButtonItem::withTitle(localizedString(QStringLiteral("Share")), ui::BarButtonItemStyle::Bordered,
                                                    this, [this](ui::BarButtonItem&) { shareButtonTapped(); });
    m_bottomToolBar->setItems({services, flexibleSpace(), mbBarButtonActions, flexibleSpace(), mail, flexibleSpace(),
                               mbBarButtonShare});

    // Handed over last, when every outlet is set, so whatever the base class does with the new
    // view finds it complete.
    setView(view);
}

void AttachmentsTableViewController::viewDidLoad()
{
    // The screen brings its own toolbar at the top, and the navigation bar would be a second one
    // above it.
    if (ui::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);

    m_sortControl->setTitle(localizedString(QStringLiteral("Date")), SortDate);
    m_sortControl->setTitle(localizedString(QStringLiteral("Name")), SortName);
    m_sortControl->setTitle(localizedString(QStringLiteral("Type")), SortType);
    m_sortControl->setTitle(localizedString(QStringLiteral("Custom")), SortCustom);
    mbBarButtonEdit->setTitle(localizedString(QStringLiteral("Edit")));
    lbTitle->setText(QStringLiteral("TD v4.9"));

    // The first screen shows at once, whatever the library's size; the rest follows once it is
    // on the screen.
    m_model->load(kFirstScreenRows);
    // Runs after the first screenful has been drawn. The table reloads only when completeLoad
    // returns true, which spares a second redraw otherwise.
    ui::Application::sharedApplication().afterFirstFrame(this, [this] {
        if (m_model->completeLoad())
            m_tableView->reloadData();
    });
    // Read and cleared by the next viewWillAppear, which then need not repeat the fetch just made.
    m_fetchedAtLoad = true;
    // Taps must work while editing: "Add New Folder" is a row that shows in that state, and a
    // folder tapped then opens its edit screen instead of its contents.
    m_tableView->setAllowsSelectionDuringEditing(true);

    // Three steps in a fixed order: the library object exists before the observer that compares
    // against it, and the observer is in place before the library is told to report changes.
    mLibrary = std::make_unique<media::MediaLibrary>();
    subscribe();
    mLibrary->beginGeneratingLibraryChangeNotifications();
}

// Called once per view load, after loadView has made the model, which several handlers use without
// a check.
void AttachmentsTableViewController::subscribe()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // A new file changes the store, so the arrays are fetched again before the table reads them.
    // The handler after this one only redraws from the arrays already in memory.
    center.observe(this, newFileUploaded, [this] {
        m_model->loadFetchedArrays();
        m_tableView->reloadData();
    });
    center.observe(this, kTableUpdateDataAssetNotification, [this] { updateUserInterface(); });
    center.observe(this, kAlertAboutLocationServices, [this] { alertAboutLocationServices(); });
    center.observe(this, kLoadFlickrViewNotification, [this] { loadFlickrViewNotification(); });
    center.observe(this, kHandleOpenURLNotification, [this](const QUrl& url) { loadFromHttpLink(url); });
    center.observe(this, kHandlePreviewAttachmentLNotification, [this](const store::ObjectID& id) { previewAttachment(id); });
    center.observe(this, media::ALAssetsLibraryChangedNotification, [this] { reloadPhotoAlbum(); });
    // The notification names the library it comes from; changes reported for another MediaLibrary
    // object are ignored. The URLs are renewed in the model and the table is not reloaded.
    center.observe(this, media::MPMediaLibraryDidChangeNotification, [this](media::MediaLibrary* library) {
        if (library == mLibrary.get())
            m_model->regenerateURLs();
    });
}

// Run at each appearance, so a theme picked on another screen shows on the way back. The text
// colours of the rows are not set here but in tableViewCellForRowAtIndexPath, and so need a
// reload.
void AttachmentsTableViewController::applyTheme()
{
    const auto barStyle = static_cast<ui::BarStyle>(MyStringsExp::getCurrentThemeBarStyle());
    m_shareToolBar->setBarStyle(barStyle);
    m_topToolBar->setBarStyle(barStyle);
    m_bottomToolBar->setBarStyle(barStyle);
    m_searchBarView->setBarStyle(barStyle);
    // For the default bar style the tint is a default-constructed QColor, which is an invalid
    // colour and so names none.
    m_sortControl->setTintColor(barStyle != ui::BarStyle::Default ? QColor(Qt::darkGray) : QColor());
    miv_theme->setImage(Operations::getCurrentTheme());
}

// On the first appearance after a load, with the sort still on Date, the fetch is skipped because
// viewDidLoad has just done it. With another segment chosen, or on any later appearance, the
// arrays are fetched again. The flag is cleared on the way in either case.
void AttachmentsTableViewController::viewWillAppear(bool)
{
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackOpaque, false);
    applyTheme();
    // The lists the load has just fetched are the ones this would fetch again.
    if (!std::exchange(m_fetchedAtLoad, false) || m_model->sortSegment() != SortDate)
        m_model->loadFetchedArrays();
    // Reloads even when nothing was fetched, because applyTheme may have changed the colours the
    // rows use. It must therefore stay after applyTheme.
    m_tableView->reloadData();
}

void AttachmentsTableViewController::alertAboutLocationServices()
{
    // An alert with a null delegate merely informs. The ones that ask something pass this object
    // and are answered in alertViewClickedButtonAtIndex.
    auto* alert = new ui::AlertView(
        QString(), localizedString(QStringLiteral("In order to access Photo Library Location Services for Tessadrive should be tunred ON!")),
        nullptr, localizedString(QStringLiteral("OK")));
    alert->show();
}

// Asks the application to read the albums again, since the groups belong to it; the table itself
// is left alone here.
void AttachmentsTableViewController::reloadPhotoAlbum()
{
    if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate())
        delegate->refreshAssetsGroups();
}

// Redraws from what the model already holds, with no fetch. It is reached from notifications, a
// delayed call and an animation's end, hence the check for a table.
void AttachmentsTableViewController::updateUserInterface()
{
    if (m_tableView)
        m_tableView->reloadData();
}

// Takes an identifier instead of a pointer, because the record may be gone by the time the
// notification is handled.
void AttachmentsTableViewController::previewAttachment(const store::ObjectID& id)
{
    // A document deleted before the list got here is simply not found.
    if (!m_model)
        return;
    const auto object = context().existingObjectWithID(id);
    // The identifier may belong to another kind of record; the cast then gives null, and the
    // request is dropped like one for a deleted document.
    auto* document = object ? dynamic_cast<Attachment*>(*object) : nullptr;
    if (!document)
        return;
    // Screens stacked over the list are removed first, without animation, so the document opens
    // directly above the list and its back button leads there.
    ui::NavigationController* navigation = navigationController();
    if (navigation && navigation->visibleViewController() != this)
        navigation->popToRootViewControllerAnimated(false);
    // The list shows the new document as it would on coming back from the document's screen.
    m_model->loadFetchedArrays();
    m_tableView->reloadData();
    openDocument(document, OpeningEntry::Notification, 0);
}

// ---------------------------------------------------------------------------------------------
// Table

QString AttachmentsTableViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    switch (section) {
    case AlbumsSection: return localizedString(QStringLiteral("Albums"));
    case FoldersSection: return localizedString(QStringLiteral("Folders"));
    case FilesSection: return localizedString(QStringLiteral("Files"));
    default: return QString();
    }
}

// The model must count the rows that have no entry in its arrays as well: "..", "Add New Folder"
// and the media library's row. tableViewCellForRowAtIndexPath lays out exactly these, so the two
// have to change together.
int AttachmentsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return m_model->numberOfRowsInSection(section);
}

// Picks the cell by section first and by mode second. Every kind of row has its own reuse
// identifier, so a reused cell comes back with the class and style that its branch expects.
ui::TableViewCell* AttachmentsTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table, const IndexPath& indexPath)
{
    using namespace UIColor_HSVAdditions;
    // What is set inside the "if" stays with a cell through its reuse. Anything that differs
    // between rows must be set by the caller on each pass, or a recycled cell shows the previous
    // row's content.
    const auto plainCell = [&table](const QString& identifier, ui::TableViewCellStyle style) {
        ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = new ui::TableViewCell(style, identifier);
            cell->setBackgroundColor(Qt::transparent);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    };
    // The unchecked cast holds because the identifiers passed here are used for no other class of
    // cell. A new cell gets this controller as owner, which is how its buttons reach
    // checkButtonTapped and previewButtonTapped.
    const auto rowCell = [this, &table](const QString& identifier) {
        auto* cell = static_cast<AttachmentTableViewCell*>(table.dequeueReusableCellWithIdentifier(identifier));
        return cell ? cell : AttachmentTableViewCell::loadFromNib(this, identifier);
    };

    const LibraryListModel& model = *m_model;
    const LibraryListModel::Mode mode = model.mode();
    if (indexPath.section == AlbumsSection) {
        ui::TableViewCell* cell = plainCell(QStringLiteral("albumCell"), ui::TableViewCellStyle::Subtitle);
        // Made once per cell and then reused with it, so scrolling does not create another image
        // view for each row.
        if (!cell->accessoryView())
            cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
        cell->detailTextLabel()->setText(QString());
        cell->textLabel()->setTextColor(getCurrentThemeTextColor());
        cell->detailTextLabel()->setTextColor(getCurrentThemeText1Color());
        // Inside an album the section is the way back. In the library it lists the groups, then
        // one row more: with 3 groups, rows 0 to 2 are albums and row 3 is the media library.
        if (isAlbum(mode)) {
            cell->textLabel()->setText(QStringLiteral(".."));
            cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("Back")));
        } else if (indexPath.row < model.assetGroups().size()) {
            const media::AssetsGroup& group = model.assetGroups().at(indexPath.row);
            cell->textLabel()->setText(QStringLiteral("%1 (%2)")
                                           .arg(group.valueForProperty(media::ALAssetsGroupPropertyName).toString())
                                           .arg(group.numberOfAssets()));
            cell->imageView()->setImage(graphics::Image(group.posterImage()));
        } else {
            // The count is put in by text replacement, since the localised string carries a
            // printf-style mark: 12 items turn "Media Library (%d)" into "Media Library (12)".
            cell->textLabel()->setText(localizedString(QStringLiteral("Media Library (%d)"))
                                           .replace(QLatin1String("%d"), QString::number(model.mediaArray().size())));
            cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("playSel")));
        }
        return cell;
    }

    if (indexPath.section == FoldersSection) {
        // An open folder shows no subfolders, just the row that leads out of it, so the row number
        // is not looked at.
        if (mode == LibraryListModel::Mode::Folder) {
            ui::TableViewCell* cell = plainCell(QStringLiteral("backCell"), ui::TableViewCellStyle::Subtitle);
            cell->textLabel()->setText(QStringLiteral(".."));
            cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("Back")));
            cell->textLabel()->setTextColor(getCurrentThemeTextColor());
            return cell;
        }
        if (model.showsAddFolderRow() && indexPath.row == 0) {
            ui::TableViewCell* cell = plainCell(QStringLiteral("AddFolderCell"), ui::TableViewCellStyle::Default);
            // The row is there only while the table edits, when a cell shows its editing accessory.
            cell->setEditingAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->textLabel()->setText(localizedString(QStringLiteral("Add New Folder")));
            cell->textLabel()->setTextColor(getCurrentThemeTextColor());
            return cell;
        }
        AttachmentTableViewCell* cell = rowCell(QStringLiteral("FolderCell"));
        // Row and array index differ while "Add New Folder" holds row 0: the first folder is then
        // in row 1 but still has index 0. Always go through folderIndexForRow for this.
        cell->setFolder(model.foldersArray().at(model.folderIndexForRow(indexPath.row)));
        return cell;
    }

    if (mode == LibraryListModel::Mode::MusicLibrary) {
        AttachmentTableViewCell* cell = rowCell(QStringLiteral("MediaCell"));
        const media::MediaItem& item = model.mediaArray().at(indexPath.row);
        cell->setMediaItem(item);
        // The mark is looked up by the item and not by the row, so it stays right after a sort or
        // a search. Photo rows work the same way.
        cell->setCheckImage(model.isSelected(item));
        return cell;
    }
    if (mode == LibraryListModel::Mode::PhotoAlbum) {
        AttachmentTableViewCell* cell = rowCell(QStringLiteral("PhotoCell"));
        const media::Asset& asset = model.albumsArray().at(indexPath.row);
        cell->setAsset(asset);
        cell->setCheckImage(model.isSelected(asset));
        return cell;
    }
    AttachmentTableViewCell* cell = rowCell(QStringLiteral("CheckListCellIdentifier"));
    // No setCheckImage call follows here, unlike in the two album branches: the document is all
    // the cell is given.
    cell->setAttachment(model.attachmentsArray().at(indexPath.row));
    return cell;
}

// The model's signal is connected before the sort control is made, so a mode change could arrive
// with no control to rename.
void AttachmentsTableViewController::setCustomSegmentTitle(bool album)
{
    if (m_sortControl)
        m_sortControl->setTitle(localizedString(album ? QStringLiteral("Size") : QStringLiteral("Custom")), SortCustom);
}

// Callers switch the model and reload the table first, so the page that curls in already shows the
// new content. Going inwards curls up, coming back curls down.
void AttachmentsTableViewController::transition(bool forward)
{
    ui::View::beginAnimations(QString());
    ui::View::setAnimationDuration(0.75);
    ui::View::setAnimationTransitionForView(forward ? ui::ViewAnimationTransition::CurlUp
                                                    : ui::ViewAnimationTransition::CurlDown,
                                            view());
    ui::View::commitAnimations();
}

void AttachmentsTableViewController::openFolder(Folder* folder)
{
    m_model->openFolder(folder);
    m_tableView->reloadData();
    transition(true);
}

void AttachmentsTableViewController::leaveFolder()
{
    m_model->leaveFolder();
    m_tableView->reloadData();
    transition(false);
}

// The index is the row in the albums section. The media library's row arrives here too, with an
// index equal to the number of groups, and the model tells it from an album.
void AttachmentsTableViewController::openAlbum(int index)
{
    m_model->openAlbum(index);
    m_tableView->reloadData();
    transition(true);
}

// A tap on a row leads into it: albums and folders open in place, while files, photos and music go
// to a screen with their details. The icon button takes the other way, through
// previewButtonTapped, to the content itself.
void AttachmentsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();
    LibraryListModel& model = *m_model;

    if (indexPath.section == AlbumsSection) {
        if (isAlbum(model.mode())) {
            // The order matters: the mode is left first, then the library's lists are fetched, and
            // then the table reads both.
            model.returnToLibraryMode();
            model.loadFetchedArrays();
            m_tableView->reloadData();
            transition(false);
        } else {
            openAlbum(indexPath.row);
        }
        return;
    }

    if (indexPath.section == FoldersSection) {
        // A folder row in an album goes back to the library first.
        model.returnToLibraryMode();
        // Asks for the mode after returnToLibraryMode, which may just have changed it; a value
        // read earlier would send the tap down the wrong branch.
        if (model.mode() == LibraryListModel::Mode::Folder) {
            leaveFolder();
        } else if (model.showsAddFolderRow() && indexPath.row == 0) {
            if (navigation)
                navigation->pushViewController(new NewFolderViewController(context()), true);
        } else {
            Folder* folder = model.foldersArray().at(model.folderIndexForRow(indexPath.row));
            // While editing, a tap changes the folder's properties; otherwise it shows what is
            // inside.
            if (isEditing()) {
                (void)openScreen(ScreenRequest(LibraryScreen::EditFolderViewController).withFolder(folder));
            } else {
                openFolder(folder);
            }
        }
        return;
    }

    switch (model.mode()) {
    case LibraryListModel::Mode::MusicLibrary: openMediaItem(indexPath.row); break;
    case LibraryListModel::Mode::PhotoAlbum: openPhotoLibraryItem(indexPath.row); break;
    // Root and Folder both end here, as their rows are documents of the store.
    default: openFileActions(indexPath.row); break;
    }
}

void AttachmentsTableViewController::editButtonClicked()
{
    // Goes through setEditing so that the controller, the model and the table change state
    // together; switching the table alone would leave the other two behind.
    setEditing(!m_tableView->isEditing(), true);
}

// Keeps three editing flags in step and slides the "Add New Folder" row in or out. The model is
// switched before the table's update block, because the table compares its row count before and
// after with the rows inserted or deleted.
void AttachmentsTableViewController::setEditing(bool editing, bool animated)
{
    // A repeated call would insert or delete the extra row a second time, and the table's count
    // would no longer agree with the model's.
    if (editing == isEditing())
        return;
    ui::ViewController::setEditing(editing, animated);
    m_model->setEditing(editing);
    mbBarButtonEdit->setTitle(localizedString(editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
    m_tableView->setEditing(editing, animated);
    m_tableView->beginUpdates();
    // Inside a folder its ".." row stays alone.
    const bool addRow = m_model->mode() != LibraryListModel::Mode::Folder;
    if (addRow) {
        // One row at the top of the section: 3 folders fill 3 rows before and 4 after, so the
        // model has to report exactly one more while editing.
        const QList<IndexPath> rows{ui::indexPathForRow(0, FoldersSection)};
        if (editing)
            m_tableView->insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Left);
        else
            m_tableView->deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Left);
    }
    m_tableView->endUpdates();
    // Row 1 holds the first folder once the new row stands above it, so it can be addressed only
    // after endUpdates. With no folders there is no row 1, and asking for it would be out of
    // range.
    if (editing && addRow && !m_model->foldersArray().isEmpty())
        m_tableView->reloadRowsAtIndexPaths({ui::indexPathForRow(1, FoldersSection)}, ui::TableViewRowAnimation::None);
}

bool AttachmentsTableViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const IndexPath& indexPath)
{
    // Derived from the same model call as the style below, so a row cannot be editable without a
    // control, or the reverse.
    return m_model->editingStyleForRow(positionOf(indexPath)) != LibraryListModel::EditingStyle::None;
}

ui::TableViewCellEditingStyle AttachmentsTableViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&, const IndexPath& indexPath)
{
    return cellEditingStyle(m_model->editingStyleForRow(positionOf(indexPath)));
}

void AttachmentsTableViewController::tableViewWillBeginEditingRowAtIndexPath(ui::TableView&, const IndexPath&)
{
    // The flag stays up until tableViewDidEndEditingRowAtIndexPath takes it down, which lets the
    // model tell a single row's editing from the whole table's.
    m_model->setSwipeToDelete(true);
}

void AttachmentsTableViewController::tableViewDidEndEditingRowAtIndexPath(ui::TableView&, const IndexPath&)
{
    m_model->setSwipeToDelete(false);
}

// A file is deleted at once, while a folder, which takes its content with it, waits for a
// confirmation. Album items and the insert style do nothing here.
void AttachmentsTableViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    if (indexPath.section == FilesSection && !isAlbum(m_model->mode())) {
        m_model->deleteAttachment(indexPath.row);
        m_tableView->reloadData();
    } else if (indexPath.section == FoldersSection) {
        // The alert's answer brings only a button number, so the model remembers which folder was
        // meant until deleteSelectedFolder runs.
        m_model->selectFolderToDelete(indexPath.row);
        auto* alert = new ui::AlertView(localizedString(kDeleteFolderTitle),
                                        localizedString(QStringLiteral("Folder and it content will be deleted.")), this,
                                        localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("OK"))});
        alert->show();
    }
}

// Both questions arrive here and are told apart by title. Button 0 is the cancel button and needs
// no action; the others count from 1 in the order given when the alert was made, so for a photo 1
// is "OCR" and 2 is "Take Next Photo".
void AttachmentsTableViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), kDeleteFolderTitle)) {
        if (buttonIndex == 1) {
            m_model->deleteSelectedFolder();
            m_tableView->reloadData();
        }
    } else if (MyStringsExp::isEqualToLocalizedString(alertView.title(), kOCRorNextPhotoTitle)) {
        if (buttonIndex == 1) {
            // The photo may have been deleted while the question showed.
            Attachment* photo = nullptr;
            if (m_selAttachment)
                if (auto object = context().existingObjectWithID(*m_selAttachment))
                    photo = dynamic_cast<Attachment*>(*object);
            // Built even when the photo was not found, but opened only if it has an attachment, so
            // a missing photo ends the matter quietly.
            ScreenRequest request =
                ScreenRequest(LibraryScreen::CropViewController).withAttachment(photo).withFolder(m_model->getCurrentFolder());
            request.isOCRActions = true;
            if (request.attachment)
                (void)openScreen(request);
        } else if (buttonIndex == 2) {
            // Uses the source of the last picture again, so a series of photos does not bring up
            // the source question each time.
            showImagePicker(m_lastPickerSourceType);
        }
    }
}

bool AttachmentsTableViewController::tableViewCanMoveRowAtIndexPath(ui::TableView&, const IndexPath& indexPath)
{
    return m_model->canMoveRow(positionOf(indexPath));
}

IndexPath AttachmentsTableViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView&, const IndexPath& source,
                                                                                       const IndexPath& proposed)
{
    // The model decides where a dragged row may land and can answer with a place other than the
    // proposed one.
    return indexPathOf(m_model->targetIndexPathForMove(positionOf(source), positionOf(proposed)));
}

void AttachmentsTableViewController::scheduleUpdateUserInterface()
{
    foundation::performAfterDelay(this, kReloadAfterDrop, [this] { updateUserInterface(); });
}

void AttachmentsTableViewController::tableViewMoveRowAtIndexPath(ui::TableView&, const IndexPath& from, const IndexPath& to)
{
    // The table has moved the row itself: a reorder needs no reload, and a drop's waits until
    // the table is done with its move.
    const auto drop = m_model->moveRowAtIndexPath(positionOf(from), positionOf(to));
    // There are three outcomes: an error, which is shown; an empty value, meaning the row was just
    // reordered; and a value, meaning a file was dropped into a folder, which needs the reload and
    // the flying icon.
    if (!drop) {
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("File not copied.")), drop.error().message, nullptr,
                                        localizedString(QStringLiteral("OK")));
        alert->show();
        return;
    }
    if (!*drop)
        return;
    scheduleUpdateUserInterface();
    animateFile((*drop)->ext, indexPathOf((*drop)->target));
}

// Shows the dropped file shrinking into its folder. The icon lives in the controller's view and
// not in the table, so the reload that runs meanwhile does not remove it.
void AttachmentsTableViewController::animateFile(const QString& ext, const IndexPath& indexPath)
{
    // The row's frame is in the table's coordinates, which move with scrolling; converting its
    // corner gives the place where the row is seen now.
    const ui::Rect row = m_tableView->rectForRowAtIndexPath(indexPath);
    const ui::Point origin = m_tableView->convertPointToView(row.topLeft(), view());
    auto* icon = new ui::ImageView(MyStringsExp::getImageForExt(ext));
    icon->setFrame(ui::RectMake(origin.x() + row.width() - 40, origin.y(), 40, 40));
    view()->addSubview(icon);
    // The completion runs half a second later, when the icon or the whole controller may be gone,
    // so both are held by guarded pointers and checked.
    QPointer<ui::ImageView> flying(icon);
    ui::View::animate(
        0.5,
        [icon = icon, origin, row] {
            icon->setRotation(3.14);
            icon->setBounds(ui::RectMake(0, 0, 10, 10));
            // One and a half row heights below the row's top is the middle of the next row. For a
            // row at y 200 that is 44 high, the icon starts at 200 and ends centred at 200 + 66 =
            // 266.
            icon->setCenter(ui::Point(origin.x() + 60, origin.y() + row.height() * 3 / 2));
        },
        [self = QPointer(this), flying](bool) {
            if (flying)
                flying->removeFromSuperview();
            if (self)
                self->updateUserInterface();
        });
}

void AttachmentsTableViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& table, const IndexPath& indexPath)
{
    if (indexPath.section != FilesSection)
        return;
    // The model is changed first and reports the new state. A cell is updated only if the row has
    // one at the moment; otherwise the cast yields null and the mark appears when the row is next
    // filled.
    const bool checked = m_model->toggleCheck(indexPath.row);
    if (auto* cell = dynamic_cast<AttachmentTableViewCell*>(table.cellForRowAtIndexPath(indexPath)))
        cell->setCheckImage(checked);
}

void AttachmentsTableViewController::actionCheckAllMedia()
{
    // Changes the selection without touching the table; the marks follow at the next reload, such
    // as the one in viewWillAppear.
    m_model->actionCheckAllMedia();
}

void AttachmentsTableViewController::actionUncheckAllMedia()
{
    m_model->actionUncheckAllMedia();
}

// Cells are reused, so a button cannot know its row. The row is found from where the touch landed
// in the table, and a touch that hits no row is ignored.
void AttachmentsTableViewController::checkButtonTapped(ui::Control& sender)
{
    if (auto indexPath = m_tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(m_tableView)))
        tableViewAccessoryButtonTappedForRowWithIndexPath(*m_tableView, *indexPath);
}

void AttachmentsTableViewController::previewButtonTapped(ui::Control& sender)
{
    const auto indexPath = m_tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(m_tableView));
    if (!indexPath)
        return;
    if (indexPath->section == FoldersSection) {
        const int index = m_model->folderIndexForRow(indexPath->row);
        // Rows such as ".." and "Add New Folder" have no folder behind them; these checks keep
        // them from being used as an index into the array.
        if (index < 0 || index >= m_model->foldersArray().size() || m_model->mode() == LibraryListModel::Mode::Folder)
            return;
        (void)openScreen(ScreenRequest(LibraryScreen::EditFolderViewController).withFolder(m_model->foldersArray().at(index)));
    } else if (indexPath->section == FilesSection) {
        openRowItem(*indexPath);
    }
}

// ---------------------------------------------------------------------------------------------
// Search bar and sort control

void AttachmentsTableViewController::toggleSortCriteria()
{
    m_model->setSortSegment(m_sortControl->selectedSegmentIndex());
    m_tableView->reloadData();
}

void AttachmentsTableViewController::searchBarTextDidChange(ui::SearchBar&, const QString& searchText)
{
    // Searches on every change of the text, which is why the search button below has nothing left
    // to do but put the keyboard away.
    m_model->search(searchText);
    m_tableView->reloadData();
}

void AttachmentsTableViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    searchBar.resignFirstResponder();
}

void AttachmentsTableViewController::searchBarCancelButtonClicked(ui::SearchBar& searchBar)
{
    searchBar.resignFirstResponder();
}

// ---------------------------------------------------------------------------------------------
// The screens around the list

bool AttachmentsTableViewController::openScreen(const ScreenRequest& request)
{
    ui::NavigationController* navigation = navigationController();
    // False when the controller is not in a navigation stack or the screen was not opened. The
    // callers in this class drop the result on purpose.
    return navigation && openLibraryScreen(*navigation, request);
}

void AttachmentsTableViewController::photoClicked()
{
    // A second tap on the camera button closes the popover instead of stacking another one.
    if (photoPickerPopover && photoPickerPopover->isPopoverVisible()) {
        photoPickerPopover->dismissPopoverAnimated(false);
        return;
    }
    // Without a camera there is nothing to choose between, so the question is skipped. The source
    // is still recorded, because "Take Next Photo" reads it.
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::Camera)) {
        m_lastPickerSourceType = int(ui::ImagePickerControllerSourceType::SavedPhotosAlbum);
        showImagePicker(m_lastPickerSourceType);
        return;
    }
    // The order of the two choices is fixed by actionSheetClickedButtonAtIndex, which takes 0 as
    // the camera and 1 as the saved photos.
    m_sourceSheet = new ui::ActionSheet(localizedString(kSelectSourceTitle), this, localizedString(QStringLiteral("Cancel")), QString(),
                                        {localizedString(QStringLiteral("Take Photo")),
                                         localizedString(QStringLiteral("Choose Existing Photo"))});
    m_sourceSheet->setActionSheetStyle(ui::ActionSheetStyle::Default);
    m_sourceSheet->showInView(view());
}

// The source travels as an int because m_lastPickerSourceType stores it that way; it must hold a
// value of ImagePickerControllerSourceType.
void AttachmentsTableViewController::showImagePicker(int source)
{
    const auto type = static_cast<ui::ImagePickerControllerSourceType>(source);
    ui::ImagePickerController* picker = ui::ImagePickerController::create();
    picker->setSourceType(type);
    picker->setMediaTypes(ui::ImagePickerController::availableMediaTypesForSourceType(type));
    picker->setDelegate(this);
    picker->setAllowsEditing(false);
    // Remembered so that the destructor can detach itself if the controller goes away while the
    // picker is still up.
    m_imagePicker = picker;
    if (DeviceIsPad())
        displayPhotoListImagePicker(picker);
    else
        presentModalViewController(picker, true);
}

void AttachmentsTableViewController::displayPhotoListImagePicker(ui::ImagePickerController* picker)
{
    // A popover shows the one screen it was made with: each picker gets its own.
    if (photoPickerPopover)
        photoPickerPopover->dismissPopoverAnimated(false);
    // Set before the popover is made, so the popover can take its size from the picker. The size
    // is this controller's own preferred one.
    picker->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    photoPickerPopover = std::make_unique<ui::PopoverController>(picker);
    photoPickerPopover->presentPopoverFromBarButtonItem(mbBarButtonPhoto.get(), ui::PopoverArrowDirectionAny, false);
}

void AttachmentsTableViewController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                                      const ui::ImagePickerInfo& info)
{
    // The picker leaves as it does on a cancel.
    imagePickerControllerDidCancel(picker);
    // The first entry of the folder path is the target. value(0) gives null for an empty list
    // instead of failing, and the file is then added without a folder.
    Folder* folder = m_model->foldersLevelArray().value(0);
    std::expected<Attachment*, CameraCaptureError> made;
    // Media of any other type is dropped without a message; by then the picker has already been
    // dismissed.
    if (info.mediaType == ui::kUTTypeMovie)
        made = addCapturedVideo(context(), info.mediaURL.toLocalFile(), folder);
    else if (info.mediaType == ui::kUTTypeImage)
        made = addCapturedPhoto(context(), info.originalImage, folder);
    else
        return;
    if (!made) {
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("File not saved.")), made.error().message, nullptr,
                                        localizedString(QStringLiteral("OK")));
        alert->show();
        return;
    }
    // Puts the new record straight into the shown list, which saves fetching everything again for
    // one row.
    m_model->insertAttachmentAtTop(*made);
    m_tableView->reloadData();
    if (info.mediaType != ui::kUTTypeImage)
        return;
    // Keeps the identifier and not the pointer, since the record may be deleted before the
    // question is answered. It has to be set before the question is scheduled, as the answer
    // depends on it.
    m_selAttachment = (*made)->objectID();
    foundation::performAfterDelay(this, kPhotoQuestionDelay, [this] { OCRorNextPhoto(); });
}

void AttachmentsTableViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    // Detached first, so the picker can send nothing more to this object while it is animating
    // away.
    picker.setDelegate(nullptr);
    // The popover object survives its dismissal and may hold an older picker, so its content is
    // compared before it is taken for the one to close. A picker shown modally takes the other
    // branch.
    if (photoPickerPopover && photoPickerPopover->contentViewController() == &picker)
        photoPickerPopover->dismissPopoverAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
    m_imagePicker = nullptr;
}

void AttachmentsTableViewController::OCRorNextPhoto()
{
    auto* alert = new ui::AlertView(localizedString(kOCRorNextPhotoTitle), QString(), this, localizedString(QStringLiteral("Done")),
                                    {localizedString(QStringLiteral("OCR")), localizedString(QStringLiteral("Take Next Photo"))});
    alert->show();
}

void AttachmentsTableViewController::googleClicked()
{
    (void)openScreen(ScreenRequest(LibraryScreen::NetworkViewController).withFolder(m_model->getCurrentFolder()));
}

// Hands over the state the options depend on: the current folder, whether an album is showing and
// what is selected there.
void AttachmentsTableViewController::optionsClicked()
{
    const bool album = isAlbum(m_model->mode());
    ScreenRequest request = ScreenRequest(LibraryScreen::OptionsViewController).withFolder(m_model->getCurrentFolder());
    request.isPhotoAlbum = album;
    request.isMediaSel = m_model->isMediaSel();
    // Points at the model's own selection and not at a copy, so the model must outlive its use by
    // the options screen. Outside an album it is null.
    request.arraySelectedPhotos = album ? &m_model->arraySelectedPhotos() : nullptr;
    request.optionsDelegate = this;
    (void)openScreen(request);
}

void AttachmentsTableViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex)
{
    if (MyStringsExp::isEqualToLocalizedString(actionSheet.title(), kSelectSourceTitle)) {
        // Any other button, Cancel included, leaves the sheet without opening a picker.
        if (buttonIndex == 0 || buttonIndex == 1) {
            m_lastPickerSourceType = int(buttonIndex == 0 ? ui::ImagePickerControllerSourceType::Camera
                                                          : ui::ImagePickerControllerSourceType::SavedPhotosAlbum);
            showImagePicker(m_lastPickerSourceType);
        }
        return;
    }
    // The sharing sheet is the list's only other sheet.
    sharingSheetClickedButtonAtIndex(actionSheet, buttonIndex);
}

void AttachmentsTableViewController::emailClicked()
{
    // On a device that cannot send mail the button does nothing and shows no message.
    if (!ui::MailComposeViewController::canSendMail())
        return;
    const auto plainAlert = [](const QString& title) {
        (new ui::AlertView(localizedString(title), QString(), nullptr, localizedString(QStringLiteral("OK"))))->show();
    };
    // The modes draw on different selections: documents checked in the store for the library, and
    // the model's selected photos for an album. With nothing selected, an alert says so instead of
    // opening an empty mail.
    switch (m_model->mode()) {
    case LibraryListModel::Mode::Root:
    case LibraryListModel::Mode::Folder:
        if (isAttachmentsAvailable())
            displayComposerSheet();
        else
            plainAlert(QStringLiteral("No Files Selected."));
        break;
    case LibraryListModel::Mode::MusicLibrary: // music items are not mailed from here
        break;
    case LibraryListModel::Mode::PhotoAlbum:
        if (!m_model->arraySelectedPhotos().isEmpty())
            displayComposerSheetPhotos();
        else
            plainAlert(QStringLiteral("No Photos Selected."));
        break;
    }
}

bool AttachmentsTableViewController::isAttachmentsAvailable() { return LibraryMail::isAttachmentsAvailable(context()); }

// The documents come from the store and not from the rows on the screen, so the list's current
// search or sort has no part in it.
void AttachmentsTableViewController::displayComposerSheet() { offerMail(LibraryMail::checkedDocuments(context())); }

void AttachmentsTableViewController::displayComposerSheetPhotos()
{
    // The selection can hold music items as well as photos, as each entry is a variant; get_if
    // passes over everything that is not an asset.
    QList<media::Asset> assets;
    for (const SelectedMediaItem& item : m_model->arraySelectedPhotos())
        if (const auto* asset = std::get_if<media::Asset>(&item))
            assets << *asset;
    offerMail(LibraryMail::albumItems(assets));
}

void AttachmentsTableViewController::offerMail(LibraryMailContent content)
{
    // Made at the first mail and kept afterwards, because the composer's result comes back later
    // and has to reach the same object.
    if (!m_mailSheet)
        m_mailSheet = std::make_unique<LibraryMailSheet>(*this);
    m_mailSheet->offer(std::move(content), LibraryMail::subject());
}

void AttachmentsTableViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                                             const QString& error)
{
    if (m_mailSheet)
        m_mailSheet->mailComposeControllerDidFinishWithResult(controller, result, error);
}

void AttachmentsTableViewController::loadFlickrViewNotification()
{
    ScreenRequest request = ScreenRequest(LibraryScreen::FlickrViewController).withFolder(m_model ? m_model->getCurrentFolder() : nullptr);
    // The application keeps the item meant for upload, either as a document's identifier or as a
    // photo; both are copied into the request before the screen opens.
    if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate()) {
        // A parked document deleted meanwhile is simply not found.
        if (const auto parked = delegate->attachment())
            if (auto object = context().existingObjectWithID(*parked))
                request.attachment = dynamic_cast<Attachment*>(*object);
        request.photoEntry = delegate->photoEntry();
    }
    // Upload is offered only when there is something to send: a document that still exists or a
    // photo.
    request.isUploadAvailable = request.attachment || request.photoEntry;
    (void)openScreen(request);
}

void AttachmentsTableViewController::loadFromHttpLink(const QUrl& url)
{
    // Pushed over whatever shows, into the library's root.
    ScreenRequest request(LibraryScreen::LoadFromHttpViewController);
    request.m_url = url;
    request.animated = false;
    (void)openScreen(request);
}

void AttachmentsTableViewController::openFileActions(int row)
{
    // value() yields null for a row beyond the list, so a stale row number cannot read outside it.
    ScreenRequest request = ScreenRequest(LibraryScreen::EditAttachmentViewController)
                                .withAttachment(m_model->attachmentsArray().value(row))
                                .withFolder(m_model->getCurrentFolder());
    // The list is passed by pointer together with the row, and the model stays its owner. The
    // pointer is good only as long as the model lives.
    request.attachmentsArray = &m_model->attachmentsArray();
    request.m_indexPath = row;
    (void)openScreen(request);
}

void AttachmentsTableViewController::openMediaItem(int row)
{
    if (row < 0 || row >= m_model->mediaArray().size())
        return;
    ScreenRequest request(LibraryScreen::MediaItemEditViewController);
    // The item itself is stored in the request, so later changes to the model's list do not affect
    // the screen.
    request.mediaItem = m_model->mediaArray().at(row);
    (void)openScreen(request);
}

void AttachmentsTableViewController::openPhotoLibraryItem(int row)
{
    if (row < 0 || row >= m_model->albumsArray().size())
        return;
    ScreenRequest request(LibraryScreen::PhotoLibEditViewController);
    request.photoEntry = m_model->albumsArray().at(row);
    // Its Preview pages through the album from this photo; the list keeps the album alive.
    request.albumsArray = &m_model->albumsArray();
    request.m_indexPath = row;
    (void)openScreen(request);
}

// Opens the content for a tap on the icon: documents by their type, music and videos in the
// player, photos in the preview. Row numbers are checked against the array of the current mode
// before use.
void AttachmentsTableViewController::openRowItem(const IndexPath& indexPath)
{
    if (indexPath.section != FilesSection)
        return;
    const int row = indexPath.row;
    switch (m_model->mode()) {
    case LibraryListModel::Mode::Root:
    case LibraryListModel::Mode::Folder:
        if (row >= 0 && row < m_model->attachmentsArray().size())
            openDocument(m_model->attachmentsArray().at(row), OpeningEntry::PreviewButton, row);
        return;
    case LibraryListModel::Mode::MusicLibrary:
        if (row >= 0 && row < m_model->mediaArray().size())
            playMovie(m_model->mediaArray().at(row).filePath(), m_model->mediaArray().at(row).title());
        return;
    // Leaves the switch for the album code below; the other cases return on their own.
    case LibraryListModel::Mode::PhotoAlbum:
        break;
    }
    if (row < 0 || row >= m_model->albumsArray().size())
        return;
    const media::Asset& asset = m_model->albumsArray().at(row);
    // Videos play and photos are previewed; an asset that is neither opens nothing.
    if (asset.type() == media::AssetType::Video) {
        playMovie(asset.filePath(), asset.defaultRepresentation().filename());
    } else if (asset.type() == media::AssetType::Photo) {
        ScreenRequest request(LibraryScreen::PreviewImageViewController);
        request.albumsArray = &m_model->albumsArray();
        request.m_indexPath = row;
        (void)openScreen(request);
    }
}

void AttachmentsTableViewController::openDocument(Attachment* document, OpeningEntry entry, int row)
{
    // How a document opens depends on its extension and on where the request came from. Movies go
    // to the player with a title such as "Trip.mov", put together from name and extension; for the
    // rest, no request means that no screen opens.
    const DocumentOpening opening = documentOpeningFor(entry, document->ext());
    if (opening.opens == DocumentOpening::Opens::MoviePlayer)
        playMovie(MyStringsExp::getFilePathForAttachment(*document), document->name() + '.' + document->ext());
    else if (const auto request = documentScreenRequest(opening, entry, document, m_model->attachmentsArray(), row))
        (void)openScreen(*request);
}

void AttachmentsTableViewController::playMovie(const QString& path, const QString& title)
{
    // The callback returns the player that finished, and moviePlayBackDidFinish passes it to
    // m_playback, so that it is that player which gets forgotten.
    m_playback.play(*this, path, title, [this](media::MoviePlayer* player) { moviePlayBackDidFinish(player); });
}

void AttachmentsTableViewController::moviePlayBackDidFinish(media::MoviePlayer* player)
{
    m_playback.forget(player);
}

// ---------------------------------------------------------------------------------------------
// Web sharing

void AttachmentsTableViewController::shareButtonTapped()
{
    // One button serves both ways: while sharing is on, it stops it without a question. Otherwise
    // it needs a WiFi address before it offers what to share.
    if (m_sharingEnabled) {
        stopSharing();
        return;
    }
    if (myIPAddress().isEmpty()) {
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("Network Connection Error")),
                                        localizedString(QStringLiteral("You require an internet connection via WiFi to use this feature.")),
                                        nullptr, localizedString(QStringLiteral("OK")));
        alert->show();
        return;
    }
    // A second tap closes the sheet.
    if (m_sharingSheet && m_sharingSheet->isVisible()) {
        // Closes with the index of the Cancel button, so the second tap counts as a cancel and not
        // as a choice of mode.
        m_sharingSheet->dismissWithClickedButtonIndex(m_sharingSheet->cancelButtonIndex(), true);
        return;
    }
    // The choices depend on whether the application has any photo albums at this moment, so the
    // number of buttons varies from one sheet to the next.
    m_sharingSheet = new ui::ActionSheet(QString(), this, localizedString(QStringLiteral("Cancel")), QString(),
                                         WebSharing::sheetButtons(!applicationAssetGroups().isEmpty()));
    // On a tablet the sheet is attached to the share button; elsewhere it comes up over the view.
    if (ui::Application::sharedApplication().layout() == ui::UserInterfaceLayout::Tablet)
        m_sharingSheet->showFromBarButtonItem(mbBarButtonShare.get(), true);
    else
        m_sharingSheet->showInView(view());
}

void AttachmentsTableViewController::sharingSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex)
{
    // Since the number of buttons varies, the index is read together with the count. An index that
    // stands for no mode, such as Cancel, starts nothing.
    if (const auto mode = WebSharing::modeForButton(buttonIndex, sheet.numberOfButtons()))
        (void)startSharing(*mode);
}

std::expected<WebSharing::Labels, WebSharing::Error> AttachmentsTableViewController::startSharing(WebSharing::Mode mode)
{
    // The application learns the mode before the server starts, so it is already set when the
    // first page can be asked for.
    if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate())
        delegate->setISharedAllFiles(mode);
    auto started = startHTTPServer(mode);
    // The flag and the bar both follow the result. After a failure the next tap offers the sheet
    // again instead of trying to stop a server that did not start.
    m_sharingEnabled = started.has_value();
    slideShareBar(m_sharingEnabled);
    if (!started) {
        auto* alert = new ui::AlertView(started.error().title, started.error().message, nullptr,
                                        localizedString(QStringLiteral("OK")));
        alert->show();
    }
    return started;
}

std::expected<WebSharing::Labels, WebSharing::Error> AttachmentsTableViewController::startHTTPServer(WebSharing::Mode mode)
{
    // The photo pages need the albums: asking for them starts their reading.
    if (mode == WebSharing::SharePhotos)
        (void)applicationAssetGroups();
    auto started = m_webSharing.start(mode);
    // Sharing can be started without a loaded view; there are then no labels to fill and the
    // result alone is returned.
    if (!m_shareLabel)
        return started;
    // A failed start leaves no address of an earlier session behind.
    m_shareLabel->setText(started ? started->share : QString());
    m_bonjourShareLabel->setText(started ? started->bonjour : QString());
    if (started) {
        // Alone, the address takes the middle of the bar.
        const bool both = !started->bonjour.isEmpty();
        // The bar is 44 high and a label 20, so at 12 a single label has 12 free above and below
        // it. With both addresses it goes back to 2. The width is taken from the bar's present
        // bounds, as it may have been resized since loadView.
        m_shareLabel->setFrame(ui::RectMake(8, both ? 2 : 12, m_shareView->bounds().width() - 16, 20));
        m_bonjourShareLabel->setHidden(!both);
    }
    return started;
}

void AttachmentsTableViewController::stopSharing()
{
    // Cleared here so that the next tap on the share button starts a new session.
    m_sharingEnabled = false;
    slideShareBar(false);
    m_webSharing.stop();
}

WebSharing::Server* AttachmentsTableViewController::httpServer() const { return m_webSharing.httpServer(); }

QString AttachmentsTableViewController::myIPAddress() const { return m_webSharing.wifiAddress(); }

void AttachmentsTableViewController::slideShareBar(bool up)
{
    // The move is relative, so a repeated request must be ignored. In a view 460 high the bar's
    // top goes from 416 to 372 when it rises; a second rise would take it to 328, over the table.
    if (!m_shareView || up == m_shareBarUp)
        return;
    m_shareBarUp = up;
    const double by = up ? -kBarHeight : kBarHeight;
    ui::View::animate(0.25, [bar = m_shareView, by] {
        bar->setCenter(ui::Point(bar->center().x(), bar->center().y() + by));
    });
}
