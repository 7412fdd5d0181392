// The library list's places, lists and rules: fetching, sorting, searching, checks, and the
// edits of its table.
#include "library/LibraryListModel.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/StoreFailure.h"
#include "library/LibraryComparators.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

#include <QFile>
#include <algorithm>

namespace {

// The name an earlier release gave its photo-library folder.
const QString kMarkerFolderName = QStringLiteral("4b879324-8ec0-4120-bba6-890eb0aa3fc0");

// Folders and documents are fetched separately and may need different keys for one criterion, as
// with SortType, where folders go by name and documents by extension. The direction is shared by
// both.
struct LoadKeys {
    QString folderKey;
    QString attachmentKey;
    bool ascending;
};

// An unknown segment gives none, which callers handle differently: loading and sorting leave the
// lists alone, while a search falls back to newest first.
std::optional<LoadKeys> loadKeysForSegment(int segment)
{
    switch (segment) {
    case LibraryListModel::SortDate:
        return LoadKeys{QStringLiteral("created"), QStringLiteral("created"), false};
    case LibraryListModel::SortName:
        return LoadKeys{QStringLiteral("name"), QStringLiteral("name"), true};
    case LibraryListModel::SortType:
        return LoadKeys{QStringLiteral("name"), QStringLiteral("ext"), true};
    case LibraryListModel::SortCustom:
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

// Sorts in memory what was not fetched in order, such as the documents of an open folder. An
// unknown segment leaves the list untouched.
template <typename T>
void sortRecords(QList<T*>& list, int segment, bool folders)
{
    using Comparator = int (*)(const store::ManagedObject*, const store::ManagedObject*, void*);
    Comparator comparator = nullptr;
    switch (segment) {
    case LibraryListModel::SortDate: comparator = compareDate; break;
    case LibraryListModel::SortName: comparator = compareName; break;
    // Folders have no type: they go by name.
    case LibraryListModel::SortType: comparator = folders ? compareName : compareType; break;
    case LibraryListModel::SortCustom: comparator = compareOrderedBy; break;
    default: return;
    }
    // The lambda lets the typed pointers convert to the ManagedObject pointers that the
    // comparators take.
    sortUsingFunction(list, [comparator](T* a, T* b, void* c) { return comparator(a, b, c); });
}

// Both indexes must lie within the list. Moving index 3 to 1 in A, B, C, D numbered 0 to 3 gives
// A, D, B, C: D is written as 1, B as 2 and C as 3, while A already has 0 and is skipped. Saving
// is left to the caller.
template <typename T>
void moveAndRenumber(QList<T*>& list, int from, int to)
{
    list.move(from, to);
    // Every row gets its place: duplicates left from earlier would make the next "Custom"
    // order differ from the one the user made.
    for (int i = 0; i < list.size(); ++i) {
        // Writing just the differing places keeps records that did not move from being marked as
        // changed.
        if (list.at(i)->orderedBy() != i)
            list.at(i)->setOrderedBy(i);
    }
}

// These are the words a search is matched against inside a photo album, so typing "vid" keeps the
// videos. They are not localized.
QString assetKindWord(const media::Asset& asset)
{
    switch (asset.type()) {
    case media::AssetType::Photo: return QStringLiteral("Photo");
    case media::AssetType::Video: return QStringLiteral("Video");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace

// Compares identity, not content, so an item checked earlier is still recognised after its list
// has been read again into new objects.
bool isSameMediaItem(const SelectedMediaItem& a, const SelectedMediaItem& b)
{
    // Items of different kinds are ruled out first; otherwise std::get on the second one would
    // throw.
    if (a.index() != b.index())
        return false;
    if (const auto* asset = std::get_if<media::Asset>(&a))
        return asset->identifier() == std::get<media::Asset>(b).identifier();
    return std::get<media::MediaItem>(a).persistentID() == std::get<media::MediaItem>(b).persistentID();
}

// The methods of this struct change state without emitting anything. The public methods around
// them emit, so one user action can combine several steps and still announce them together.
struct LibraryListModel::Private {
    Private(store::ManagedObjectContext& context, AssetGroups assetGroups)
        : context(context)
        , assetGroups(std::move(assetGroups))
    {
    }

    // The root's documents as the store last gave them, for the search text `text`: while no
    // object of the context has changed since, a keystroke is answered from them.
    struct FetchedRoot {
        QList<Attachment*> files;
        QString key;
        bool ascending = false;
        QString text;
        quint64 changeCount = 0;
    };

    // Held by reference, so the context must outlive the model.
    store::ManagedObjectContext& context;
    AssetGroups assetGroups;

    Mode mode = Mode::Root;
    // Numbers the rows of the albums section: below numberOfGroups() it is a photo album, at or
    // above it the music library, and -1 means none.
    int selAlbum = -1;
    QList<Folder*> foldersLevelArray;
    QList<Folder*> foldersArray;
    QList<Attachment*> attachmentsArray;
    QList<media::Asset> albumsArray;
    QList<media::MediaItem> mediaArray;
    // Checks on album items are kept here, while a document carries its check on its own record.
    QList<SelectedMediaItem> arraySelectedPhotos;
    QString searchString;
    int sortSegment = SortDate;
    // The whole root without a search text, from which other criteria and searches can be
    // answered.
    std::optional<FetchedRoot> unfilteredRoot;
    // What the root list last showed, with its search text; a longer text can be narrowed from it
    // without going through the whole root.
    std::optional<FetchedRoot> shownRoot;
    // The root's documents hold only the first screen's worth.
    bool partialRoot = false;
    // Number of the newest music reading; a result that carries an older number is dropped.
    quint64 mediaRequest = 0;

    bool editing = false;
    bool swipeToDelete = false;
    int selFolder = -1;
    // The row that a dragged item hovers over, in indexes of the underlying list, not of the
    // table. -1 means there is no target.
    int proposedSection = -1;
    int proposedRow = -1;

    bool isAlbumMode() const { return mode == Mode::PhotoAlbum || mode == Mode::MusicLibrary; }
    // No folder open: the library's root, or an album (albums sit at the root).
    bool isAtRoot() const { return mode != Mode::Folder; }
    // Asks for the groups again on each call, so the count follows albums that appear or go away
    // while the list is open.
    int numberOfGroups() const { return int(assetGroups().size()); }
    void clearDropTarget() { proposedSection = proposedRow = -1; }

    void fetchData(QList<Folder*>& target, const QString& key, bool ascending);
    // At most `limit` documents when it is not 0: the first screen's worth.
    void fetchData(QList<Attachment*>& target, const QString& key, bool ascending, int limit = 0);
    bool answerSearchFromMemory(const QString& key, bool ascending);
    // The root's documents from memory where the store would give the same; otherwise fetched.
    void fetchRoot(const QString& key, bool ascending);
    // The open folder's documents, those matching the search text when there is one.
    QList<Attachment*> filesOfFolder(Folder* folder);
    void renameMarkerFolder();
    void loadFetchedArrays();
    // Answers whether the segment is one of the four criteria.
    bool sortFetchedArrays();
    void fetchAlbums();
    void preparePhotosFor(const media::AssetsGroup& group);
    Drop dropDocument(int row, Folder* folder, Position target);
};

LibraryListModel::LibraryListModel(store::ManagedObjectContext& context, AssetGroups assetGroups, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(context, std::move(assetGroups)))
{
}

LibraryListModel::~LibraryListModel() = default;

// ---------------------------------------------------------------------------------------------
// Fetching

void LibraryListModel::Private::fetchData(QList<Folder*>& target, const QString& key, bool ascending)
{
    store::FetchRequest request{QString::fromLatin1(Folder::kEntityName)};
    request.sortDescriptors = {{key, ascending}};
    // The search narrows folders by name, and an empty text must add no predicate at all.
    if (!searchString.isEmpty())
        request.predicate = store::Predicate::likeCD(QStringLiteral("name"), searchPattern(searchString));
    target = fetchOrExit<Folder>(context, request);
}

// Besides filling the target, this keeps partialRoot and the two snapshots in step with it, so
// root documents should be fetched through here and not by a request of their own.
void LibraryListModel::Private::fetchData(QList<Attachment*>& target, const QString& key, bool ascending, int limit)
{
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.sortDescriptors = {{key, ascending}};
    request.fetchLimit = limit;
    // Only root documents are listed: asking the store for them alone spares building the
    // records of every document inside a folder.
    store::Predicate root = store::Predicate::equalObject(QStringLiteral("folder"), nullptr);
    if (!searchString.isEmpty()) {
        const QString pattern = searchPattern(searchString);
        // The root condition is joined to the whole of the name-or-extension test; without the
        // brackets a document inside a folder would be listed when its extension matched.
        request.predicate = root && (store::Predicate::likeCD(QStringLiteral("name"), pattern) ||
                                     store::Predicate::likeCD(QStringLiteral("ext"), pattern));
    } else {
        request.predicate = root;
    }
    target = fetchOrExit<Attachment>(context, request);
    // With a limit of 20, getting 12 documents proves that these are all of them. Getting 20
    // leaves it open, so the list counts as partial even if the store held exactly 20, and the
    // full load then merely repeats the work.
    partialRoot = limit > 0 && target.size() >= limit;
    if (partialRoot) {
        // A first screen's worth answers no later question.
        shownRoot.reset();
        return;
    }
    // The change count is read after the fetch and stamps the snapshot, so a later change to the
    // context makes it stale without anyone having to clear it.
    shownRoot = FetchedRoot{target, key, ascending, searchString, context.changeCount()};
    if (searchString.isEmpty())
        unfilteredRoot = shownRoot;
}

void LibraryListModel::Private::fetchRoot(const QString& key, bool ascending)
{
    if (!answerSearchFromMemory(key, ascending))
        fetchData(attachmentsArray, key, ascending);
}

// On success attachmentsArray holds the answer. On false it is untouched and the caller must ask
// the store.
bool LibraryListModel::Private::answerSearchFromMemory(const QString& key, bool ascending)
{
    const quint64 now = context.changeCount();
    // Another criterion over the same records: every root document is in memory already, and
    // sorting them there is far cheaper than asking the store for all of them again.
    if (unfilteredRoot && unfilteredRoot->changeCount == now
        && (unfilteredRoot->key != key || unfilteredRoot->ascending != ascending)) {
        // The sort works on a copy, and the snapshot is replaced only if it succeeds; after a
        // failure the old one is still valid for its own key and direction.
        QList<Attachment*> files = unfilteredRoot->files;
        if (context.sortLikeFetch(files, {{key, ascending}}))
            unfilteredRoot = FetchedRoot{std::move(files), key, ascending, QString(), now};
    }
    // A snapshot is usable when key, direction and change count all agree; its search text is
    // judged separately below.
    const auto holds = [&](const std::optional<FetchedRoot>& fetched) {
        return fetched && fetched->key == key && fetched->ascending == ascending && fetched->changeCount == now;
    };
    if (searchString.isEmpty()) {
        if (!holds(unfilteredRoot))
            return false;
        attachmentsArray = unfilteredRoot->files;
        // Makes the unfiltered list the starting point for the next letter typed, since each text
        // starts with the empty one.
        shownRoot = unfilteredRoot;
        return true;
    }
    // A longer text can only narrow what the shorter one found: every name containing the
    // longer text's pattern contains the shorter one's.
    const FetchedRoot* from = nullptr;
    // After "re", typing "rep" filters the shown documents again, while going back from "rep" to
    // "re" fails the prefix test and starts from the whole root. The list comparison matters
    // because opening a folder, inserting or deleting changes attachmentsArray without updating
    // the snapshot.
    if (holds(shownRoot) && searchString.startsWith(shownRoot->text) && shownRoot->files == attachmentsArray)
        from = &*shownRoot;
    else if (holds(unfilteredRoot))
        from = &*unfilteredRoot;
    if (!from)
        return false;
    // The options have to agree with the likeCD predicates of the fetches, or the same text would
    // find different documents in memory and in the store.
    const store::LikeMatcher matcher(searchPattern(searchString),
                                     store::Predicate::LikeOptions(store::Predicate::LikeOption::CaseInsensitive) |
                                         store::Predicate::LikeOption::DiacriticInsensitive);
    QList<Attachment*> found;
    // Filtering keeps the order of the source, so the result needs no sort.
    for (Attachment* attachment : from->files) {
        if (matcher.matches(attachment->name()) || matcher.matches(attachment->ext()))
            found.append(attachment);
    }
    attachmentsArray = found;
    // Assigned only after the loop, because from may point into this very snapshot. The list above
    // took its copy before found is moved away.
    shownRoot = FetchedRoot{std::move(found), key, ascending, searchString, now};
    return true;
}

// The result comes in no promised order; both callers sort it with sortRecords afterwards.
QList<Attachment*> LibraryListModel::Private::filesOfFolder(Folder* folder)
{
    if (searchString.isEmpty())
        return folder->Attachments();
    const QString pattern = searchPattern(searchString);
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equalObject(QStringLiteral("folder"), folder) &&
                        (store::Predicate::likeCD(QStringLiteral("name"), pattern) ||
                         store::Predicate::likeCD(QStringLiteral("ext"), pattern));
    return fetchOrExit<Attachment>(context, request);
}

void LibraryListModel::Private::renameMarkerFolder()
{
    // Built here and not through fetchData, which would also apply the current search text and
    // could miss the folder.
    store::FetchRequest request{QString::fromLatin1(Folder::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("name"), kMarkerFolderName);
    const QList<Folder*> marked = fetchOrExit<Folder>(context, request);
    // Stops before the save, so a store without such a folder is not written to.
    if (marked.isEmpty())
        return;
    for (Folder* folder : marked)
        folder->setName(QStringLiteral("Photo Album"));
    saveOrExit(context);
}

// Puts the model back at the root with no album, checks or drop target, but keeps the search text
// and the sort segment. Passing 0 for firstRows fetches all root documents; another value fetches
// the first ones, and completeLoad brings in the rest.
void LibraryListModel::load(int firstRows)
{
    d->mode = Mode::Root;
    d->selAlbum = -1;
    d->swipeToDelete = false;
    d->clearDropTarget();
    d->foldersLevelArray.clear();
    d->albumsArray.clear();
    d->mediaArray.clear();
    d->arraySelectedPhotos.clear();
    // Once, when the list loads: only a store an earlier release wrote holds such a folder.
    d->renameMarkerFolder();
    d->fetchData(d->foldersArray, QStringLiteral("created"), false);
    d->fetchData(d->attachmentsArray, QStringLiteral("created"), false, firstRows);
    emit modeChanged();
    emit listsChanged();
    // Started last, so the folders and documents are announced without waiting for the music; its
    // items arrive later through setMediaItems.
    regenerateURLs();
}

bool LibraryListModel::completeLoad()
{
    // The exchange clears the flag while testing it, so a repeated call does no second load.
    // Outside the root the document list is not replaced, and false tells the caller that nothing
    // changed.
    if (!std::exchange(d->partialRoot, false) || d->mode != Mode::Root)
        return false;
    loadFetchedArrays();
    return true;
}

void LibraryListModel::Private::loadFetchedArrays()
{
    // value(0) gives null for an empty list, which is how "no folder open" is recognised. With a
    // folder open its documents alone are loaded and foldersArray stays as it was.
    if (Folder* folder = foldersLevelArray.value(0)) {
        attachmentsArray = filesOfFolder(folder);
        sortRecords(attachmentsArray, sortSegment, false);
        return;
    }
    const auto keys = loadKeysForSegment(sortSegment);
    // An unknown segment keeps the lists that are already there instead of emptying them.
    if (!keys)
        return;
    fetchData(foldersArray, keys->folderKey, keys->ascending);
    fetchRoot(keys->attachmentKey, keys->ascending);
}

void LibraryListModel::loadFetchedArrays()
{
    d->loadFetchedArrays();
    emit listsChanged();
}

bool LibraryListModel::Private::sortFetchedArrays()
{
    const int segment = sortSegment;
    const auto keys = loadKeysForSegment(segment);
    // Besides answering the caller, this keeps an unknown segment from reaching the tables below,
    // which are indexed without another check.
    if (!keys)
        return false;
    sortRecords(foldersArray, segment, true);
    if (mode == Mode::MusicLibrary) {
        // The segment is used directly as the index, so the four criteria must be numbered 0 to 3
        // in the order date, name, type, custom. In the last place stands playing time, as media
        // items have no custom order.
        static constexpr int (*media[])(const media::MediaItem&, const media::MediaItem&, void*) = {
            mediaCompareDate, mediaCompareName, mediaCompareType, mediaCompareSize};
        sortUsingFunction(mediaArray, media[segment]);
    } else if (mode == Mode::PhotoAlbum) {
        // Must keep the same order of criteria as the table above; the last place sorts by size in
        // bytes.
        static constexpr int (*photo[])(const media::Asset&, const media::Asset&, void*) = {
            photoCompareDate, photoCompareName, photoCompareType, photoCompareSize};
        sortUsingFunction(albumsArray, photo[segment]);
    } else if (mode == Mode::Root) {
        // The root is not simply sorted where it stands: it may hold only the first screen's
        // worth, and sorting that would leave out documents that belong at the top. fetchRoot
        // works from a complete list.
        fetchRoot(keys->attachmentKey, keys->ascending);
    } else {
        sortRecords(attachmentsArray, segment, false);
    }
    return true;
}

void LibraryListModel::sortFetchedArrays()
{
    if (d->sortFetchedArrays())
        emit listsChanged();
}

int LibraryListModel::sortSegment() const { return d->sortSegment; }

void LibraryListModel::setSortSegment(int segment)
{
    // Stored even when unknown. The lists then keep their order and no signal is sent.
    d->sortSegment = segment;
    sortFetchedArrays();
}

const QString& LibraryListModel::m_searchString() const { return d->searchString; }

// Stores the text first, because the fetches and filters below read it from the model. An empty
// text brings back the full lists.
void LibraryListModel::search(const QString& text)
{
    d->searchString = text;
    const auto keys =
        loadKeysForSegment(d->sortSegment).value_or(LoadKeys{QStringLiteral("created"), QStringLiteral("created"), false});
    // Folders are narrowed in all modes, since their rows can be shown beside an open album too.
    d->fetchData(d->foldersArray, keys.folderKey, keys.ascending);
    if (d->mode == Mode::Folder) {
        // Inside a folder the search looks in that folder: root documents under its ".." row
        // would look as if they were in it.
        d->attachmentsArray = d->filesOfFolder(getCurrentFolder());
        sortRecords(d->attachmentsArray, d->sortSegment, false);
    } else if (d->mode == Mode::Root) {
        d->fetchRoot(keys.attachmentKey, keys.ascending);
    } else if (d->mode == Mode::MusicLibrary) {
        // The music is read again in the background and filtered when it arrives, so the signal at
        // the end still announces the previous items; setMediaItems sends its own.
        regenerateURLs();
    } else if (d->selAlbum < d->numberOfGroups()) {
        d->preparePhotosFor(d->assetGroups().at(d->selAlbum));
    }
    emit listsChanged();
}

// ---------------------------------------------------------------------------------------------
// Places

LibraryListModel::Mode LibraryListModel::mode() const { return d->mode; }
// Answers -1 outside album mode whatever number is still stored, so callers need not check the
// mode first.
int LibraryListModel::m_selAlbum() const { return d->isAlbumMode() ? d->selAlbum : -1; }
bool LibraryListModel::isMediaSel() const { return d->mode == Mode::MusicLibrary; }
const QList<Folder*>& LibraryListModel::foldersLevelArray() const { return d->foldersLevelArray; }
Folder* LibraryListModel::getCurrentFolder() const { return d->foldersLevelArray.value(0); }

// The folder must not be null: the load takes a null first entry to mean that none is open and
// would fetch the root under Folder mode. Listeners of modeChanged still see the previous
// documents; the new ones come with listsChanged.
void LibraryListModel::openFolder(Folder* folder)
{
    // Folders are one level deep: the list holds at most the one open folder.
    d->foldersLevelArray = {folder};
    d->mode = Mode::Folder;
    emit modeChanged();
    loadFetchedArrays();
}

void LibraryListModel::leaveFolder()
{
    // Has to be cleared before the load, which chooses between folder and root by this list and
    // not by the mode.
    d->foldersLevelArray.clear();
    if (d->mode == Mode::Folder) {
        d->mode = Mode::Root;
        emit modeChanged();
    }
    loadFetchedArrays();
}

// With three photo groups, 0 to 2 open an album and 3 opens the music library.
void LibraryListModel::openAlbum(int index)
{
    d->selAlbum = index;
    d->foldersLevelArray.clear();
    // Fetching stops early for a negative index without setting a mode, and Folder mode must not
    // remain once the folder is gone.
    if (d->mode == Mode::Folder)
        d->mode = Mode::Root;
    fetchAlbums();
}

// Announces the mode alone: no list is fetched or cleared here and listsChanged is not sent.
void LibraryListModel::returnToLibraryMode()
{
    d->selAlbum = -1;
    if (!d->isAlbumMode())
        return;
    d->mode = Mode::Root;
    emit modeChanged();
}

void LibraryListModel::Private::fetchAlbums()
{
    // Checks belong to the album that was on screen, so they are dropped even when the index turns
    // out to be negative.
    arraySelectedPhotos.clear();
    if (selAlbum < 0)
        return;
    if (selAlbum < numberOfGroups()) {
        mode = Mode::PhotoAlbum;
        preparePhotosFor(assetGroups().at(selAlbum));
        // An album opens newest first whatever criterion is set; the criterion applies when
        // sortFetchedArrays is called next.
        sortUsingFunction(albumsArray, photoCompareDate);
    } else {
        mode = Mode::MusicLibrary;
        // Nothing is read here: mediaArray was filled by the background reading and may still be
        // empty if that has not finished.
        sortUsingFunction(mediaArray, mediaCompareDate);
    }
}

void LibraryListModel::fetchAlbums()
{
    // Noted before the call, which empties the checks; afterwards there would be no telling
    // whether they had changed.
    const bool hadChecks = !d->arraySelectedPhotos.isEmpty();
    d->fetchAlbums();
    emit modeChanged();
    emit listsChanged();
    if (hadChecks)
        emit checksChanged();
}

void LibraryListModel::Private::preparePhotosFor(const media::AssetsGroup& group)
{
    albumsArray.clear();
    group.enumerateAssetsUsingBlock([this](const media::Asset* asset, qsizetype, bool&) {
        // The enumeration may call the block without an asset, as the platform's asset library
        // does to mark the end, so null is skipped.
        if (!asset)
            return;
        if (!searchString.isEmpty() && !assetKindWord(*asset).contains(searchString, Qt::CaseInsensitive))
            return;
        albumsArray.append(*asset);
    });
}

void LibraryListModel::preparePhotosFor(const media::AssetsGroup& group)
{
    d->preparePhotosFor(group);
    emit listsChanged();
}

// ---------------------------------------------------------------------------------------------
// Lists

const QList<Folder*>& LibraryListModel::foldersArray() const { return d->foldersArray; }
const QList<Attachment*>& LibraryListModel::attachmentsArray() const { return d->attachmentsArray; }
const QList<media::Asset>& LibraryListModel::albumsArray() const { return d->albumsArray; }
const QList<media::MediaItem>& LibraryListModel::mediaArray() const { return d->mediaArray; }
// Passes on the reference that the callable returns, so the list behind it must outlive the call.
const QList<media::AssetsGroup>& LibraryListModel::assetGroups() const { return d->assetGroups(); }

void LibraryListModel::regenerateURLs()
{
    // Reading the tags of a large music folder takes a while: it is done off the main thread,
    // and the list shows the items (announced with kTableUpdateDataAssetNotification) once
    // they are there, as it does with the photo albums.
    const quint64 request = ++d->mediaRequest;
    // The first function runs off the main thread and must not touch the model, which is why it
    // captures nothing and filtering is left to the second.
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
            // If readings 1 and 2 overlap, the first to finish may be either one. Only 2 equals
            // the stored number, so the result of 1 is dropped and cannot replace newer items.
            if (d->mediaRequest == request)
                setMediaItems(items);
        });
}

void LibraryListModel::setMediaItems(const QList<media::MediaItem>& items)
{
    d->mediaArray.clear();
    for (const media::MediaItem& item : items) {
        // Uses the text as it is when the items arrive, not as it was when the reading began.
        if (!d->searchString.isEmpty() && !item.title().contains(d->searchString, Qt::CaseInsensitive))
            continue;
        d->mediaArray.append(item);
    }
    emit listsChanged();
    // Posted after the list is filled and announced, so a listener that reads mediaArray finds the
    // new items.
    foundation::NotificationCenter::defaultCenter().post(kTableUpdateDataAssetNotification);
}

// ---------------------------------------------------------------------------------------------
// Checks

const QList<SelectedMediaItem>& LibraryListModel::arraySelectedPhotos() const { return d->arraySelectedPhotos; }

bool LibraryListModel::isSelected(const SelectedMediaItem& item) const
{
    return std::any_of(d->arraySelectedPhotos.begin(), d->arraySelectedPhotos.end(),
                       [&item](const SelectedMediaItem& other) { return isSameMediaItem(item, other); });
}

// The row must exist in the list now shown. Returns the new state, so the screen can draw the mark
// without asking again. A document's check is set on its record but not saved here.
bool LibraryListModel::toggleCheck(int row)
{
    bool checked = false;
    if (!d->isAlbumMode()) {
        Attachment* attachment = d->attachmentsArray.at(row);
        attachment->setChecked(!attachment->checked());
        checked = attachment->checked();
    } else {
        const SelectedMediaItem item = isMediaSel() ? SelectedMediaItem(d->mediaArray.at(row))
                                                    : SelectedMediaItem(d->albumsArray.at(row));
        if (isSelected(item)) {
            // Removes by identity, since the checked copy and the one in the list may be different
            // objects for the same item.
            d->arraySelectedPhotos.removeIf([&item](const SelectedMediaItem& other) { return isSameMediaItem(item, other); });
        } else {
            d->arraySelectedPhotos.append(item);
            checked = true;
        }
    }
    emit checksChanged();
    return checked;
}

void LibraryListModel::actionCheckAllMedia()
{
    // Emptied first so that items already checked are not added twice. What follows covers the
    // list as filtered, so items hidden by a search do not become checked.
    d->arraySelectedPhotos.clear();
    if (isMediaSel()) {
        for (const media::MediaItem& item : std::as_const(d->mediaArray))
            d->arraySelectedPhotos.append(item);
    } else {
        for (const media::Asset& asset : std::as_const(d->albumsArray))
            d->arraySelectedPhotos.append(asset);
    }
    emit checksChanged();
}

void LibraryListModel::actionUncheckAllMedia()
{
    d->arraySelectedPhotos.clear();
    emit checksChanged();
}

// ---------------------------------------------------------------------------------------------
// The table's rules

bool LibraryListModel::isEditing() const { return d->editing; }
void LibraryListModel::setEditing(bool editing) { d->editing = editing; }
bool LibraryListModel::isSwipeToDelete() const { return d->swipeToDelete; }
void LibraryListModel::setSwipeToDelete(bool swipe) { d->swipeToDelete = swipe; }
// An open album counts as being at the root, so the row appears there as well while editing.
bool LibraryListModel::showsAddFolderRow() const { return d->editing && d->isAtRoot(); }
// While the extra row shows, row 3 is folder 2 and row 0 gives -1, so callers must rule out row 0
// or be ready for -1.
int LibraryListModel::folderIndexForRow(int row) const { return showsAddFolderRow() ? row - 1 : row; }
int LibraryListModel::m_proposedDestinationFolderSection() const { return d->proposedSection; }
int LibraryListModel::m_proposedDestinationFolderRow() const { return d->proposedRow; }
int LibraryListModel::m_selFolder() const { return d->selFolder; }

// With three photo groups the albums section has four rows, the last for the music library, and
// shrinks to one while an album is open. Inside a folder the folders section is just the ".." row.
int LibraryListModel::numberOfRowsInSection(int section) const
{
    switch (section) {
    case AlbumsSection:
        return d->isAlbumMode() ? 1 : d->numberOfGroups() + 1;
    case FoldersSection:
        if (d->mode == Mode::Folder)
            return 1;
        return int(d->foldersArray.size()) + (showsAddFolderRow() ? 1 : 0);
    case FilesSection:
        if (d->mode == Mode::MusicLibrary)
            return int(d->mediaArray.size());
        if (d->mode == Mode::PhotoAlbum)
            return int(d->albumsArray.size());
        return int(d->attachmentsArray.size());
    default:
        return 0;
    }
}

LibraryListModel::EditingStyle LibraryListModel::editingStyleForRow(Position position) const
{
    switch (position.section) {
    case FoldersSection:
        if (d->mode == Mode::Folder)
            return EditingStyle::None;
        // Tested before the Delete answer, since this row stands for no folder that could be
        // deleted.
        if (showsAddFolderRow() && position.row == 0)
            return EditingStyle::Insert;
        return EditingStyle::Delete;
    case FilesSection:
        // Album items belong to the media library, so they get no delete control here.
        return d->isAlbumMode() ? EditingStyle::None : EditingStyle::Delete;
    default:
        return EditingStyle::None;
    }
}

bool LibraryListModel::canMoveRow(Position position) const
{
    // Dragging changes orderedBy, which decides the order only under SortCustom; elsewhere the
    // moved row would jump back at the next sort.
    if (d->sortSegment != SortCustom)
        return false;
    if (position.section == AlbumsSection)
        return false;
    // While editing at the root, row 0 is the one for adding a folder and must stay on top.
    if (position.section == FoldersSection && d->editing && position.row == 0)
        return false;
    if (d->mode == Mode::Folder && position.section == FoldersSection)
        return false;
    return d->mode != Mode::MusicLibrary;
}

// Called while a row is dragged. Returning the source keeps the row where it was, and for a drop
// onto a folder or the library the target is remembered as well, for moveRowAtIndexPath to act on
// after the release.
LibraryListModel::Position LibraryListModel::targetIndexPathForMove(Position source, Position proposed)
{
    // Cleared on each call, so a folder the drag merely passed over does not receive the item.
    d->clearDropTarget();
    const bool album = d->isAlbumMode();
    if (source.section == AlbumsSection)
        return source;
    if (!album && proposed.section == AlbumsSection)
        return source;
    if (album && proposed.section == FilesSection)
        return source;
    if (source.section == FoldersSection && d->editing && proposed.row == 0)
        return source;
    if (!album && source.section == FilesSection && proposed.section == FilesSection)
        return proposed;
    if (!album && source.section == FilesSection && proposed.section == FoldersSection) {
        d->proposedSection = FoldersSection;
        // Inside a folder the one possible target is the ".." row, index 0. At the root the extra
        // row is taken off, and hovering over that row itself gives -1, which counts as no target.
        d->proposedRow = d->isAtRoot() ? folderIndexForRow(proposed.row) : 0;
        return source;
    }
    if (source.section == proposed.section)
        return proposed;
    if (album && source.section == FilesSection && proposed.section == FoldersSection) {
        d->proposedSection = FoldersSection;
        d->proposedRow = folderIndexForRow(proposed.row);
        return source;
    }
    // The first row of the albums section stands for the library's root here: an asset dropped on
    // it is copied there, outside any folder.
    if (album && source.section == FilesSection && proposed.section == AlbumsSection && proposed.row == 0) {
        d->proposedSection = AlbumsSection;
        d->proposedRow = 0;
        return source;
    }
    return source;
}

// ---------------------------------------------------------------------------------------------
// Edits

void LibraryListModel::insertAttachmentAtTop(Attachment* attachment)
{
    // Changes the shown list alone. The root snapshot then no longer equals it, which stops a
    // search from being narrowed from the outdated one.
    d->attachmentsArray.prepend(attachment);
    emit listsChanged();
}

void LibraryListModel::deleteAttachment(int index)
{
    Attachment* attachment = d->attachmentsArray.at(index);
    // Taken off the list before the record is deleted, so the list does not hold a pointer to a
    // deleted record.
    d->attachmentsArray.removeAt(index);
    deleteDocuments(d->context, {attachment});
    emit listsChanged();
}

void LibraryListModel::selectFolderToDelete(int row)
{
    // In edit mode the Add New Folder row comes first, but not in a swipe's single-row edit.
    d->selFolder = (d->editing && !d->swipeToDelete && showsAddFolderRow()) ? row - 1 : row;
}

void LibraryListModel::deleteSelectedFolder()
{
    // Covers both -1, when no folder was chosen, and a choice beyond the end of a list that has
    // since become shorter.
    if (d->selFolder < 0 || d->selFolder >= d->foldersArray.size())
        return;
    Folder* folder = d->foldersArray.at(d->selFolder);
    const QList<Attachment*> documents = folder->Attachments();
    // Does nothing for documents that are not on screen, which is the usual case at the root,
    // where the list holds documents outside folders.
    for (Attachment* document : documents)
        d->attachmentsArray.removeOne(document);
    // The folder's deletion is handed over as a step for deleteDocuments to run, so it is not a
    // separate operation after the documents are gone.
    deleteDocuments(d->context, documents, [&] { d->context.deleteObject(folder); });
    d->foldersArray.removeAt(d->selFolder);
    emit listsChanged();
}

LibraryListModel::Drop LibraryListModel::Private::dropDocument(int row, Folder* folder, Position target)
{
    Attachment* attachment = attachmentsArray.at(row);
    // A null folder moves the document to the root. The record lives on, so its extension can
    // still be read below after its row has been removed.
    moveDocumentToFolder(attachment, folder);
    saveOrExit(context);
    attachmentsArray.removeAt(row);
    return Drop{attachment->ext(), target};
}

// Answers with a Drop when an item went to another place, none when rows were merely reordered or
// nothing happened, and an error when a copy failed. A reorder still emits listsChanged, so none
// does not mean that the lists are unchanged.
std::expected<std::optional<LibraryListModel::Drop>, LibraryCopyError> LibraryListModel::moveRowAtIndexPath(Position from,
                                                                                                             Position to)
{
    if (from.section == FoldersSection && to.section == FoldersSection && from.row != to.row) {
        moveAndRenumber(d->foldersArray, folderIndexForRow(from.row), folderIndexForRow(to.row));
        saveOrExit(d->context);
        emit listsChanged();
        return std::nullopt;
    }
    if (!d->isAlbumMode() && from.section == FilesSection && to.section == FilesSection && from.row != to.row) {
        moveAndRenumber(d->attachmentsArray, from.row, to.row);
        saveOrExit(d->context);
        emit listsChanged();
        return std::nullopt;
    }
    // Without a remembered target the release was no drop, and the negative row must not be used
    // as an index below.
    if (d->proposedRow < 0)
        return std::nullopt;
    const Position target{d->proposedSection, d->proposedRow};
    std::expected<std::optional<Drop>, LibraryCopyError> result = std::nullopt;
    if (d->isAlbumMode()) {
        if (isMediaSel() || from.row >= d->albumsArray.size())
            return std::nullopt;
        Folder* folder = target.section == FoldersSection ? d->foldersArray.value(target.row) : nullptr;
        // A null folder means the root to the copy, so a row that no longer matches a folder has
        // to stop here or the asset would land in the wrong place.
        if (target.section == FoldersSection && !folder)
            return std::nullopt;
        // The asset is copied and stays in its album, so albumsArray is not shortened, unlike a
        // document's move, which takes its row away.
        auto copy = copyAssetToFolder(d->albumsArray.at(from.row), folder);
        if (copy)
            result = Drop{(*copy)->ext(), target};
        else
            result = std::unexpected(copy.error());
    } else if (d->mode == Mode::Folder) {
        // Null is passed because ".." leads out of the open folder to the root.
        if (target.section == FoldersSection && target.row == 0)
            result = d->dropDocument(from.row, nullptr, target);
    } else if (target.row < d->foldersArray.size()) {
        result = d->dropDocument(from.row, d->foldersArray.at(target.row), target);
    }
    if (d->isAtRoot())
        d->clearDropTarget();
    // The first test rules out an error and the second a release without effect, so the lists are
    // announced only after an item was really moved or copied.
    if (result && *result)
        emit listsChanged();
    return result;
}

std::expected<Attachment*, LibraryCopyError> LibraryListModel::copyAssetToFolder(const media::Asset& asset, Folder* folder)
{
    return copyAssetToLibrary(d->context, asset, folder);
}
