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

} // namespace httpserver
