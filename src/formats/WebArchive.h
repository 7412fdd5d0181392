#pragma once
// A saved web page: one property list holding the page and the files it uses, read into one
// self-contained HTML page whose references to those files carry their bytes.
#include <QByteArray>
#include <QString>
#include <expected>

namespace formats {

struct WebArchiveError {
    QString message; // a line for the user
};

// The page as HTML text that declares UTF-8 before anything the page declares; an error for bytes
// that are no saved page, or a page that is not text in the encoding it names.
[[nodiscard]] std::expected<QString, WebArchiveError> webArchivePage(const QByteArray& bytes);

} // namespace formats
