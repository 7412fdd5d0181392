#pragma once
// The records behind Asset and AssetsGroup, made by the library's scan.
#include "platform/media/Asset.h"

#include <mutex>

namespace media::detail {

// Thumbnails are asked for again and again by table rows; a video's costs a decoder run.
// Making one holds `making` only, so that a row asking for the cached picture on the main
// thread never waits for a decoder run on a worker.
struct ThumbnailCache {
    std::mutex making;
    std::mutex mutex;
    std::optional<QImage> square;
};

struct AssetRecord {
    QString path;
    QString identifier;
    QString extension; // as the file name has it, in upper case
    AssetType type = AssetType::Unknown;
    QDateTime date;
    std::optional<Location> location;
    qint64 size = 0;
    std::shared_ptr<ThumbnailCache> thumbnail = std::make_shared<ThumbnailCache>();
};

struct GroupRecord {
    QString name;
    QString folderPath;
    QString persistentID;
    quint32 groupType = 0;
    QList<Asset> assets;
    QImage posterImage;
};

// The record of one file of the pictures folder, or none when it is not an image or video.
std::optional<AssetRecord> readAssetRecord(const QString& picturesFolder, const QString& path);

// Before the first use of exiv2 on any thread.
void initialiseExiv2();

// The 8-4-4-4-12 hex form of a hash of text.
QString stableIdentifier(const QString& text);

} // namespace media::detail
