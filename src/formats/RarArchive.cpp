#include "formats/RarArchive.h"

#include "formats/ArchiveWorkNames.h"
#include "formats/RarChecksums.h"
#include "formats/RarLinks.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace rar {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// One pass over the text, so a name that holds "%2" stays as it is.
QString fill(const char* text, const QString& first, const QString& second = QString())
{
    const QString localized = foundation::localizedString(QString::fromUtf8(text));
    return second.isNull() ? localized.arg(first) : localized.arg(first, second);
}

// The archive as messages name it: its document's name where the caller gave one, never the
// library's file, which is named by a number the user never sees.
QString shownArchiveName(const QString& path, const QString& shownName)
{
    return shownName.isEmpty() ? QFileInfo(path).fileName() : shownName;
}

QString libraryMessage(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : foundation::localizedString("unknown error");
}

// Whole-archive errors name the archive; libarchive says what went wrong.
Error archiveError(archive* a, const QString& shown)
{
    return {fill("\u201c%1\u201d cannot be read: %2", shown, libraryMessage(a))};
}

Error notExtracted(const QString& name, const QString& why)
{
    return {fill("\u201c%1\u201d cannot be extracted: %2", name, why)};
}

// An entry whose data libarchive would not decode: 3.6.2 does not flag every encrypted RAR5
// entry as such, so the user hears both possibilities beside libarchive's own words.
Error damagedEntry(const QString& name, const QString& why)
{
    return {fill("\u201c%1\u201d cannot be extracted; it is damaged or encrypted (%2)", name, why)};
}

std::expected<ArchivePtr, Error> openArchive(const QString& path, const QString& shown)
{
    // libarchive's own words for a file it cannot open hold the file's path, which is no name
    // the user knows: such a file is told apart first, in words without it.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return std::unexpected(Error{fill("\u201c%1\u201d cannot be read: %2", shown, file.errorString())});
    ArchivePtr a(archive_read_new());
    if (!a)
        return std::unexpected(Error{fill("\u201c%1\u201d cannot be read: out of memory", shown)});
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), kBlockSize) != ARCHIVE_OK)
        return std::unexpected(archiveError(a.get(), shown));
    return a;
}

// ARCHIVE_EOF ends the walk; anything below a warning means the headers cannot be trusted.
enum class Next { Entry, End, Failed };
Next nextHeader(archive* a, archive_entry** entry)
{
    const int r = archive_read_next_header(a, entry);
    if (r == ARCHIVE_EOF)
        return Next::End;
    return r >= ARCHIVE_WARN ? Next::Entry : Next::Failed;
}

QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

QString hardlinkTarget(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_hardlink_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_hardlink(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

bool isFolderEntry(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFDIR; }
bool isLinkEntry(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFLNK; }

EntryKind kindOf(archive_entry* entry)
{
    if (isFolderEntry(entry))
        return EntryKind::Folder;
    if (isLinkEntry(entry))
        return EntryKind::SymbolicLink;
    return hardlinkTarget(entry).isEmpty() ? EntryKind::File : EntryKind::HardLink;
}

// Reads the current entry's data to its end, handing `sink` each block where libarchive holds
// it, uncopied. A short or damaged entry is an error, never data padded with zeros; `fatal`
// tells whether the archive can be read any further. `crc`, given for the entries whose data
// libarchive does not check itself, must match what was read.
template <typename Sink>
std::expected<void, QString> readData(archive* a, std::optional<quint32> crc, Sink&& sink, bool& fatal)
{
    quint32 sum = 0;
    la_int64_t next = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK) {
            fatal = r == ARCHIVE_FATAL;
            return std::unexpected(libraryMessage(a));
        }
        if (size == 0)
            continue;
        // RAR data run front to back; a block anywhere else would leave a gap of zeros.
        if (offset != next)
            return std::unexpected(foundation::localizedString("its data are out of order"));
        next += la_int64_t(size);
        if (crc)
            sum = rar::crc32(sum, block, size);
        if (!sink(static_cast<const char*>(block), qint64(size)))
            return std::unexpected(foundation::localizedString("the file cannot be written"));
    }
    if (crc && sum != *crc)
        return std::unexpected(foundation::localizedString("its data do not match their checksum"));
    return {};
}

// The checksum recorded for the entry whose header was just read.
std::optional<quint32> recordedChecksum(archive* a, const QHash<qint64, quint32>& sums)
{
    const auto found = sums.constFind(archive_filter_bytes(a, -1));
    return found == sums.constEnd() ? std::nullopt : std::optional(*found);
}

Entry entryRecord(archive_entry* entry)
{
    Entry record;
    record.name = entryName(entry);
    record.unpackedSize = quint32(quint64(archive_entry_size(entry)));
    if (archive_entry_mtime_is_set(entry))
        record.time = QDateTime::fromSecsSinceEpoch(archive_entry_mtime(entry));
    record.attributes = isFolderEntry(entry) ? Entry::kFolderAttribute : 0;
    record.isLink = isLinkEntry(entry);
    return record;
}

// The first free name for `relative` below `folder`: "x.jpg", then "x 2.jpg", "x 3.jpg"...
QString freePath(const QString& folder, const QString& relative)
{
    const QString first = folder + QLatin1Char('/') + relative;
    if (!QFileInfo::exists(first))
        return first;
    const QFileInfo info(first);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.path() + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Walks to the first entry named `name`; `links`, when given, hears of every entry up to and
// including it.
std::expected<archive_entry*, Error> findEntry(archive* a, const QString& shown, const QString& name, LinkRule* links)
{
    archive_entry* entry = nullptr;
    for (;;) {
        const Next next = nextHeader(a, &entry);
        if (next == Next::End)
            return std::unexpected(Error{fill("\u201c%1\u201d is not in \u201c%2\u201d", name, shown)});
        if (next == Next::Failed)
            return std::unexpected(archiveError(a, shown));
        const QString found = entryName(entry);
        if (links)
            links->add(found, kindOf(entry));
        if (found == name)
            return entry;
    }
}

// Why the entry `name` asked for cannot give bytes; empty when it can.
QString unreadable(archive_entry* entry, const QString& name)
{
    const char* why = nullptr;
    if (isFolderEntry(entry))
        why = "it is a folder";
    else if (isLinkEntry(entry))
        why = "links are not extracted";
    else if (archive_entry_is_data_encrypted(entry))
        why = "it is encrypted";
    return why ? notExtracted(name, foundation::localizedString(why)).message : QString();
}

struct WriteFailure {
    bool inData = false; // the archive's data failed, not the file
    QString why;
};

// Streams the current entry's data into a new file at `path`; a failed entry leaves no file.
std::expected<void, WriteFailure> streamInto(archive* a, std::optional<quint32> crc, const QString& path, bool& fatal)
{
    // Unbuffered: each block goes from libarchive's buffer to the file in one write.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return std::unexpected(WriteFailure{false, file.errorString()});
    const auto read = readData(a, crc, [&file](const char* data, qint64 size) { return file.write(data, size) == size; },
                               fatal);
    file.close();
    if (read && file.error() == QFileDevice::NoError)
        return {};
    const WriteFailure failure{!read, read ? file.errorString() : read.error()};
    file.remove();
    return std::unexpected(failure);
}

// The current entry as a new file below `folder`, under the file name of `name`.
std::expected<QString, Error> writeEntry(archive* a, const QString& archivePath, const QString& name,
                                         const QString& folder)
{
    const std::optional<QString> relative = archivework::confinedRelativePath(name);
    if (!relative)
        return std::unexpected(notExtracted(name, foundation::localizedString("its name is not a file name")));
    const QString path = freePath(folder, QFileInfo(*relative).fileName());
    bool fatal = false;
    const auto written = streamInto(a, recordedChecksum(a, dataChecksums(archivePath)), path, fatal);
    if (!written)
        return std::unexpected(written.error().inData ? damagedEntry(name, written.error().why)
                                                      : notExtracted(name, written.error().why));
    return path;
}

class FolderExtraction {
public:
    FolderExtraction(archive* a, const QString& archivePath, QString shown, QString folder)
        : m_archive(a)
        , m_archiveName(std::move(shown))
        , m_folder(std::move(folder))
        , m_sums(dataChecksums(archivePath))
    {
    }

    // False when the archive cannot be read past this entry.
    bool extract(archive_entry* entry)
    {
        const QString name = entryName(entry);
        const EntryKind kind = kindOf(entry);
        const bool first = m_links.add(name, kind);
        if (kind == EntryKind::Folder || kind == EntryKind::SymbolicLink)
            return true;
        // No password is ever asked for; importing the plain entries beside encrypted ones
        // would pass half an archive off as the whole.
        if (archive_entry_is_data_encrypted(entry)) {
            m_fatal = Error{fill("\u201c%1\u201d is encrypted: \u201c%2\u201d cannot be extracted without its password",
                                 m_archiveName, name)};
            return false;
        }
        const QString linked = hardlinkTarget(entry);
        if (kind == EntryKind::HardLink)
            if (auto followed = m_links.follow(name, linked); !followed) {
                m_result.failures << followed.error();
                return true;
            }
        const std::optional<QString> relative = archivework::confinedRelativePath(name);
        if (!relative) {
            fail(name, foundation::localizedString("its name is not a file name"));
            return true;
        }
        const QString path = freePath(m_folder, *relative);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            fail(name, foundation::localizedString("its folder cannot be made"));
            return true;
        }
        return kind == EntryKind::HardLink ? copyLinked(name, linked, path) : write(name, path, first);
    }

    Extracted result() const { return m_result; }
    // Why the archive could not be read past an entry.
    Error fatalError() const { return m_fatal; }

private:
    bool write(const QString& name, const QString& path, bool first)
    {
        bool fatal = false;
        const auto written = streamInto(m_archive, recordedChecksum(m_archive, m_sums), path, fatal);
        if (written) {
            m_result.files << path;
            // Links reach the first entry of a name, and only a file: never a copy a link made.
            if (first)
                m_written.insert(name, path);
            return true;
        }
        if (written.error().inData && fatal) {
            m_fatal = Error{foundation::localizedString(
                                "\u201c%1\u201d cannot be extracted past \u201c%2\u201d, which is damaged or encrypted (%3)")
                                .arg(m_archiveName, name, written.error().why)};
            return false;
        }
        if (written.error().inData)
            m_result.failures << damagedEntry(name, written.error().why).message;
        else
            fail(name, written.error().why);
        return true;
    }

    // A hard link carries no data of its own: it is a copy of the file written for its target.
    bool copyLinked(const QString& name, const QString& target, const QString& path)
    {
        const QString source = m_written.value(target);
        if (source.isEmpty() || !QFile::copy(source, path))
            fail(name, fill("it links to \u201c%1\u201d, which was not extracted", target));
        else
            m_result.files << path;
        return true;
    }

    void fail(const QString& name, const QString& why)
    {
        m_result.failures << fill("\u201c%1\u201d: %2", name, why);
    }

    archive* m_archive;
    QString m_archiveName;
    QString m_folder;
    QHash<qint64, quint32> m_sums;
    Extracted m_result;
    LinkRule m_links;
    QHash<QString, QString> m_written; // the first entry of a name, when a file -> its file
    Error m_fatal;
};

} // namespace

std::expected<QList<Entry>, Error> listEntries(const QString& archivePath, const QString& shownName)
{
    const QString shown = shownArchiveName(archivePath, shownName);
    auto opened = openArchive(archivePath, shown);
    if (!opened)
        return std::unexpected(opened.error());
    archive* a = opened->get();
    QList<Entry> entries;
    archive_entry* entry = nullptr;
    for (;;) {
        const Next next = nextHeader(a, &entry);
        if (next == Next::End)
            return entries;
        if (next == Next::Failed)
            return std::unexpected(archiveError(a, shown));
        Entry record = entryRecord(entry);
        // The entry's packed data lies between the end of its header and the next header.
        const la_int64_t dataStart = archive_filter_bytes(a, -1);
        if (archive_read_data_skip(a) != ARCHIVE_OK)
            return std::unexpected(archiveError(a, shown));
        record.packedSize = quint32(quint64(std::max<la_int64_t>(0, archive_filter_bytes(a, -1) - dataStart)));
        entries.append(std::move(record));
    }
}

std::expected<QString, Error> extractEntry(const QString& archivePath, const QString& name, const QString& folder,
                                          const QString& shownName)
{
    const QString shown = shownArchiveName(archivePath, shownName);
    auto opened = openArchive(archivePath, shown);
    if (!opened)
        return std::unexpected(opened.error());
    LinkRule links;
    auto found = findEntry(opened->get(), shown, name, &links);
    if (!found)
        return std::unexpected(found.error());
    if (const auto refused = unreadable(*found, name); !refused.isEmpty())
        return std::unexpected(Error{refused});
    if (const QString target = hardlinkTarget(*found); !target.isEmpty()) {
        if (auto followed = links.follow(name, target); !followed)
            return std::unexpected(Error{followed.error()});
        // The target lies behind: a second pass, which must find the same file the rule saw.
        opened = openArchive(archivePath, shown);
        if (!opened)
            return std::unexpected(opened.error());
        found = findEntry(opened->get(), shown, target, nullptr);
        if (!found)
            return std::unexpected(found.error());
        if (kindOf(*found) != EntryKind::File)
            return std::unexpected(notExtracted(name, foundation::localizedString("the file it links to has changed")));
        if (const auto refused = unreadable(*found, name); !refused.isEmpty())
            return std::unexpected(Error{refused});
    }
    return writeEntry(opened->get(), archivePath, name, folder);
}

std::expected<Extracted, Error> extractAll(const QString& archivePath, const QString& folder, const QString& shownName)
{
    const QString shown = shownArchiveName(archivePath, shownName);
    auto opened = openArchive(archivePath, shown);
    if (!opened)
        return std::unexpected(opened.error());
    archive* a = opened->get();
    FolderExtraction extraction(a, archivePath, shown, folder);
    archive_entry* entry = nullptr;
    for (;;) {
        const Next next = nextHeader(a, &entry);
        if (next == Next::End)
            return extraction.result();
        if (next == Next::Failed)
            return std::unexpected(archiveError(a, shown));
        if (!extraction.extract(entry))
            return std::unexpected(extraction.fatalError());
    }
}

} // namespace rar
