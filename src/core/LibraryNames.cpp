#include "core/LibraryNames.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/DirectoryListing.h"
#include "platform/foundation/Paths.h"

#include <iterator>
#include <limits>
#include <optional>

namespace {

// Seconds that a date can hold at all (dates count milliseconds); a name beyond them can
// never be handed out, and leaving it out keeps the arithmetic of the runs from overflowing.
constexpr qint64 kSecondsLimit = std::numeric_limits<qint64>::max() / 1000;

struct SecondAndExt {
    qint64 second;
    QString ext;
};

// The second and extension a library file name stands for: whole seconds exactly as the
// library prints them, a dot, the extension. Other names ("0100.txt", "Inbox") stand for none.
std::optional<SecondAndExt> parseLibraryName(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    const QStringView digits = QStringView(fileName).left(dot);
    bool ok = false;
    const qint64 second = digits.toLongLong(&ok);
    if (!ok || second > kSecondsLimit || second < -kSecondsLimit || QString::number(second) != digits)
        return std::nullopt;
    return SecondAndExt{second, fileName.mid(dot + 1)};
}

// Marks one second taken, joining the runs it touches.
void takeSecond(std::map<qint64, qint64>& runs, qint64 second)
{
    auto next = runs.upper_bound(second);
    auto previous = next == runs.begin() ? runs.end() : std::prev(next);
    if (previous != runs.end() && previous->second >= second)
        return;
    const bool joinsPrevious = previous != runs.end() && previous->second == second - 1;
    const bool joinsNext = next != runs.end() && next->first == second + 1;
    if (joinsPrevious && joinsNext) {
        previous->second = next->second;
        runs.erase(next);
    } else if (joinsPrevious) {
        previous->second = second;
    } else if (joinsNext) {
        const qint64 last = next->second;
        runs.erase(next);
        runs.emplace(second, last);
    } else {
        runs.emplace(second, second);
    }
}

} // namespace

std::expected<LibraryNames, store::Error> LibraryNames::load(store::ManagedObjectContext& context)
{
    auto records = recordNames(context);
    if (!records)
        return std::unexpected(records.error());
    QStringList entries;
    // A folder that cannot be read names no file.
    if (const auto listing = foundation::listDirectory(foundation::documentsDirectory())) {
        entries.reserve(qsizetype(listing->entries.size()));
        for (const foundation::DirectoryEntry& entry : listing->entries)
            entries << entry.name;
    }
    return fromRecordNames(records->names, entries);
}

std::expected<LibraryNames::RecordNames, store::Error> LibraryNames::recordNames(store::ManagedObjectContext& context)
{
    auto stored = context.fetchStoredValues(
        {QString::fromLatin1(Attachment::kEntityName), std::nullopt, {{QStringLiteral("created"), true}}},
        {QStringLiteral("created"), QStringLiteral("ext")});
    if (!stored)
        return std::unexpected(stored.error());
    RecordNames records;
    records.names.reserve(stored->rowCount());
    for (qsizetype row = 0; row < stored->rowCount(); ++row) {
        const QVariant& created = stored->at(row, 0);
        records.names << MyStringsExp::libraryFileNameForMSecs(
            created.isNull() ? std::nullopt : std::optional(created.toLongLong()), stored->at(row, 1).toString());
    }
    records.rows = std::move(stored->rows);
    return records;
}

LibraryNames LibraryNames::fromRecords(const QList<Attachment*>& records, const QStringList& folderEntries)
{
    QStringList names;
    names.reserve(records.size());
    for (const Attachment* a : records)
        names << MyStringsExp::libraryFileNameForMSecs(a->createdMSecs(), a->ext());
    return fromRecordNames(names, folderEntries);
}

LibraryNames LibraryNames::fromRecordNames(const QStringList& recordNames, const QStringList& folderEntries)
{
    LibraryNames names;
    names.m_recordNames = QSet<QString>(recordNames.cbegin(), recordNames.cend());
    // The taken seconds are worked out only when a name is first handed out: a scan that
    // finds nothing new never needs them.
    // A record's own file takes no second its record has not taken already.
    for (const QString& entry : folderEntries)
        if (!names.m_recordNames.contains(entry))
            names.m_untaken << entry;
    return names;
}

void LibraryNames::takeAll()
{
    if (m_untaken.isEmpty() && m_recordsTaken)
        return;
    if (!std::exchange(m_recordsTaken, true))
        for (const QString& name : std::as_const(m_recordNames))
            take(name);
    for (const QString& entry : std::exchange(m_untaken, {}))
        take(entry);
}

void LibraryNames::take(const QString& fileName)
{
    if (const auto parsed = parseLibraryName(fileName)) {
        takeSecond(m_taken[parsed->ext], parsed->second);
        takeSecond(m_anyTaken, parsed->second);
    }
}

namespace {

// Whole seconds, so that the file name is the time itself and no rounding can move it.
qint64 wholeSecondFrom(const QDateTime& notBefore)
{
    qint64 second = notBefore.toSecsSinceEpoch();
    if (QDateTime::fromSecsSinceEpoch(second, Qt::UTC) < notBefore)
        ++second;
    return second;
}

qint64 firstFreeFrom(const std::map<qint64, qint64>& runs, qint64 second)
{
    const auto next = runs.upper_bound(second);
    if (next != runs.begin() && std::prev(next)->second >= second)
        return std::prev(next)->second + 1; // runs never touch, so the second after one is free
    return second;
}

} // namespace

QDateTime LibraryNames::allocate(const QString& ext, const QDateTime& notBefore)
{
    ++m_probes;
    takeAll();
    Runs& runs = m_taken[ext];
    const qint64 second = firstFreeFrom(runs, wholeSecondFrom(notBefore));
    takeSecond(runs, second);
    takeSecond(m_anyTaken, second);
    return QDateTime::fromSecsSinceEpoch(second, Qt::UTC);
}

QDateTime LibraryNames::allocateOwnSecond(const QString& ext, const QDateTime& notBefore)
{
    ++m_probes;
    takeAll();
    // Every second of one extension is in the union too: free there is free for `ext`.
    const qint64 second = firstFreeFrom(m_anyTaken, wholeSecondFrom(notBefore));
    takeSecond(m_taken[ext], second);
    takeSecond(m_anyTaken, second);
    return QDateTime::fromSecsSinceEpoch(second, Qt::UTC);
}
