/*
 * Holds what the Picasa browser shows and runs its requests: listings, an upload run, a download
 * and changes to albums and photos. A listing for display empties the lists, asks the service and,
 * on the answer, sorts the entries and emits rowsChanged. An edited entry is replaced in the lists
 * before its request goes out. Requests get the service through service(), which sets the account
 * first, and a call's handle sits in a member until its callback retires it. Screens learn of
 * progress and failure from the signals.
 */
#include "photos/PicasaBrowserModel.h"

#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/StoreFailure.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/FetchRequest.h"
#include "remote/RemoteLibrary.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>

using foundation::filledFormat;
using foundation::localizedString;

namespace photos {

namespace {

using Kind = PicasaEntry::Kind;

const QString kVideoType = QStringLiteral("video/mpeg4");

bool bothOf(const PicasaEntry& a, const PicasaEntry& b, Kind kind) { return a.kind == kind && b.kind == kind; }

// Gives a negative value when the first is greater, so newest and largest come first: 9 against 5
// gives -1. A missing value compares as a default-made T, so a missing photo count equals 0.
template <typename T>
int descending(const std::optional<T>& a, const std::optional<T>& b)
{
    const T first = a.value_or(T());
    const T second = b.value_or(T());
    return second < first ? -1 : (first < second ? 1 : 0);
}

int caseFolded(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

QString localized(const char* english) { return localizedString(QString::fromLatin1(english)); }

QString worded(const char* format, const QString& reason) { return filledFormat(localized(format), {reason}); }

} // namespace

int picasaCompareDate(const PicasaEntry& a, const PicasaEntry& b)
{
    if (!bothOf(a, b, Kind::Album) && !bothOf(a, b, Kind::Photo))
        return 0;
    return descending(a.timestamp, b.timestamp);
}

int picasaCompareName(const PicasaEntry& a, const PicasaEntry& b)
{
    const auto named = [](const PicasaEntry& e) { return e.kind == Kind::Album || e.kind == Kind::Photo; };
    if (!named(a) || !named(b))
        return 0;
    return caseFolded(a.title, b.title);
}

// The meaning depends on the kind: albums go by photo count, largest first, and photos by
// extension without regard to case, so "b.JPG" comes before "a.png".
int picasaCompareType(const PicasaEntry& a, const PicasaEntry& b)
{
    if (bothOf(a, b, Kind::Album))
        return descending(a.numPhotos, b.numPhotos);
    if (bothOf(a, b, Kind::Photo))
        return caseFolded(QFileInfo(a.title).suffix(), QFileInfo(b.title).suffix());
    return 0;
}

int picasaCompareSize(const PicasaEntry& a, const PicasaEntry& b)
{
    if (bothOf(a, b, Kind::Album))
        return descending(a.bytesUsed, b.bytesUsed);
    if (bothOf(a, b, Kind::Photo))
        return descending(a.size, b.size);
    return 0;
}

QString accessText(quint32 index)
{
    switch (index) {
    case 0: return QStringLiteral("private");
    case 1: return QStringLiteral("protected");
    case 2: return QStringLiteral("public");
    default: return QStringLiteral("all");
    }
}

// QUrl accepts relative addresses as valid, so the scheme is tested too: "//host/a.jpg" is
// refused.
std::optional<QUrl> usableURL(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> firstThumbnailURL(const PicasaEntry& entry)
{
    if (entry.thumbnails.isEmpty())
        return std::nullopt;
    return usableURL(entry.thumbnails.first().url);
}

// A video wins over a picture listed before it: with an image/jpeg first and a video/mpeg4 second,
// the second is chosen and the format is "mp4" whatever its address ends in. Without a video the
// first content is used, and if that has no address there is no choice, even when later contents
// have one.
std::optional<MediaChoice> downloadChoice(const PicasaEntry& photo)
{
    for (const PicasaMedia& content : photo.contents)
        if (!content.url.isEmpty() && content.type == kVideoType)
            return MediaChoice{content.url, QStringLiteral("mp4")};
    if (photo.contents.isEmpty() || photo.contents.first().url.isEmpty())
        return std::nullopt;
    const PicasaMedia& first = photo.contents.first();
    QString format = QFileInfo(first.url.path()).suffix();
    // An address without an extension would give a document no type to open it by: its
    // content's type names one.
    if (format.isEmpty() && !first.type.isEmpty())
        format = QMimeDatabase().mimeTypeForName(first.type).preferredSuffix();
    return MediaChoice{first.url, format};
}

std::optional<QUrl> videoToPlay(const PicasaEntry& photo)
{
    for (const PicasaMedia& content : photo.contents)
        if (content.type == kVideoType)
            if (const std::optional<QUrl> url = usableURL(content.url))
                return url;
    return std::nullopt;
}

// The first source that is set decides, in this order: one photo, the selected media, one
// attachment, the checked attachments. Only the last can give nullopt, meaning nothing to send; an
// empty selection gives an empty list, and the upload run then ends at once.
std::optional<QList<UploadItem>> picasaUploadList(store::ManagedObjectContext& context, const PicasaUploadSources& sources)
{
    // Why an item cannot go, said with its name, as the run stops there.
    const auto named = [](UploadItem item) {
        if (!item.unreadable.isEmpty())
            item.unreadable = QStringLiteral("\u201C%1\u201D: %2").arg(item.remoteName, item.unreadable);
        return item;
    };
    const auto document = [](const Attachment& attachment) {
        UploadItem item = remote::uploadItemFor(attachment);
        if (!item.unreadable.isEmpty())
            item.unreadable = worded("Could not read photo file: %@", item.remoteName);
        return item;
    };
    QList<UploadItem> items;
    if (sources.photoEntry) {
        items << named(remote::uploadItemFor(*sources.photoEntry));
        return items;
    }
    if (sources.arraySelectedPhotos) {
        for (const auto& chosen : *sources.arraySelectedPhotos) {
            // A media item that is not an asset still takes its place in the list, carrying a
            // reason, so the items before it are sent and the run stops at it.
            if (const auto* asset = std::get_if<media::Asset>(&chosen))
                items << named(remote::uploadItemFor(*asset));
            else
                items << named(UploadItem{std::get<media::MediaItem>(chosen).title(), QString(), QByteArray(),
                                          localized("Only photos and videos go into an album.")});
        }
        return items;
    }
    if (sources.attachment) {
        items << document(*sources.attachment);
        return items;
    }
    // The checked pictures, by their custom order; the extensions compare exactly as stored.
    static const QStringList pictures{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg"};
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    request.sortDescriptors = {store::SortDescriptor{QStringLiteral("orderedBy"), true}};
    for (Attachment* checked : fetchOrExit<Attachment>(context, request))
        if (pictures.contains(checked->ext()))
            items << document(*checked);
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

PicasaBrowserModel::PicasaBrowserModel(PhotoService& service, QString login, QString password, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_login(std::move(login))
    , m_password(std::move(password))
{
}

PicasaBrowserModel::~PicasaBrowserModel()
{
    // A path is still set here only while a download is unfinished; its work file would otherwise
    // stay behind.
    if (!m_downloadPath.isEmpty())
        QFile::remove(m_downloadPath);
}

PhotoService& PicasaBrowserModel::service()
{
    prepare();
    return m_service;
}

// A login without a password, or the reverse, is sent as no account at all. Clearing matters as
// much as setting: the shared service may still hold the account of another screen.
void PicasaBrowserModel::prepare()
{
    // One service serves every Picasa screen: the account is set again before each use.
    if (!m_login.isEmpty() && !m_password.isEmpty())
        m_service.setUserCredentials(m_login, m_password);
    else
        m_service.setUserCredentials(QString(), QString());
}

// Moving the handle out empties the member at once, so the model no longer counts the call as
// running and a new one can be stored while the old one waits for its turn.
void PicasaBrowserModel::retire(CallHandle& call)
{
    // The call may be on the stack of its own callback: let it go on a later turn.
    if (call)
        QTimer::singleShot(0, [old = std::shared_ptr<GDataCall>(std::move(call))] {});
}

// Search goes first because an album may stay selected while search results are shown; goUp()
// clears both.
PicasaBrowserModel::View PicasaBrowserModel::view() const
{
    if (m_isShowingSearched)
        return View::Search;
    return m_selectedAlbum ? View::Album : View::Albums;
}

void PicasaBrowserModel::setSortKey(SortKey key)
{
    m_sortKey = key;
    sortFetchedArrays();
    emit rowsChanged();
}

void PicasaBrowserModel::sortFetchedArrays()
{
    int (*compare)(const PicasaEntry&, const PicasaEntry&) = nullptr;
    switch (m_sortKey) {
    case SortKey::Date: compare = &picasaCompareDate; break;
    case SortKey::Name: compare = &picasaCompareName; break;
    case SortKey::Type: compare = &picasaCompareType; break;
    case SortKey::Size: compare = &picasaCompareSize; break;
    }
    // Turns the three-way result into the strict order std::stable_sort needs. Ties keep the order
    // they had, so sorting by name and then by type leaves equal types in name order.
    const auto order = [compare](const PicasaEntry& a, const PicasaEntry& b) { return compare(a, b) < 0; };
    std::stable_sort(m_albums.begin(), m_albums.end(), order);
    std::stable_sort(m_photos.begin(), m_photos.end(), order);
}

// Outside the album list the section is a single row. In it, editing adds one: three albums give
// four rows, and the fourth has no entry behind it, so row checks must compare with
// m_albums.size().
int PicasaBrowserModel::albumSectionRows(bool editing) const
{
    if (view() != View::Albums)
        return 1;
    return int(m_albums.size()) + (editing ? 1 : 0);
}

bool PicasaBrowserModel::isIdle() const
{
    return !m_listing && !isUploading() && !m_download && !m_change;
}

// Runs a listing for display: `ask` makes the request and `arrived` takes a successful feed.
// Dropping the old handle keeps its answer from coming, and the generation number also turns away
// an answer to an earlier listing: if listing 4 is followed by 5, a callback holding 4 returns
// without touching m_listing, which by then holds the newer call.
void PicasaBrowserModel::startListing(std::function<CallHandle(PhotoService&, PhotoDone<PicasaFeed>)> ask,
                                      std::function<void(PicasaFeed)> arrived)
{
    m_listing.reset();
    const quint64 generation = ++m_listingGeneration;
    emit listingStarted();
    m_listing = ask(service(), [this, generation, arrived = std::move(arrived)](clients::GDataResult<PicasaFeed> feed) {
        if (generation != m_listingGeneration)
            return;
        retire(m_listing);
        emit listingEnded();
        if (!feed) {
            // An account that holds nothing and a listing that failed must not look alike.
            emit rowsChanged();
            emit message(worded("Getting Albums list failed: %@", feed.error().reason));
            return;
        }
        arrived(std::move(*feed));
    });
    emit rowsChanged();
}

void PicasaBrowserModel::fetchAllAlbums()
{
    m_userAlbumFeed.reset();
    m_albums.clear();
    m_photos.clear();
    const QString login = m_login;
    startListing([login](PhotoService& service, PhotoDone<PicasaFeed> done) {
        return service.fetchFeed(service.userFeedURL(login), std::move(done));
    },
                 [this](PicasaFeed feed) {
                     // The feed keeps its albums too: the album picker lists them while an
                     // album is open and the album list is empty.
                     m_albums = feed.entries;
                     // Moved only after its entries were copied. The copy in m_albums gets sorted;
                     // the feed keeps the order it arrived in.
                     m_userAlbumFeed = std::move(feed);
                     sortFetchedArrays();
                     emit rowsChanged();
                 });
}

void PicasaBrowserModel::fetchSelectedAlbum()
{
    if (!m_selectedAlbum)
        return;
    // Checked before the lists are cleared, so a refusal leaves the rows on screen.
    if (!usableURL(m_selectedAlbum->feedLink)) {
        emit message(worded("Getting Albums list failed: %@", localized("The album has no address of its photos.")));
        return;
    }
    m_albums.clear();
    m_photos.clear();
    const QUrl address = m_selectedAlbum->feedLink;
    startListing([address](PhotoService& service, PhotoDone<PicasaFeed> done) {
        return service.fetchFeed(address, std::move(done));
    },
                 [this](PicasaFeed feed) { photosArrived(std::move(feed)); });
}

void PicasaBrowserModel::photosArrived(PicasaFeed feed)
{
    m_photos = std::move(feed.entries);
    sortFetchedArrays();
    emit rowsChanged();
}

void PicasaBrowserModel::openAlbum(int row)
{
    if (view() != View::Albums || row < 0 || row >= m_albums.size())
        return;
    // The entry is copied, as fetchSelectedAlbum() empties m_albums. The bounds check above also
    // turns away the extra editing row.
    m_selectedAlbum = m_albums.at(row);
    fetchSelectedAlbum();
}

void PicasaBrowserModel::goUp()
{
    // Both are cleared first: either would keep view() from reporting the album list that is being
    // fetched.
    m_selectedAlbum.reset();
    m_isShowingSearched = false;
    fetchAllAlbums();
}

void PicasaBrowserModel::refresh()
{
    if (m_selectedAlbum)
        fetchSelectedAlbum();
    else
        fetchAllAlbums();
}

// An empty text changes nothing and gives false. Otherwise a selected album is kept, and view()
// reports the search over it.
bool PicasaBrowserModel::search(const QString& text)
{
    if (text.isEmpty())
        return false;
    m_albums.clear();
    m_photos.clear();
    m_isShowingSearched = true;
    startListing([text](PhotoService& service, PhotoDone<PicasaFeed> done) {
        return service.searchPhotos(text, std::move(done));
    },
                 [this](PicasaFeed feed) { photosArrived(std::move(feed)); });
    return true;
}

// Fetches the album's feed first, because the upload address comes from its
// resumableCreateMediaLink. The files are collected only when that answer arrives, so what is
// chosen at that moment counts.
void PicasaBrowserModel::uploadIntoAlbum(int row)
{
    if (view() != View::Albums || row < 0 || row >= m_albums.size() || isUploading())
        return;
    m_selectedAlbum = m_albums.at(row);
    if (!usableURL(m_selectedAlbum->feedLink)) {
        emit message(worded("Getting Albums list failed: %@", localized("The album has no address of its photos.")));
        return;
    }
    const QUrl address = m_selectedAlbum->feedLink;
    // The lists stay as they are: the album opens once the run is over.
    m_listing.reset();
    const quint64 generation = ++m_listingGeneration;
    emit listingStarted();
    m_listing = service().fetchFeed(address, [this, generation](clients::GDataResult<PicasaFeed> feed) {
        if (generation != m_listingGeneration)
            return;
        retire(m_listing);
        emit listingEnded();
        if (!feed) {
            emit message(worded("Getting Albums list failed: %@", feed.error().reason));
            return;
        }
        std::optional<QList<UploadItem>> items = m_uploadList ? m_uploadList() : std::nullopt;
        if (!items) {
            emit nothingToUpload();
            return;
        }
        m_uploadAddress = feed->resumableCreateMediaLink;
        m_uploadItems = std::move(*items);
        m_currentFileSendIndex = 0;
        nextUploadItem();
    });
    emit rowsChanged();
}

// Sends one item per call and is called again after each success. With two items the index is 0,
// then 1; the third call finds 2, ends the run and lists the album.
void PicasaBrowserModel::nextUploadItem()
{
    if (!m_uploadItems)
        return;
    const QList<UploadItem>& items = *m_uploadItems;
    if (m_currentFileSendIndex >= items.size()) {
        endUpload();
        fetchSelectedAlbum();
        return;
    }
    // A copy, because endUpload() destroys the list while its argument still refers to the item's
    // text. The index moves on before the signal, which therefore counts from 1: the first of two
    // items is reported as 1 of 2.
    const UploadItem item = items.at(m_currentFileSendIndex++);
    // A failing item stops the run: items already sent are not withdrawn, later ones are not
    // tried, and the album is not listed again.
    if (!item.unreadable.isEmpty()) {
        endUpload(item.unreadable);
        return;
    }
    emit uploadItemStarted(m_currentFileSendIndex, int(items.size()), item.remoteName, m_uploadIsSingle);
    PicasaUpload upload;
    upload.createMediaLink = m_uploadAddress;
    upload.filePath = item.localPath;
    upload.title = item.remoteName;
    upload.summary = item.remoteName;
    upload.mimeType = MyStringsExp::getMIMETypeForExtension(QFileInfo(item.remoteName).suffix().toLower());
    upload.slug = item.remoteName;
    m_upload = service().uploadMedia(
        upload, [this](qint64 sent, qint64 total) { emit uploadProgress(sent, total); },
        [this](clients::GDataResult<PicasaEntry> added) {
            retire(m_upload);
            if (!added) {
                endUpload(worded("Photo add failed: %@", added.error().reason));
                return;
            }
            // The next item waits for this turn to end, so the alert has been retitled first.
            QTimer::singleShot(0, this, [this] { nextUploadItem(); });
        });
}

// The items go first, so listeners to uploadEnded find no run; the reason follows once the end has
// been announced.
void PicasaBrowserModel::endUpload(const QString& why)
{
    m_uploadItems.reset();
    emit uploadEnded();
    if (!why.isEmpty())
        emit message(why);
}

void PicasaBrowserModel::downloadImageForPhoto(const PicasaEntry& photo)
{
    const std::optional<MediaChoice> choice = downloadChoice(photo);
    // One download at a time: a second request while one is running is dropped without a message.
    if (!choice || m_download)
        return;
    // A work file of its own: the photo's title names the document, never a path.
    const QString folder = foundation::temporaryDirectory();
    QDir().mkpath(folder);
    QTemporaryFile file(folder + QStringLiteral("/photo-XXXXXX"));
    // The object serves only to reserve a unique name. The file must outlive it, so removal falls
    // to the failure branches below and to the destructor.
    file.setAutoRemove(false);
    if (!file.open()) {
        emit message(worded("Error saving file: %@", file.errorString()));
        return;
    }
    m_downloadPath = file.fileName();
    file.close();
    emit downloadStarted(photo.title);
    const qint64 size = std::max<qint64>(0, photo.size.value_or(0));
    const QString name = photo.title;
    QString ext;
    // Keeps ASCII letters and digits only, so the extension cannot carry a separator or a dot:
    // "jp/../g" becomes "jpg".
    for (const QChar c : choice->format.toLower())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            ext += c;
    const QUrl url = choice->url;
    m_download = service().fetchFile(
        url, m_downloadPath, [this, size](qint64 received, qint64) { emit downloadProgress(received, size); },
        [this, url, name, ext](clients::GDataResult<void> fetched) {
            retire(m_download);
            // Taken out of the member, so the destructor will not delete a file that has been
            // handed on.
            const QString path = std::exchange(m_downloadPath, QString());
            emit downloadEnded();
            if (!fetched) {
                QFile::remove(path);
                emit message(filledFormat(localized("Fetch:%@ photo failed:%@"),
                                          {url.toDisplayString(QUrl::RemoveUserInfo), fetched.error().reason}));
                return;
            }
            if (m_arrival) {
                if (remote::Result<void> entered = m_arrival(path, name, ext); !entered) {
                    QFile::remove(path);
                    emit message(worded("Error saving file: %@", entered.error().text));
                }
            }
        });
}

// Common course of creating, updating and deleting. Starting one drops an unfinished earlier
// change, whose callback then no longer comes. With an empty busyText neither changeStarted nor
// changeEnded is emitted, so the two stay paired. `after` runs on success alone; a failure gives
// the message built from `failure`.
void PicasaBrowserModel::startChange(const QString& busyText,
                                     std::function<CallHandle(PhotoService&, PhotoDone<void>)> ask,
                                     const char* failure, std::function<void()> after)
{
    m_change.reset();
    if (!busyText.isEmpty())
        emit changeStarted(busyText);
    m_change = ask(service(), [this, busyText, failure, after = std::move(after)](clients::GDataResult<void> done) {
        retire(m_change);
        if (!busyText.isEmpty())
            emit changeEnded();
        if (!done) {
            emit message(worded(failure, done.error().reason));
            return;
        }
        after();
    });
}

void PicasaBrowserModel::newAlbumNamed(const QString& name, const QString& description, quint32 access)
{
    if (name.isEmpty())
        return;
    const PicasaEntry album = PicasaEntry::newAlbum(name, description, accessText(access));
    const QUrl postLink = m_userAlbumFeed ? m_userAlbumFeed->postLink : QUrl();
    startChange(
        QString(),
        [postLink, album](PhotoService& service, PhotoDone<void> done) {
            // startChange() waits for an answer without a value, so the entry is dropped and only
            // success or the error is passed on.
            return service.insertAlbum(postLink, album, [done](clients::GDataResult<PicasaEntry> made) {
                done(made ? clients::GDataResult<void>() : std::unexpected(made.error()));
            });
        },
        "Creating album failed: %@", [this] { fetchAllAlbums(); });
}

// Replaces the entry by id wherever a copy is held: both lists, the kept feed and the selected
// album. The lists are not sorted again, so a renamed album keeps its row until the next sort.
void PicasaBrowserModel::keepChangedEntry(const PicasaEntry& entry)
{
    QList<QList<PicasaEntry>*> lists{&m_albums, &m_photos};
    if (m_userAlbumFeed)
        lists << &m_userAlbumFeed->entries;
    for (QList<PicasaEntry>* list : lists)
        for (PicasaEntry& listed : *list)
            if (listed.id == entry.id)
                listed = entry;
    if (m_selectedAlbum && m_selectedAlbum->id == entry.id)
        m_selectedAlbum = entry;
    emit rowsChanged();
}

void PicasaBrowserModel::updateAlbumNamed(const PicasaEntry& album)
{
    // The list shows the change at once; the service's answer is not listed again.
    keepChangedEntry(album);
    startChange(
        localized("Updating album"),
        [album](PhotoService& service, PhotoDone<void> done) {
            return service.updateEntry(album, [done](clients::GDataResult<PicasaEntry> stored) {
                done(stored ? clients::GDataResult<void>() : std::unexpected(stored.error()));
            });
        },
        "Album update failed: %@", [this] { emit rowsChanged(); });
}

void PicasaBrowserModel::deleteAlbum(const PicasaEntry& album)
{
    if (album.editLink.isEmpty())
        return;
    startChange(
        localized("Deleting album"),
        [album](PhotoService& service, PhotoDone<void> done) { return service.deleteEntry(album, std::move(done)); },
        "Photo delete failed: %@", [this] { fetchAllAlbums(); });
}

void PicasaBrowserModel::updatePhoto(const PicasaEntry& photo)
{
    keepChangedEntry(photo);
    // On success the album is listed again, which puts the photo in its sorted place; without a
    // selected album, as after a search from the album list, the edited entry just stays.
    startChange(
        localized("Updating Photo"),
        [photo](PhotoService& service, PhotoDone<void> done) {
            return service.updateEntry(photo, [done](clients::GDataResult<PicasaEntry> stored) {
                done(stored ? clients::GDataResult<void>() : std::unexpected(stored.error()));
            });
        },
        "Photo update failed: %@", [this] { fetchSelectedAlbum(); });
}

void PicasaBrowserModel::deletePhoto(const PicasaEntry& photo)
{
    if (photo.editLink.isEmpty())
        return;
    // The photo stays listed while the request runs; its row goes when the album is listed again
    // after success.
    startChange(
        localized("Deleting Photo"),
        [photo](PhotoService& service, PhotoDone<void> done) { return service.deleteEntry(photo, std::move(done)); },
        "Photo delete failed: %@", [this] { fetchSelectedAlbum(); });
}

} // namespace photos
