#pragma once
// What the RAR screens do with an archive: list its entries, extract one entry, and extract
// every file into a folder. Each call opens the archive, does its one job and closes
// it again (a hard link's target may take a second pass); no password is ever given, so
// encrypted entries fail with a message.
//
// Every call takes the archive's `shownName`, the name its messages give it: the document's
// name and extension as the library lists it, not the library's file, which is named by a
// number. Without one, messages name the file.
//
// Extraction streams the archive once, whatever the number of entries: solid archives can
// only be decoded front to back, and a search per entry would decode the front again each time.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>

namespace rar {

struct Error {
    QString message; // a sentence for the user, naming the archive (by its shown name) or the entry
};

struct Entry {
    static constexpr quint32 kFolderAttribute = 0x10;

    QString name; // with its folder path, as stored
    quint32 unpackedSize = 0;
    quint32 packedSize = 0;
    QDateTime time;
    quint32 attributes = 0;
    bool isLink = false; // a symbolic link: listed, never extracted

    bool isFolder() const { return attributes & kFolderAttribute; }
};

// Every entry in archive order. An archive that cannot be opened or read to its end gives an
// error rather than a partial list.
[[nodiscard]] std::expected<QList<Entry>, Error> listEntries(const QString& archivePath,
                                                            const QString& shownName = QString());

// Writes the first entry named exactly `name` into `folder`, under the entry's file name (a free
// one when that is taken), streaming it; answers the file's path. A hard link gives the bytes
// of the file it names, one step and no further. Fails, leaving no file, for a name not in the
// archive, a folder, a symbolic link, a link that cannot be followed, and an entry that cannot
// be decoded whole.
[[nodiscard]] std::expected<QString, Error> extractEntry(const QString& archivePath, const QString& name,
                                                        const QString& folder, const QString& shownName = QString());

struct Extracted {
    QStringList files;    // what was written, in archive order
    QStringList failures; // one line per file entry that was not written, and why
};

// Writes every file entry below `folder`, keeping the archive's sub-folders and giving a
// repeated name a free one, so no entry replaces another. Folders and links are not written.
// An entry that cannot be decoded leaves no file and is reported; an archive whose headers
// cannot be read fails as a whole.
[[nodiscard]] std::expected<Extracted, Error> extractAll(const QString& archivePath, const QString& folder,
                                                         const QString& shownName = QString());

} // namespace rar
