/*
 * Reads sizes and names out of an entry's raw server texts.
 */
#include "remote/RemoteBackend.h"

namespace remote {

qint64 Entry::size() const
{
    bool ok = false;
    // " 12 " gives 12; empty, negative or non-numeric text gives 0.
    const qint64 n = contentLength.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

QStringView Entry::displayNameView() const
{
    qsizetype first = 0;
    qsizetype last = href.size();
    while (first < last && href.at(first) == QLatin1Char('/'))
        ++first;
    // Stopping at first makes "//" an empty name.
    while (last > first && href.at(last - 1) == QLatin1Char('/'))
        --last;
    return QStringView(href).mid(first, last - first);
}

QString Entry::extension() const
{
    const QString name = displayName();
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz"; ".profile" has its dot at 0 and gives nothing.
    return dot > 0 ? last.mid(dot + 1) : QString();
}

} // namespace remote
