#pragma once
// The photo library's items and albums. Both are cheap to copy: copies share one read-only
// record made when the library was enumerated.
#include "platform/media/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace media {

// Property names answered by valueForProperty().
inline const QString ALAssetPropertyType = QStringLiteral("ALAssetPropertyType");
inline const QString ALAssetPropertyDate = QStringLiteral("ALAssetPropertyDate");
inline const QString ALAssetPropertyLocation = QStringLiteral("ALAssetPropertyLocation");
inline const QString ALAssetTypePhoto = QStringLiteral("ALAssetTypePhoto");
inline const QString ALAssetTypeVideo = QStringLiteral("ALAssetTypeVideo");
inline const QString ALAssetTypeUnknown = QStringLiteral("ALAssetTypeUnknown");

inline const QString ALAssetsGroupPropertyName = QStringLiteral("ALAssetsGroupPropertyName");
inline const QString ALAssetsGroupPropertyType = QStringLiteral("ALAssetsGroupPropertyType");
inline const QString ALAssetsGroupPropertyPersistentID = QStringLiteral("ALAssetsGroupPropertyPersistentID");

// Group types, as bits of the mask that enumeration takes.
inline constexpr quint32 ALAssetsGroupAlbum = 1u << 1;
inline constexpr quint32 ALAssetsGroupSavedPhotos = 1u << 5;
inline constexpr quint32 ALAssetsGroupAll = 0xFFFFFFFFu;

enum class AssetType { Photo, Video, Unknown };

struct Location {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;
};

namespace detail {
struct AssetRecord;
struct GroupRecord;
} // namespace detail

// The file behind an asset.
class AssetRepresentation {
public:
    // assets-library://asset/asset.JPG?id=<id>&ext=JPG
    QUrl url() const;
    qint64 size() const;
    QString filename() const;
    // Up to length bytes from offset into buffer: the count read, 0 at the end of the file.
    [[nodiscard]] std::expected<qint64, Error> getBytes(char* buffer, qint64 offset, qint64 length) const;
    // Upright, within the largest screen; a null image when the file cannot be decoded.
    QImage fullScreenImage() const;
    QImage fullResolutionImage() const;
    // Every byte of the file (as far as it goes, should it have shrunk since it was listed), or
    // none when it is empty or cannot be read.
    std::optional<QByteArray> wholeFile() const;

private:
    friend class Asset;
    explicit AssetRepresentation(std::shared_ptr<const detail::AssetRecord> record)
        : m_record(std::move(record))
    {
    }
    std::shared_ptr<const detail::AssetRecord> m_record;
};

class Asset {
public:
    static constexpr int kThumbnailSide = 75;

    explicit Asset(std::shared_ptr<const detail::AssetRecord> record);

    // Hex digits in the 8-4-4-4-12 form, the same for the same file in every run.
    QString identifier() const;
    AssetType type() const;
    // The moment the picture was taken, else the file's modification time.
    QDateTime date() const;
    std::optional<Location> location() const;
    // ALAssetPropertyType: one of the ALAssetType texts; ALAssetPropertyDate: a QDateTime;
    // ALAssetPropertyLocation: a list of latitude and longitude, or nothing.
    QVariant valueForProperty(const QString& property) const;

    // A square of kThumbnailSide pixels cut from the middle; for a video, a frame of its start
    // (a plain picture when no frame can be taken).
    QImage thumbnail() const;
    // The thumbnail when it has been made already; never decodes.
    std::optional<QImage> cachedThumbnail() const;
    AssetRepresentation defaultRepresentation() const;
    QString filePath() const;

private:
    std::shared_ptr<const detail::AssetRecord> m_record;
};

// One album: the root of the pictures folder (the saved-photos album) or one folder in it.
class AssetsGroup {
public:
    using AssetBlock = std::function<void(const Asset* asset, qsizetype index, bool& stop)>;

    explicit AssetsGroup(std::shared_ptr<const detail::GroupRecord> record);

    QString name() const;
    quint32 groupType() const;
    QString persistentID() const;
    QVariant valueForProperty(const QString& property) const;
    qsizetype numberOfAssets() const;
    QImage posterImage() const;
    QString folderPath() const;
    const QList<Asset>& assets() const;

    // Every asset in order, then once more with none, before it returns; stop ends it early.
    void enumerateAssetsUsingBlock(const AssetBlock& block) const;

private:
    std::shared_ptr<const detail::GroupRecord> m_record;
};

// The text after the first "ext=" of the default representation's URL (its file extension as
// the photo library names it); none when the URL has no "ext=".
std::optional<QString> assetURLExtension(const Asset& asset);

} // namespace media
