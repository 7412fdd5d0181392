#pragma once
// The photo library of the desktop: the pictures folder (the "PicturesFolder" setting, else
// the desktop's own), whose root is the saved-photos album and whose folders are the albums.
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/media/Asset.h"

#include <QObject>
#include <memory>

namespace media {

inline const foundation::NotificationName<> ALAssetsLibraryChangedNotification{
    QStringLiteral("ALAssetsLibraryChangedNotification")};
inline const QString kPicturesFolderKey = QStringLiteral("PicturesFolder");

class AssetsLibrary : public QObject {
    Q_OBJECT
public:
    using GroupBlock = std::function<void(const AssetsGroup* group, bool& stop)>;
    using FailureBlock = std::function<void(const Error& error)>;
    using WriteCompletion = std::function<void(const QUrl& assetURL, const std::optional<Error>& error)>;

    // Starts watching the folders: a change in them posts ALAssetsLibraryChangedNotification
    // on the default centre with no object.
    explicit AssetsLibrary(QObject* parent = nullptr);
    ~AssetsLibrary() override;

    static QString picturesFolder();

    // Reads the folders on a worker; on the main thread, calls resultBlock once per group of
    // the types asked for (the saved-photos album first, then the albums by name) and once
    // more with none, or failureBlock once when the folder cannot be read. Nothing is called
    // once the library is gone.
    void enumerateGroupsWithTypes(quint32 types, GroupBlock resultBlock, FailureBlock failureBlock);

    // Save into the saved-photos album under a free name; the completion comes on the main
    // thread with the new asset's URL.
    void writeImageToSavedPhotosAlbum(const QImage& image, graphics::ImageOrientation orientation,
                                      WriteCompletion completion);
    void writeVideoAtPathToSavedPhotosAlbum(const QString& path, WriteCompletion completion);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace media
