#pragma once
// The names archive jobs write under, kept apart from the jobs' screens so the readers of
// archive formats can use them alone.
#include <QString>
#include <optional>

namespace archivework {

// The stored name of an entry as a path below an extraction folder. Backslashes separate
// folders as slashes do; leading separators, drive letters and "." and ".." components are
// dropped, so no entry can reach outside the folder. Nothing when no name is left.
std::optional<QString> confinedRelativePath(const QString& entryName);

} // namespace archivework
