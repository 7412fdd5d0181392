// What the library list holds and in which order: fetching, sorting, searching, albums.
#include "library/AttachmentsTableViewController.h"

#include "app/Entities.h"
#include "library/LibraryComparators.h"
#include "app/StoreFailure.h"
#include "app/Notifications.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/foundation/Background.h"
#include "platform/ui/SegmentedControl.h"


namespace {

// A folder stored under exactly this name is given a readable one as soon as a folder fetch
// returns it; fetchData below does the renaming.
const QString kMarkerFolderName = QStringLiteral("4b879324-8ec0-4120-bba6-890eb0aa3fc0");

// Folders and documents have separate keys because one segment needs them to differ: by type,
// documents sort on ext while folders sort on name. The direction is shared.
struct LoadKeys {
    QString folderKey;
    QString attachmentKey;
    bool ascending;
};

// Maps a sort segment to the keys a root fetch sorts by. An unknown number gives nullopt, and the
// caller decides what that means: the load and sort methods leave their lists alone, while the
// search falls back to a default.
std::optional<LoadKeys> loadKeysForSegment(int segment)
{
    switch (segment) {
    case AttachmentsTableViewController::SortDate:
        // Newest first: the only segment that sorts downwards.
        return LoadKeys{QStringLiteral("created"), QStringLiteral("created"), false};
    case AttachmentsTableViewController::SortName:
        return LoadKeys{QStringLiteral("name"), QStringLiteral("name"), true};
    case AttachmentsTableViewController::SortType:
        return LoadKeys{QStringLiteral("name"), QStringLiteral("ext"), true};
    case AttachmentsTableViewController::SortCustom:
        return LoadKeys{QStringLiteral("orderedBy"), QStringLiteral("orderedBy"), true};
    default:
        return std::nullopt;
    }
}

// The typed text between two stars: the name (or extension) contains it. Stars and question
// marks the user typed stay wildcards.
QString searchPattern(const QString& text)
{
    return QLatin1Char('*') + text + QLatin1Char('*');
}

// The in-memory counterpart of loadKeysForSegment, for lists that did not come sorted from the
// store. An unknown segment leaves the list in its present order. The comparators take base-class
// record pointers, so one function type serves folders and documents alike.
template <typename T>
void sortRecords(QList<T*>& list, int segment, bool folders)
{
    using Comparator = int (*)(const store::ManagedObject*, const store::ManagedObject*, void*);
    Comparator comparator = nullptr;
    switch (segment) {
    case AttachmentsTableViewController::SortDate: comparator = compareDate; break;
    case AttachmentsTableViewController::SortName: comparator = compareName; break;
    // Folders have no type: they go by name.
    case AttachmentsTableViewController::SortType: comparator = folders ? compareName : compareType; break;
    case AttachmentsTableViewController::SortCustom: comparator = compareOrderedBy; break;
    default: return;
    }
    sortUsingFunction(list, [comparator](T* a, T* b, void* c) { return comparator(a, b, c); });
}

// A photo album search is matched against these words, so changing one changes what users find:
// "vid" keeps only videos, while "o" occurs in all three words and filters nothing out.
QString assetKindWord(const media::Asset& asset)
{
    switch (asset.type()) {
    case media::AssetType::Photo: return QStringLiteral("Photo");
    case media::AssetType::Video: return QStringLiteral("Video");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace

// Callers get a reference and need no null check of their own. This relies on exitForStoreError
// not returning, as the pointer is dereferenced straight after it.
store::ManagedObjectContext& AttachmentsTableViewController::context()
{
    store::ManagedObjectContext* context = TessadriveAppDelegate::sharedDelegate()->managedObjectContext();
    if (!context)
        exitForStoreError({QStringLiteral("no document store")});
    return *context;
}

// Fills target with folders in the order asked for. Without a search text no predicate is set, so
// folders are not narrowed at all. The fetch can also write: a folder with the marker name is
// renamed and the context saved.
void AttachmentsTableViewController::fetchData(QList<Folder*>& target, const QString& key, bool ascending)
{
    store::FetchRequest request{QString::fromLatin1(Folder::kEntityName)};
    request.sortDescriptors = {{key, ascending}};
    if (!m_searchString.isEmpty())
        request.predicate = store::Predicate::likeCD(QStringLiteral("name"), searchPattern(m_searchString));
    const QList<Folder*> folders = fetchOrExit<Folder>(context(), request);
    target.clear();
    // Remembered so that the context is saved once after the loop, however many folders were
    // renamed, and not at all when none was.
    bool renamed = false;
    for (Folder* folder : folders) {
        if (folder->name() == kMarkerFolderName) {
            folder->setName(QStringLiteral("Photo Album"));
            renamed = true;
        }
        target.append(folder);
    }
    if (renamed)
        saveOrExit(context());
}

// Replaces target with the matching root documents and remembers the result, so that
// answerSearchFromMemory can serve later searches without a fetch. m_shownRoot is replaced each
// time, m_unfilteredRoot only when no text is set, so the full list outlives a search.
void AttachmentsTableViewController::fetchData(QList<Attachment*>& target, const QString& key, bool ascending)
{
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.sortDescriptors = {{key, ascending}};
    // Only root documents are listed: asking the store for them alone spares building the
    // records of every document inside a folder.
    store::Predicate root = store::Predicate::equalObject(QStringLiteral("folder"), nullptr);
    if (!m_searchString.isEmpty()) {
        const QString pattern = searchPattern(m_searchString);
        // The brackets matter: && binds tighter than ||, so without them a match on ext alone
        // would also bring in documents that lie inside folders.
        request.predicate = root && (store::Predicate::likeCD(QStringLiteral("name"), pattern) ||
                                     store::Predicate::likeCD(QStringLiteral("ext"), pattern));
    } else {
        request.predicate = root;
    }
    target = fetchOrExit<Attachment>(context(), request);
    // The change count is read after the fetch and kept as a stamp. Once the context's count has
    // moved on, the stamp no longer matches and the list is not reused.
    m_shownRoot = FetchedRoot{target, key, ascending, m_searchString, context().changeCount()};
    if (m_searchString.isEmpty())
        m_unfilteredRoot = m_shownRoot;
}

// Tries to serve the present search text from an earlier root fetch and tells whether it did. On
// false nothing has been changed and the caller has to fetch. It takes no account of an open
// folder, so it is for the root list only.
bool AttachmentsTableViewController::answerSearchFromMemory(const QString& key, bool ascending)
{
    const quint64 now = context().changeCount();
    // A kept list must have the same key and direction, because filtering keeps its order and
    // nothing is sorted again afterwards. An equal change count shows that the store has not moved
    // on since the fetch.
    const auto holds = [&](const std::optional<FetchedRoot>& fetched) {
        return fetched && fetched->key == key && fetched->ascending == ascending && fetched->changeCount == now;
    };
    // With the text cleared, the full list is wanted, and only m_unfilteredRoot can supply it;
    // m_shownRoot may be a narrowed one.
    if (m_searchString.isEmpty()) {
        if (!holds(m_unfilteredRoot))
            return false;
        attachmentsArray = m_unfilteredRoot->files;
        m_shownRoot = m_unfilteredRoot;
        return true;
    }
    // A longer text can only narrow what the shorter one found: every name containing the
    // longer text's pattern contains the shorter one's.
    const FetchedRoot* from = nullptr;
    // After "re", typing "rep" tests only the documents already found. Going back to "re" fails
    // the prefix test, as "re" does not start with "rep", and the full list is filtered instead.
    // The comparison with attachmentsArray drops the remembered list when the array has since been
    // filled with something else, such as a folder's files.
    if (holds(m_shownRoot) && m_searchString.startsWith(m_shownRoot->text) && m_shownRoot->files == attachmentsArray)
        from = &*m_shownRoot;
    else if (holds(m_unfilteredRoot))
        from = &*m_unfilteredRoot;
    if (!from)
        return false;
    // Pattern, options and the two fields tested below have to agree with the predicate in
    // fetchData. Otherwise the same text would give different results depending on whether memory
    // or the store answered.
    const store::LikeMatcher matcher(searchPattern(m_searchString),
                                     store::Predicate::LikeOptions(store::Predicate::LikeOption::CaseInsensitive) |
                                         store::Predicate::LikeOption::DiacriticInsensitive);
    // Collected in a list of its own because from may point into m_shownRoot, which is still being
    // read here and is overwritten afterwards.
    QList<Attachment*> found;
    for (Attachment* attachment : from->files) {
        if (matcher.matches(attachment->name()) || matcher.matches(attachment->ext()))
            found.append(attachment);
    }
    // Copied before the move in the next statement; the other way round, the array would be filled
    // from a moved-from list.
    attachmentsArray = found;
    m_shownRoot = FetchedRoot{std::move(found), key, ascending, m_searchString, now};
    return true;
}

// Returns the folder's documents, narrowed by the search text if there is one. Neither path asks
// for an order, so callers sort the result themselves.
QList<Attachment*> AttachmentsTableViewController::filesOfFolder(Folder* folder)
{
    if (m_searchString.isEmpty())
        return folder->Attachments();
    const QString pattern = searchPattern(m_searchString);
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equalObject(QStringLiteral("folder"), folder) &&
                        (store::Predicate::likeCD(QStringLiteral("name"), pattern) ||
                         store::Predicate::likeCD(QStringLiteral("ext"), pattern));
    return fetchOrExit<Attachment>(context(), request);
}

// Refills the arrays for the level the user is at. Inside a folder only attachmentsArray is
// loaded, then sorted in memory, and foldersArray stays as it was. At the root both come sorted
// from the store, and an unknown segment leaves both untouched.
void AttachmentsTableViewController::loadFetchedArrays()
{
    // Without a segmented control the list goes by date.
    const int segment = m_sortSegmentedControl ? m_sortSegmentedControl->selectedSegmentIndex() : SortDate;
    if (Folder* folder = getCurrentFolder()) {
        attachmentsArray = filesOfFolder(folder);
        sortRecords(attachmentsArray, segment, false);
        return;
    }
    const auto keys = loadKeysForSegment(segment);
    if (!keys)
        return;
    fetchData(foldersArray, keys->folderKey, keys->ascending);
    fetchData(attachmentsArray, keys->attachmentKey, keys->ascending);
}

// Puts loaded lists into the order of the selected segment. Folders, albums and a folder's files
// are sorted in memory. Root documents are fetched again instead, which also renews m_shownRoot,
// so that the next search narrows a list in the new order.
void AttachmentsTableViewController::sortFetchedArrays()
{
    const int segment = m_sortSegmentedControl ? m_sortSegmentedControl->selectedSegmentIndex() : SortDate;
    const auto keys = loadKeysForSegment(segment);
    if (!keys)
        return;
    sortRecords(foldersArray, segment, true);
    if (isAlbumMode()) {
        if (isMediaSel) {
            // The segment number indexes this table and the photo one directly, so their entries
            // must follow the values of the Sort constants. The early return above keeps unknown
            // numbers away from the index. Neither table has a custom order; both end with size
            // instead.
            static constexpr int (*media[])(const media::MediaItem&, const media::MediaItem&, void*) = {
                mediaCompareDate, mediaCompareName, mediaCompareType, mediaCompareSize};
            sortUsingFunction(mediaArray, media[segment]);
        } else {
            static constexpr int (*photo[])(const media::Asset&, const media::Asset&, void*) = {
                photoCompareDate, photoCompareName, photoCompareType, photoCompareSize};
            sortUsingFunction(albumsArray, photo[segment]);
        }
    } else if (isAtRoot()) {
        fetchData(attachmentsArray, keys->attachmentKey, keys->ascending);
    } else {
        sortRecords(attachmentsArray, segment, false);
    }
}

void AttachmentsTableViewController::toggleSortCriteria()
{
    // The arrays must be in their new order before the table reads them again.
    sortFetchedArrays();
    tableView->reloadData();
}

// The open folder is kept at the front of foldersLevelArray, so whoever enters a folder has to put
// it there. Null means that no folder is open.
Folder* AttachmentsTableViewController::getCurrentFolder() const
{
    return foldersLevelArray.isEmpty() ? nullptr : foldersLevelArray.first();
}

// Also the border between the two kinds of album: fetchAlbums takes an m_selAlbum below this
// number as a photo group and one from this number on as the media list.
int AttachmentsTableViewController::numberOfGroups()
{
    return int(TessadriveAppDelegate::sharedDelegate()->assetGroups().size());
}

// Prepares the chosen album and drops the old selection, even when no album is chosen. With three
// groups, 0 to 2 pick a photo group, 3 picks the media list and a negative number loads nothing.
void AttachmentsTableViewController::fetchAlbums()
{
    arraySelectedPhotos.clear();
    if (m_selAlbum < 0)
        return;
    const QList<media::AssetsGroup>& groups = TessadriveAppDelegate::sharedDelegate()->assetGroups();
    if (m_selAlbum < groups.size()) {
        isMediaSel = false;
        preparePhotosFor(groups.at(m_selAlbum));
        sortUsingFunction(albumsArray, photoCompareDate);
    } else {
        isMediaSel = true;
        // This only sorts what mediaArray holds now; loading the items is the work of
        // regenerateURLs.
        sortUsingFunction(mediaArray, mediaCompareDate);
    }
}

// Replaces albumsArray with the group's assets that pass the search text. They stay in the order
// of the enumeration, so a caller who wants another one sorts afterwards, as fetchAlbums does.
void AttachmentsTableViewController::preparePhotosFor(const media::AssetsGroup& group)
{
    albumsArray.clear();
    group.enumerateAssetsUsingBlock([this](const media::Asset* asset, qsizetype, bool&) {
        if (!asset)
            return;
        if (!m_searchString.isEmpty() && !assetKindWord(*asset).contains(m_searchString, Qt::CaseInsensitive))
            return;
        albumsArray.append(*asset);
    });
}

void AttachmentsTableViewController::regenerateURLs()
{
    // Reading the tags of a large music folder takes a while: it is done off the main thread,
    // and the list shows the items (announced with kTableUpdateDataAssetNotification) once
    // they are there, as it does with the photo albums. Only the newest request is applied.
    const quint64 request = ++m_mediaRequest;
    foundation::runInBackground(
        this,
        [] {
            media::MediaQuery query;
            // Every audio item of the music folder. Asking for the types outside the audio bits
            // would find nothing in a library that holds only audio files.
            query.addFilterPredicate(media::MediaPropertyPredicate::predicateWithValue(
                QVariant::fromValue<qint64>(media::MPMediaTypeAnyAudio), media::MPMediaItemPropertyMediaType));
            return query.items();
        },
        [this, request](const QList<media::MediaItem>& items) {
            // With requests 7 and 8 both under way, m_mediaRequest is 8, so the answer to 7 is
            // dropped whichever arrives first.
            if (m_mediaRequest == request)
                setMediaItems(items);
        });
}

// Filters by the search text as it stands when the items arrive, not as it was when they were
// asked for. The notification is posted last, so its observers find mediaArray complete.
void AttachmentsTableViewController::setMediaItems(const QList<media::MediaItem>& items)
{
    mediaArray.clear();
    for (const media::MediaItem& item : items) {
        if (!m_searchString.isEmpty() && !item.title().contains(m_searchString, Qt::CaseInsensitive))
            continue;
        mediaArray.append(item);
    }
    foundation::NotificationCenter::defaultCenter().post(kTableUpdateDataAssetNotification);
}

void AttachmentsTableViewController::searchBarTextDidChange(ui::SearchBar&, const QString& searchText)
{
    m_searchString = searchText;
    const int segment = m_sortSegmentedControl ? m_sortSegmentedControl->selectedSegmentIndex() : SortDate;
    // Unlike the load and sort methods, a search cannot stop at an unknown segment, as the list
    // has to follow the text; it goes by newest first then.
    const auto keys = loadKeysForSegment(segment).value_or(LoadKeys{QStringLiteral("created"), QStringLiteral("created"), false});
    fetchData(foldersArray, keys.folderKey, keys.ascending);
    // Album mode wins over an open folder: the folder counts as none here, and the later branches
    // search the album.
    if (Folder* folder = isAlbumMode() ? nullptr : getCurrentFolder()) {
        // Inside a folder the search looks in that folder: root documents under its ".." row
        // would look as if they were in it.
        attachmentsArray = filesOfFolder(folder);
        sortRecords(attachmentsArray, segment, false);
    } else if (!isAlbumMode()) {
        if (!answerSearchFromMemory(keys.attachmentKey, keys.ascending))
            fetchData(attachmentsArray, keys.attachmentKey, keys.ascending);
    } else if (isMediaSel) {
        // The reload below still shows the old items; the matching ones follow once the background
        // query has delivered them to setMediaItems.
        regenerateURLs();
    } else {
        const QList<media::AssetsGroup>& groups = TessadriveAppDelegate::sharedDelegate()->assetGroups();
        if (m_selAlbum < groups.size())
            preparePhotosFor(groups.at(m_selAlbum));
    }
    tableView->reloadData();
}

void AttachmentsTableViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    searchBar.resignFirstResponder();
}

void AttachmentsTableViewController::searchBarCancelButtonClicked(ui::SearchBar& searchBar)
{
    searchBar.resignFirstResponder();
}

// Compares by identifier, so two copies of the same item count as equal. The index test must come
// first: it ensures that b holds the same alternative as a, without which std::get would throw.
bool isSameMediaItem(const SelectedMediaItem& a, const SelectedMediaItem& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* asset = std::get_if<media::Asset>(&a))
        return asset->identifier() == std::get<media::Asset>(b).identifier();
    return std::get<media::MediaItem>(a).persistentID() == std::get<media::MediaItem>(b).persistentID();
}

bool AttachmentsTableViewController::isSelected(const SelectedMediaItem& item) const
{
    return std::any_of(arraySelectedPhotos.begin(), arraySelectedPhotos.end(),
                       [&item](const SelectedMediaItem& other) { return isSameMediaItem(item, other); });
}

// Selects what the current list holds. As the arrays are already narrowed by the search text,
// items hidden by a search are not selected.
void AttachmentsTableViewController::actionCheckAllMedia()
{
    arraySelectedPhotos.clear();
    if (isMediaSel) {
        for (const media::MediaItem& item : std::as_const(mediaArray))
            arraySelectedPhotos.append(item);
    } else {
        for (const media::Asset& asset : std::as_const(albumsArray))
            arraySelectedPhotos.append(asset);
    }
}
