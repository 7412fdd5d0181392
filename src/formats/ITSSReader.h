#pragma once
// An object of a help file named by an itss URL ("itss://chm/<path>"), read from the document's
// bytes. The web views' scheme handler answers with it; nothing here knows a web view.
#include <QByteArray>
#include <QUrl>

#include <optional>

class CHMDocument;

namespace formats {

struct ItssObject {
    QByteArray data;
    QByteArray mimeType;         // "text/html" for pages; empty: judged from the name and data
    QByteArray textEncodingName; // the charset the document is read in
};

// Nothing for another scheme, a path that is not UTF-8 once unescaped, or no such object.
std::optional<ItssObject> readItssObject(const QUrl& url, const CHMDocument& document);

} // namespace formats
