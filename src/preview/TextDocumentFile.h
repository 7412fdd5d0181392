#pragma once
// A library document's file as text in one of the platform's encodings, read strictly and
// written so that a failed write leaves the file as it was.
#include <QString>
#include <expected>

namespace preview {

struct TextFileError {
    QString message;
};

[[nodiscard]] std::expected<QString, TextFileError> readTextFile(const QString& path, quint32 encoding);

// The text is encoded first, then written to a temporary file beside `path` that replaces it
// only once complete.
[[nodiscard]] std::expected<void, TextFileError> writeTextFile(const QString& path, const QString& text,
                                                               quint32 encoding);

} // namespace preview
