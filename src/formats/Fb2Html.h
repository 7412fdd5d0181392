#pragma once
// An FB2 book as the HTML of a page's body: its cover first, then the book with its markup
// mapped onto HTML's. The page around it (styles, head) is the caller's.
#include <QByteArray>
#include <QStringView>

namespace formats {

// A book that is not well-formed XML keeps what was read before the fault, followed by a
// heading that names the line and the fault.
QByteArray fb2Html(QStringView book);

} // namespace formats
