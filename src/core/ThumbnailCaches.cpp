#include "core/ThumbnailCaches.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/Notifications.h"
#include "fourshared/ForSharedFile.h"
#include "fourshared/ForSharedImageLoadingOperation.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLConnection.h"
#include "platform/graphics/ImageOps.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QSize thumbnailSize(QSizeF size, double side)
{
    const double longer = std::max(size.width(), size.height());
    const double s = side / longer;
    return QSize(std::max(1, int(std::lround(size.width() * s))), std::max(1, int(std::lround(size.height() * s))));
}

// Decodes straight to the thumbnail's size where the codec can (JPEG decodes at a fraction of
// its size), which is most of the cost for camera pictures.
graphics::Image readImage(QIODevice* device, double side)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // The scale does not change when the sides swap, so the size asked of the codec is
        // the stored one scaled, and the turn comes after.
        QImage bitmap = graphics::readScaled(reader, thumbnailSize(QSizeF(stored), side));
        return bitmap.isNull() ? graphics::Image() : graphics::Image(std::move(bitmap));
    }
    QImage bitmap = reader.read();
    if (bitmap.isNull())
        return {};
    return thumbnailOfImage(graphics::Image(std::move(bitmap)), side);
}

void deliver(const foundation::Receiver& target, const ImageLoadingAction& action, ImageLoadingResult result)
{
    // Handed over without waiting: the worker never blocks on the main thread.
    if (action)
        target.post([action, result = std::move(result)] { action(result); });
}

graphics::Image genericImageIcon()
{
    return Operations::iphoneIpadImageNamed(QStringLiteral("image"));
}

// What the cache holds under the key: its thumbnail, or none for the placeholder. Nothing yet:
// the placeholder goes in and queueLoad() queues the load, so that a row drawn again starts no
// second one.
template <typename Key, typename QueueLoad>
std::optional<graphics::Image> cachedOrQueued(QHash<Key, CachedThumbnail>& cache, const Key& key, QueueLoad&& queueLoad)
{
    if (auto it = cache.constFind(key); it != cache.cend()) {
        if (const auto* image = std::get_if<graphics::Image>(&*it))
            return *image;
        return std::nullopt;
    }
    cache.insert(key, LoadingPlaceholder);
    queueLoad();
    return std::nullopt;
}

// As the loads that scale on their own thread make them: upright, at scale 1, the longer side
// the side asked for.
bool isThumbnailOfSide(const graphics::Image& image, double side)
{
    const QSizeF size = image.size();
    return image.imageOrientation() == graphics::ImageOrientation::Up && image.scale() == 1
        && std::lround(std::max(size.width(), size.height())) == std::lround(side);
}

} // namespace

bool documentTakesThumbnail(const QString& ext, qint64 byteCount, const QString& path)
{
    constexpr qint64 kByteLimit = 2000000;
    return byteCount < kByteLimit && MyStringsExp::isImageExt(ext) && QFileInfo::exists(path);
}

graphics::Image thumbnailOfImage(const graphics::Image& image, double side)
{
    if (image.isNull() || side <= 0)
        return {};
    const QSizeF size = image.size();
    if (size.isEmpty())
        return {};
    QImage upright = image.uprightBitmap();
    return graphics::Image(graphics::smoothlyScaled(upright, thumbnailSize(size, side)));
}

ImageLoadingOperation::ImageLoadingOperation(QUrl imageURL, QObject* target, ImageLoadingAction action,
                                             double thumbnailSide)
    : m_imageURL(std::move(imageURL))
    , m_target(target)
    , m_action(std::move(action))
    , m_thumbnailSide(thumbnailSide)
{
}

void ImageLoadingOperation::main()
{
    ImageLoadingResult result;
    if (auto answer = foundation::URLConnection::sendSynchronousRequest(foundation::URLRequest(m_imageURL));
        answer && !isCancelled()) {
        if (m_thumbnailSide <= 0) {
            result.image = graphics::Image::imageWithData(answer->second);
        } else {
            QBuffer buffer(&answer->second);
            buffer.open(QIODevice::ReadOnly);
            result.image = readImage(&buffer, m_thumbnailSide);
        }
        if (!result.image.isNull())
            result.url = m_imageURL;
    }
    if (isCancelled())
        return;
    deliver(m_target, m_action, std::move(result));
}

ImageFileLoadingOperation::ImageFileLoadingOperation(QString imageFile, QObject* target, ImageLoadingAction action,
                                                     double thumbnailSide, ImagePreparation prepare)
    : m_imageFile(std::move(imageFile))
    , m_target(target)
    , m_action(std::move(action))
    , m_thumbnailSide(thumbnailSide)
    , m_prepare(std::move(prepare))
{
}

void ImageFileLoadingOperation::main()
{
    ImageLoadingResult result;
    if (m_thumbnailSide <= 0) {
        result.image = graphics::Image::imageWithContentsOfFile(m_imageFile);
    } else {
        QFile file(m_imageFile);
        if (file.open(QIODevice::ReadOnly))
            result.image = readImage(&file, m_thumbnailSide);
    }
    if (!result.image.isNull()) {
        result.file = m_imageFile;
        if (m_prepare)
            result.prepared = m_prepare(result.image);
    }
    if (isCancelled())
        return;
    deliver(m_target, m_action, std::move(result));
}

struct ThumbnailCaches::Private {
    QHash<QUrl, CachedThumbnail> cachedUrlImages;
    QHash<QString, CachedThumbnail> cachedImages;
    std::unique_ptr<foundation::OperationQueue> operationQueue;
};

ThumbnailCaches::ThumbnailCaches()
    : d(std::make_unique<Private>())
{
}

ThumbnailCaches::~ThumbnailCaches()
{
    // Cancels and waits; results already posted find the target gone and are dropped.
    d->operationQueue.reset();
}

foundation::OperationQueue& ThumbnailCaches::operationQueue()
{
    if (!d->operationQueue) {
        d->operationQueue = std::make_unique<foundation::OperationQueue>();
        d->operationQueue->setMaxConcurrentOperationCount(1);
    }
    return *d->operationQueue;
}

QHash<QUrl, CachedThumbnail>& ThumbnailCaches::cachedUrlImages() { return d->cachedUrlImages; }

QHash<QString, CachedThumbnail>& ThumbnailCaches::cachedImages() { return d->cachedImages; }

graphics::Image ThumbnailCaches::cachedImageForURL(const QUrl& url)
{
    if (url.isEmpty())
        return {};
    const auto queueLoad = [&] {
        operationQueue().addOperation(std::make_shared<ImageLoadingOperation>(
            url, this, [this](const ImageLoadingResult& result) { didFinishLoadingImageWithResult(result); },
            kUrlThumbnailSide));
    };
    return cachedOrQueued(cachedUrlImages(), url, queueLoad).value_or(graphics::Image());
}

graphics::Image ThumbnailCaches::forSharedCachedImageForFile(const fourshared::File& entry, const Accounts& account)
{
    if (entry.isDir())
        return {};
    const QUrl url(entry.link());
    if (url.isEmpty() || !url.isValid())
        return {};
    const auto finished = [this](const fourshared::ForSharedImageLoadingResult& loaded) {
        ImageLoadingResult result;
        result.image = loaded.image;
        result.url = loaded.url;
        didFinishLoadingImageWithResult(result);
    };
    const auto queueLoad = [&] {
        operationQueue().addOperation(std::make_shared<fourshared::ForSharedImageLoadingOperation>(
            url, this, account.login(), account.password(), entry.Id(), finished));
    };
    return cachedOrQueued(cachedUrlImages(), url, queueLoad).value_or(graphics::Image());
}

graphics::Image ThumbnailCaches::cachedImageForFile(const QString& path)
{
    if (path.isEmpty())
        return genericImageIcon();
    const auto queueLoad = [&] {
        operationQueue().addOperation(std::make_shared<ImageFileLoadingOperation>(
            path, this, [this](const ImageLoadingResult& result) { didFinishLoadingImageFileWithResult(result); },
            kFileThumbnailSide));
    };
    const auto cached = cachedOrQueued(cachedImages(), path, queueLoad);
    return cached ? *cached : genericImageIcon();
}

void ThumbnailCaches::didFinishLoadingImageWithResult(const ImageLoadingResult& result)
{
    // A failed load leaves its placeholder, so that key is not tried again until the cache
    // is emptied.
    if (result.isEmpty() || result.url.isEmpty())
        return;
    // The 4shared load hands its picture over as it decoded it, on the main thread: it is scaled
    // here.
    const bool scaled = isThumbnailOfSide(result.image, kUrlThumbnailSide);
    cachedUrlImages().insert(result.url, scaled ? result.image : thumbnailOfImage(result.image, kUrlThumbnailSide));
    foundation::NotificationCenter::defaultCenter().post(kTableUpdateDataNotification);
}

void ThumbnailCaches::didFinishLoadingImageFileWithResult(const ImageLoadingResult& result)
{
    if (result.isEmpty() || result.file.isEmpty())
        return;
    cachedImages().insert(result.file, result.image);
    foundation::NotificationCenter::defaultCenter().post(kTableUpdateDataNotification);
}

void ThumbnailCaches::removeAllObjects()
{
    d->cachedUrlImages.clear();
    d->cachedImages.clear();
}
