/*
 * Does the path arithmetic of the Dropbox browsers, turns the service's metadata into rows, and
 * orders those rows. The functions share no state but one date formatter. Each comparison falls
 * back to the name order on a tie, and one table hands the browser the right comparison for a sort
 * key, separately for folders and files.
 */
#include "dropbox/DropboxRules.h"

#include "remote/EntryComparisons.h"
#include "remote/RemotePaths.h"

#include <QDateTime>
#include <QLocale>

namespace dropbox {

namespace {

using remote::order;
using remote::orderOf;
using remote::withoutTrailingSlashes;

// The name a row sorts by: its own, or for ".." its parent's.
QString sortName(const remote::Entry& entry)
{
    return entry.isUpRow() ? lastPathComponent(entry.url) : entry.displayName();
}

int byNameThenExactly(const remote::Entry& a, const remote::Entry& b)
{
    return remote::byNamesThenHref(sortName(a), sortName(b), a, b);
}

std::optional<QDateTime> dateOf(const remote::Entry& entry)
{
    if (entry.lastModified.isEmpty())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(entry.lastModified, Qt::RFC2822Date);
    // Text that does not parse as an RFC 2822 date counts as no date, so such a row shows none and
    // sorts with the undated ones.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in front does not start an extension: ".profile" has none, while "a.tar.gz" has "gz".
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

std::optional<QString> parentPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // "/Work" has its last slash at 0 and "Work" has none (-1); both lead to the top.
    if (slash <= 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString servicePath(const QString& path)
{
    QString out = withoutTrailingSlashes(path);
    // An empty path gains its slash here and so stands for the root.
    if (!out.startsWith(QLatin1Char('/')))
        out.prepend(QLatin1Char('/'));
    return withoutTrailingSlashes(out);
}

std::optional<remote::Entry> entryFor(const clients::DropboxMetadata& child)
{
    const QString name = lastPathComponent(child.path);
    if (child.isDeleted || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    remote::Entry entry;
    // The closing slash marks the row as a folder and lets the address built from it be a folder
    // address.
    entry.href = child.isDirectory ? name + QLatin1Char('/') : name;
    entry.contentLength = QString::number(child.bytes);
    entry.lastModified = child.modified;
    entry.icon = child.icon;
    entry.sizeText = child.isDirectory ? QString() : child.size;
    entry.hasThumbnail = !child.isDirectory && child.thumbExists;
    return entry;
}

QString dateText(const remote::Entry& entry)
{
    // One formatter for every row of the run: the locale it was made in stays its locale.
    static const QLocale sDateFormatter;
    const std::optional<QDateTime> date = dateOf(entry);
    if (!date)
        return {};
    // The parsed time carries the service's offset; it is shown in the device's own time zone.
    return sDateFormatter.toString(date->toLocalTime(), QLocale::ShortFormat);
}

int dbCompareName(const remote::Entry& a, const remote::Entry& b) { return byNameThenExactly(a, b); }

int dbCompareDate(const remote::Entry& a, const remote::Entry& b)
{
    // The ".." row has no date; it leads, as it does in the other browsers' date order.
    if (a.isUpRow() != b.isUpRow())
        return a.isUpRow() ? -1 : 1;
    if (const int date = remote::newestFirst(dateOf(a), dateOf(b)))
        return date;
    return byNameThenExactly(a, b);
}

int dbCompareSize(const remote::Entry& a, const remote::Entry& b)
{
    if (const int size = order(a.size(), b.size()))
        return size;
    return byNameThenExactly(a, b);
}

int dbCompareType(const remote::Entry& a, const remote::Entry& b)
{
    // A name without an extension compares as empty text, which comes before a non-empty one.
    if (const int type = extensionOf(sortName(a)).compare(extensionOf(sortName(b)), Qt::CaseInsensitive))
        return orderOf(type);
    return byNameThenExactly(a, b);
}

namespace {
// The order is by position: date, name, type, size. The four functions have the same signature, so
// swapping two would still compile and sort by the wrong key.
constexpr remote::EntryOrders kOrders{&dbCompareDate, &dbCompareName, &dbCompareType, &dbCompareSize};
} // namespace

remote::EntryComparison folderComparison(remote::SortKey key) { return kOrders.forFolders(key); }

remote::EntryComparison fileComparison(remote::SortKey key) { return kOrders.forFiles(key); }

} // namespace dropbox
