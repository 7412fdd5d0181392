#include "formats/ITSSReader.h"

#include "formats/CHMDocument.h"
#include "platform/foundation/TextEncoding.h"

namespace formats {
namespace {

// Percent escapes decoded as UTF-8, strictly: bytes that are no UTF-8 name no object.
std::optional<QString> percentDecoded(const QByteArray& text)
{
    auto decoded = foundation::decodeText(QByteArray::fromPercentEncoding(text), foundation::UTF8StringEncoding);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool isHtmlFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash && path.mid(dot + 1).compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<ItssObject> readItssObject(const QUrl& url, const CHMDocument& document)
{
    if (url.scheme() != QLatin1String("itss"))
        return std::nullopt;
    // A ";parameter" after the page name stays part of the path the document is asked for.
    auto path = percentDecoded(url.path(QUrl::FullyEncoded).toUtf8());
    if (!path)
        return std::nullopt;
    // Links written by tools that escaped their paths twice ("%2520" for a space).
    if (!document.exist(*path)) {
        path = percentDecoded(path->toUtf8());
        if (!path)
            return std::nullopt;
    }
    auto data = document.content(*path);
    if (!data)
        return std::nullopt;
    ItssObject object;
    object.data = std::move(*data);
    if (isHtmlFile(*path))
        object.mimeType = QByteArrayLiteral("text/html");
    object.textEncodingName = document.currentEncodingName().toLatin1();
    return object;
}

} // namespace formats
