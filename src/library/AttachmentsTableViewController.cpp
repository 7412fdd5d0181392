// The library list's screen: its views, what it observes, and its table.
#include "library/AttachmentsTableViewController.h"

#include "library/EditFolderViewController.h"
#include "app/Entities.h"
#include "library/LibraryComparators.h"
#include "library/LibraryCopies.h"
#include "app/MyStringsExpFileTypes.h"
#include "app/MyStringsExpPaths.h"
#include "app/MyStringsExpThemes.h"
#include "app/Notifications.h"
#include "library/NewFolderViewController.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIColorHSVAdditions.h"
#include "app/UIImageOperations.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

#include <QFile>
#include <chrono>
#include <cstdio>

using foundation::localizedString;
using ui::IndexPath;

namespace {

constexpr double kBarHeight = 44;
constexpr double kSortBarHeight = 36;
constexpr auto kReloadAfterDrop = std::chrono::milliseconds(20);

const QString kDeleteFolderTitle = QStringLiteral("Delete Folder ?");

void removeLibraryFile(const QString& path)
{
    // A file already gone does not stop a delete.
    if (QFile::exists(path))
        QFile::remove(path);
}

ui::BarButtonItemRef flexibleSpace()
{
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {});
}

void screenNotAvailable(const char* what)
{
    std::fprintf(stderr, "tessadrive: %s is not available in this version\n", what);
}

} // namespace

AttachmentsTableViewController::AttachmentsTableViewController()
{
    AttachmentTableViewCell::registerNib();
}

AttachmentsTableViewController::~AttachmentsTableViewController()
{
    foundation::cancelPreviousPerformRequests(this);
    if (mLibrary)
        mLibrary->endGeneratingLibraryChangeNotifications();
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
    if (m_searchBar)
        m_searchBar->setDelegate(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Views

void AttachmentsTableViewController::loadView()
{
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

    m_searchBar = new ui::SearchBar(ui::RectMake(0, kBarHeight, width, kBarHeight));
    m_searchBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_searchBar->setDelegate(this);
    view->addSubview(m_searchBar);

    auto* sortBar = new ui::View(ui::RectMake(0, 2 * kBarHeight, width, kSortBarHeight));
    sortBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    sortBar->setBackgroundColor(QColor(0, 0, 0, 60));
    m_sortSegmentedControl = new ui::SegmentedControl({QStringLiteral("Date"), QStringLiteral("Name"),
                                                       QStringLiteral("Type"), QStringLiteral("Custom")},
                                                      ui::RectMake(8, 4, width - 16, kSortBarHeight - 8));
    m_sortSegmentedControl->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_sortSegmentedControl->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    m_sortSegmentedControl->setSelectedSegmentIndex(SortDate);
    m_sortSegmentedControl->addTarget(this, [this](ui::Control&) { toggleSortCriteria(); }, ui::ControlEventValueChanged);
    sortBar->addSubview(m_sortSegmentedControl);
    view->addSubview(sortBar);

    const double tableTop = 2 * kBarHeight + kSortBarHeight;
    tableView = new ui::TableView(ui::RectMake(0, tableTop, width, height - tableTop - kBarHeight));
    tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    tableView->setBackgroundColor(Qt::transparent);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    view->addSubview(tableView);

    m_bottomToolBar = new ui::Toolbar(ui::RectMake(0, height - kBarHeight, width, kBarHeight));
    m_bottomToolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    view->addSubview(m_bottomToolBar);

    // The web-sharing panel slides up over the bottom bar while sharing is on.
    m_shareView = new ui::View(ui::RectMake(0, height, width, 2 * kBarHeight));
    m_shareView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    m_shareToolBar = new ui::Toolbar(ui::RectMake(0, 0, width, 2 * kBarHeight));
    m_shareView->addSubview(m_shareToolBar);
    m_shareLabel = new ui::Label(ui::RectMake(8, 4, width - 16, 20));
    m_bonjourShareLabel = new ui::Label(ui::RectMake(8, 26, width - 16, 20));
    m_shareView->addSubview(m_shareLabel);
    m_shareView->addSubview(m_bonjourShareLabel);
    m_shareView->setHidden(true);
    view->addSubview(m_shareView);

    lbTitle = new ui::Label(ui::RectMake(0, 0, 120, kBarHeight));
    lbTitle->setTextAlignment(ui::TextAlignment::Center);
    lbTitle->setTextColor(Qt::white);
    QFont titleFont = lbTitle->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    lbTitle->setFont(titleFont);

    mbBarButtonEdit = ui::BarButtonItem::withTitle(QStringLiteral("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                                   [this](ui::BarButtonItem&) { editButtonClicked(); });
    mbBarButtonPhoto = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Camera, this,
                                                         [this](ui::BarButtonItem&) { photoClicked(); });
    m_topToolBar->setItems({mbBarButtonEdit, flexibleSpace(), ui::BarButtonItem::withCustomView(lbTitle),
                            flexibleSpace(), mbBarButtonPhoto});

    auto services = ui::BarButtonItem::withTitle(localizedString(QStringLiteral("Services")), ui::BarButtonItemStyle::Bordered,
                                                 this, [this](ui::BarButtonItem&) { googleClicked(); });
    auto actions = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                     [this](ui::BarButtonItem&) { optionsClicked(); });
    auto mail = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Compose, this,
                                                  [this](ui::BarButtonItem&) { emailClicked(); });
    auto share = ui::BarButtonItem::withTitle(localizedString(QStringLiteral("Share")), ui::BarButtonItemStyle::Bordered,
                                              this, [this](ui::BarButtonItem&) { shareButtonTapped(); });
    m_bottomToolBar->setItems({services, flexibleSpace(), actions, flexibleSpace(), mail, flexibleSpace(), share});

    setView(view);
}

void AttachmentsTableViewController::viewDidLoad()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);

    m_sortSegmentedControl->setTitle(localizedString(QStringLiteral("Date")), SortDate);
    m_sortSegmentedControl->setTitle(localizedString(QStringLiteral("Name")), SortName);
    m_sortSegmentedControl->setTitle(localizedString(QStringLiteral("Type")), SortType);
    m_sortSegmentedControl->setTitle(localizedString(QStringLiteral("Custom")), SortCustom);
    mbBarButtonEdit->setTitle(localizedString(QStringLiteral("Edit")));
    lbTitle->setText(QStringLiteral("TD v4.9"));

    isMediaSel = false;
    isSwipeToDelete = false;
    m_lastPickerSourceType = 2;
    m_proposedDestinationFolderSection = -1;
    m_proposedDestinationFolderRow = -1;
    m_selAlbum = -1;
    foldersLevelArray.clear();
    attachmentsArray.clear();
    foldersArray.clear();
    albumsArray.clear();
    mediaArray.clear();
    arraySelectedPhotos.clear();

    fetchData(foldersArray, QStringLiteral("created"), false);
    fetchData(attachmentsArray, QStringLiteral("created"), false);

    m_fetchedAtLoad = true;
    tableView->setAllowsSelectionDuringEditing(true);

    mLibrary = std::make_unique<media::MediaLibrary>();
    regenerateURLs();
    subscribe();
    mLibrary->beginGeneratingLibraryChangeNotifications();
}

void AttachmentsTableViewController::subscribe()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.observe(this, newFileUploaded, [this] {
        loadFetchedArrays();
        tableView->reloadData();
    });
    center.observe(this, kTableUpdateDataAssetNotification, [this] { updateUserInterface(); });
    center.observe(this, kAlertAboutLocationServices, [this] { alertAboutLocationServices(); });
    center.observe(this, kLoadFlickrViewNotification, [this] { loadFlickrViewNotification(); });
    center.observe(this, kHandleOpenURLNotification, [this](const QUrl& url) { loadFromHttpLink(url); });
    center.observe(this, kHandlePreviewAttachmentLNotification, [this](const store::ObjectID& id) { previewAttachment(id); });
    center.observe(this, media::ALAssetsLibraryChangedNotification, [this] { reloadPhotoAlbum(); });
    center.observe(this, media::MPMediaLibraryDidChangeNotification, [this](media::MediaLibrary* library) {
        if (library == mLibrary.get())
            regenerateURLs();
    });
}

void AttachmentsTableViewController::applyTheme()
{
    const auto barStyle = static_cast<ui::BarStyle>(MyStringsExp::getCurrentThemeBarStyle());
    m_shareToolBar->setBarStyle(barStyle);
    m_topToolBar->setBarStyle(barStyle);
    m_bottomToolBar->setBarStyle(barStyle);
    m_searchBar->setBarStyle(barStyle);
    m_sortSegmentedControl->setTintColor(barStyle != ui::BarStyle::Default ? QColor(Qt::darkGray) : QColor());
    miv_theme->setImage(Operations::getCurrentTheme());
}

void AttachmentsTableViewController::viewWillAppear(bool)
{
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackOpaque, false);
    applyTheme();
    // The lists the load has just fetched are the ones this would fetch again.
    if (!std::exchange(m_fetchedAtLoad, false) || m_sortSegmentedControl->selectedSegmentIndex() != SortDate)
        loadFetchedArrays();
    tableView->reloadData();
}

void AttachmentsTableViewController::alertAboutLocationServices()
{
    auto* alert = new ui::AlertView(
        QString(), localizedString(QStringLiteral("In order to access Photo Library Location Services for Tessadrive should be tunred ON!")),
        nullptr, localizedString(QStringLiteral("OK")));
    alert->show();
}

void AttachmentsTableViewController::reloadPhotoAlbum()
{
    TessadriveAppDelegate::sharedDelegate()->refreshAssetsGroups();
}

void AttachmentsTableViewController::updateUserInterface()
{
    if (tableView)
        tableView->reloadData();
}

void AttachmentsTableViewController::previewAttachment(const store::ObjectID& id)
{
    // A document deleted before the list got here is simply not found.
    if (!context().existingObjectWithID(id))
        return;
    ui::NavigationController* navigation = navigationController();
    if (navigation && navigation->visibleViewController() != this)
        navigation->popToRootViewControllerAnimated(false);
    // The list shows the new document as it would on coming back from the document's screen.
    loadFetchedArrays();
    tableView->reloadData();
    screenNotAvailable("Opening documents");
}

// ---------------------------------------------------------------------------------------------
// Table

bool AttachmentsTableViewController::showsAddFolderRow() const
{
    return isEditing() && (isAtRoot() || isAlbumMode());
}

int AttachmentsTableViewController::folderIndexForRow(int row) const
{
    return showsAddFolderRow() ? row - 1 : row;
}

QString AttachmentsTableViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    switch (section) {
    case AlbumsSection: return localizedString(QStringLiteral("Albums"));
    case FoldersSection: return localizedString(QStringLiteral("Folders"));
    case FilesSection: return localizedString(QStringLiteral("Files"));
    default: return QString();
    }
}

int AttachmentsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    switch (section) {
    case AlbumsSection:
        return isAlbumMode() ? 1 : numberOfGroups() + 1;
    case FoldersSection:
        if (!isAlbumMode() && !isAtRoot())
            return 1;
        return int(foldersArray.size()) + (showsAddFolderRow() ? 1 : 0);
    case FilesSection:
        if (!isAlbumMode())
            return int(attachmentsArray.size());
        return int(isMediaSel ? mediaArray.size() : albumsArray.size());
    default:
        return 0;
    }
}

ui::TableViewCell* AttachmentsTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table, const IndexPath& indexPath)
{
    using namespace UIColor_HSVAdditions;
    const auto plainCell = [&table](const QString& identifier, ui::TableViewCellStyle style) {
        ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = new ui::TableViewCell(style, identifier);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    };
    const auto rowCell = [this, &table](const QString& identifier) {
        auto* cell = static_cast<AttachmentTableViewCell*>(table.dequeueReusableCellWithIdentifier(identifier));
        return cell ? cell : AttachmentTableViewCell::loadFromNib(this, identifier);
    };

    if (indexPath.section == AlbumsSection) {
        ui::TableViewCell* cell = plainCell(QStringLiteral("albumCell"), ui::TableViewCellStyle::Subtitle);
        if (!cell->accessoryView())
            cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
        cell->detailTextLabel()->setText(QString());
        cell->textLabel()->setTextColor(getCurrentThemeTextColor());
        cell->detailTextLabel()->setTextColor(getCurrentThemeText1Color());
        if (isAlbumMode()) {
            cell->textLabel()->setText(QStringLiteral(".."));
            cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("Back")));
        } else if (indexPath.row < numberOfGroups()) {
            const media::AssetsGroup& group = TessadriveAppDelegate::sharedDelegate()->assetGroups().at(indexPath.row);
            cell->textLabel()->setText(QStringLiteral("%1 (%2)")
                                           .arg(group.valueForProperty(media::ALAssetsGroupPropertyName).toString())
                                           .arg(group.numberOfAssets()));
            cell->imageView()->setImage(graphics::Image(group.posterImage()));
        } else {
            cell->textLabel()->setText(localizedString(QStringLiteral("Media Library (%d)")).replace(QLatin1String("%d"), QString::number(mediaArray.size())));
            cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("playSel")));
        }
        return cell;
    }

    if (indexPath.section == FoldersSection) {
        if (!isAlbumMode() && !isAtRoot()) {
            ui::TableViewCell* cell = plainCell(QStringLiteral("backCell"), ui::TableViewCellStyle::Subtitle);
            cell->textLabel()->setText(QStringLiteral(".."));
            cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("Back")));
            cell->textLabel()->setTextColor(getCurrentThemeTextColor());
            return cell;
        }
        if (showsAddFolderRow() && indexPath.row == 0) {
            ui::TableViewCell* cell = plainCell(QStringLiteral("AddFolderCell"), ui::TableViewCellStyle::Default);
            // The row is there only while the table edits, when a cell shows its editing accessory.
            cell->setEditingAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->textLabel()->setText(localizedString(QStringLiteral("Add New Folder")));
            cell->textLabel()->setTextColor(getCurrentThemeTextColor());
            return cell;
        }
        AttachmentTableViewCell* cell = rowCell(QStringLiteral("FolderCell"));
        cell->setFolder(foldersArray.at(folderIndexForRow(indexPath.row)));
        return cell;
    }

    if (!isAlbumMode()) {
        AttachmentTableViewCell* cell = rowCell(QStringLiteral("CheckListCellIdentifier"));
        cell->setAttachment(attachmentsArray.at(indexPath.row));
        return cell;
    }
    if (isMediaSel) {
        AttachmentTableViewCell* cell = rowCell(QStringLiteral("MediaCell"));
        const media::MediaItem& item = mediaArray.at(indexPath.row);
        cell->setMediaItem(item);
        cell->setCheckImage(isSelected(item));
        return cell;
    }
    AttachmentTableViewCell* cell = rowCell(QStringLiteral("PhotoCell"));
    const media::Asset& asset = albumsArray.at(indexPath.row);
    cell->setAsset(asset);
    cell->setCheckImage(isSelected(asset));
    return cell;
}

void AttachmentsTableViewController::setCustomSegmentTitle(bool album)
{
    m_sortSegmentedControl->setTitle(localizedString(album ? QStringLiteral("Size") : QStringLiteral("Custom")), SortCustom);
}

void AttachmentsTableViewController::transition(bool forward)
{
    ui::View::beginAnimations(QString());
    ui::View::setAnimationDuration(0.75);
    ui::View::setAnimationTransitionForView(forward ? ui::ViewAnimationTransition::CurlUp
                                                    : ui::ViewAnimationTransition::CurlDown,
                                            view());
    ui::View::commitAnimations();
}

void AttachmentsTableViewController::returnToLibraryMode()
{
    m_selAlbum = -1;
    setCustomSegmentTitle(false);
}

void AttachmentsTableViewController::openFolder(Folder* folder)
{
    foldersLevelArray.append(folder);
    loadFetchedArrays();
    tableView->reloadData();
    transition(true);
}

void AttachmentsTableViewController::leaveFolder()
{
    if (!foldersLevelArray.isEmpty())
        foldersLevelArray.removeLast();
    loadFetchedArrays();
    tableView->reloadData();
    transition(false);
}

void AttachmentsTableViewController::openAlbum(int index)
{
    m_selAlbum = index;
    setCustomSegmentTitle(true);
    if (!foldersLevelArray.isEmpty())
        foldersLevelArray.removeLast();
    fetchAlbums();
    tableView->reloadData();
    transition(true);
}

void AttachmentsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    ui::NavigationController* navigation = navigationController();

    if (indexPath.section == AlbumsSection) {
        if (isAlbumMode()) {
            returnToLibraryMode();
            loadFetchedArrays();
            tableView->reloadData();
            transition(false);
        } else {
            openAlbum(indexPath.row);
        }
        return;
    }

    if (indexPath.section == FoldersSection) {
        const bool wasAlbum = isAlbumMode();
        returnToLibraryMode();
        if (!wasAlbum && !isAtRoot()) {
            leaveFolder();
        } else if (showsAddFolderRow() && indexPath.row == 0) {
            if (navigation)
                navigation->pushViewController(new NewFolderViewController(context()), true);
        } else {
            Folder* folder = foldersArray.at(folderIndexForRow(indexPath.row));
            if (isEditing()) {
                auto* editor = new EditFolderViewController;
                editor->setFolder(folder);
                if (navigation)
                    navigation->pushViewController(editor, true);
            } else {
                openFolder(folder);
            }
        }
        return;
    }

    if (!isAlbumMode())
        openFileActions(indexPath.row);
    else if (isMediaSel)
        openMediaItem(indexPath.row);
    else
        openPhotoLibraryItem(indexPath.row);
}

void AttachmentsTableViewController::editButtonClicked()
{
    setEditing(!tableView->isEditing(), true);
}

void AttachmentsTableViewController::setEditing(bool editing, bool animated)
{
    if (editing == isEditing())
        return;
    ui::ViewController::setEditing(editing, animated);
    mbBarButtonEdit->setTitle(localizedString(editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
    tableView->setEditing(editing, animated);
    tableView->beginUpdates();
    if (isAtRoot() || isAlbumMode()) {
        const QList<IndexPath> addRow{ui::indexPathForRow(0, FoldersSection)};
        if (editing)
            tableView->insertRowsAtIndexPaths(addRow, ui::TableViewRowAnimation::Left);
        else
            tableView->deleteRowsAtIndexPaths(addRow, ui::TableViewRowAnimation::Left);
    }
    tableView->endUpdates();
    if (editing && !foldersArray.isEmpty() && (isAtRoot() || isAlbumMode()))
        tableView->reloadRowsAtIndexPaths({ui::indexPathForRow(1, FoldersSection)}, ui::TableViewRowAnimation::None);
}

bool AttachmentsTableViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const IndexPath& indexPath)
{
    return tableViewEditingStyleForRowAtIndexPath(*tableView, indexPath) != ui::TableViewCellEditingStyle::None;
}

ui::TableViewCellEditingStyle AttachmentsTableViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&, const IndexPath& indexPath)
{
    switch (indexPath.section) {
    case FoldersSection:
        if (!isAlbumMode() && !isAtRoot())
            return ui::TableViewCellEditingStyle::None;
        if (showsAddFolderRow() && indexPath.row == 0)
            return ui::TableViewCellEditingStyle::Insert;
        return ui::TableViewCellEditingStyle::Delete;
    case FilesSection:
        return isAlbumMode() ? ui::TableViewCellEditingStyle::None : ui::TableViewCellEditingStyle::Delete;
    default:
        return ui::TableViewCellEditingStyle::None;
    }
}

void AttachmentsTableViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    if (indexPath.section == FilesSection && !isAlbumMode()) {
        deleteAttachment(indexPath.row);
    } else if (indexPath.section == FoldersSection) {
        m_selFolder = (isEditing() && !isSwipeToDelete && showsAddFolderRow()) ? indexPath.row - 1 : indexPath.row;
        auto* alert = new ui::AlertView(localizedString(kDeleteFolderTitle),
                                        localizedString(QStringLiteral("Folder and it content will be deleted.")), this,
                                        localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("OK"))});
        alert->show();
    }
}

void AttachmentsTableViewController::deleteAttachment(int index)
{
    Attachment* attachment = attachmentsArray.at(index);
    const QString path = MyStringsExp::getFilePathForAttachment(*attachment);
    if (Folder* folder = attachment->folder())
        folder->removeAttachmentsObject(attachment);
    context().deleteObject(attachment);
    attachmentsArray.removeAt(index);
    tableView->reloadData();
    // The file goes once the store no longer names it: a failed save leaves both in place.
    saveOrExit(context());
    removeLibraryFile(path);
}

void AttachmentsTableViewController::deleteSelectedFolder()
{
    if (m_selFolder < 0 || m_selFolder >= foldersArray.size())
        return;
    Folder* folder = foldersArray.at(m_selFolder);
    QStringList paths;
    const QList<Attachment*> documents = folder->Attachments();
    for (Attachment* document : documents) {
        paths << MyStringsExp::getFilePathForAttachment(*document);
        context().deleteObject(document);
        attachmentsArray.removeOne(document);
    }
    context().deleteObject(folder);
    foldersArray.removeAt(m_selFolder);
    tableView->reloadData();
    saveOrExit(context());
    for (const QString& path : std::as_const(paths))
        removeLibraryFile(path);
}

void AttachmentsTableViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), kDeleteFolderTitle)) {
        if (buttonIndex == 1)
            deleteSelectedFolder();
    }
}

bool AttachmentsTableViewController::tableViewCanMoveRowAtIndexPath(ui::TableView&, const IndexPath& indexPath)
{
    if (m_sortSegmentedControl->selectedSegmentIndex() != SortCustom)
        return false;
    if (indexPath.section == AlbumsSection)
        return false;
    if (indexPath.section == FoldersSection && isEditing() && indexPath.row == 0)
        return false;
    if (!isAlbumMode() && !isAtRoot() && indexPath.section == FoldersSection)
        return false;
    return !(isAlbumMode() && isMediaSel);
}

IndexPath AttachmentsTableViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView&, const IndexPath& source,
                                                                                       const IndexPath& proposed)
{
    m_proposedDestinationFolderSection = -1;
    m_proposedDestinationFolderRow = -1;
    const bool album = isAlbumMode();
    if (source.section == AlbumsSection)
        return source;
    if (!album && proposed.section == AlbumsSection)
        return source;
    if (album && proposed.section == FilesSection)
        return source;
    if (source.section == FoldersSection && isEditing() && proposed.row == 0)
        return source;
    if (!album && source.section == FilesSection && proposed.section == FilesSection)
        return proposed;
    if (!album && source.section == FilesSection && proposed.section == FoldersSection) {
        m_proposedDestinationFolderSection = FoldersSection;
        m_proposedDestinationFolderRow = isAtRoot() ? folderIndexForRow(proposed.row) : 0;
        return source;
    }
    if (source.section == proposed.section)
        return proposed;
    if (album && source.section == FilesSection && proposed.section == FoldersSection) {
        m_proposedDestinationFolderSection = FoldersSection;
        m_proposedDestinationFolderRow = folderIndexForRow(proposed.row);
        return source;
    }
    if (album && source.section == FilesSection && proposed.section == AlbumsSection && proposed.row == 0) {
        m_proposedDestinationFolderSection = AlbumsSection;
        m_proposedDestinationFolderRow = 0;
        return source;
    }
    return source;
}

template <typename T>
static void moveAndRenumber(QList<T*>& list, int from, int to)
{
    list.move(from, to);
    // Every row gets its place: duplicates left from earlier would make the next "Custom"
    // order differ from the one the user made.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->orderedBy() != i)
            list.at(i)->setOrderedBy(i);
    }
}

void AttachmentsTableViewController::scheduleUpdateUserInterface()
{
    foundation::performAfterDelay(this, kReloadAfterDrop, [this] { updateUserInterface(); });
}

void AttachmentsTableViewController::tableViewMoveRowAtIndexPath(ui::TableView&, const IndexPath& from, const IndexPath& to)
{
    if (from.section == FoldersSection && to.section == FoldersSection && from.row != to.row) {
        moveAndRenumber(foldersArray, folderIndexForRow(from.row), folderIndexForRow(to.row));
        saveOrExit(context());
        return;
    }
    if (!isAlbumMode() && from.section == FilesSection && to.section == FilesSection && from.row != to.row) {
        moveAndRenumber(attachmentsArray, from.row, to.row);
        saveOrExit(context());
        return;
    }
    if (m_proposedDestinationFolderRow < 0)
        return;
    const IndexPath target = ui::indexPathForRow(m_proposedDestinationFolderRow, m_proposedDestinationFolderSection);
    if (isAlbumMode()) {
        if (isMediaSel || from.row >= albumsArray.size())
            return;
        Folder* folder = target.section == FoldersSection ? foldersArray.value(target.row) : nullptr;
        if (target.section == FoldersSection && !folder)
            return;
        if (Attachment* copy = copyAssetToFolder(albumsArray.at(from.row), folder)) {
            scheduleUpdateUserInterface();
            animateFile(copy->ext(), target);
        }
    } else if (!isAtRoot()) {
        if (target.section == FoldersSection && target.row == 0)
            dropDocument(from.row, nullptr, target);
    } else if (target.row < foldersArray.size()) {
        dropDocument(from.row, foldersArray.at(target.row), target);
    }
    if (isAtRoot()) {
        m_proposedDestinationFolderSection = -1;
        m_proposedDestinationFolderRow = -1;
    }
}

void AttachmentsTableViewController::dropDocument(int row, Folder* folder, const IndexPath& target)
{
    Attachment* attachment = attachmentsArray.at(row);
    moveDocumentToFolder(attachment, folder);
    saveOrExit(context());
    attachmentsArray.removeAt(row);
    scheduleUpdateUserInterface();
    animateFile(attachment->ext(), target);
}

Attachment* AttachmentsTableViewController::copyAssetToFolder(const media::Asset& asset, Folder* folder)
{
    auto copy = copyAssetToLibrary(context(), asset, folder);
    if (!copy) {
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("File not copied.")), copy.error().message, nullptr,
                                        localizedString(QStringLiteral("OK")));
        alert->show();
        return nullptr;
    }
    return *copy;
}

void AttachmentsTableViewController::animateFile(const QString& ext, const IndexPath& indexPath)
{
    const ui::Rect row = tableView->rectForRowAtIndexPath(indexPath);
    const ui::Point origin = tableView->convertPointToView(row.topLeft(), view());
    auto* icon = new ui::ImageView(MyStringsExp::getImageForExt(ext));
    icon->setFrame(ui::RectMake(origin.x() + row.width() - 40, origin.y(), 40, 40));
    view()->addSubview(icon);
    QPointer<ui::ImageView> flying(icon);
    ui::View::animate(
        0.5,
        [icon = icon, origin, row] {
            icon->setRotation(3.14);
            icon->setBounds(ui::RectMake(0, 0, 10, 10));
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
    bool checked = false;
    if (!isAlbumMode()) {
        Attachment* attachment = attachmentsArray.at(indexPath.row);
        attachment->setChecked(!attachment->checked());
        checked = attachment->checked();
    } else {
        const SelectedMediaItem item = isMediaSel ? SelectedMediaItem(mediaArray.at(indexPath.row))
                                                  : SelectedMediaItem(albumsArray.at(indexPath.row));
        if (isSelected(item)) {
            arraySelectedPhotos.removeIf([&item](const SelectedMediaItem& other) { return isSameMediaItem(item, other); });
        } else {
            arraySelectedPhotos.append(item);
            checked = true;
        }
    }
    if (auto* cell = dynamic_cast<AttachmentTableViewCell*>(table.cellForRowAtIndexPath(indexPath)))
        cell->setCheckImage(checked);
}

void AttachmentsTableViewController::checkButtonTapped(ui::Control& sender)
{
    if (auto indexPath = tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(tableView)))
        tableViewAccessoryButtonTappedForRowWithIndexPath(*tableView, *indexPath);
}

void AttachmentsTableViewController::previewButtonTapped(ui::Control& sender)
{
    const auto indexPath = tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(tableView));
    if (!indexPath)
        return;
    if (indexPath->section == FoldersSection) {
        const int index = folderIndexForRow(indexPath->row);
        if (index < 0 || index >= foldersArray.size() || (!isAlbumMode() && !isAtRoot()))
            return;
        auto* editor = new EditFolderViewController;
        editor->setFolder(foldersArray.at(index));
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(editor, true);
    } else if (indexPath->section == FilesSection) {
        openRowItem(*indexPath);
    }
}

// ---------------------------------------------------------------------------------------------
// The screens the list opens that this version does not have yet: each is opened from here
// alone, so that adding the screen is a change of this one place.

void AttachmentsTableViewController::photoClicked() { screenNotAvailable("The camera"); }
void AttachmentsTableViewController::googleClicked() { screenNotAvailable("The services screen"); }
void AttachmentsTableViewController::optionsClicked() { screenNotAvailable("The actions screen"); }
void AttachmentsTableViewController::emailClicked() { screenNotAvailable("Mail"); }
void AttachmentsTableViewController::shareButtonTapped() { screenNotAvailable("Web sharing"); }
void AttachmentsTableViewController::loadFlickrViewNotification() { screenNotAvailable("The Flickr screen"); }
void AttachmentsTableViewController::loadFromHttpLink(const QUrl&) { screenNotAvailable("The download screen"); }
void AttachmentsTableViewController::openFileActions(int) { screenNotAvailable("The file actions screen"); }
void AttachmentsTableViewController::openMediaItem(int) { screenNotAvailable("The music item screen"); }
void AttachmentsTableViewController::openPhotoLibraryItem(int) { screenNotAvailable("The photo item screen"); }
void AttachmentsTableViewController::openRowItem(const IndexPath&) { screenNotAvailable("Opening documents"); }
