#pragma once
// The "iPod library" of the desktop: the audio files of the music folder (the "MusicFolder"
// setting, else the desktop's own), folders included, with their tags.
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <expected>
#include <memory>
#include <optional>

namespace media {

inline const QString kMusicFolderKey = QStringLiteral("MusicFolder");

inline const QString MPMediaItemPropertyPersistentID = QStringLiteral("MPMediaItemPropertyPersistentID");
inline const QString MPMediaItemPropertyMediaType = QStringLiteral("MPMediaItemPropertyMediaType");
inline const QString MPMediaItemPropertyTitle = QStringLiteral("MPMediaItemPropertyTitle");
inline const QString MPMediaItemPropertyArtist = QStringLiteral("MPMediaItemPropertyArtist");
inline const QString MPMediaItemPropertyAlbumTitle = QStringLiteral("MPMediaItemPropertyAlbumTitle");
inline const QString MPMediaItemPropertyPlaybackDuration = QStringLiteral("MPMediaItemPropertyPlaybackDuration");
inline const QString MPMediaItemPropertyLastPlayedDate = QStringLiteral("MPMediaItemPropertyLastPlayedDate");
inline const QString MPMediaItemPropertyAssetURL = QStringLiteral("MPMediaItemPropertyAssetURL");

// Media types are bits: a query's type matches an item that shares any of them.
enum MPMediaType : qint64 {
    MPMediaTypeMusic = 1 << 0,
    MPMediaTypePodcast = 1 << 1,
    MPMediaTypeAudioBook = 1 << 2,
    MPMediaTypeAnyAudio = 0x00ff,
    MPMediaTypeAny = ~qint64(0),
};

namespace detail {
struct MediaItemRecord;
}

class MediaItem {
public:
    explicit MediaItem(std::shared_ptr<const detail::MediaItemRecord> record);

    // The same for the same file in every run.
    quint64 persistentID() const;
    // The title tag, else the file's name without its extension.
    QString title() const;
    QString artist() const;
    QString albumTitle() const;
    qint64 mediaType() const;
    // In seconds.
    double playbackDuration() const;
    // None: the desktop keeps no play history the library could read.
    std::optional<QDateTime> lastPlayedDate() const;
    QString filePath() const;
    // ipod-library://item/item.mp3?id=<persistent id>
    QUrl assetURL() const;

    // The property names above; nothing for a property the item has no value for.
    QVariant valueForProperty(const QString& property) const;

    // The file's bytes as they are, so that a copy plays as the item does.
    [[nodiscard]] std::expected<QByteArray, Error> readAudio() const;

private:
    std::shared_ptr<const detail::MediaItemRecord> m_record;
};

struct MediaPropertyPredicate {
    QVariant value;
    QString property;

    static MediaPropertyPredicate predicateWithValue(const QVariant& value, const QString& property);
    bool matches(const MediaItem& item) const;
};

class MediaQuery {
public:
    static QString musicFolder();

    void addFilterPredicate(const MediaPropertyPredicate& predicate);
    // Reads the folder now: every item that matches all the predicates, by path.
    QList<MediaItem> items() const;
    // The item an asset URL names, if it is still in the folder.
    static std::optional<MediaItem> itemForAssetURL(const QUrl& url);

private:
    QList<MediaPropertyPredicate> m_predicates;
};

} // namespace media

namespace media {

class FolderWatcher;
class MediaLibrary;

// Carries the library that saw the change.
inline const foundation::NotificationName<MediaLibrary*> MPMediaLibraryDidChangeNotification{
    QStringLiteral("MPMediaLibraryDidChangeNotification")};

// The music library as a whole: while asked to, it posts MPMediaLibraryDidChangeNotification
// on the default centre, with itself as the object, when the music folder changes.
class MediaLibrary : public QObject {
    Q_OBJECT
public:
    explicit MediaLibrary(QObject* parent = nullptr);
    ~MediaLibrary() override;

    // Counted: the notifications stop when every begin has had its end.
    void beginGeneratingLibraryChangeNotifications();
    void endGeneratingLibraryChangeNotifications();

private:
    int m_generating = 0;
    std::unique_ptr<FolderWatcher> m_watcher;
};

} // namespace media
