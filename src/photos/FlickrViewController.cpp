/*
 * Joins the Flickr browser model to a table of sets and photos, a search bar and the shared alert.
 * viewDidLoad makes the model and connects its signals before it starts either an upload or the
 * first album read. From then on taps, searches and the screens pushed from here call the model,
 * and its signals come back to set the title, reload the table and drive the alert. Rows are built
 * from the model's current lists whenever the table asks, so the model stays the one holder of
 * sets, photos and check marks. It is null until the view has loaded, hence the many tests for it.
 */
#include "photos/FlickrViewController.h"
#include "photos/FlickrSlidesShowViewController.h"

#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "app/UIImageOperations.h"
#include "core/ImageResources.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/StoreFailure.h"
#include "core/ThumbnailCaches.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/FetchRequest.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "remote/RemoteLibrary.h"

using foundation::filledFormat;
using foundation::localizedString;
using photos::FlickrBrowserModel;

namespace {

// Row counts, headers and heights treat every section other than this one as photos, so a third
// section would need changes there.
constexpr int kSetsSection = 0;
constexpr int kPhotosSection = 1;
constexpr double kSearchBarHeight = 44;

const QString kBackCell = QStringLiteral("BackCell");
const QString kAlbumCell = QStringLiteral("AlbumCell");
const QString kFixedAlbumCell = QStringLiteral("FixedAlbumCell");

QString localized(const char* english) { return localizedString(QString::fromLatin1(english)); }

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

} // namespace

// The context and the user fall back to the application's when empty; the store source is kept as
// given.
FlickrViewController::FlickrViewController(StoreContextSource store, ContextSource context, std::function<QString()> userID)
    : m_store(std::move(store))
    , m_contextSource(context ? std::move(context) : photos::applicationFlickrContext())
    , m_userID(userID ? std::move(userID) : photos::applicationFlickrUserID())
{
}

FlickrViewController::~FlickrViewController()
{
    // The model goes first, while everything its callbacks reach through this still exists.
    m_model.reset();
    if (m_tableView) {
        // The table and the search bar hold plain pointers to this screen, which are taken back in
        // case the views live longer.
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_searchBarView)
        m_searchBarView->setDelegate(nullptr);
}

Folder* FlickrViewController::folder() const { return m_folder.get(); }
void FlickrViewController::setFolder(Folder* folder) { m_folder.set(folder); }
Attachment* FlickrViewController::attachment() const { return m_attachment.get(); }
void FlickrViewController::setAttachment(Attachment* attachment) { m_attachment.set(attachment); }

void FlickrViewController::loadView()
{
    const remote::RemoteScreenFrame frame = remote::makeRemoteScreenFrame();
    const double width = frame.view->bounds().width();
    m_theme = frame.theme;
    m_toolbar = frame.toolbar;
    m_title = frame.title;
    // The bar titles are plain English at this point; viewDidLoad replaces them with localized
    // ones.
    m_backButton = ui::BarButtonItem::withTitle(QStringLiteral("Back"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { backClicked(); });
    m_editButton = ui::BarButtonItem::withTitle(QStringLiteral("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { editButtonClicked(); });
    m_refreshButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, this,
                                                        [this](ui::BarButtonItem&) { getAlbumClicked(); });
    m_actionButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                       [this](ui::BarButtonItem&) { actionClicked(); });
    // The two flexible spaces share the free width, which keeps the title between Back and the
    // buttons on the right.
    m_toolbar->setItems({m_backButton, remote::flexibleSpace(), ui::BarButtonItem::withCustomView(m_title),
                         remote::flexibleSpace(), m_refreshButton, m_editButton, m_actionButton});
    m_searchBarView = new ui::SearchBar(ui::RectMake(0, remote::kToolbarHeight, width, kSearchBarHeight));
    m_searchBarView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_searchBarView->setDelegate(this);
    frame.view->addSubview(m_searchBarView);
    // The table begins below both bars, so its top must follow any change to the toolbar's or the
    // search bar's height.
    m_tableView = remote::addRemoteTable(*frame.view, remote::kToolbarHeight + kSearchBarHeight, this, this);
    setView(frame.view);
}

void FlickrViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    FlickrTableViewCell::registerNib();
    const auto barStyle = ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle());
    m_toolbar->setBarStyle(barStyle);
    m_searchBarView->setBarStyle(barStyle);
    m_theme->setImage(Operations::getCurrentGoogleTheme());
    m_backButton->setTitle(localized("Back"));
    m_editButton->setTitle(localized("Edit"));
    m_title->setText(localized("Flickr"));
    m_pictureReloads = std::make_unique<remote::PictureReloads>(m_tableView);

    // The model is connected before it is asked for anything, so that a signal sent during the
    // first call is not lost.
    m_model = std::make_unique<FlickrBrowserModel>(m_contextSource(), m_userID);
    connectModel();
    // An upload takes the place of the first album read. If there turns out to be nothing to
    // upload, control falls through to that read. The second argument is true only for a single
    // photo entry.
    if (m_isUploadAvailable) {
        if (std::optional<QList<photos::FlickrUploadItem>> items = uploadList()) {
            m_model->startUpload(std::move(*items), m_photoEntry.has_value());
            return;
        }
    }
    m_model->getAlbumClicked();
}

// Picks one source, in this order: the photo entry, the chosen photos, the attachment, and last
// the checked pictures of the library. The first one present decides alone. No value means there
// is nothing to upload, and the caller then reads the album instead.
std::optional<QList<photos::FlickrUploadItem>> FlickrViewController::uploadList() const
{
    QList<photos::FlickrUploadItem> items;
    if (m_photoEntry) {
        items << photos::FlickrUploadItem{remote::uploadItemFor(*m_photoEntry), MyStringsExp::dateAsStringFor(*m_photoEntry)};
        return items;
    }
    // A list that is present but empty ends the search here: the attachment and the checked
    // pictures are not considered.
    if (m_arraySelectedPhotos) {
        for (const auto& chosen : *m_arraySelectedPhotos) {
            // The variant's other kind, a media item, still gets an entry, with a message in place
            // of data. Two assets and one media item thus give three entries, and the refused one
            // keeps its place in the order.
            if (const auto* asset = std::get_if<media::Asset>(&chosen))
                items << photos::FlickrUploadItem{remote::uploadItemFor(*asset), localized("Photo")};
            else
                items << photos::FlickrUploadItem{remote::UploadItem{std::get<media::MediaItem>(chosen).title(), QString(),
                                                                     QByteArray(), localized("Only photos and videos go to Flickr.")},
                                                  QString()};
        }
        return items.isEmpty() ? std::nullopt : std::optional(items);
    }
    if (const Attachment* document = m_attachment.get()) {
        items << photos::FlickrUploadItem{remote::uploadItemFor(*document), document->name()};
        return items;
    }
    store::ManagedObjectContext* context = contextOf(m_store);
    // Without an open store there can be no checked pictures.
    if (!context)
        return std::nullopt;
    // The checked pictures, by their custom order; the extensions compare exactly as stored.
    static const QStringList pictures{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg"};
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    request.sortDescriptors = {store::SortDescriptor{QStringLiteral("orderedBy"), true}};
    // The extension is tested after the fetch and with case: a checked file stored as "jpg" is
    // taken, one stored as "JPG" or "pdf" is passed over.
    for (Attachment* checked : fetchOrExit<Attachment>(*context, request))
        if (pictures.contains(checked->ext()))
            items << photos::FlickrUploadItem{remote::uploadItemFor(*checked), checked->name()};
    return items.isEmpty() ? std::nullopt : std::optional(items);
}

// Called once for each model: a second call would connect every signal twice and show each alert
// twice. The connections name this as their context, so Qt drops them when either side goes.
void FlickrViewController::connectModel()
{
    FlickrBrowserModel* model = m_model.get();
    // The lambdas keep using this reference after the function has returned. It names the shared
    // alert and not a local object, so it does not dangle.
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    model->setArrival([this](const QString& path, const QString& name, const QString& ext) -> remote::Result<void> {
        // The store is looked up at each arrival and not once at connection, so a download that
        // ends while no store is open is reported as a failure.
        store::ManagedObjectContext* context = contextOf(m_store);
        if (!context)
            return std::unexpected(remote::Failure{localized("The library is not open.")});
        // The target folder is also read at arrival, so a folder set during the download counts.
        // An error goes back to the model with the library's own message.
        auto added = moveFileIntoLibrary(*context, path, name, ext, m_folder.get());
        if (!added)
            return std::unexpected(remote::Failure{added.error().message});
        return {};
    });
    // This screen is handed over as the alert's delegate, which is how a click on it reaches
    // alertViewClickedButtonAtIndex.
    connect(model, &FlickrBrowserModel::busy, this, [this, &alert](const QString& text, bool withBar) {
        if (withBar)
            alert.showBusyAlertMessageWithProgressBar(text, this);
        else
            alert.showBusyAlertMessage(text, this);
    });
    connect(model, &FlickrBrowserModel::busyTitle, this, [&alert](const QString& text) {
        // The bar goes back to 0 before the text changes, so the new title does not appear over
        // the old title's progress.
        alert.updateProgress(0);
        alert.updateAlertTitle(text);
    });
    connect(model, &FlickrBrowserModel::progress, this, [&alert](float fraction) { alert.updateProgress(fraction); });
    connect(model, &FlickrBrowserModel::idle, this, [&alert] { alert.hideBusyAlertMessage(); });
    connect(model, &FlickrBrowserModel::rowsChanged, this, [this] {
        // Only the fixed title "Flickr" is translated; any other title is shown as the model gives
        // it.
        if (m_title && m_model)
            m_title->setText(m_model->listTitle() == QLatin1String("Flickr") ? localized("Flickr") : m_model->listTitle());
        updateUserInterface();
    });
    connect(model, &FlickrBrowserModel::apiFailed, this, [&alert](const QString& description) {
        // Takes the busy alert down itself and does not rely on idle having come first, so the
        // message is not shown along with it.
        alert.hideBusyAlertMessage();
        photos::showFlickrFailure(QStringLiteral("API Failed"), description, QStringLiteral("Dismiss"));
    });
    connect(model, &FlickrBrowserModel::alert, this, [&alert](const QString& title, const QString& message) {
        alert.hideBusyAlertMessage();
        alert.alertWithTitle(title, message);
    });
}

bool FlickrViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    // The shared alert decides, so the answer can change while the screen is up.
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

void FlickrViewController::updateUserInterface()
{
    if (m_tableView)
        m_tableView->reloadData();
}

// A null image has two meanings, no usable address or no picture in the cache yet; callers that
// must tell them apart look at the photo's id or address themselves.
graphics::Image FlickrViewController::thumbnailFor(const QVariantMap& photo)
{
    const QUrl address = m_contextSource().photoSourceURL(photo, QStringLiteral("s"));
    if (!address.isValid() || address.isEmpty())
        return {};
    return thumbnailCachesOr(m_ownThumbnails).cachedImageForURL(address);
}

// A missing model or a row out of range gives an empty map, so callers test the map or its photo
// id and need no bounds check of their own.
QVariantMap FlickrViewController::photoAt(int row) const
{
    const QVariantList photos = m_model ? m_model->photos() : QVariantList();
    return row >= 0 && row < photos.size() ? photos.at(row).toMap() : QVariantMap();
}

// Actions of the interface.

void FlickrViewController::backClicked()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void FlickrViewController::getAlbumClicked()
{
    if (m_model)
        m_model->getAlbumClicked();
}

void FlickrViewController::editButtonClicked()
{
    if (!m_tableView)
        return;
    // The table's own state is the only record of the mode, and the button's title is derived from
    // it.
    const bool editing = !m_tableView->isEditing();
    m_tableView->setEditing(editing, true);
    m_editButton->setTitle(localized(editing ? "Done" : "Edit"));
}

void FlickrViewController::actionClicked()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model)
        return;
    // The sheet's choices return through the delegate methods below, which pass them to the model.
    auto* sheet = new FlickrActionsTableViewController;
    sheet->setDelegate(this);
    // Taken when the sheet is opened; the sheet is not told of later changes.
    sheet->setIsSelected(!m_model->arrayFilesToGet().isEmpty());
    navigation->pushViewController(sheet, true);
}

void FlickrViewController::checkButtonTapped(ui::Control& sender)
{
    // Cells are reused and do not know their row, so it is found from the touched control. The tap
    // then takes the accessory path, which keeps the toggling in one place.
    if (const std::optional<ui::IndexPath> indexPath = m_tableView ? m_tableView->indexPathForRowOfTouch(sender) : std::nullopt)
        tableViewAccessoryButtonTappedForRowWithIndexPath(*m_tableView, *indexPath);
}

void FlickrViewController::previewButtonTapped(ui::Control& sender)
{
    const std::optional<ui::IndexPath> indexPath = m_tableView ? m_tableView->indexPathForRowOfTouch(sender) : std::nullopt;
    // The button does nothing on a row without a photo id, since the slide show could make no
    // address for it.
    if (indexPath && indexPath->section == kPhotosSection && !photos::flickrPhotoId(photoAt(indexPath->row)).isEmpty())
        openSlidesShow(indexPath->row);
}

void FlickrViewController::openSlidesShow(int row)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model)
        return;
    auto* show = new FlickrSlidesShowViewController(nullptr, m_contextSource);
    // The reply and the set flag must describe the same list: the show looks under
    // "photoset.photo" or "photos.photo" according to the flag, and with the wrong one it would
    // find no photos.
    show->setPhotosDictionary(m_model->photosDictionary());
    show->setM_indexPath(row);
    show->setPhotosSetsDictionary({});
    show->setIsPhotoset(m_model->isPhotoset());
    navigation->pushViewController(show, true);
}

// The actions sheet.

void FlickrViewController::flickrDownloadSelected()
{
    if (m_model)
        m_model->flickrDownloadSelected();
}

void FlickrViewController::flickrUnSelectAll()
{
    if (m_model)
        m_model->flickrUnSelectAll();
}

void FlickrViewController::flickrSelectAll()
{
    if (m_model)
        m_model->flickrSelectAll();
}

void FlickrViewController::flickrLogOut()
{
    // The stored token is replaced before the screen leaves; the return to the root happens even
    // without an application delegate.
    if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate())
        delegate->setAndStoreFlickrAuthToken(QString());
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The edits the screens above this one ask for.

void FlickrViewController::setMetaAndPermForPhoto(const QString& photoId, const QString& title, const QString& description,
                                                  bool isPublic, bool isFriend, bool isFamily, bool isMetaChanged,
                                                  bool isPermChanged)
{
    // Before the view has loaded there is no model, and the edit is dropped without a message. The
    // same holds for the other edits below.
    if (m_model)
        m_model->setMetaAndPermForPhoto(photoId, title, description, isPublic, isFriend, isFamily, isMetaChanged,
                                        isPermChanged);
}

void FlickrViewController::deletePhoto(const QString& photoId)
{
    if (m_model)
        m_model->deletePhoto(photoId);
}

void FlickrViewController::addPhotoToSet(const QString& setId, const QString& photoId)
{
    // The set picker leaves right after this call. The request belongs to the model, so it does
    // not depend on the picker staying.
    if (m_model)
        m_model->addPhotoToSet(setId, photoId);
}

void FlickrViewController::removePhotoFromSet(const QString& setId, const QString& photoId)
{
    if (m_model)
        m_model->removePhotoFromSet(setId, photoId);
}

void FlickrViewController::createPhotoSet(const QString& photoId, const QString& title, const QString& description)
{
    if (m_model)
        m_model->createPhotoSet(photoId, title, description);
}

void FlickrViewController::updatePhotoSet(const QString& setId, const QString& title, const QString& description)
{
    if (m_model)
        m_model->updatePhotoSet(setId, title, description);
}

// The search bar.

void FlickrViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    // The keyboard goes first. The text is passed on as typed, even when it is empty.
    searchBar.resignFirstResponder();
    if (m_model)
        m_model->tagSearch(searchBar.text());
}

// Cancelling only puts the keyboard away; the list on show stays and no new search is made.
void FlickrViewController::searchBarCancelButtonClicked(ui::SearchBar& searchBar) { searchBar.resignFirstResponder(); }

void FlickrViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int)
{
    // The busy alert is recognized by its localized message, and clicks on other alerts are
    // ignored. If the busy alert's message changes, this text must change with it, or its button
    // would no longer stop anything.
    if (!MyStringsExp::isEqualToLocalizedString(alertView.message(), QStringLiteral("Please wait...")))
        return;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // The browser goes with its call and its download.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The table.

int FlickrViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    if (!m_model)
        return 0;
    // The cell method relies on this count: it expects either the single ".." row or the sets
    // followed by the two fixed lists.
    return section == kSetsSection ? m_model->setSectionRows() : int(m_model->photos().size());
}

QString FlickrViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localized(section == kSetsSection ? "Sets" : "Photos");
}

double FlickrViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    return indexPath.section == kSetsSection ? 44 : 75;
}

ui::TableViewCell* FlickrViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath)
{
    // The model is used below without a test, because without one the row count is 0 and the table
    // asks for no cells.
    const QColor first = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    if (indexPath.section == kSetsSection) {
        // Reuses a waiting cell or makes a new one. A cell keeps the style it was created with, so
        // one identifier must go with one style: kBackCell is the Subtitle kind, the other two are
        // Default.
        const auto plain = [&tableView](const QString& identifier, ui::TableViewCellStyle style) {
            ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
            return cell ? cell : new ui::TableViewCell(style, identifier);
        };
        // While the model shows its up row, the whole section is that row, and the list of sets is
        // not consulted.
        if (m_model->showsUpRow()) {
            ui::TableViewCell* cell = plain(kBackCell, ui::TableViewCellStyle::Subtitle);
            cell->textLabel()->setText(QStringLiteral(".."));
            cell->textLabel()->setTextColor(first);
            cell->detailTextLabel()->setText(QString());
            cell->imageView()->setImage(named("Back"));
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            return cell;
        }
        const QVariantList sets = m_model->sets();
        // Sets come first, then the fixed lists. With three sets, rows 0 to 2 are sets, row 3 is
        // "Recent" and row 4 is "Interesting".
        const bool isSet = indexPath.row < sets.size();
        ui::TableViewCell* cell = plain(isSet ? kAlbumCell : kFixedAlbumCell, ui::TableViewCellStyle::Default);
        if (isSet) {
            const QVariantMap set = sets.at(indexPath.row).toMap();
            // The two-argument arg() fills both places in one pass, so a "%2" inside a title is
            // left as it is. A set titled "Trip" with photos "12" reads "Trip (12)".
            cell->textLabel()->setText(QStringLiteral("%1 (%2)").arg(FlickrBrowserModel::setText(set, QStringLiteral("title")),
                                                                    set.value(QStringLiteral("photos")).toString()));
            // The detail button leads to the set's editor through the accessory method; the fixed
            // lists have no editor and get a plain arrow.
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
        } else {
            const bool interesting = indexPath.row == sets.size() + 1;
            // The 500 is fixed text and not a count taken from a reply.
            cell->textLabel()->setText(QStringLiteral("%1 (500)").arg(localized(interesting ? "Interesting" : "Recent")));
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        }
        cell->textLabel()->setTextColor(first);
        cell->imageView()->setImage(named("PhotoAlbum"));
        return cell;
    }
    // The cast gives null both when no cell is waiting and when the waiting one is of another
    // class; either way a new one is loaded with this screen as its owner.
    auto* cell = qobject_cast<FlickrTableViewCell*>(tableView.dequeueReusableCellWithIdentifier(FlickrTableViewCell::kPhotoCell));
    if (!cell)
        cell = FlickrTableViewCell::loadFromNib(this, FlickrTableViewCell::kPhotoCell);
    const QVariantMap photo = photoAt(indexPath.row);
    // A reused cell still shows its last photo, so every view that varies by photo is set again,
    // on each branch.
    cell->setPhotoDictionary(photo);
    cell->labelName()->setText(photo.value(QStringLiteral("title")).toString());
    cell->labelName()->setTextColor(first);
    graphics::Image picture;
    // The spinner turns only for a photo that has an id but no picture yet. One without an id has
    // nothing to wait for, so its spinner is stopped explicitly in case the cell was left
    // spinning.
    if (!photos::flickrPhotoId(photo).isEmpty()) {
        picture = thumbnailFor(photo);
        if (picture.isNull())
            cell->m_actIndLoadImage()->startAnimating();
        else
            cell->m_actIndLoadImage()->stopAnimating();
    } else {
        cell->m_actIndLoadImage()->stopAnimating();
    }
    // The placeholder covers both cases without a picture, the one still awaited and the one that
    // cannot be fetched.
    cell->m_docTypeImg()->setImage(picture.isNull() ? named("image") : picture, ui::ControlStateNormal);
    if (m_model->isPhotoset()) {
        // Cleared explicitly, or a reused cell would keep the visibility text of a photo from
        // another list.
        cell->m_lbExt()->setText(QString());
    } else {
        cell->m_lbExt()->setText(flickrVisibilityText(photo));
        cell->m_lbExt()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());
    }
    // The mark is asked of the model and never kept in the cell, so scrolling or selecting all
    // cannot leave a stale one after a reload.
    cell->checkButton()->setImage(named(m_model->isChecked(photo) ? "checkAll" : "uncheckAll"), ui::ControlStateNormal);
    return cell;
}

void FlickrViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!m_model)
        return;
    if (indexPath.section == kSetsSection) {
        // The row is passed on as it is, so the model must number the up row, the sets and the
        // fixed lists in the order the cells show them.
        m_model->openSetRow(indexPath.row);
        return;
    }
    const QVariantMap photo = photoAt(indexPath.row);
    if (photos::flickrPhotoId(photo).isEmpty())
        return;
    // Photos with selectedSet() at -1, or of a photoset, go on to the details screen. For any
    // other list, such as selectedSet() 4 with isPhotoset() false, the tap opens the slide show.
    const bool ownOrSet = m_model->selectedSet() == -1 || m_model->isPhotoset();
    if (!ownOrSet) {
        openSlidesShow(indexPath.row);
        return;
    }
    ui::NavigationController* navigation = navigationController();
    // The same small address that thumbnailFor uses; without it the details screen is not opened.
    // The thumbnail may still be null if it is not in the cache yet.
    const QUrl small = m_contextSource().photoSourceURL(photo, QStringLiteral("s"));
    if (!navigation || !small.isValid() || small.isEmpty())
        return;
    auto* details = new FlickrPhotoDetailsViewController(m_contextSource, m_userID);
    details->setPhotoDictionary(photo);
    details->setPhotoImage(thumbnailFor(photo));
    // Set before the push, so that edits made on the details screen come back to the methods
    // above.
    details->setDelegate(this);
    navigation->pushViewController(details, true);
}

void FlickrViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    if (!m_model)
        return;
    if (indexPath.section == kSetsSection) {
        const QVariantList sets = m_model->sets();
        ui::NavigationController* navigation = navigationController();
        // Only real sets have an editor. With three sets, rows 3 and 4 are the fixed lists and
        // stop here, as does the up row.
        if (m_model->showsUpRow() || indexPath.row < 0 || indexPath.row >= sets.size() || !navigation)
            return;
        auto* editor = new EditSetMetaViewController;
        editor->setPhotoSetEntry(sets.at(indexPath.row).toMap());
        editor->setDelegate(this);
        navigation->pushViewController(editor, true);
        return;
    }
    const QVariantMap photo = photoAt(indexPath.row);
    // An empty map means the row no longer exists, and there is nothing to mark.
    if (!photo.isEmpty())
        m_model->toggleCheck(photo);
}

bool FlickrViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // The one rule for deletion: the editing style and the commit both ask here, so a row offers
    // Delete exactly when the commit would accept it.
    return m_model && indexPath.section == kPhotosSection && m_model->canDeletePhotos();
}

ui::TableViewCellEditingStyle FlickrViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                                         const ui::IndexPath& indexPath)
{
    return tableViewCanEditRowAtIndexPath(tableView, indexPath) ? ui::TableViewCellEditingStyle::Delete
                                                                : ui::TableViewCellEditingStyle::None;
}

void FlickrViewController::tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                       const ui::IndexPath& indexPath)
{
    // Asked again at the commit, because the model's list may have changed since the row offered
    // its button.
    if (style != ui::TableViewCellEditingStyle::Delete || !tableViewCanEditRowAtIndexPath(tableView, indexPath))
        return;
    const QString id = photos::flickrPhotoId(photoAt(indexPath.row));
    // Only the request is made here. The row is not taken out of the table, which is redrawn when
    // the model reports changed rows.
    if (!id.isEmpty())
        m_model->deletePhoto(id);
}
