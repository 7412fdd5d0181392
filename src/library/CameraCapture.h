#pragma once
// Photos and videos from the picker as new documents of the library. A capture is all or
// nothing: it ends with a saved document whose file holds the whole photo or video, or with an
// error and neither a record nor a file.
#include <QString>
#include <expected>

class QImage;
class Attachment;
class Folder;
namespace store {
class ManagedObjectContext;
}

// The JPEG quality of a photo's file, out of 100.
inline constexpr int kCapturedPhotoQuality = 80;

struct CameraCaptureError {
    QString message; // a sentence for the user
};

// A new "jpg" document in `folder` (nullptr: the root), named "New Image_" and its creation
// date, holding the full-size image as JPEG.
[[nodiscard]] std::expected<Attachment*, CameraCaptureError> addCapturedPhoto(store::ManagedObjectContext& context,
                                                                              const QImage& image, Folder* folder);

// A new "mov" document in `folder`, named "New Video_" and its creation date, holding the bytes
// of the movie file unchanged.
[[nodiscard]] std::expected<Attachment*, CameraCaptureError> addCapturedVideo(store::ManagedObjectContext& context,
                                                                              const QString& moviePath, Folder* folder);
