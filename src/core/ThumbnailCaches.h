#pragma once
// The in-memory thumbnail caches of the application delegate (remote images by URL, 4shared
// files by their download link, local and Dropbox files by path) and the serial queue that
// loads the missing ones.
#include "platform/foundation/Background.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

class Accounts;
namespace fourshared {
class File;
}

// Stored under a key whose picture is on its way, so that a row drawn again does not start a
// second load.
inline const QString LoadingPlaceholder = QStringLiteral("Loading");

// A cache value: the thumbnail, or the placeholder text.
using CachedThumbnail = std::variant<graphics::Image, QString>;

// What a load hands back. Without an image it is empty: neither the image nor the key is set.
struct ImageLoadingResult {
    graphics::Image image;
    QUrl url;
    QString file;
    // What the operation's worker made of the image for its target, when it was asked to.
    QByteArray prepared;
    bool isEmpty() const { return image.isNull(); }
};

using ImageLoadingAction = std::function<void(const ImageLoadingResult&)>;

// Longest side of the thumbnails, in points.
inline constexpr double kUrlThumbnailSide = 75;
inline constexpr double kFileThumbnailSide = 40;

// A document's picture in the library list and on its actions screen: an image file below two
// million bytes gets a thumbnail of this longest side, kept in its record; others show their
// type icon.
inline constexpr double kDocumentThumbnailSide = 80;
bool documentTakesThumbnail(const QString& ext, qint64 byteCount, const QString& path);

// The image scaled so that its longer side is `side` (small images grow too), drawn upright,
// at scale 1. Null for a null image.
graphics::Image thumbnailOfImage(const graphics::Image& image, double side);

// Reads all data at the URL on the queue's thread and makes an image of it; with a
// thumbnailSide above 0 the image is scaled there as well, so the main thread only stores it.
// The action runs on the main thread, and only while the target lives.
class ImageLoadingOperation : public foundation::Operation {
public:
    ImageLoadingOperation(QUrl imageURL, QObject* target, ImageLoadingAction action, double thumbnailSide = 0);
    void main() override;
    const QUrl& imageURL() const { return m_imageURL; }

private:
    QUrl m_imageURL;
    foundation::Receiver m_target;
    ImageLoadingAction m_action;
    double m_thumbnailSide;
};

// Work done on the queue's thread with a loaded image, so the main thread only stores it.
using ImagePreparation = std::function<QByteArray(const graphics::Image&)>;

// As ImageLoadingOperation, for a file's contents; the result carries "file", and `prepared`
// when a preparation is given.
class ImageFileLoadingOperation : public foundation::Operation {
public:
    ImageFileLoadingOperation(QString imageFile, QObject* target, ImageLoadingAction action, double thumbnailSide = 0,
                              ImagePreparation prepare = {});
    void main() override;
    const QString& imageFile() const { return m_imageFile; }

private:
    QString m_imageFile;
    foundation::Receiver m_target;
    ImageLoadingAction m_action;
    double m_thumbnailSide;
    ImagePreparation m_prepare;
};

// Main thread only, except the queue's own work. Destroying it cancels the queue and waits
// for the running operation; results still on their way to the main thread are dropped.
class ThumbnailCaches : public QObject {
public:
    ThumbnailCaches();
    ~ThumbnailCaches() override;

    // The queue is made on first use. The caches are open to callers that keep their own keys
    // there (the Dropbox browser keeps paths in cachedImages with the same placeholder).
    foundation::OperationQueue& operationQueue();
    QHash<QUrl, CachedThumbnail>& cachedUrlImages();
    QHash<QString, CachedThumbnail>& cachedImages();

    // The thumbnail, or a null image when there is none yet (the load is queued on the first
    // ask) or none will come.
    graphics::Image cachedImageForURL(const QUrl& url);
    // The same for a 4shared file, kept in cachedUrlImages under its download link; the load
    // asks the service for the preview with the account's login and password. Folders, and
    // links that make no URL, have none and load nothing.
    graphics::Image forSharedCachedImageForFile(const fourshared::File& entry, const Accounts& account);
    // The thumbnail, or the generic image icon until it is there.
    graphics::Image cachedImageForFile(const QString& path);

    // Stores the image under its url as a thumbnail of kUrlThumbnailSide (scaled here unless
    // the load made it so already) and tells the tables.
    void didFinishLoadingImageWithResult(const ImageLoadingResult& result);
    void didFinishLoadingImageFileWithResult(const ImageLoadingResult& result);

    // The memory warning: every key is forgotten, placeholders included.
    void removeAllObjects();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
