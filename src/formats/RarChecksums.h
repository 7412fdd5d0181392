#pragma once
// The CRC-32 that an archive's file headers record for each entry's unpacked data. libarchive
// hands out stored (uncompressed) RAR data without comparing it with that checksum, so a
// damaged entry would pass for a good one; the RAR reader compares it itself.
#include <QHash>
#include <QString>

namespace rar {

// The checksums by the archive offset at which each entry's packed data begins. Headers that
// cannot be read end the walk; entries past that point, and entries that record a different
// hash, have none.
QHash<qint64, quint32> dataChecksums(const QString& archivePath);

} // namespace rar
