#pragma once
// The CRC-32 that an archive's file headers record for each entry's unpacked data, where
// libarchive does not compare it itself. libarchive 3.6 checks a compressed RAR 5 entry (a
// damaged one fails in archive_read_data_block), but hands out stored entries of both formats
// unchecked, so a damaged one would pass for a good one; the RAR reader compares those itself.
// RAR 4's compressed entries are checked here too: no archive at hand shows libarchive doing
// it, and their decoding costs far more than the check.
#include <QHash>
#include <QString>

#include <cstddef>

namespace rar {

// The checksums by the archive offset at which each entry's packed data begins, for the
// entries libarchive leaves unchecked. Headers that cannot be read end the walk; entries past
// that point, and entries that record a different hash, have none.
QHash<qint64, quint32> dataChecksums(const QString& archivePath);

// zlib's CRC-32 continued over `size` more bytes, folded with carry-less multiplication where
// the processor has it: zlib's own runs at a fraction of the speed a stored entry is read at.
quint32 crc32(quint32 crc, const void* data, std::size_t size);

} // namespace rar
