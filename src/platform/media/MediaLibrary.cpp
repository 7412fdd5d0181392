/*
 * Lists the audio files of the music folder as MediaItems and filters them by predicates.
 * MediaQuery::items asks scanFolder for the items, which reads tags through TagLib for new or
 * changed files and takes the rest from a cache shared by all queries. Items hold shared, constant
 * records, so one handed out earlier keeps its values when its file is read again. MediaLibrary
 * stands beside this: between begin and end it runs a FolderWatcher on the same folder and posts a
 * notification on a change.
 */
#include "platform/media/MediaLibrary.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/FolderWatcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtEndian>
#include <QHash>
#include <algorithm>
#include <mutex>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace media {

namespace detail {

// What one reading of a file gave. It is filled in readItem and constant from then on, as the
// cache and the items share it.
struct MediaItemRecord {
    QString path;
    quint64 persistentID = 0;
    QString title;
    QString artist;
    QString albumTitle;
    qint64 mediaType = MPMediaTypeMusic;
    double playbackDuration = 0;
};

} // namespace detail

namespace {

const QStringList kAudioSuffixes{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                 QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("aif"),
                                 QStringLiteral("flac"), QStringLiteral("ogg")};

// The first eight bytes of the path's SHA-1, read big-endian so that the number does not depend on
// the machine. The path is relative to the music folder: moving the whole folder keeps the IDs,
// while renaming a file inside it changes that file's ID.
quint64 persistentIDOf(const QString& relativePath)
{
    const QByteArray hash = QCryptographicHash::hash(relativePath.toUtf8(), QCryptographicHash::Sha1);
    return qFromBigEndian<quint64>(hash.constData());
}

QString tagText(const TagLib::String& text)
{
    // The true asks TagLib for UTF-8, which fromStdString expects. Trimming makes a tag of blanks
    // count as empty, so a title of spaces gives way to the file's name.
    return QString::fromStdString(text.to8Bit(true)).trimmed();
}

// The kind from the genre or grouping tags; anything not marked otherwise is music.
qint64 mediaTypeOf(const TagLib::PropertyMap& properties)
{
    // The keys are tried in this order and the first value that names a kind decides.
    for (const char* key : {"GENRE", "GROUPING", "CONTENTGROUP"}) {
        const auto it = properties.find(key);
        if (it == properties.end())
            continue;
        for (const auto& value : it->second) {
            // Case, spaces and hyphens are taken out before comparing, so "Audio Books" and
            // "audio-books" both become "audiobooks". The whole value must match: "Podcast News"
            // stays music.
            const QString kind = tagText(value).toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
            if (kind == QLatin1String("podcast") || kind == QLatin1String("podcasts"))
                return MPMediaTypePodcast;
            if (kind == QLatin1String("audiobook") || kind == QLatin1String("audiobooks"))
                return MPMediaTypeAudioBook;
        }
    }
    return MPMediaTypeMusic;
}

std::optional<detail::MediaItemRecord> readItem(const QString& musicFolder, const QFileInfo& info)
{
    // The suffix is checked first, so other files are never opened.
    if (!kAudioSuffixes.contains(info.suffix().toLower()))
        return std::nullopt;
    detail::MediaItemRecord record;
    record.path = info.absoluteFilePath();
    record.persistentID = persistentIDOf(QDir(musicFolder).relativeFilePath(record.path));
    // The fallback title, replaced below by a title tag that is not blank.
    record.title = info.completeBaseName();
    const TagLib::FileRef file(QFile::encodeName(record.path).constData(), true, TagLib::AudioProperties::Accurate);
    // A file TagLib cannot read is still listed, under its file name, as music of duration 0.
    if (!file.isNull()) {
        if (const TagLib::Tag* tag = file.tag()) {
            if (const QString title = tagText(tag->title()); !title.isEmpty())
                record.title = title;
            record.artist = tagText(tag->artist());
            record.albumTitle = tagText(tag->album());
        }
        record.mediaType = mediaTypeOf(file.file()->properties());
        if (const TagLib::AudioProperties* audio = file.audioProperties())
            record.playbackDuration = audio->lengthInMilliseconds() / 1000.0;
    }
    return record;
}

// What a file gave when its tags were last read. A list asks the library again on every
// change and every search keystroke: a file of the same size and time is not read again.
struct ScannedFile {
    qint64 size = 0;
    // Invalid in a default-made entry, which is how scanFolder knows a path it has not read yet.
    QDateTime modified;
    std::shared_ptr<const detail::MediaItemRecord> record; // none: not an audio file
};

QList<MediaItem> scanFolder(const QString& musicFolder)
{
    // Guards the two statics below, which every query shares. The folder is listed before the lock
    // is taken; tags are read under it, so a second query waits and then finds them in the cache.
    static std::mutex mutex;
    static QString cachedFolder;
    static QHash<QString, ScannedFile> cache;

    QList<QFileInfo> files;
    QDirIterator it(musicFolder, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        it.next();
        files << it.fileInfo();
    }
    // QDirIterator promises no order. Sorting by path gives the list the same order each time.
    std::ranges::sort(files, {}, [](const QFileInfo& info) { return info.filePath(); });

    const std::lock_guard lock(mutex);
    // The paths alone would not do as keys across folders, because a record's ID depends on the
    // folder: /a/b/x.mp3 is "b/x.mp3" under /a but "x.mp3" under /a/b.
    if (cachedFolder != musicFolder) {
        cache.clear();
        cachedFolder = musicFolder;
    }
    // Built anew from the files present now, then put in the cache's place.
    QHash<QString, ScannedFile> seen;
    seen.reserve(files.size());
    QList<MediaItem> items;
    for (const QFileInfo& info : std::as_const(files)) {
        const QString path = info.filePath();
        ScannedFile scanned = cache.value(path);
        const QDateTime modified = info.lastModified();
        // Either a different size or a different time is enough to read the file again.
        if (!scanned.modified.isValid() || scanned.size != info.size() || scanned.modified != modified) {
            auto record = readItem(musicFolder, info);
            // A file that is not audio is remembered too, with a null record, and is left out of
            // the list below.
            scanned = {info.size(), modified,
                       record ? std::make_shared<const detail::MediaItemRecord>(std::move(*record)) : nullptr};
        }
        if (scanned.record)
            items.append(MediaItem(scanned.record));
        // The entry is moved from here, so the item above has to take its record first.
        seen.insert(path, std::move(scanned));
    }
    // Files that went are forgotten.
    cache = std::move(seen);
    return items;
}

} // namespace

// The record must not be null: the accessors use it unchecked. scanFolder makes items from
// non-null records alone.
MediaItem::MediaItem(std::shared_ptr<const detail::MediaItemRecord> record)
    : m_record(std::move(record))
{
}

quint64 MediaItem::persistentID() const
{
    return m_record->persistentID;
}

QString MediaItem::title() const
{
    return m_record->title;
}

QString MediaItem::artist() const
{
    return m_record->artist;
}

QString MediaItem::albumTitle() const
{
    return m_record->albumTitle;
}

qint64 MediaItem::mediaType() const
{
    return m_record->mediaType;
}

double MediaItem::playbackDuration() const
{
    return m_record->playbackDuration;
}

std::optional<QDateTime> MediaItem::lastPlayedDate() const
{
    return std::nullopt;
}

QString MediaItem::filePath() const
{
    return m_record->path;
}

// The query's id is what itemForAssetURL looks up. The suffix in the path tells a reader of the
// URL the file type and plays no part in finding the item.
QUrl MediaItem::assetURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ipod-library"));
    url.setHost(QStringLiteral("item"));
    url.setPath(QStringLiteral("/item.") + QFileInfo(m_record->path).suffix().toLower());
    url.setQuery(QStringLiteral("id=%1").arg(m_record->persistentID));
    return url;
}

QVariant MediaItem::valueForProperty(const QString& property) const
{
    if (property == MPMediaItemPropertyPersistentID)
        return QVariant::fromValue(m_record->persistentID);
    if (property == MPMediaItemPropertyMediaType)
        return QVariant::fromValue(m_record->mediaType);
    if (property == MPMediaItemPropertyTitle)
        return m_record->title;
    // An empty artist, like an empty album below, falls through to the invalid QVariant at the
    // end, so a caller can tell a missing value from a text.
    if (property == MPMediaItemPropertyArtist && !m_record->artist.isEmpty())
        return m_record->artist;
    if (property == MPMediaItemPropertyAlbumTitle && !m_record->albumTitle.isEmpty())
        return m_record->albumTitle;
    if (property == MPMediaItemPropertyPlaybackDuration)
        return m_record->playbackDuration;
    if (property == MPMediaItemPropertyAssetURL)
        return assetURL();
    return {};
}

std::expected<QByteArray, Error> MediaItem::readAudio() const
{
    QFile file(m_record->path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(Error{file.errorString()});
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got, even after a failure. The error state tells a broken read
    // from a file that is really empty.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(Error{file.errorString()});
    return bytes;
}

MediaPropertyPredicate MediaPropertyPredicate::predicateWithValue(const QVariant& value, const QString& property)
{
    return {value, property};
}

bool MediaPropertyPredicate::matches(const MediaItem& item) const
{
    // Types match by shared bits: a query for MPMediaTypeAnyAudio (0xff) finds a podcast (2), as 2
    // & 0xff is 2, while one for music (1) does not, as 2 & 1 is 0.
    if (property == MPMediaItemPropertyMediaType)
        return (item.mediaType() & value.toLongLong()) != 0;
    const QVariant own = item.valueForProperty(property);
    // Compared as unsigned 64-bit numbers, so the caller's QVariant may hold the ID as another
    // type, such as a string of digits.
    if (property == MPMediaItemPropertyPersistentID)
        return own.toULongLong() == value.toULongLong();
    return own == value;
}

QString MediaQuery::musicFolder()
{
    // The setting is read at each call, so a newly chosen folder counts from the next query on.
    const QString chosen = foundation::UserDefaults::standardUserDefaults().stringForKey(kMusicFolderKey);
    if (!chosen.isEmpty())
        return QDir(chosen).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

void MediaQuery::addFilterPredicate(const MediaPropertyPredicate& predicate)
{
    m_predicates.append(predicate);
}

QList<MediaItem> MediaQuery::items() const
{
    QList<MediaItem> matching;
    for (const MediaItem& item : scanFolder(musicFolder())) {
        // With no predicates all_of is true, and the whole folder is returned.
        if (std::ranges::all_of(m_predicates, [&](const auto& p) { return p.matches(item); }))
            matching.append(item);
    }
    return matching;
}

std::optional<MediaItem> MediaQuery::itemForAssetURL(const QUrl& url)
{
    if (url.scheme() != QLatin1String("ipod-library"))
        return std::nullopt;
    bool ok = false;
    const quint64 id = QUrlQuery(url).queryItemValue(QStringLiteral("id")).toULongLong(&ok);
    // A missing id fails here as well, since an empty string is no number.
    if (!ok)
        return std::nullopt;
    MediaQuery query;
    query.addFilterPredicate(MediaPropertyPredicate::predicateWithValue(QVariant::fromValue(id),
                                                                        MPMediaItemPropertyPersistentID));
    // This goes through a full query, so the folder is listed again and a file that has been
    // deleted is not found.
    const QList<MediaItem> found = query.items();
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

} // namespace media

namespace media {

MediaLibrary::MediaLibrary(QObject* parent)
    : QObject(parent)
{
}

// Defined here because the unique_ptr needs the complete FolderWatcher to delete it, and the
// header just declares that class.
MediaLibrary::~MediaLibrary() = default;

void MediaLibrary::beginGeneratingLibraryChangeNotifications()
{
    // The first begin creates the watcher; later ones just raise the count.
    if (m_generating++ > 0)
        return;
    // The folder is passed as a function, which the watcher calls again after each change. The -1
    // takes in every folder below it, as scanFolder does.
    m_watcher = std::make_unique<FolderWatcher>(&MediaQuery::musicFolder, -1, [this] {
        foundation::NotificationCenter::defaultCenter().post(MPMediaLibraryDidChangeNotification, this);
    });
}

void MediaLibrary::endGeneratingLibraryChangeNotifications()
{
    // An end without a begin is ignored, so the count never drops below 0. After two begins, the
    // first end goes from 2 to 1 and returns, and the second reaches 0 and removes the watcher.
    if (m_generating == 0 || --m_generating > 0)
        return;
    m_watcher.reset();
}

} // namespace media
