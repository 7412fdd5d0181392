#include "platform/httpserver/HTTPResponse.h"

namespace httpserver {

QByteArray HTTPDataResponse::readData(quint64 offset, qint64 maxLength)
{
    if (offset >= quint64(data_.size()))
        return {};
    return data_.mid(qsizetype(offset), maxLength);
}

HTTPFileResponse::HTTPFileResponse(const QString& path) : file_(path)
{
    if (file_.open(QIODevice::ReadOnly))
        length_ = quint64(file_.size());
}

QByteArray HTTPFileResponse::readData(quint64 offset, qint64 maxLength)
{
    if (!file_.isOpen() || !file_.seek(qint64(offset)))
        return {};
    return file_.read(maxLength);
}

QByteArray HTTPStreamResponse::readData(quint64 offset, qint64 maxLength)
{
    // Only forwards, from where the last read ended.
    if (offset != read_ || maxLength <= 0)
        return {};
    while (pending_.size() < maxLength && next_) {
        QByteArray piece = next_();
        if (piece.isEmpty()) {
            next_ = nullptr;
            break;
        }
        pending_ += piece;
    }
    QByteArray out;
    if (pending_.size() <= maxLength) {
        out = std::exchange(pending_, {});
    } else {
        out = pending_.left(maxLength);
        pending_.remove(0, maxLength);
    }
    // Never more than was announced.
    if (read_ + quint64(out.size()) > length_)
        out.truncate(qsizetype(length_ - read_));
    read_ += quint64(out.size());
    return out;
}

} // namespace httpserver
