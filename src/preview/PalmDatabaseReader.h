#pragma once
// The one entry to the Palm database reader. The reader itself is not part of this version:
// until it is, every call answers why, so the previewer can say so instead of showing nothing.
#include <QByteArray>
#include <QString>
#include <expected>

namespace preview {

struct PalmDatabase {
    QString kind;     // "htm" for a Plucker document, else "txt"
    QString type;     // "DATA": `bytes` hold a Palm DOC text; "STRING": `text` holds the page or a message
    QByteArray bytes;
    QString text;
};

struct PalmReadError {
    QString message;
};

[[nodiscard]] std::expected<PalmDatabase, PalmReadError> ReadPDBFile(const QString& path);

} // namespace preview
