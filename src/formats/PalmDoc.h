#pragma once
// Palm DOC e-texts: the database's text records, stored as they are or with the Palm DOC
// compression.
#include "formats/ByteReader.h"

#include <QByteArray>
#include <expected>

namespace formats::palm {

// The text of a whole Palm DOC database held in memory. A database too short for its header or
// its first record, or of an unknown compression, answers the reader's message as the error
// ("Error reading PDB", "File access error", "Unknown PalmDOC Compression type"); a record that
// runs past the end of the file ends the text there.
[[nodiscard]] std::expected<QByteArray, PalmError> decodePalmDoc(Bytes database);

// One record's decoding. Back-references reach only into the bytes this record decodes to.
[[nodiscard]] std::expected<QByteArray, PalmError> uncompressPalmDoc(Bytes record);

} // namespace formats::palm
