#pragma once
// The entries of one folder as the directory itself names them: no entry is looked up on its
// own where the directory already says what it is, so a folder of 100,000 files is listed
// without 100,000 stats. Safe on any thread.
#include <QString>
#include <expected>
#include <string_view>
#include <vector>

namespace foundation {

struct DirectoryEntry {
    enum class Type { File, Directory, Link, Other };
    QString name;
    Type type = Type::Other;
};

struct DirectoryListing {
    std::vector<DirectoryEntry> entries; // in the directory's own order; no "." or ".."
    // When the folder last gained, lost or renamed an entry, in nanoseconds since the epoch,
    // read before the listing: a listing taken while it changed is never mistaken for a
    // current one.
    qint64 modifiedNanoseconds = 0;
};

// The folder's entries; an error text when it cannot be read. A link is reported as a link,
// never followed. With a prefix, only the entries whose name (as the file system holds it)
// begins with it: the others are passed over before anything is made of them, which is what
// a look for a few names in a large folder costs.
[[nodiscard]] std::expected<DirectoryListing, QString> listDirectory(const QString& path,
                                                                     std::string_view namePrefix = {});

// When the folder last changed (as DirectoryListing::modifiedNanoseconds); none when it
// cannot be read.
[[nodiscard]] std::expected<qint64, QString> directoryModifiedNanoseconds(const QString& path);

} // namespace foundation
