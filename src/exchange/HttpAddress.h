#pragma once
// The download screen's rules on addresses, apart from its views: what a handed-over address
// becomes in the field, and what document name a fetched address gives.
#include "core/LibraryCopies.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace exchange {

// The field's text for an address another program or the browser handed over, or none when it
// is too short to be one. Web and file addresses stay as they are; any other scheme is taken as
// the program's own two-letter one and fetched over plain http.
std::optional<QString> handedOverAddress(const QUrl& url);

// The text after the last slash, trailing slashes ignored: read as a path, not as a URL.
QString lastPathComponent(const QString& text);

// The document a download of the field's `text` becomes: the last path component of the text
// (a query stays part of it), split at its last dot. An extension that could
// still name another file (a backslash or NUL in it) is dropped and stays in the name.
TypedFileName downloadedFileName(const QString& text);

} // namespace exchange
