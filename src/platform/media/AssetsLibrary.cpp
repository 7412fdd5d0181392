/*
 * Background threads scan the pictures folder and save new pictures and videos into it, and the
 * results are handed back through callbacks. A read goes from scanLibrary to scanGroup to
 * scanAssets, and each finished group is queued to the caller before the next one is read. A save
 * first claims an unused name by creating an empty file, then fills that file, and finally reads
 * it back as an asset to get its URL; a failure while filling removes it again. The folder path is
 * looked up before the work starts, so one job keeps to one root even if the setting changes
 * meanwhile. Jobs share no state beyond the disk, which is why names are claimed there and not in
 * memory.
 */
#include "platform/media/AssetsLibrary.h"
#include "platform/media/FolderWatcher.h"

#include "platform/foundation/Background.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetInternal.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <exiv2/exiv2.hpp>

namespace media {

namespace {

// Looks only at files directly in the folder, so pictures in deeper folders belong to no album.
// Files that readAssetRecord rejects are left out, so the list can be shorter than the folder.
QList<Asset> scanAssets(const QString& picturesFolder, const QString& folder)
{
    QList<Asset> assets;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (auto record = detail::readAssetRecord(picturesFolder, entry.absoluteFilePath()))
            assets.append(Asset(std::make_shared<const detail::AssetRecord>(std::move(*record))));
    }
    // Oldest first, as pictures are added; the name settles equal dates so the order holds.
    std::stable_sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.date() < b.date(); });
    return assets;
}

std::shared_ptr<const detail::GroupRecord> scanGroup(const QString& picturesFolder, const QString& folder,
                                                     const QString& name, quint32 groupType)
{
    auto record = std::make_shared<detail::GroupRecord>();
    record->name = name;
    record->folderPath = QDir(folder).absolutePath();
    record->groupType = groupType;
    // The hash covers the path relative to the root, so an album "Trips" is hashed as
    // "group:Trips" and keeps its ID when the whole pictures folder moves. Renaming the album
    // gives it a new one.
    record->persistentID = detail::stableIdentifier(QStringLiteral("group:") + QDir(picturesFolder).relativeFilePath(folder));
    record->assets = scanAssets(picturesFolder, folder);
    // The assets are sorted oldest first, so the last one is the newest. An empty album keeps a
    // null poster image.
    if (!record->assets.isEmpty())
        record->posterImage = record->assets.last().thumbnail();
    return record;
}

// Reads the library group by group, handing each to deliver as soon as it is read.
std::expected<void, Error> scanLibrary(const QString& picturesFolder, quint32 types,
                                       const std::function<void(std::shared_ptr<const detail::GroupRecord>)>& deliver)
{
    const QFileInfo root(picturesFolder);
    // A missing folder counts as success with no groups, so the caller gets just the closing call
    // with none and no failure.
    if (!root.exists())
        return {}; // nothing saved yet: there are no albums
    if (!root.isDir() || !root.isReadable() || !QDir(picturesFolder).isReadable())
        return std::unexpected(Error{QStringLiteral("The pictures folder cannot be read: %1").arg(picturesFolder)});
    if (types & ALAssetsGroupSavedPhotos)
        deliver(scanGroup(picturesFolder, picturesFolder, QStringLiteral("Saved Photos"), ALAssetsGroupSavedPhotos));
    if (types & ALAssetsGroupAlbum) {
        const QFileInfoList folders = QDir(picturesFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                         QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& folder : folders)
            deliver(scanGroup(picturesFolder, folder.absoluteFilePath(), folder.fileName(), ALAssetsGroupAlbum));
    }
    return {};
}

// Claims a name in folder that no file has yet (IMG_0001.JPG, IMG_0002.JPG, ...) by making
// the file, so that two saves at once never pick the same one.
std::expected<QString, Error> claimFreeFilePath(const QString& folder, const QString& extension)
{
    const QDir dir(folder);
    // With n = 12 and JPG the name is IMG_0012.JPG; four digits is a minimum, so 10000 gives
    // IMG_10000.JPG. The search starts at 1 each time, so gaps left by deleted files are filled
    // again.
    for (int n = 1; n < 1000000; ++n) {
        QFile file(dir.filePath(QStringLiteral("IMG_%1.%2").arg(n, 4, 10, QLatin1Char('0')).arg(extension)));
        // NewOnly makes the check and the creation one step: the open fails if the file exists.
        // The empty file stays behind as the claim, and the caller must fill or remove it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        // If the open failed and there is still no such file, the name was not the problem (the
        // folder may not be writable), so trying further numbers would not help.
        if (!file.exists())
            return std::unexpected(Error{file.errorString()});
    }
    return std::unexpected(Error{QStringLiteral("No free name in %1").arg(folder)});
}

// Copies in pieces of 1 MiB, so a long video is never held in memory whole. The target is the file
// already claimed, hence Truncate and not NewOnly. An error can leave it partly written; removing
// it is up to the caller.
std::expected<void, Error> copyInto(const QString& source, const QString& target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        return std::unexpected(Error{in.errorString()});
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::unexpected(Error{out.errorString()});
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(chunk.data(), chunk.size());
        if (read < 0)
            return std::unexpected(Error{in.errorString()});
        if (read == 0)
            return {};
        if (out.write(chunk.constData(), read) != read)
            return std::unexpected(Error{out.errorString()});
    }
}

// Reads the saved file back through the same path as a scan, so the URL matches the one a later
// enumeration gives. It is empty when the file is not recognised as an image or video.
QUrl assetURLOf(const QString& picturesFolder, const QString& path)
{
    if (auto record = detail::readAssetRecord(picturesFolder, path))
        return Asset(std::make_shared<const detail::AssetRecord>(std::move(*record))).defaultRepresentation().url();
    return {};
}

// A write's result as its completion takes it.
auto completing(AssetsLibrary::WriteCompletion completion)
{
    return [completion = std::move(completion)](std::expected<QUrl, Error> result) {
        // An error arrives with an empty URL, a success with the URL and no error. The completion
        // may be empty, for callers that do not care about the result.
        if (completion)
            completion(result.value_or(QUrl()), result ? std::nullopt : std::optional<Error>(result.error()));
    };
}

} // namespace

struct AssetsLibrary::Impl {
    std::unique_ptr<FolderWatcher> watcher;
};

AssetsLibrary::AssetsLibrary(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    // The albums are the folders directly in the pictures folder.
    d->watcher = std::make_unique<FolderWatcher>(&AssetsLibrary::picturesFolder, 1, [] {
        foundation::NotificationCenter::defaultCenter().post(ALAssetsLibraryChangedNotification);
    });
}

// Work still running when the library goes delivers nothing: the library is its receiver.
AssetsLibrary::~AssetsLibrary() = default;

QString AssetsLibrary::picturesFolder()
{
    // An empty setting counts as unset. A relative one is resolved against the current directory.
    const QString chosen = foundation::UserDefaults::standardUserDefaults().stringForKey(kPicturesFolderKey);
    if (!chosen.isEmpty())
        return QDir(chosen).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// resultBlock must be callable, since it is called without a check; failureBlock may be empty.
void AssetsLibrary::enumerateGroupsWithTypes(quint32 types, GroupBlock resultBlock, FailureBlock failureBlock)
{
    struct Delivery {
        GroupBlock resultBlock;
        FailureBlock failureBlock;
        bool stopped = false; // read and written on the main thread only
    };
    // Shared by all queued steps, so a stop set in one call is seen by those after it. If the
    // first of two groups sets stop, neither the second group nor the closing call with none
    // arrives. The worker does not look at it and reads on to the end.
    auto delivery = std::make_shared<Delivery>(Delivery{std::move(resultBlock), std::move(failureBlock)});
    // Each hand-over is queued to the main thread in order, so the groups arrive as they were read.
    auto onMain = [receiver = foundation::Receiver(this), delivery](std::function<void(Delivery&)> step) {
        receiver.post([delivery, step = std::move(step)] {
            if (!delivery->stopped)
                step(*delivery);
        });
    };
    const QString root = picturesFolder();
    foundation::runInBackground(this, [root, types, onMain] {
        const auto scanned = scanLibrary(root, types, [&](std::shared_ptr<const detail::GroupRecord> record) {
            onMain([record](Delivery& delivery) {
                // The group lives only for this call; a caller that wants to keep it copies the
                // object, not the pointer.
                const AssetsGroup group(record);
                delivery.resultBlock(&group, delivery.stopped);
            });
        });
        if (scanned) {
            onMain([](Delivery& delivery) {
                delivery.resultBlock(nullptr, delivery.stopped);
                delivery.stopped = true;
            });
        } else {
            onMain([error = scanned.error()](Delivery& delivery) {
                delivery.stopped = true;
                if (delivery.failureBlock)
                    delivery.failureBlock(error);
            });
        }
    }, [] {});
}

void AssetsLibrary::writeImageToSavedPhotosAlbum(const QImage& image, graphics::ImageOrientation orientation,
                                                 WriteCompletion completion)
{
    const QString root = picturesFolder();
    foundation::runInBackground(
        this, [root, image, orientation]() -> std::expected<QUrl, Error> {
            if (image.isNull())
                return std::unexpected(Error{QStringLiteral("No image to save")});
            if (!QDir().mkpath(root))
                return std::unexpected(Error{QStringLiteral("Cannot make %1").arg(root)});
            const auto claimed = claimFreeFilePath(root, QStringLiteral("JPG"));
            if (!claimed)
                return std::unexpected(claimed.error());
            const QString path = *claimed;
            // QSaveFile writes to a temporary file and renames it over the claimed name on commit,
            // so the empty claim is replaced by a complete JPEG or not at all. On failure the
            // claim itself still has to be removed.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG", 95) || !file.commit()) {
                QFile::remove(path);
                return std::unexpected(Error{file.errorString()});
            }
            // The pixels are saved as they are, and the rotation is recorded only as an EXIF tag.
            // Up needs no tag, so the file is not opened a second time.
            if (orientation != graphics::ImageOrientation::Up) {
                detail::initialiseExiv2();
                try {
                    auto written = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
                    written->readMetadata();
                    // The type of the assigned value sets the type of the tag, and EXIF defines
                    // Orientation as a 16-bit unsigned number, hence the cast.
                    written->exifData()["Exif.Image.Orientation"] = uint16_t(graphics::exifOrientation(orientation));
                    written->writeMetadata();
                } catch (const std::exception& e) {
                    // By now the file is a complete picture, but without its tag it would show the
                    // wrong way up, so the save counts as failed and leaves nothing behind.
                    QFile::remove(path);
                    return std::unexpected(Error{QString::fromUtf8(e.what())});
                }
            }
            return assetURLOf(root, path);
        },
        completing(std::move(completion)));
}

void AssetsLibrary::writeVideoAtPathToSavedPhotosAlbum(const QString& path, WriteCompletion completion)
{
    const QString root = picturesFolder();
    foundation::runInBackground(
        this, [root, path]() -> std::expected<QUrl, Error> {
            const QFileInfo source(path);
            if (!source.isFile())
                return std::unexpected(Error{QStringLiteral("No video at %1").arg(path)});
            if (!QDir().mkpath(root))
                return std::unexpected(Error{QStringLiteral("Cannot make %1").arg(root)});
            // The suffix is the text after the last dot, so "trip.day1.mov" is saved as
            // IMG_0001.MOV if that name is free.
            const auto target = claimFreeFilePath(root, source.suffix().toUpper());
            if (!target)
                return std::unexpected(target.error());
            if (auto copied = copyInto(path, *target); !copied) {
                QFile::remove(*target);
                return std::unexpected(copied.error());
            }
            return assetURLOf(root, *target);
        },
        completing(std::move(completion)));
}

} // namespace media
