/*
 * Browses the albums and photos of one account in a two-section table and turns taps, edits and
 * searches into calls on a PicasaBrowserModel. The model is made in viewDidLoad, once the views
 * exist and if the account is still there; until then the methods that need it do nothing. What
 * the model does comes back as signals, wired in connectModel, which reload the table, set the
 * title and drive the shared alert. The details screens and the new album form report to this
 * object as their delegate, and their requests are passed on to the model.
 */
#include "photos/PicasaViewController.h"
#include "photos/PicasaSlidesShowViewController.h"

#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/Notifications.h"
#include "core/ThumbnailCaches.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "remote/RemoteScreenFrame.h"

using clients::PicasaEntry;
using foundation::filledFormat;
using foundation::localizedString;
using photos::PicasaBrowserModel;

namespace {

// The sections of the table. The first holds the albums and also the up row and the "Add New
// Album" row, so a row number there does not by itself stand for an album.
constexpr int kAlbumsSection = 0;
constexpr int kPhotosSection = 1;
constexpr double kSearchBarHeight = 44;

// The position of a title is cast to photos::SortKey in toggleSortCriteria, so this order has to
// follow that enum.
const QStringList kSortTitles = {QStringLiteral("Date"), QStringLiteral("Name"), QStringLiteral("Type"),
                                 QStringLiteral("Size")};
// The two special rows have identifiers of their own, as their cells differ in style from each
// other and in class from the entry cells, and must not be reused for one another.
const QString kAddAlbumCell = QStringLiteral("AddAlbumCell");
const QString kBackCell = QStringLiteral("BackCell");
// Also the mark by which alertViewClickedButtonAtIndex recognises the question, so both places
// have to use this one text.
const QString kDownloadQuestion = QStringLiteral("Download file?");

QString localized(const char* english) { return localizedString(QString::fromLatin1(english)); }

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

} // namespace

// Both arguments are sources and not the things themselves: the service is asked for when the view
// loads, the store context each time an upload list or an arrived file needs it.
PicasaViewController::PicasaViewController(StoreContextSource context, ServiceSource service)
    : m_context(std::move(context))
    , m_serviceSource(std::move(service))
{
}

PicasaViewController::~PicasaViewController()
{
    // What is in flight stops before the views it would touch.
    m_model.reset();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The table and the search bar call back into this object, so they are told to stop before it
    // goes. They are null if the view was not loaded.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_searchBarView)
        m_searchBarView->setDelegate(nullptr);
}

Accounts* PicasaViewController::account() const { return m_account.get(); }
void PicasaViewController::setAccount(Accounts* account) { m_account.set(account); }
Folder* PicasaViewController::folder() const { return m_folder.get(); }
void PicasaViewController::setFolder(Folder* folder) { m_folder.set(folder); }
Attachment* PicasaViewController::attachment() const { return m_attachment.get(); }
void PicasaViewController::setAttachment(Attachment* attachment) { m_attachment.set(attachment); }

void PicasaViewController::loadView()
{
    const remote::RemoteScreenFrame frame = remote::makeRemoteScreenFrame();
    const double width = frame.view->bounds().width();
    m_theme = frame.theme;
    m_toolbar = frame.toolbar;
    m_title = frame.title;
    // The titles are plain English here; viewDidLoad replaces them with the localised ones.
    m_backButton = ui::BarButtonItem::withTitle(QStringLiteral("Back"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { backClicked(); });
    m_editButton = ui::BarButtonItem::withTitle(QStringLiteral("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { editButtonClicked(); });
    m_refreshButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, this,
                                                        [this](ui::BarButtonItem&) { getAlbumClicked(); });
    m_toolbar->setItems({m_backButton, remote::flexibleSpace(), ui::BarButtonItem::withCustomView(m_title),
                         remote::flexibleSpace(), m_refreshButton, m_editButton});
    m_searchBarView = new ui::SearchBar(ui::RectMake(0, remote::kToolbarHeight, width, kSearchBarHeight));
    m_searchBarView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_searchBarView->setDelegate(this);
    frame.view->addSubview(m_searchBarView);
    // The bars are stacked by hand, each starting where the one above ends: toolbar, search bar,
    // sort bar, table. With a toolbar 44 high the sort bar would start at 44 + 44 = 88.
    const double sortTop = remote::kToolbarHeight + kSearchBarHeight;
    m_sortControl = remote::addSortBar(*frame.view, sortTop, kSortTitles, int(photos::SortKey::Date));
    m_sortControl->addTarget(this, [this](ui::Control&) { toggleSortCriteria(); }, ui::ControlEventValueChanged);
    m_tableView = remote::addRemoteTable(*frame.view, sortTop + remote::kSortBarHeight, this, this);
    setView(frame.view);
}

void PicasaViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    PicassaTableViewCell::registerNib();
    remote::applyRemoteTheme({view(), m_theme, m_toolbar, m_title}, *m_sortControl, kSortTitles);
    m_searchBarView->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle()));
    m_backButton->setTitle(localized("Back"));
    m_editButton->setTitle(localized("Edit"));
    // The "Add New Album" row is there while editing, and its form opens through a plain
    // selection. Without this setting a tap on that row would do nothing.
    m_tableView->setAllowsSelectionDuringEditing(true);
    showTitle();

    m_pictureReloads = std::make_unique<remote::PictureReloads>(m_tableView);

    // Without an account no model is made. The table then has no rows, and the actions that need
    // the model return early.
    const Accounts* record = m_account.get();
    if (!record) {
        TessadriveAlert::sharedTessadriveAlert().alertWithMessage(localized("The account no longer exists."));
        return;
    }
    m_model = std::make_unique<PicasaBrowserModel>(m_serviceSource(), record->login(), record->password());
    // The signals are connected before the first fetch, so that its start and its end both reach
    // the alert.
    connectModel();
    m_model->fetchAllAlbums();
}

// Gives the model its two callbacks and ties its signals to the alert, the title and the table.
// The alert is the shared one, so the lambdas may keep a reference to it after this method
// returns. The signals name this object as their receiver, which ends the connections when it is
// destroyed.
void PicasaViewController::connectModel()
{
    PicasaBrowserModel* model = m_model.get();
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    // The photo entry and the selected photos are copied as they are now. The attachment is read
    // again when the list is asked for, because its record may be gone by then.
    photos::PicasaUploadSources sources{m_attachment.get(), m_photoEntry, m_arraySelectedPhotos};
    model->setUploadList(
        [this, sources]() -> std::optional<QList<photos::UploadItem>> {
            // Asked for at each call, as the library may be closed between two uploads; then there
            // is no list at all, which is not the same as an empty one.
            store::ManagedObjectContext* context = contextOf(m_context);
            if (!context)
                return std::nullopt;
            photos::PicasaUploadSources now = sources;
            now.attachment = m_attachment.get();
            return photos::picasaUploadList(*context, now);
        },
        m_photoEntry.has_value());
    // Moves a file that has arrived into the library, under the folder set at that moment. A
    // closed library or a failed move goes back to the model as a failure with its message.
    model->setArrival([this](const QString& path, const QString& name, const QString& ext) -> remote::Result<void> {
        store::ManagedObjectContext* context = contextOf(m_context);
        if (!context)
            return std::unexpected(remote::Failure{localized("The library is not open.")});
        auto added = moveFileIntoLibrary(*context, path, name, ext, m_folder.get());
        if (!added)
            return std::unexpected(remote::Failure{added.error().message});
        return {};
    });
    connect(model, &PicasaBrowserModel::listingStarted, this,
            [this, &alert] { alert.showBusyAlertMessage(localized("Getting Albums list"), this); });
    connect(model, &PicasaBrowserModel::listingEnded, this, [&alert] { alert.hideBusyAlertMessage(); });
    // The title depends on the model's view and selected album, which may have changed along with
    // the rows, so both are brought up to date together.
    connect(model, &PicasaBrowserModel::rowsChanged, this, [this] {
        showTitle();
        updateUI();
    });
    // The busy alert goes first, so that the message does not have to share the screen with it.
    connect(model, &PicasaBrowserModel::message, this, [&alert](const QString& text) {
        alert.hideBusyAlertMessage();
        alert.alertWithMessage(text);
    });
    // With nothing to send there is no reason to pick an album, so the browser leaves again, one
    // screen back.
    connect(model, &PicasaBrowserModel::nothingToUpload, this, [this, &alert] {
        alert.alertWithTitle(localized("No Files Selected."));
        if (ui::NavigationController* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    });
    connect(model, &PicasaBrowserModel::uploadItemStarted, this,
            [this, &alert](int position, int count, const QString& name, bool single) {
                // A single upload gets a title without numbers. In a series the first file opens
                // the alert and the later ones reuse it, with the bar set back to 0 and a new
                // title: the second of 3 files reads "Uploading file 2 of 3" and its name.
                if (single) {
                    alert.showBusyAlertMessageWithProgressBar(filledFormat(localized("Uploading file %@"), {name}), this);
                    return;
                }
                const QString title = filledFormat(localized("Uploading file %d of %d %@"),
                                                   {QString::number(position), QString::number(count), name});
                if (position == 1) {
                    alert.showBusyAlertMessageWithProgressBar(title, this);
                } else {
                    alert.updateProgress(0);
                    alert.updateAlertTitle(title);
                }
            });
    connect(model, &PicasaBrowserModel::uploadProgress, this, [&alert](qint64 sent, qint64 total) {
        // A total of 0 would divide by zero and is passed over. 512 bytes sent of 2048 set the bar
        // to 0.25.
        if (total != 0)
            alert.updateProgress(float(sent) / float(total));
    });
    connect(model, &PicasaBrowserModel::uploadEnded, this, [&alert] { alert.hideBusyAlertMessage(); });
    connect(model, &PicasaBrowserModel::downloadStarted, this, [this, &alert](const QString& title) {
        alert.showBusyAlertMessageWithProgressInfo(filledFormat(localized("Downloading file %@"), {title}), this);
    });
    connect(model, &PicasaBrowserModel::downloadProgress, this, [&alert](qint64 received, qint64 size) {
        const QString got = Bytes::prettyBytes(received);
        // When the size is not known to be above 0, just the amount received is shown, without a
        // slash and a total.
        alert.updateProgressInfo(size > 0 ? QStringLiteral("%1/%2").arg(got, Bytes::prettyBytes(size)) : got);
    });
    connect(model, &PicasaBrowserModel::downloadEnded, this, [&alert] { alert.hideBusyAlertMessage(); });
    connect(model, &PicasaBrowserModel::changeStarted, this,
            [this, &alert](const QString& text) { alert.showBusyAlertMessage(text, this); });
    connect(model, &PicasaBrowserModel::changeEnded, this, [&alert] { alert.hideBusyAlertMessage(); });
}

bool PicasaViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    // The alert decides, so the screen turns only when the alert allows it.
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

void PicasaViewController::showTitle()
{
    if (!m_title)
        return;
    // A search leaves the title that was there before it.
    if (m_model && m_model->view() == PicasaBrowserModel::View::Search)
        return;
    // The album's title shows inside an album, and also during an upload, when the view may still
    // be the list of albums. Otherwise the title is the general one, or the request to pick an
    // album when uploading is available.
    if (m_model && m_model->selectedAlbum() && (m_model->view() == PicasaBrowserModel::View::Album || m_model->isUploading()))
        m_title->setText(m_model->selectedAlbum()->title);
    else
        m_title->setText(localized(m_isUploadAvailable ? "Pick Album to UL" : "Picasa"));
}

void PicasaViewController::updateUI()
{
    if (m_tableView)
        m_tableView->reloadData();
}

graphics::Image PicasaViewController::pictureFor(const QUrl& url)
{
    return thumbnailCachesOr(m_ownThumbnails).cachedImageForURL(url);
}

// The cells and the details screens may outlive the browser for a turn; they then get nothing.
std::function<graphics::Image(const QUrl&)> PicasaViewController::pictureSource()
{
    return [self = QPointer<PicasaViewController>(this)](const QUrl& url) {
        return self ? self->pictureFor(url) : graphics::Image();
    };
}

// Actions of the interface.

void PicasaViewController::getAlbumClicked()
{
    if (m_model)
        m_model->refresh();
}

void PicasaViewController::backClicked()
{
    // Leaves the browser altogether, however deep it is in an album; going from an album back to
    // the list is the work of the up row.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void PicasaViewController::toggleSortCriteria()
{
    // A missing control counts as segment -1, which the range check drops together with "no
    // selection". Only 0 to 3 reach the cast to the sort key.
    const int segment = m_sortControl ? m_sortControl->selectedSegmentIndex() : -1;
    if (m_model && segment >= 0 && segment < kSortTitles.size())
        m_model->setSortKey(photos::SortKey(segment));
}

void PicasaViewController::editButtonClicked()
{
    if (!m_tableView || !m_model)
        return;
    // The state to change to, not the present one: the button reads "Done" while editing is on.
    const bool editing = !m_tableView->isEditing();
    m_editButton->setTitle(localized(editing ? "Done" : "Edit"));
    // Outside the list of albums there is no row to add, so the mode just switches. In the list,
    // the extra row goes in at the number of albums: with 5 albums in rows 0 to 4 it is row 5.
    if (m_model->view() != PicasaBrowserModel::View::Albums) {
        m_tableView->setEditing(editing, true);
        return;
    }
    // The "Add New Album" row comes and goes with the edit mode, after the albums.
    m_tableView->setEditingWithRow(editing, {kAlbumsSection, int(m_model->albums().size())});
}

std::optional<ui::IndexPath> PicasaViewController::rowOfTouch(ui::Control& sender) const
{
    return m_tableView ? m_tableView->indexPathForRowOfTouch(sender) : std::nullopt;
}

// Gives a pointer into the model's own list, so it holds only until that list changes; callers
// that need the entry longer copy it. Album rows are looked up only in the list of albums, so that
// the up row of another view is not taken for the first album. A row past the end, such as the
// "Add New Album" row, gives null.
const PicasaEntry* PicasaViewController::entryAt(const ui::IndexPath& indexPath) const
{
    if (!m_model)
        return nullptr;
    if (indexPath.section == kPhotosSection) {
        const QList<PicasaEntry>& photos = m_model->photos();
        return indexPath.row >= 0 && indexPath.row < photos.size() ? &photos.at(indexPath.row) : nullptr;
    }
    if (m_model->view() != PicasaBrowserModel::View::Albums)
        return nullptr;
    const QList<PicasaEntry>& albums = m_model->albums();
    return indexPath.row >= 0 && indexPath.row < albums.size() ? &albums.at(indexPath.row) : nullptr;
}

void PicasaViewController::checkButtonTapped(ui::Control& sender)
{
    // Handled just like a tap on the row's accessory. A found row also means that the table is
    // there, so it can be dereferenced.
    if (const std::optional<ui::IndexPath> indexPath = rowOfTouch(sender))
        tableViewAccessoryButtonTappedForRowWithIndexPath(*m_tableView, *indexPath);
}

void PicasaViewController::previewButtonTapped(ui::Control& sender)
{
    const std::optional<ui::IndexPath> indexPath = rowOfTouch(sender);
    const PicasaEntry* entry = indexPath ? entryAt(*indexPath) : nullptr;
    if (!entry)
        return;
    // For an album, preview means its details screen; the rest of the method deals with photos and
    // videos.
    if (indexPath->section == kAlbumsSection) {
        openAlbumDetails(*entry);
        return;
    }
    // A copy, because the alert's answer may come after the model has listed again.
    m_selectedPhoto = *entry;
    if (const std::optional<QUrl> video = photos::videoToPlay(*entry)) {
        play(*video);
        return;
    }
    // The slide show would start at this very entry, so it opens only if the entry's first address
    // can be used.
    if (!entry->contents.isEmpty() && photos::usableURL(entry->contents.first().url))
        openSlidesShow(indexPath->row);
}

void PicasaViewController::openSlidesShow(int row)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model)
        return;
    auto* show = new PicasaSlidesShowViewController;
    // The row is used as an index into this list, so the show must get the photos in the same
    // order as the table shows them.
    show->setPicasaPicturesArray(m_model->photos());
    show->setM_indexPath(row);
    navigation->pushViewController(show, true);
}

void PicasaViewController::play(const QUrl& video)
{
    auto* player = new ui::MoviePlayerViewController(video);
    ui::presentMoviePlayerViewControllerAnimated(*this, player);
}

void PicasaViewController::openAlbumDetails(const PicasaEntry& album)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* details = new PicasaAlbumDetailsViewController;
    // The album, the delegate and the pictures are set before the push, since pushing may load the
    // view that uses them.
    details->setAlbum(album);
    details->setDelegate(this);
    details->setPictures(pictureSource());
    navigation->pushViewController(details, true);
}

void PicasaViewController::openPhotoDetails(const PicasaEntry& photo)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model)
        return;
    auto* details = new PicasaPhotoDetailsViewController;
    details->setDelegate(this);
    // The details screen copies the entry, so it does not depend on the model's list, which the
    // photo may point into.
    details->setPhoto(photo);
    details->setService(m_serviceSource);
    // The photo details pass this on to the album picker, which offers these albums.
    details->setMUserAlbumFeed(m_model->userAlbumFeed());
    details->setPictures(pictureSource());
    navigation->pushViewController(details, true);
}

// What the forms and details screens ask.

void PicasaViewController::newAlbumNamed(const QString& name, const QString& description, quint32 access)
{
    // This and the methods below carry the wishes of the forms and details screens to the model.
    // Without a model they are dropped, so no account means no change.
    if (m_model)
        m_model->newAlbumNamed(name, description, access);
}

void PicasaViewController::updateAlbumNamed(const PicasaEntry& album)
{
    if (m_model)
        m_model->updateAlbumNamed(album);
}

void PicasaViewController::deleteAlbum(const PicasaEntry& album)
{
    if (m_model)
        m_model->deleteAlbum(album);
}

void PicasaViewController::albumChangedInPlace(const PicasaEntry& album)
{
    if (m_model)
        m_model->keepChangedEntry(album);
}

void PicasaViewController::updatePhoto(const PicasaEntry& photo)
{
    if (m_model)
        m_model->updatePhoto(photo);
}

void PicasaViewController::deletePhoto(const PicasaEntry& photo)
{
    if (m_model)
        m_model->deletePhoto(photo);
}

void PicasaViewController::downloadImageForPhoto(const PicasaEntry& photo)
{
    if (m_model)
        m_model->downloadImageForPhoto(photo);
}

void PicasaViewController::photoChangedInPlace(const PicasaEntry& photo)
{
    // Only kept in the model's list and not sent, unlike updatePhoto; a later listing by the
    // details screen then starts from the changed entry.
    if (m_model)
        m_model->keepChangedEntry(photo);
}

// The search bar.

void PicasaViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    // The keyboard goes away whether or not there is a model to search with.
    searchBar.resignFirstResponder();
    if (m_model)
        m_model->search(searchBar.text());
}

// Cancelling closes the keyboard and leaves the rows as they are; results of an earlier search
// stay in the table.
void PicasaViewController::searchBarCancelButtonClicked(ui::SearchBar& searchBar) { searchBar.resignFirstResponder(); }

// Alerts.

void PicasaViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    // Several alerts answer here and are told apart by their texts. The busy alert is known by its
    // message, and whichever of its buttons is tapped hides it and leaves for the root screen.
    if (MyStringsExp::isEqualToLocalizedString(alertView.message(), QStringLiteral("Please wait..."))) {
        alert.hideBusyAlertMessage();
        if (ui::NavigationController* navigation = navigationController())
            navigation->popToRootViewControllerAnimated(true);
        return;
    }
    // The download needs the right title, a button other than the cancel one, and a photo
    // remembered when the question was asked.
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), kDownloadQuestion) &&
        buttonIndex != alertView.cancelButtonIndex() && m_selectedPhoto)
        downloadImageForPhoto(*m_selectedPhoto);
}

// The table.

int PicasaViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section)
{
    if (!m_model)
        return 0;
    if (section == kPhotosSection)
        return int(m_model->photos().size());
    // The edit mode is passed along because the "Add New Album" row counts only while editing. The
    // number has to agree with the row that editButtonClicked adds or takes away.
    return m_model->albumSectionRows(tableView.isEditing());
}

QString PicasaViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localized(section == kAlbumsSection ? "Albums" : "Photos");
}

ui::TableViewCell* PicasaViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath)
{
    const QColor textColour = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    // The two special rows are sorted out first, since they have no entry behind them and use
    // plain cells.
    if (indexPath.section == kAlbumsSection && m_model && m_model->isUpRow(indexPath.row)) {
        ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kBackCell);
        if (!cell)
            cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kBackCell);
        cell->textLabel()->setText(QStringLiteral(".."));
        cell->textLabel()->setTextColor(textColour);
        cell->detailTextLabel()->setText(QString());
        cell->imageView()->setImage(named("Back"));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    if (indexPath.section == kAlbumsSection && m_model && m_model->isAddAlbumRow(indexPath.row)) {
        ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kAddAlbumCell);
        if (!cell)
            cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, kAddAlbumCell);
        cell->textLabel()->setText(localized("Add New Album"));
        cell->textLabel()->setTextColor(textColour);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    const bool isPhoto = indexPath.section == kPhotosSection;
    const QString identifier = isPhoto ? PicassaTableViewCell::kPhotoCell : PicassaTableViewCell::kAlbumCell;
    // The cast gives null both when there is no cell to reuse and when it is of another class;
    // either way a new one is loaded.
    auto* cell = qobject_cast<PicassaTableViewCell*>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = PicassaTableViewCell::loadFromNib(this, identifier);
    cell->setPictures(pictureSource());
    // A row without an entry is filled with an empty one, so that a reused cell does not go on
    // showing its former photo or album.
    const PicasaEntry* entry = entryAt(indexPath);
    const PicasaEntry none;
    if (isPhoto) {
        cell->setPhoto(entry ? *entry : none);
    } else {
        cell->setIsUploadAvailable(m_isUploadAvailable);
        cell->setAlbum(entry ? *entry : none);
    }
    return cell;
}

void PicasaViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    if (m_model) {
        if (indexPath.section == kPhotosSection) {
            const PicasaEntry* photo = entryAt(indexPath);
            // A photo without a thumbnail address does not open; its row is merely deselected.
            if (photo && photos::firstThumbnailURL(*photo)) {
                m_selectedPhoto = *photo;
                // Among search results a tap starts the slide show at that row, elsewhere it opens
                // the photo's details.
                if (m_model->isShowingSearched())
                    openSlidesShow(indexPath.row);
                else
                    openPhotoDetails(*photo);
            }
        } else if (m_model->isUpRow(indexPath.row)) {
            m_model->goUp();
        } else if (m_model->isAddAlbumRow(indexPath.row)) {
            auto* form = new NewAlbumViewController;
            form->setDelegate(this);
            if (ui::NavigationController* navigation = navigationController())
                navigation->pushViewController(form, true);
        } else {
            // Reached only after the up row and the "Add New Album" row are ruled out, so the row
            // number can serve as the album's index. The title follows at once, without waiting
            // for the photos to be listed.
            m_model->openAlbum(indexPath.row);
            showTitle();
        }
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void PicasaViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                             const ui::IndexPath& indexPath)
{
    const PicasaEntry* entry = entryAt(indexPath);
    if (!entry || !m_model)
        return;
    if (indexPath.section == kPhotosSection) {
        // Remembered for the answer: the alert hands back only a button, not the row it was asked
        // about.
        m_selectedPhoto = *entry;
        auto* question = new ui::AlertView(localizedString(kDownloadQuestion), QString(), this, localized("NO"),
                                           {localized("YES")});
        question->show();
        return;
    }
    // The accessory of an album stands for uploading into it, so it does nothing when the browser
    // was opened just for looking.
    if (!m_isUploadAvailable)
        return;
    m_model->uploadIntoAlbum(indexPath.row);
    // Once the upload is under way the title changes from the request to pick an album to the
    // album's own title.
    showTitle();
}

bool PicasaViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // Search results cannot be edited at all. In the other views each row can be, apart from the
    // up row; the "Add New Album" row counts as editable so that it can show its insert sign.
    if (!m_model || m_model->isShowingSearched())
        return false;
    return !(indexPath.section == kAlbumsSection && m_model->isUpRow(indexPath.row));
}

ui::TableViewCellEditingStyle PicasaViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                                         const ui::IndexPath& indexPath)
{
    // This check also covers a missing model, so the lines below can use it without asking again.
    if (!tableViewCanEditRowAtIndexPath(tableView, indexPath))
        return ui::TableViewCellEditingStyle::None;
    if (indexPath.section == kAlbumsSection && m_model->isAddAlbumRow(indexPath.row))
        return ui::TableViewCellEditingStyle::Insert;
    return ui::TableViewCellEditingStyle::Delete;
}

void PicasaViewController::tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                       const ui::IndexPath& indexPath)
{
    // Only deletions are carried out here. An insert is passed over, because the form for a new
    // album opens when its row is selected.
    if (style != ui::TableViewCellEditingStyle::Delete || !tableViewCanEditRowAtIndexPath(tableView, indexPath))
        return;
    const PicasaEntry* entry = entryAt(indexPath);
    if (!entry)
        return;
    // Copied before the call, as the entry lies in the model's list and deleting may change that
    // list while the reference is still in use.
    const PicasaEntry doomed = *entry;
    if (indexPath.section == kPhotosSection)
        m_model->deletePhoto(doomed);
    else
        m_model->deleteAlbum(doomed);
}
