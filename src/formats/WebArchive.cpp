/*
 * Turns the bytes of a saved web page into one HTML string. The property list's root map gives a
 * main resource, whose bytes are decoded to text, and a list of subresources, whose bytes become
 * data URLs put in place of the references that name them; the UTF-8 declaration goes in last. A
 * missing or mistyped main resource, or text that does not decode, ends the work with an error,
 * while an unusable subresource is passed over and its references stay as written.
 */
#include "formats/WebArchive.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace formats {
namespace {

WebArchiveError failure(const char* english)
{
    return WebArchiveError{foundation::localizedString(english)};
}

struct WebResource {
    QByteArray data;
    QString url;
    QString mimeType;
    QString encodingName;
};

// A value of another type counts as absent and is not converted: a number 5 gives an empty string,
// not "5".
QString stringValue(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

std::optional<WebResource> readResource(const QVariant& node)
{
    // A missing key arrives here as an invalid variant and fails this same test.
    if (node.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap dict = node.toMap();
    const QVariant data = dict.value(QStringLiteral("WebResourceData"));
    if (data.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    WebResource resource;
    resource.data = data.toByteArray();
    resource.url = stringValue(dict, QStringLiteral("WebResourceURL"));
    resource.mimeType = stringValue(dict, QStringLiteral("WebResourceMIMEType"));
    resource.encodingName = stringValue(dict, QStringLiteral("WebResourceTextEncodingName"));
    return resource;
}

QList<WebResource> readSubresources(const QVariantMap& root)
{
    QList<WebResource> resources;
    const QVariant list = root.value(QStringLiteral("WebSubresources"));
    if (list.metaType() != QMetaType::fromType<QVariantList>())
        return resources;
    for (const QVariant& item : list.toList()) {
        const auto resource = readResource(item);
        // Without a URL no reference could name the resource, so it is dropped.
        if (resource && !resource->url.isEmpty())
            resources << *resource;
    }
    return resources;
}

// The two bytes "Hi" of type image/png become "data:image/png;base64,SGk=". Base64 holds no
// quotes, spaces or parentheses, so the bytes cannot end the attribute or url() they are put into.
QString dataUrl(const WebResource& resource)
{
    const QString type = resource.mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : resource.mimeType;
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(resource.data.toBase64());
}

// Replaces every reference (an attribute's value or a CSS url()) that names a subresource,
// as written or relative to the page, by that subresource's bytes.
QString inlineSubresources(const QString& html, const QString& pageUrl, const QList<WebResource>& resources)
{
    QHash<QString, QString> byUrl;
    // When two resources share a URL, the later one replaces the earlier.
    for (const WebResource& resource : resources)
        byUrl.insert(resource.url, dataUrl(resource));
    if (byUrl.isEmpty())
        return html;
    const QUrl base(pageUrl);
    // Group 1 is the attribute name or "url(", group 2 the opening quote or nothing, and group 3
    // the reference itself; \2 asks for the same quote at the end.
    static const QRegularExpression reference(
        QStringLiteral(R"((\b(?:src|href|background|poster)\s*=\s*|url\(\s*)(["']?)([^"'()\s>]+)\2)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        // Attribute values are HTML text: a query's "&" is written "&amp;" there.
        const QString target = match.captured(3).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        auto found = byUrl.constFind(target);
        // The reference as written is tried first, then resolved: on a page at /docs/page.html,
        // "img/a.png" becomes /docs/img/a.png. An empty page URL is no valid base, which leaves
        // only the exact match.
        if (found == byUrl.cend() && base.isValid())
            found = byUrl.constFind(base.resolved(QUrl(target)).toString());
        if (found == byUrl.cend())
            continue;
        // Only group 3 is replaced. In <img src="a.png"> it spans 10 to 15, so the text up to and
        // including the opening quote is copied, and the closing quote comes with the next piece.
        // A skipped match leaves `last` alone and is copied the same way.
        out += QStringView(html).mid(last, match.capturedStart(3) - last);
        out += *found;
        last = match.capturedEnd(3);
    }
    out += QStringView(html).mid(last);
    return out;
}

// The file is written as UTF-8 whatever the page was, so it has to say so before anything
// the page declares.
QString withUtf8Declaration(const QString& html)
{
    const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
    // The \b keeps <header> from being taken for <head>.
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const auto match = head.match(html);
    if (!match.hasMatch())
        return meta + html;
    QString out = html;
    out.insert(match.capturedEnd(), meta);
    return out;
}

std::expected<QString, WebArchiveError> decodedPage(const WebResource& main)
{
    quint32 encoding = foundation::UTF8StringEncoding;
    // A charset name that is not recognised falls back to UTF-8, so only the decoding below can
    // fail.
    if (!main.encodingName.isEmpty())
        encoding = foundation::encodingForCharsetName(main.encodingName).value_or(foundation::UTF8StringEncoding);
    auto text = foundation::decodeText(main.data, encoding);
    if (!text)
        return std::unexpected(failure("The saved web page's text cannot be read in its encoding."));
    return *text;
}

} // namespace

std::expected<QString, WebArchiveError> webArchivePage(const QByteArray& bytes)
{
    const WebArchiveError damaged = failure("This saved web page is damaged and cannot be shown.");
    const auto tree = foundation::propertyListWithData(bytes);
    if (!tree || tree->metaType() != QMetaType::fromType<QVariantMap>())
        return std::unexpected(damaged);
    const QVariantMap root = tree->toMap();
    const auto main = readResource(root.value(QStringLiteral("WebMainResource")));
    if (!main)
        return std::unexpected(damaged);
    const auto page = decodedPage(*main);
    if (!page)
        return std::unexpected(page.error());
    return withUtf8Declaration(inlineSubresources(*page, main->url, readSubresources(root)));
}

} // namespace formats
