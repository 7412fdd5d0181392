#pragma once
// The one entry for Palm databases (.pdb): which kind of book the file holds, and its contents
// in the form the previewer shows.
#include "formats/ByteReader.h"

#include <QByteArray>
#include <QString>
#include <expected>

namespace formats::palm {

struct PalmDatabase {
    QString kind; // "htm": `text` is a Plucker book's HTML; "txt" otherwise
    QString type; // "DATA": `bytes` hold a Palm DOC text to decode; "STRING": `text` is shown as it is
    QByteArray bytes;
    QString text;
    // Where a Plucker book's images are, for the clean-up of its HTML; empty for other kinds.
    QString imageFolder;
};

// Fails only when the file cannot be read, or for a book this version cannot convert.
[[nodiscard]] std::expected<PalmDatabase, PalmError> ReadPDBFile(const QString& path);

// The folder of the cache that holds the images of the Plucker book at `path`: one per book, so
// two books never share an image and nothing lands in the library.
QString pluckerImageFolder(const QString& path);

} // namespace formats::palm
