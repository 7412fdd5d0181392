#pragma once
// Photos for the slide shows' tests, served by a loopback server that answers each path as the
// test set it: a picture, an error, a page, a flood of bytes, or a picture held back until the
// test lets it go.
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>

#include <atomic>
#include <memory>

namespace slidestest {

inline QByteArray pngOf(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

class PhotoServer {
public:
    using Reply = testsupport::HttpTestServer::Reply;

    PhotoServer()
        : m_server(std::make_unique<testsupport::HttpTestServer>([this](const auto& request) { return answer(request); }))
    {
    }

    // What the path answers from now on; a path never set answers 404.
    void set(const QString& path, Reply reply)
    {
        QMutexLocker lock(&m_mutex);
        m_replies.insert(path.toUtf8(), std::move(reply));
    }
    QUrl photo(const QString& path, QSize size, QColor colour)
    {
        set(path, Reply{200, {{"Content-Type", "image/png"}}, pngOf(size, colour)});
        return url(path);
    }
    // A picture that waits until release().
    QUrl heldPhoto(const QString& path, QSize size, QColor colour)
    {
        Reply reply{200, {{"Content-Type", "image/png"}}, pngOf(size, colour)};
        reply.ready = [held = m_held] { return !held->load(); };
        set(path, std::move(reply));
        return url(path);
    }
    void hold() { m_held->store(true); }
    void release() { m_held->store(false); }

    QUrl url(const QString& path) const { return m_server->url(path); }
    // Requests that reached the server for the path, answered or not.
    int requestsFor(const QString& path) const
    {
        int n = 0;
        for (const auto& request : m_server->requests())
            n += request.target == path.toUtf8();
        return n;
    }
    int requestCount() const { return int(m_server->requests().size()); }

private:
    Reply answer(const testsupport::HttpTestServer::Request& request)
    {
        QMutexLocker lock(&m_mutex);
        return m_replies.value(request.target, Reply{404, {{"Content-Type", "text/plain"}}, "Not Found"});
    }

    QMutex m_mutex;
    QHash<QByteArray, Reply> m_replies;
    std::shared_ptr<std::atomic<bool>> m_held = std::make_shared<std::atomic<bool>>(true);
    // Last: it stops before the replies it reads go.
    std::unique_ptr<testsupport::HttpTestServer> m_server;
};

} // namespace slidestest
