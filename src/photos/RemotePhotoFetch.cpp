/*
 * Feeds one URL load into a bounded buffer and hands its outcome to a callback. The connection
 * first brings the response, which is judged, then data, which is appended to m_body; the end of
 * loading moves those bytes to a background decode. Each outcome is reported through finish, which
 * empties m_done, so a second ending reports nothing.
 */
#include "photos/RemotePhotoFetch.h"

#include <utility>

namespace photos {

using foundation::URLConnection;

RemotePhotoFetch::RemotePhotoFetch(const QUrl& url, std::function<void(PhotoFetchOutcome)> done, qint64 maxBytes)
    : m_maxBytes(maxBytes)
    , m_done(std::move(done))
{
    foundation::URLRequest request(url);
    request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    m_connection = std::make_unique<URLConnection>(request, this);
    m_connection->start();
}

RemotePhotoFetch::~RemotePhotoFetch()
{
    if (m_connection)
        m_connection->cancel();
}

void RemotePhotoFetch::connectionDidReceiveResponse(URLConnection&, const foundation::URLResponse& response)
{
    // A further response on the same connection starts the body over.
    m_body.clear();
    if (response.statusCode / 100 != 2)
        return finish(std::unexpected(PhotoFetchFailure::Status));
    // An error page sent as 200: no need to take it all in before it fails to decode.
    if (response.mimeType.startsWith(u"text/"))
        return finish(std::unexpected(PhotoFetchFailure::NotAnImage));
    // The stated length is a first check only; connectionDidReceiveData keeps the cap when more
    // bytes come than were stated.
    if (response.expectedContentLength > m_maxBytes)
        return finish(std::unexpected(PhotoFetchFailure::TooLarge));
}

void RemotePhotoFetch::connectionDidReceiveData(URLConnection&, const QByteArray& data)
{
    // Checked before appending, so m_body stays within the cap; exactly m_maxBytes still passes.
    if (m_body.size() + data.size() > m_maxBytes)
        return finish(std::unexpected(PhotoFetchFailure::TooLarge));
    m_body += data;
}

void RemotePhotoFetch::connectionDidFinishLoading(URLConnection&)
{
    if (m_body.isEmpty())
        return finish(std::unexpected(PhotoFetchFailure::NotAnImage));
    // A large photo takes longer to decode than the main thread may stand still.
    foundation::runInBackground(
        foundation::Receiver(m_guard), [bytes = std::exchange(m_body, QByteArray())] { return graphics::Image::imageWithData(bytes); },
        [this](graphics::Image image) {
            if (image.isNull())
                return finish(std::unexpected(PhotoFetchFailure::NotAnImage));
            finish(std::move(image));
        });
}

void RemotePhotoFetch::connectionDidFailWithError(URLConnection&, const foundation::URLError&)
{
    finish(std::unexpected(PhotoFetchFailure::Network));
}

// Every showing fetches the photo afresh.
bool RemotePhotoFetch::connectionWillCacheResponse(URLConnection&, const foundation::URLResponse&) { return false; }

void RemotePhotoFetch::finish(PhotoFetchOutcome outcome)
{
    m_connection->cancel();
    m_body.clear();
    if (!m_done)
        return;
    // Moved to a local first, because the callback may destroy this object and its members while
    // it runs.
    auto done = std::exchange(m_done, nullptr);
    done(std::move(outcome));
}

} // namespace photos
