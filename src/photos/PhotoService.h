#pragma once
// What the Picasa screens ask of the photo service, as one interface: the photo-album client
// (clients::PicasaClient) in the program, a stand-in in tests. Every call answers once, on a
// later turn of the main thread, unless the returned call is destroyed first.
#include "platform/clients/PicasaClient.h"

#include <memory>

namespace photos {

using clients::GDataCall;
using clients::GDataError;
using clients::GDataProgress;
using clients::PicasaEntry;
using clients::PicasaFeed;
using clients::PicasaMedia;
using clients::PicasaUpload;
template <typename T>
using PhotoDone = clients::GDataDone<T>;
using CallHandle = std::unique_ptr<GDataCall>;

class PhotoService {
public:
    virtual ~PhotoService() = default;

    // When either is empty the service goes without credentials (and is refused what needs them).
    virtual void setUserCredentials(const QString& login, const QString& password) = 0;
    // The address of the user's album list.
    virtual QUrl userFeedURL(const QString& login) const = 0;

    // Every page of the feed (albums of a user feed, photos of an album feed).
    [[nodiscard]] virtual CallHandle fetchFeed(const QUrl& feedURL, PhotoDone<PicasaFeed> done) = 0;
    // One page of at most 500 photos of the search of every photo.
    [[nodiscard]] virtual CallHandle searchPhotos(const QString& text, PhotoDone<PicasaFeed> done) = 0;
    [[nodiscard]] virtual CallHandle insertAlbum(const QUrl& postLink, const PicasaEntry& album,
                                                 PhotoDone<PicasaEntry> done) = 0;
    [[nodiscard]] virtual CallHandle updateEntry(const PicasaEntry& entry, PhotoDone<PicasaEntry> done) = 0;
    [[nodiscard]] virtual CallHandle deleteEntry(const PicasaEntry& entry, PhotoDone<void> done) = 0;
    // A new photo or video from a file, streamed in chunks, at an album's create-media link.
    [[nodiscard]] virtual CallHandle uploadMedia(const PicasaUpload& upload, GDataProgress progress,
                                                 PhotoDone<PicasaEntry> done) = 0;
    // A media content's bytes into targetPath, there only once a 2xx body arrived whole.
    [[nodiscard]] virtual CallHandle fetchFile(const QUrl& url, const QString& targetPath, GDataProgress progress,
                                               PhotoDone<void> done) = 0;
    // The headers of a GET of the address as the account asks it (a page the web previewer
    // opens): its authorisation only for the service's own server over TLS, none elsewhere.
    [[nodiscard]] virtual CallHandle requestHeadersForURL(const QUrl& url,
                                                          PhotoDone<foundation::HTTPHeaderFields> done) = 0;
};

// The user agent every Picasa request of the program goes with.
inline const QString kPhotosUserAgent = QStringLiteral("Morwenlab-Tessadrive-4.9");

// The program's one photo service over the client, made on first use with the settings'
// addresses and the program's user agent, and never released.
PhotoService& sharedPhotosService();
// A service over a client of its own at these addresses.
std::unique_ptr<PhotoService> makeClientPhotoService(const clients::PicasaClient::Endpoints& endpoints);

} // namespace photos
