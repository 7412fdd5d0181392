#pragma once
// What a connection answers with: bytes held in memory, or the bytes of a file read in pieces
// from any offset, so that a large file is never held whole.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <utility>

namespace httpserver {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

class HTTPResponse {
public:
    virtual ~HTTPResponse() = default;
    virtual quint64 contentLength() const = 0;
    // Up to maxLength bytes from offset; empty when they cannot be read.
    virtual QByteArray readData(quint64 offset, qint64 maxLength) = 0;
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

private:
    QFile file_;
    quint64 length_ = 0;
};

} // namespace httpserver
