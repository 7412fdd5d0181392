#pragma once
// The library list's state and rules, without a view: the place it shows (the root, a folder,
// a photo album, the music library), the search text with its cache, the sort criterion, the
// fetched lists, the checks of album items, and the table's rules (rows, edit styles, what may
// move, where a dragged row drops) with the edits they lead to (delete, reorder, drop). The
// screen shows it and tells it what the user did; every change is signalled. Main thread only.
#include "core/LibraryCopies.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"

#include <QList>
#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Attachment;
class Folder;

namespace store {
class ManagedObjectContext;
}

// A checked item of an album: a photo-library asset or a music item.
using SelectedMediaItem = std::variant<media::Asset, media::MediaItem>;
// The same photo (by identifier) or the same music item (by persistent id).
bool isSameMediaItem(const SelectedMediaItem& a, const SelectedMediaItem& b);

class LibraryListModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { Root, Folder, PhotoAlbum, MusicLibrary };
    enum Section { AlbumsSection = 0, FoldersSection = 1, FilesSection = 2 };
    // The last criterion is "Custom" in the library and "Size" in the albums.
    enum SortSegment { SortDate = 0, SortName = 1, SortType = 2, SortCustom = 3 };
    enum class EditingStyle { None, Delete, Insert };

    // A row of the table.
    struct Position {
        int section = 0;
        int row = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    // What a drop put into a folder: the extension of its icon, and the row the icon flies to.
    struct Drop {
        QString ext;
        Position target;
    };

    // The photo albums as the application lists them: they arrive one by one after the first
    // ask.
    using AssetGroups = std::function<const QList<media::AssetsGroup>&()>;

    LibraryListModel(store::ManagedObjectContext& context, AssetGroups assetGroups, QObject* parent = nullptr);
    ~LibraryListModel() override;

    // A fresh list: at the root, nothing checked, no drop target; the folder an earlier release
    // named by its marker renamed "Photo Album" (saved once); the root's folders and documents
    // fetched newest first (only the first `firstRows` documents when it is not 0, for a first
    // screen that must not wait for a large library); the music items asked for.
    void load(int firstRows = 0);
    // Fetches the rest of a load that took only the first rows; false when there was none.
    bool completeLoad();

    // The place.
    Mode mode() const;
    // The open album's row (the music library's is the one after the last album); -1 in the
    // library.
    int m_selAlbum() const;
    bool isMediaSel() const;
    // Empty at the root; inside a folder, that one folder.
    const QList<Folder*>& foldersLevelArray() const;
    Folder* getCurrentFolder() const;
    void openFolder(Folder* folder);
    void leaveFolder();
    // Opens the album row `index`, newest first and nothing checked; an open folder is left.
    void openAlbum(int index);
    void returnToLibraryMode();
    void fetchAlbums();

    // The lists.
    const QList<Folder*>& foldersArray() const;
    const QList<Attachment*>& attachmentsArray() const;
    const QList<media::Asset>& albumsArray() const;
    const QList<media::MediaItem>& mediaArray() const;
    const QList<media::AssetsGroup>& assetGroups() const;
    void loadFetchedArrays();
    void sortFetchedArrays();
    int sortSegment() const;
    // The criterion picked: the lists are sorted by it.
    void setSortSegment(int segment);
    const QString& m_searchString() const;
    // The search text typed: the lists of the place are filtered by it.
    void search(const QString& text);
    void preparePhotosFor(const media::AssetsGroup& group);
    // The music items are read on a worker and arrive, filtered by the search text, a moment
    // later; only the newest request is applied.
    void regenerateURLs();
    void setMediaItems(const QList<media::MediaItem>& items);

    // Documents keep their check in their record; album items in arraySelectedPhotos.
    const QList<SelectedMediaItem>& arraySelectedPhotos() const;
    bool isSelected(const SelectedMediaItem& item) const;
    // Checks or unchecks the item of a Files row; answers whether it is checked now.
    bool toggleCheck(int row);
    void actionCheckAllMedia();
    void actionUncheckAllMedia();

    // The table's rules. The Add New Folder row heads the folders while editing at the root
    // and in the albums.
    bool isEditing() const;
    void setEditing(bool editing);
    // While one row shows its delete button after a swipe.
    bool isSwipeToDelete() const;
    void setSwipeToDelete(bool swipe);
    bool showsAddFolderRow() const;
    int folderIndexForRow(int row) const;
    int numberOfRowsInSection(int section) const;
    EditingStyle editingStyleForRow(Position position) const;
    bool canMoveRow(Position position) const;
    // Where a row dragged from `source` shows while it is over `proposed`; records the folder
    // (or the root) a drop there would go to.
    Position targetIndexPathForMove(Position source, Position proposed);
    int m_proposedDestinationFolderSection() const;
    int m_proposedDestinationFolderRow() const;

    // A document just made in the open place goes first, whatever the sort, so that the
    // user finds it at once.
    void insertAttachmentAtTop(Attachment* attachment);

    // Edits; each is saved. A document's file goes once the store no longer names it.
    void deleteAttachment(int index);
    // The folder row whose delete waits for the user's word.
    void selectFolderToDelete(int row);
    int m_selFolder() const;
    // That folder, with its documents and their files.
    void deleteSelectedFolder();
    // The end of a drag: a reorder of folders or documents, or a drop on the recorded target
    // (a document moves into it, a photo is copied into it). Answers the drop; none when the
    // drag was a reorder or did nothing; an error when the photo could not be copied.
    [[nodiscard]] std::expected<std::optional<Drop>, LibraryCopyError> moveRowAtIndexPath(Position from, Position to);
    [[nodiscard]] std::expected<Attachment*, LibraryCopyError> copyAssetToFolder(const media::Asset& asset, Folder* folder);

signals:
    // The root, a folder, an album or the music library now.
    void modeChanged();
    // Lists refilled, re-sorted, reordered or shortened, or what their rows show changed.
    void listsChanged();
    // A check set or cleared.
    void checksChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
