#include "remote/RemoteBackend.h"

namespace remote {

qint64 Entry::size() const
{
    bool ok = false;
    const qint64 n = contentLength.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

QStringView Entry::displayNameView() const
{
    qsizetype first = 0;
    qsizetype last = href.size();
    while (first < last && href.at(first) == QLatin1Char('/'))
        ++first;
    while (last > first && href.at(last - 1) == QLatin1Char('/'))
        --last;
    return QStringView(href).mid(first, last - first);
}

} // namespace remote
