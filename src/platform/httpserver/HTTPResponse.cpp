#include "platform/httpserver/HTTPResponse.h"

#include <algorithm>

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
    // Only forwards: the ranges of a request come sorted and apart, so the bytes before the
    // next one are made and dropped; a read behind what was made cannot be answered.
    if (offset < read_ || offset > length_ || maxLength <= 0)
        return {};
    while (read_ < offset) {
        if (pending_.isEmpty()) {
            if (!next_)
                return {};
            pending_ = next_();
            if (pending_.isEmpty()) {
                next_ = nullptr;
                return {};
            }
        }
        const qsizetype drop = qsizetype(std::min<quint64>(offset - read_, quint64(pending_.size())));
        pending_.remove(0, drop);
        read_ += quint64(drop);
    }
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
