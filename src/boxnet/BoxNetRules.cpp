/*
 * Turns the entries of a folder listing into rows, and gives those rows their texts and their sort
 * orders. entryFor writes size and date into the row as text; the label functions and comparators
 * read them back later, so the format written there has to stay the one dateOf parses. Each
 * comparator decides by one property and falls back on the shared name comparison when that ties.
 * The table kOrders binds the comparators to the sort keys, and folderComparison and
 * fileComparison choose from it.
 */
#include "boxnet/BoxNetRules.h"

#include <QUrl>

#include "remote/EntryComparisons.h"
#include "remote/RemotePaths.h"

#include "platform/foundation/Localization.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

namespace boxnet {

namespace {

using remote::order;
using remote::orderOf;
using remote::withoutTrailingSlashes;

int byNameThenExactly(const remote::Entry& a, const remote::Entry& b)
{
    return remote::byNamesThenHref(a.displayNameView(), b.displayNameView(), a, b);
}

std::optional<QDateTime> dateOf(const remote::Entry& entry)
{
    // The ".." row is made when its folder is listed.
    if (entry.isUpRow())
        return QDateTime::currentDateTimeUtc();
    if (entry.lastModified.isEmpty())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(entry.lastModified, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QString> parentPath(const QString& path)
{
    // With the end slash gone, the last slash left is the one before the final name: "/Work/2011/"
    // becomes "/Work/2011", whose last slash is at index 5, and left(6) gives "/Work/".
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed.isEmpty() || trimmed == QLatin1String("/"))
        return std::nullopt;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral("/") : trimmed.left(slash + 1);
}

std::optional<remote::Entry> entryFor(const clients::BoxNetEntry& entry)
{
    // A slash marks a folder at the end of an href and separates names in a path, so a name
    // holding one could not be told from a path.
    if (entry.name.isEmpty() || entry.name == QLatin1String(".") || entry.name == QLatin1String("..")
        || entry.name.contains(QLatin1Char('/')))
        return std::nullopt;
    remote::Entry row;
    row.href = entry.isFolder ? entry.name + QLatin1Char('/') : entry.name;
    if (entry.size)
        row.contentLength = QString::number(*entry.size);
    // Must match the Qt::ISODate parse in dateOf. The format keeps whole seconds, so two changes
    // within one second tie by date and are ordered by name.
    if (entry.updated)
        row.lastModified = entry.updated->toUTC().toString(Qt::ISODate);
    // nameText puts this count in brackets after a folder's name.
    if (entry.isFolder)
        row.sizeText = QString::number(entry.fileCount);
    else if (!entry.size)
        row.sizeText = QStringLiteral("-");
    row.hasThumbnail = !entry.isFolder && QUrl(entry.largeThumbnail).isValid() && !entry.largeThumbnail.isEmpty();
    return row;
}

QString nameText(const remote::Entry& entry)
{
    if (!entry.isFolder() || entry.isUpRow())
        return entry.displayName();
    return foundation::filledFormat(QStringLiteral("%@ (%d)"), {entry.displayName(), entry.sizeText});
}

QString dateText(const remote::Entry& entry)
{
    // One formatter for every row of the run.
    static const QLocale sDateFormatter;
    if (entry.isUpRow())
        return {};
    const std::optional<QDateTime> date = dateOf(entry);
    return date ? sDateFormatter.toString(date->toLocalTime(), QLocale::ShortFormat) : QString();
}

int boxCompareName(const remote::Entry& a, const remote::Entry& b) { return byNameThenExactly(a, b); }

int boxCompareDate(const remote::Entry& a, const remote::Entry& b)
{
    // Any result but zero settles the order; zero means a tie and leaves it to the names.
    if (const int date = remote::newestFirst(dateOf(a), dateOf(b)))
        return date;
    return byNameThenExactly(a, b);
}

int boxCompareType(const remote::Entry& a, const remote::Entry& b)
{
    if (const int type = a.extension().compare(b.extension(), Qt::CaseInsensitive))
        return orderOf(type);
    return byNameThenExactly(a, b);
}

int boxCompareSize(const remote::Entry& a, const remote::Entry& b)
{
    if (const int size = order(a.size(), b.size()))
        return size;
    return byNameThenExactly(a, b);
}

namespace {
// Filled by position with four functions of the same type: two swapped entries would still compile
// and sort by the wrong key.
constexpr remote::EntryOrders kOrders{&boxCompareDate, &boxCompareName, &boxCompareType, &boxCompareSize};
} // namespace

remote::EntryComparison folderComparison(remote::SortKey key) { return kOrders.forFolders(key); }

remote::EntryComparison fileComparison(remote::SortKey key) { return kOrders.forFiles(key); }

bool isPrintableExtension(const QString& extension)
{
    // Keep new entries in lower case and without a dot, because the extension is lowered before
    // the lookup: "PDF" is found as "pdf".
    static const QSet<QString> kPrintable{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg",
                                          "ico", "cur", "xbm", "pdf", "txt", "rtf"};
    return kPrintable.contains(extension.toLower());
}

QString folderNameText(const QString& folderPath)
{
    const QString name = lastPathComponent(folderPath);
    return name.isEmpty() ? QStringLiteral("/") : name;
}

} // namespace boxnet
