/*
 * Lists a RAR archive, decodes one entry into memory, or writes its file entries below a folder,
 * with libarchive doing the decoding. The three public functions open their own handle and walk
 * the headers forward with nextHeader, as the reader is a stream that cannot go back. readData
 * feeds the current entry to a sink and compares it with a CRC from dataChecksums, looked up by
 * the byte position at which the header ended. FolderExtraction holds the state of a whole
 * extraction and separates failures of one entry, which are collected, from those that end the
 * walk.
 */
#include "readers/RarArchive.h"

#include "platform/foundation/Localization.h"
#include "readers/ArchiveWork.h"
#include "readers/RarChecksums.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <array>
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
    // Filling happens after the lookup, so `text` itself is the localization key. A null `second`
    // selects the one-argument form and would leave "%2" standing; an empty but non-null one
    // replaces it.
    const QString localized = foundation::localizedString(QString::fromUtf8(text));
    return second.isNull() ? localized.arg(first) : localized.arg(first, second);
}

QString archiveName(const QString& path) { return QFileInfo(path).fileName(); }

// The text belongs to the handle, so it is copied into a QString here, before the handle can be
// freed or used again.
QString libraryMessage(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : foundation::localizedString("unknown error");
}

// Whole-archive errors name the archive; libarchive says what went wrong.
Error archiveError(archive* a, const QString& path)
{
    return {fill("\u201c%1\u201d cannot be read: %2", archiveName(path), libraryMessage(a))};
}

// An entry whose data libarchive would not decode: 3.6.2 does not flag every encrypted RAR5
// entry as such, so the user hears both possibilities beside libarchive's own words.
Error damagedEntry(const QString& name, const QString& why)
{
    return {fill("\u201c%1\u201d cannot be extracted; it is damaged or encrypted (%2)", name, why)};
}

// On success the caller owns the handle. On failure the message is built while `a` still lives, as
// the error text is read from it.
std::expected<ArchivePtr, Error> openArchive(const QString& path)
{
    ArchivePtr a(archive_read_new());
    if (!a)
        return std::unexpected(Error{fill("\u201c%1\u201d cannot be read: out of memory", archiveName(path))});
    // Just the two RAR readers are registered, one for the older format and one for RAR5, so a
    // file of another kind fails to open instead of being read as some other archive.
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), kBlockSize) != ARCHIVE_OK)
        return std::unexpected(archiveError(a.get(), path));
    return a;
}

// ARCHIVE_EOF ends the walk; anything below a warning means the headers cannot be trusted.
enum class Next { Entry, End, Failed };
Next nextHeader(archive* a, archive_entry** entry)
{
    const int r = archive_read_next_header(a, entry);
    if (r == ARCHIVE_EOF)
        return Next::End;
    // libarchive's codes fall as they get worse: ARCHIVE_WARN is -20 and still yields a usable
    // entry, while ARCHIVE_FAILED at -25 and ARCHIVE_FATAL at -30 end the walk. The entry belongs
    // to the handle and holds good until the next header is read.
    return r >= ARCHIVE_WARN ? Next::Entry : Next::Failed;
}

// Listing, lookup and extraction all take names from here, so a name shown by listEntries finds
// the same entry in extractEntry. The raw bytes, read in the local encoding, serve when no UTF-8
// form can be had.
QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// Empty when the entry is not a hard link. It decodes just as entryName does, because the result
// is compared with names that came from there.
QString hardlinkTarget(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_hardlink_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_hardlink(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

bool isFolderEntry(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFDIR; }
bool isLinkEntry(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFLNK; }

// Reads the current entry's data to its end. A short or damaged entry is an error, never data
// padded with zeros; `fatal` tells whether the archive can be read any further. `crc`, when the
// header recorded one, must match what was read.
template <typename Sink>
std::expected<void, QString> readData(archive* a, std::optional<quint32> crc, Sink&& sink, bool& fatal)
{
    std::array<char, kBlockSize> block;
    // This is the CRC's starting value, 0, which is also the CRC of no data: an empty entry with a
    // recorded 0 passes the check below.
    uLong sum = crc32(0, nullptr, 0);
    for (;;) {
        const la_ssize_t n = archive_read_data(a, block.data(), block.size());
        if (n == 0)
            break;
        if (n < 0) {
            // ARCHIVE_FATAL alone makes the handle useless. After another negative result the
            // caller may go on to the next header.
            fatal = n == ARCHIVE_FATAL;
            return std::unexpected(libraryMessage(a));
        }
        sum = crc32(sum, reinterpret_cast<const Bytef*>(block.data()), uInt(n));
        if (!sink(block.data(), qint64(n)))
            return std::unexpected(foundation::localizedString("the file cannot be written"));
    }
    // The comparison comes after the sink has had everything, so on this error the caller must
    // discard what the sink stored.
    if (crc && quint32(sum) != *crc)
        return std::unexpected(foundation::localizedString("its data do not match their checksum"));
    return {};
}

// The checksum recorded for the entry whose header was just read.
std::optional<quint32> recordedChecksum(archive* a, const QHash<qint64, quint32>& sums)
{
    // The key is the count of raw archive bytes consumed so far, which right after a header is the
    // offset where the data begin. Call this before reading any data, as reading moves the count
    // and the lookup would miss.
    const auto found = sums.constFind(archive_filter_bytes(a, -1));
    return found == sums.constEnd() ? std::nullopt : std::optional(*found);
}

// Takes what the header alone tells. The packed size needs a move past the data, so listEntries
// adds it afterwards.
Entry entryRecord(archive_entry* entry)
{
    Entry record;
    record.name = entryName(entry);
    record.unpackedSize = quint32(quint64(archive_entry_size(entry)));
    // An unset time would read as 0 and show as 1 January 1970; the record's time is left as it
    // was instead.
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
    // Only the last suffix is split off, so the number lands before it: "a.tar.gz" gives "a.tar
    // 2.gz".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.path() + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Writes the entries of one walk, handed to extract in archive order. It borrows the handle, which
// must outlive it, and reads data from wherever that handle stands.
class FolderExtraction {
public:
    FolderExtraction(archive* a, const QString& archivePath, QString folder)
        : m_archive(a)
        , m_archiveName(archiveName(archivePath))
        , m_folder(std::move(folder))
        , m_sums(dataChecksums(archivePath))
    {
    }

    // False when the archive cannot be read past this entry.
    bool extract(archive_entry* entry)
    {
        // Folders and symbolic links are passed over without a failure line. Folders appear on
        // disk when a file needs them, so an empty one is not created. The unread data need no
        // skipping here, as reading the next header does that.
        const QString name = entryName(entry);
        if (isFolderEntry(entry) || isLinkEntry(entry))
            return true;
        // No password is ever asked for; importing the plain entries beside encrypted ones
        // would pass half an archive off as the whole.
        if (archive_entry_is_data_encrypted(entry)) {
            // Ends the whole extraction. Files already written stay in the folder, but extractAll
            // returns the error without their paths.
            m_fatal = Error{fill("\u201c%1\u201d is encrypted: \u201c%2\u201d cannot be extracted without its password",
                                 m_archiveName, name)};
            return false;
        }
        // An entry name comes from the archive and could point elsewhere, so it becomes a path
        // below `m_folder` only through this check. A refused name costs this one entry.
        const std::optional<QString> relative = archivework::confinedRelativePath(name);
        if (!relative) {
            fail(name, foundation::localizedString("its name is not a file name"));
            return true;
        }
        // Two entries may share a name, or a file may already be there; the later one gets a
        // numbered name rather than overwriting the first.
        const QString path = freePath(m_folder, *relative);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            fail(name, foundation::localizedString("its folder cannot be made"));
            return true;
        }
        const QString linked = hardlinkTarget(entry);
        return linked.isEmpty() ? write(name, path) : copyLinked(name, linked, path);
    }

    Extracted result() const { return m_result; }
    // Why the archive could not be read past an entry.
    Error fatalError() const { return m_fatal; }

private:
    // Returns false only when the archive cannot be read further. In the other failures the entry
    // is reported, its partial file is gone and the walk goes on.
    bool write(const QString& name, const QString& path)
    {
        QFile file(path);
        // NewOnly makes the open fail if a file took this name after freePath found it free.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            fail(name, file.errorString());
            return true;
        }
        bool fatal = false;
        const auto read = readData(m_archive, recordedChecksum(m_archive, m_sums), [&file](const char* data, qint64 size) {
            return file.write(data, size) == size;
        }, fatal);
        // Closing flushes buffered bytes, so a write error, such as a full disk, may first show
        // here; that is why the error is checked after it.
        file.close();
        if (read && file.error() == QFileDevice::NoError) {
            done(name, path);
            return true;
        }
        file.remove();
        if (!read && fatal) {
            m_fatal = damagedEntry(name, read.error());
            return false;
        }
        if (!read)
            m_result.failures << damagedEntry(name, read.error()).message;
        else
            fail(name, file.errorString());
        return true;
    }

    // A hard link carries no data of its own: it is a copy of an entry written before it.
    bool copyLinked(const QString& name, const QString& target, const QString& path)
    {
        // Relies on archive order: the target is found only if it was written earlier in this
        // walk. A target that was skipped or failed has no path here, and the link is reported as
        // a failure.
        const QString source = m_written.value(target);
        if (source.isEmpty() || !QFile::copy(source, path))
            fail(name, fill("it links to \u201c%1\u201d, which was not extracted", target));
        else
            done(name, path);
        return true;
    }

    // Records the path actually used, which may be a numbered one.
    void done(const QString& name, const QString& path)
    {
        m_result.files << path;
        // The first entry of a name keeps it. With two entries "a.txt", stored as "a.txt" and "a
        // 2.txt", a hard link to "a.txt" copies the first.
        if (!m_written.contains(name))
            m_written.insert(name, path);
    }
    void fail(const QString& name, const QString& why)
    {
        m_result.failures << fill("\u201c%1\u201d: %2", name, why);
    }

    archive* m_archive;
    QString m_archiveName;
    QString m_folder;
    QHash<qint64, quint32> m_sums;
    // Grows through the whole walk: paths of finished files and one line for each entry that
    // failed.
    Extracted m_result;
    QHash<QString, QString> m_written; // entry name -> its file, for hard links
    Error m_fatal;
};

} // namespace

// All or nothing: a bad header or unskippable data part way gives an error, and the entries
// gathered until then are dropped.
std::expected<QList<Entry>, Error> listEntries(const QString& archivePath)
{
    auto opened = openArchive(archivePath);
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
            return std::unexpected(archiveError(a, archivePath));
        Entry record = entryRecord(entry);
        // The entry's packed data lies between the end of its header and the next header.
        const la_int64_t dataStart = archive_filter_bytes(a, -1);
        // Moves to the next header without decoding. If the count was 100 before and is 350 after,
        // the packed size is 250.
        if (archive_read_data_skip(a) != ARCHIVE_OK)
            return std::unexpected(archiveError(a, archivePath));
        record.packedSize = quint32(quint64(std::max<la_int64_t>(0, archive_filter_bytes(a, -1) - dataStart)));
        entries.append(std::move(record));
    }
}

// Takes the first entry of that name and keeps its decoded data in memory, so the size of the
// result is bounded by nothing here.
std::expected<QByteArray, Error> extractEntry(const QString& archivePath, const QString& name)
{
    auto opened = openArchive(archivePath);
    if (!opened)
        return std::unexpected(opened.error());
    archive* a = opened->get();
    archive_entry* entry = nullptr;
    for (;;) {
        const Next next = nextHeader(a, &entry);
        if (next == Next::End)
            return std::unexpected(Error{fill("\u201c%1\u201d is not in \u201c%2\u201d", name, archiveName(archivePath))});
        if (next == Next::Failed)
            return std::unexpected(archiveError(a, archivePath));
        if (entryName(entry) == name)
            break;
    }
    const auto entryError = [&name](const QString& why) {
        return std::unexpected(Error{fill("\u201c%1\u201d cannot be extracted: %2", name, why)});
    };
    if (isFolderEntry(entry))
        return entryError(foundation::localizedString("it is a folder"));
    if (isLinkEntry(entry))
        return entryError(foundation::localizedString("links are not extracted"));
    if (archive_entry_is_data_encrypted(entry))
        return entryError(foundation::localizedString("it is encrypted"));
    // The linked entry lies earlier in the stream, so the search restarts on a new handle; this
    // one is closed first, which leaves `a` and `entry` unusable. A link naming itself is not
    // followed and is read like a plain entry.
    if (const QString linked = hardlinkTarget(entry); !linked.isEmpty() && linked != name) {
        opened->reset();
        return extractEntry(archivePath, linked);
    }
    QByteArray bytes;
    bool fatal = false;
    // The checksum argument is worked out before readData starts, while the position still marks
    // the start of the data. `fatal` is not looked at, as this handle is done either way.
    const auto read = readData(a, recordedChecksum(a, dataChecksums(archivePath)), [&bytes](const char* data, qint64 size) {
        bytes.append(data, size);
        return true;
    }, fatal);
    if (!read)
        return std::unexpected(damagedEntry(name, read.error()));
    return bytes;
}

// Success means the walk reached its end, not that each entry was written: the result's failures
// must be looked at too. An error drops the list of files already written, though they remain in
// `folder`.
std::expected<Extracted, Error> extractAll(const QString& archivePath, const QString& folder)
{
    auto opened = openArchive(archivePath);
    if (!opened)
        return std::unexpected(opened.error());
    archive* a = opened->get();
    FolderExtraction extraction(a, archivePath, folder);
    archive_entry* entry = nullptr;
    for (;;) {
        const Next next = nextHeader(a, &entry);
        if (next == Next::End)
            return extraction.result();
        if (next == Next::Failed)
            return std::unexpected(archiveError(a, archivePath));
        if (!extraction.extract(entry))
            return std::unexpected(extraction.fatalError());
    }
}

} // namespace rar
