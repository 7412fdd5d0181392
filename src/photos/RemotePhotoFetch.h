#pragma once
// One photo of a remote service for a slide show, fetched without holding up the main thread:
// the body is gathered up to a cap and decoded on a worker. An answer that cannot be a photo
// (an error status, a page of text, more bytes than any photo has, bytes that do not decode)
// ends the fetch with nothing, as does a load that fails; TLS is verified by the URL loading
// beneath. Nothing is cached: every showing of a photo fetches it again.
#include "platform/foundation/Background.h"
#include "platform/foundation/URLConnection.h"
#include "platform/graphics/Image.h"

#include <expected>
#include <functional>
#include <memory>

namespace photos {

// What a fetch keeps of a body at most: far above any photo a service shows (a full-size camera
// photo is a few MB), far below what a wrong address could pour out.
inline constexpr qint64 kMaxPhotoBytes = qint64(32) << 20;

enum class PhotoFetchFailure {
    Network,    // no answer, a broken connection, a certificate refused, a time-out
    Status,     // an answer other than 2xx
    NotAnImage, // text, or bytes no image reader takes
    TooLarge,   // a body beyond the cap, stated or as it arrives
};

using PhotoFetchOutcome = std::expected<graphics::Image, PhotoFetchFailure>;

class RemotePhotoFetch final : public foundation::URLConnectionDelegate {
public:
    // Starts at once. `done` runs once, on a later turn of the main thread, unless the fetch is
    // destroyed first; it may destroy the fetch.
    RemotePhotoFetch(const QUrl& url, std::function<void(PhotoFetchOutcome)> done, qint64 maxBytes = kMaxPhotoBytes);
    // Cancels the load, and drops a decode still running.
    ~RemotePhotoFetch() override;
    RemotePhotoFetch(const RemotePhotoFetch&) = delete;
    RemotePhotoFetch& operator=(const RemotePhotoFetch&) = delete;

    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& response) override;
    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data) override;
    void connectionDidFinishLoading(foundation::URLConnection&) override;
    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError&) override;
    bool connectionWillCacheResponse(foundation::URLConnection&, const foundation::URLResponse&) override;

private:
    // Ends the fetch; the last thing done, since the receiver may destroy this fetch.
    void finish(PhotoFetchOutcome outcome);

    qint64 m_maxBytes;
    std::function<void(PhotoFetchOutcome)> m_done;
    QByteArray m_body;
    foundation::ReceiverGuard m_guard;
    std::unique_ptr<foundation::URLConnection> m_connection;
};

} // namespace photos
