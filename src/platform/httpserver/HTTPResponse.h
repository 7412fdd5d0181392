#pragma once
// What a connection answers with: bytes held in memory, or the bytes of a file read in pieces
// from any offset, so that a large file is never held whole.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace httpserver {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

class HTTPResponse {
public:
    virtual ~HTTPResponse() = default;
    virtual quint64 contentLength() const = 0;
    // Up to maxLength bytes from offset; empty when they cannot be read.
    virtual QByteArray readData(quint64 offset, qint64 maxLength) = 0;
    // A descriptor the body's bytes can be sent from by the kernel, straight to the socket,
    // read at the offsets readData takes; -1 when they must go through readData.
    virtual int fileDescriptor() const { return -1; }
    // Headers of its own, written after the server's.
    HeaderList headers;
    // Any other status is answered with the whole body, ranges or not, and also when empty.
    int status = 200;
};

class HTTPDataResponse : public HTTPResponse {
public:
    explicit HTTPDataResponse(QByteArray data) : data_(std::move(data)) {}
    quint64 contentLength() const override { return quint64(data_.size()); }
    QByteArray readData(quint64 offset, qint64 maxLength) override;

private:
    QByteArray data_;
};

class HTTPFileResponse : public HTTPResponse {
public:
    // A file that cannot be opened answers a content length of 0.
    explicit HTTPFileResponse(const QString& path);
    quint64 contentLength() const override { return length_; }
    QByteArray readData(quint64 offset, qint64 maxLength) override;
    QString path() const { return file_.fileName(); }
    int fileDescriptor() const override { return file_.isOpen() ? file_.handle() : -1; }

private:
    QFile file_;
    quint64 length_ = 0;
};

// A body made as it is sent: each piece when the client has taken the ones before, so the first
// bytes go out at once and no more than a few pieces are ever held. Read forwards only, which
// ranges are. Its length is known ahead
// (the "Content-Length" it is announced with); pieces that fall short of it cut the connection,
// as a file that shrinks does.
class HTTPStreamResponse : public HTTPResponse {
public:
    // `next` gives the following piece of the body, of any size; empty once there is no more.
    HTTPStreamResponse(quint64 length, std::function<QByteArray()> next)
        : length_(length), next_(std::move(next)) {}
    quint64 contentLength() const override { return length_; }
    QByteArray readData(quint64 offset, qint64 maxLength) override;

private:
    quint64 length_;
    std::function<QByteArray()> next_;
    QByteArray pending_; // made, not yet read
    quint64 read_ = 0;   // offset of pending_'s first byte
};

} // namespace httpserver
