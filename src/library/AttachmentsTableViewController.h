#pragma once
// The root screen: the photo albums with the music library, the folders and the documents of
// the library in one table of three sections, sorted four ways, searched, checked, edited,
// reordered by hand, and dragged into folders.
#include "library/AttachmentTableViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>
#include <variant>

class Attachment;
class Folder;

namespace store {
class ManagedObjectContext;
}
namespace ui {
class ImageView;
class Label;
class SegmentedControl;
class Toolbar;
} // namespace ui

// A checked item of an album: a photo-library asset or a music item.
using SelectedMediaItem = std::variant<media::Asset, media::MediaItem>;
// The same photo (by identifier) or the same music item (by persistent id).
bool isSameMediaItem(const SelectedMediaItem& a, const SelectedMediaItem& b);

class AttachmentsTableViewController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate,
                                       public ui::AlertViewDelegate,
                                       public AttachmentTableViewCellOwner {
    Q_OBJECT
public:
    enum Section { AlbumsSection = 0, FoldersSection = 1, FilesSection = 2 };
    enum SortSegment { SortDate = 0, SortName = 1, SortType = 2, SortCustom = 3 };

    AttachmentsTableViewController();
    ~AttachmentsTableViewController() override;

    // Lists and queries.
    void fetchData(QList<Folder*>& target, const QString& key, bool ascending);
    void fetchData(QList<Attachment*>& target, const QString& key, bool ascending);
    void loadFetchedArrays();
    void sortFetchedArrays();
    void toggleSortCriteria();
    Folder* getCurrentFolder() const;
    void fetchAlbums();
    void preparePhotosFor(const media::AssetsGroup& group);
    void regenerateURLs();
    // The music items a query found, filtered by the search text, then announced.
    void setMediaItems(const QList<media::MediaItem>& items);

    // Table actions that the screens around the list and the tests reach directly.
    void editButtonClicked();
    void setEditing(bool editing, bool animated) override;
    void animateFile(const QString& ext, const ui::IndexPath& indexPath);
    Attachment* copyAssetToFolder(const media::Asset& asset, Folder* folder);
    void actionCheckAllMedia();
    void updateUserInterface();
    void reloadPhotoAlbum();
    // The document opened at once, for a hand-over or a finished download.
    void previewAttachment(const store::ObjectID& id);

    // Where the list opens the screens around it: the toolbar buttons, the notifications that
    // lead elsewhere, and a row's own screen (by a tap, or by its type icon).
    void photoClicked();
    void googleClicked();
    void optionsClicked();
    void emailClicked();
    void shareButtonTapped();
    void loadFlickrViewNotification();
    void loadFromHttpLink(const QUrl& url);
    void openFileActions(int row);
    void openMediaItem(int row);
    void openPhotoLibraryItem(int row);
    void openRowItem(const ui::IndexPath& indexPath);

    // State (read by the screens opened from here and by tests).
    int m_selAlbum = -1;
    bool isMediaSel = false;
    QList<Folder*> foldersLevelArray;
    QList<Folder*> foldersArray;
    QList<Attachment*> attachmentsArray;
    QList<media::Asset> albumsArray;
    QList<media::MediaItem> mediaArray;
    QList<SelectedMediaItem> arraySelectedPhotos;
    QString m_searchString;
    int m_selFolder = -1;
    int m_selAttachment = -1;
    int m_proposedDestinationFolderSection = -1;
    int m_proposedDestinationFolderRow = -1;
    bool isSwipeToDelete = false;
    int m_lastPickerSourceType = 2;

    // Outlets.
    ui::TableView* tableView = nullptr;
    ui::Toolbar* m_topToolBar = nullptr;
    ui::Toolbar* m_bottomToolBar = nullptr;
    ui::Toolbar* m_shareToolBar = nullptr;
    ui::SearchBar* m_searchBar = nullptr;
    ui::View* m_shareView = nullptr;
    ui::Label* m_shareLabel = nullptr;
    ui::Label* m_bonjourShareLabel = nullptr;
    ui::SegmentedControl* m_sortSegmentedControl = nullptr;
    ui::BarButtonItemRef mbBarButtonEdit;
    ui::BarButtonItemRef mbBarButtonPhoto;
    ui::ImageView* miv_theme = nullptr;
    ui::Label* lbTitle = nullptr;

    bool isSelected(const SelectedMediaItem& item) const;

    // View life.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

    // Data source.
    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& to) override;

    // Delegate.
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewWillBeginEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { isSwipeToDelete = true; }
    void tableViewDidEndEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { isSwipeToDelete = false; }
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(ui::TableView&, const ui::IndexPath& source,
                                                                    const ui::IndexPath& proposed) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;

    // Search bar.
    void searchBarTextDidChange(ui::SearchBar&, const QString& searchText) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;

    // The list's alerts.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // Row cell buttons.
    void checkButtonTapped(ui::Control& sender) override;
    void previewButtonTapped(ui::Control& sender) override;

private:
    bool isAlbumMode() const { return m_selAlbum >= 0; }
    bool isAtRoot() const { return foldersLevelArray.isEmpty(); }
    bool showsAddFolderRow() const;
    int folderIndexForRow(int row) const;
    int numberOfGroups();
    store::ManagedObjectContext& context();
    // The open folder's documents, those matching the search text when there is one.
    QList<Attachment*> filesOfFolder(Folder* folder);
    void setCustomSegmentTitle(bool album);
    void returnToLibraryMode();
    void openFolder(Folder* folder);
    void leaveFolder();
    void openAlbum(int index);
    void transition(bool forward);
    void deleteAttachment(int index);
    void deleteSelectedFolder();
    void scheduleUpdateUserInterface();
    // A document dropped on a folder's row (nullptr: the ".." row) goes into that folder.
    void dropDocument(int row, Folder* folder, const ui::IndexPath& target);
    void alertAboutLocationServices();
    void applyTheme();
    void subscribe();

    // The root's documents as the store last gave them, for the search text `text`: while no
    // object of the context has changed since, a keystroke is answered from them.
    struct FetchedRoot {
        QList<Attachment*> files;
        QString key;
        bool ascending = false;
        QString text;
        quint64 changeCount = 0;
    };
    bool answerSearchFromMemory(const QString& key, bool ascending);
    std::optional<FetchedRoot> m_unfilteredRoot;
    std::optional<FetchedRoot> m_shownRoot;

    std::unique_ptr<media::MediaLibrary> mLibrary;
    bool m_fetchedAtLoad = false;
    quint64 m_mediaRequest = 0;
};
