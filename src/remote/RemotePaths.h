#pragma once
// Paths of the services whose entries are named by slash-separated paths from the account's
// top ("/Work/2011/"), whatever the service calls them by on the wire.
#include <QString>

namespace remote {

// The path without the "/" that may close it; "/" stays "/".
inline QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The last name of the path ("/Work/2011/" gives "2011"); empty for the top.
inline QString lastPathComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return {};
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace remote
