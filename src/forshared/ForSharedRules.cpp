/*
 * Orders 4shared rows and words what they show. Each by-key comparison looks at one property; the
 * template around it adds the ".." rule and a tie-break by name, and the table of wrapped
 * comparisons answers folderComparison and fileComparison. The text functions read a single entry
 * or path and change nothing in it.
 */
#include "forshared/ForSharedRules.h"

#include "platform/foundation/Localization.h"
#include "remote/EntryComparisons.h"
#include "remote/RemotePaths.h"

#include <QDateTime>
#include <QLocale>

namespace forshared {

namespace {

using remote::Entry;
using remote::order;
using remote::orderOf;

// "a.tar.gz" gives "gz", ".profile" gives "profile", and "README" gives an empty view, which sorts
// before any extension.
QStringView extensionOf(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

std::optional<QDateTime> dateOf(const Entry& entry)
{
    // Missing and unreadable dates both become nullopt, so such rows sort together and show no
    // date.
    if (entry.lastModified.isEmpty())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(entry.lastModified, Qt::ISODate);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// A comparison made total: ".." first, then the key, then the names.
template <remote::EntryComparison byKey>
int total(const Entry& a, const Entry& b)
{
    // Negated because false orders before true: ".." against "Docs" is order(false, true), which
    // puts ".." first.
    if (a.isUpRow() || b.isUpRow())
        return order(!a.isUpRow(), !b.isUpRow());
    if (const int key = byKey(a, b))
        return orderOf(key);
    return remote::byNamesThenHref(a.displayNameView(), b.displayNameView(), a, b);
}

// The entries are positional: date, name, type, size must stay in the order EntryOrders expects.
constexpr remote::EntryOrders kOrders{&total<forSharedCompareDate>, &total<forSharedCompareName>,
                                      &total<forSharedCompareType>, &total<forSharedCompareSize>};

} // namespace

int forSharedCompareName(const Entry& a, const Entry& b)
{
    return orderOf(a.displayNameView().compare(b.displayNameView(), Qt::CaseInsensitive));
}

int forSharedCompareDate(const Entry& a, const Entry& b) { return remote::newestFirst(dateOf(a), dateOf(b)); }

int forSharedCompareSize(const Entry& a, const Entry& b) { return order(quint64(a.size()), quint64(b.size())); }

int forSharedCompareType(const Entry& a, const Entry& b)
{
    return orderOf(extensionOf(a.displayNameView()).compare(extensionOf(b.displayNameView()), Qt::CaseInsensitive));
}

remote::EntryComparison folderComparison(remote::SortKey key) { return kOrders.forFolders(key); }

remote::EntryComparison fileComparison(remote::SortKey key) { return kOrders.forFiles(key); }

QString nameText(const Entry& entry)
{
    // The ".." row never gets a count, although it may be a folder.
    if (!entry.isFolder() || entry.isUpRow())
        return entry.displayName();
    // A folder without a size text reads "Docs (0)".
    const QString size = entry.sizeText.isEmpty() ? QStringLiteral("0") : entry.sizeText;
    return foundation::filledFormat(QStringLiteral("%@ (%d)"), {entry.displayName(), size});
}

QString dateText(const Entry& entry)
{
    // One formatter for every row of the run.
    static const QLocale sDateFormatter;
    const std::optional<QDateTime> date = entry.isUpRow() ? std::nullopt : dateOf(entry);
    return date ? sDateFormatter.toString(date->toLocalTime(), QLocale::ShortFormat) : QString();
}

bool isSharedFolder(const Entry& entry)
{
    return entry.isFolder() && entry.icon == QLatin1String("folder_user");
}

QString folderNameText(const QString& folderPath)
{
    const QString name = remote::lastPathComponent(folderPath);
    return name.isEmpty() ? QStringLiteral("/") : name;
}

} // namespace forshared
