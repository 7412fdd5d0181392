// libFuzzer target over the RAR reader's hard links, through libarchive. The first byte chooses
// what the rest is:
// - even: an archive as it stands; it is listed, each small entry extracted alone, then all.
// - odd: a list of entries, which this target writes as a stored RAR 5 archive with good
//   checksums, so that mutations reach the links instead of dying at a header's CRC. Each entry
//   is three bytes (kind, name, link target, both names from a small set so links meet) and,
//   for a file, a length byte and that many bytes of data.
// For a list, what the reader gives is checked against the rule written out here: a link takes
// the bytes of the first entry of its target's name when that entry, up to and including the
// link itself, is a file; any other link is refused and leaves no file.
#include "RarCraft.h"
#include "formats/RarArchive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

using Kind = rarcraft::Entry::Kind;

const QByteArray kNames[] = {"a", "b", "c", "d/e.txt", "f.txt", "d"};

// One folder per process for the archive and what is extracted from it, gone at exit; in memory
// where the machine offers it, since every run writes and removes files.
QString workFolder()
{
    static const struct Folder {
        QString path = (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath())
                       + QStringLiteral("/rar_links_fuzzer-") + QString::number(getpid());
        ~Folder() { QDir(path).removeRecursively(); }
    } folder;
    return folder.path;
}

QString freshFolder(const QString& name)
{
    const QString path = workFolder() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

QList<rarcraft::Entry> decodeEntries(const std::uint8_t* data, std::size_t size)
{
    QList<rarcraft::Entry> entries;
    std::size_t at = 0;
    while (at + 3 <= size && entries.size() < 24) {
        rarcraft::Entry entry;
        entry.kind = Kind(data[at] % 4);
        entry.name = kNames[data[at + 1] % std::size(kNames)];
        entry.target = kNames[data[at + 2] % std::size(kNames)];
        at += 3;
        if (entry.kind == Kind::File && at < size) {
            const std::size_t length = std::min<std::size_t>(data[at] % 16, size - at - 1);
            entry.data = QByteArray(reinterpret_cast<const char*>(data + at + 1), qsizetype(length));
            at += 1 + length;
        }
        entries.append(entry);
    }
    return entries;
}

// The bytes the entry first named `name` gives, or nothing when it gives none.
std::optional<QByteArray> expectedBytes(const QList<rarcraft::Entry>& entries, const QByteArray& name)
{
    const auto first = [&](const QByteArray& wanted, qsizetype upTo) -> qsizetype {
        for (qsizetype i = 0; i <= upTo && i < entries.size(); ++i)
            if (entries[i].name == wanted)
                return i;
        return -1;
    };
    const qsizetype at = first(name, entries.size() - 1);
    if (at < 0 || entries[at].kind == Kind::Folder || entries[at].kind == Kind::SymbolicLink)
        return std::nullopt;
    if (entries[at].kind == Kind::File)
        return entries[at].data;
    const qsizetype target = first(entries[at].target, at);
    if (target < 0 || entries[target].kind != Kind::File)
        return std::nullopt;
    return entries[target].data;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isEmptyFolder(const QString& path)
{
    return !QDirIterator(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext();
}

void checkEntryList(const QString& archive, const QList<rarcraft::Entry>& entries)
{
    for (const QByteArray& name : kNames) {
        const QString out = freshFolder(QStringLiteral("one"));
        const auto file = rar::extractEntry(archive, QString::fromUtf8(name), out);
        const std::optional<QByteArray> expected = expectedBytes(entries, name);
        check(file.has_value() == expected.has_value());
        if (file)
            check(readAll(*file) == *expected);
        else
            check(isEmptyFolder(out));
    }
    qsizetype withBytes = 0;
    for (const rarcraft::Entry& entry : entries)
        withBytes += entry.kind == Kind::File || entry.kind == Kind::HardLink;
    const auto extracted = rar::extractAll(archive, freshFolder(QStringLiteral("all")));
    check(extracted.has_value());
    check(extracted->files.size() + extracted->failures.size() == withBytes);
}

void exerciseArchive(const QString& archive)
{
    const auto listed = rar::listEntries(archive);
    if (!listed)
        return;
    // Compressed entries may declare much more than the input holds; small ones are enough to
    // reach every link.
    quint64 total = 0;
    int tried = 0;
    for (const rar::Entry& entry : *listed) {
        total += entry.unpackedSize;
        if (entry.unpackedSize <= (1u << 20) && tried++ < 32)
            (void)rar::extractEntry(archive, entry.name, freshFolder(QStringLiteral("one")));
    }
    if (total <= (4u << 20))
        (void)rar::extractAll(archive, freshFolder(QStringLiteral("all")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString archive = workFolder() + QStringLiteral("/input.rar");
    QDir().mkpath(workFolder());
    const bool isList = data[0] & 1;
    const QList<rarcraft::Entry> entries = isList ? decodeEntries(data + 1, size - 1) : QList<rarcraft::Entry>();
    const QByteArray bytes = isList ? rarcraft::rar5(entries)
                                    : QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    if (isList)
        checkEntryList(archive, entries);
    else
        exerciseArchive(archive);
    return 0;
}
