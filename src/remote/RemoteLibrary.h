#pragma once
// What every remote browser sends from the library and takes into it: the upload list made
// from what the browser was opened with (one document, a photo, a song, an album selection, or
// else the checked documents in the library's order), and a downloaded file entered as a new
// document.
#include "app/ScreenRequest.h"
#include "remote/RemoteBrowserModel.h"

#include <optional>

class Attachment;
class Folder;
namespace store {
class ManagedObjectContext;
}

namespace remote {

struct UploadSources {
    Attachment* attachment = nullptr;
    std::optional<media::Asset> photoEntry;
    std::optional<media::MediaItem> mediaItem;
    // An empty selection counts as set: there is nothing to send, and the queue just ends.
    const AlbumSelection* arraySelectedPhotos = nullptr;
};

// The items to send, in order; none when there is nothing (no document checked).
std::optional<QList<UploadItem>> generateUploadList(store::ManagedObjectContext& context, const UploadSources& sources);

// A document goes as its file, named by its name and extension.
UploadItem uploadItemFor(const Attachment& document);
// A photo goes as its file, named by its date name and the extension its address gives.
UploadItem uploadItemFor(const media::Asset& asset);
// A song goes as the file it is stored in, so whatever plays the item plays what arrives,
// named by its title and that file's extension.
UploadItem uploadItemFor(const media::MediaItem& item);

// The file at `localPath` (complete) becomes a new document of `folder` (nullptr: the root)
// named by the entry, moved into the library under a name of its own; never over another file.
Result<void> enterDownloadedFile(store::ManagedObjectContext& context, const QString& localPath, const Entry& entry,
                                 Folder* folder);

} // namespace remote
