#include "readers/DocumentRendering.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "readers/ZipArchive.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <plist/plist.h>

using foundation::localizedString;

namespace {

// A saved page larger than this is not one the previewer could show anyway, and a damaged
// file claiming more must not make us read it all.
constexpr qint64 kMaxWebArchiveSize = 512LL * 1024 * 1024;

RenderError failure(const char* english)
{
    return RenderError{localizedString(english)};
}

// Named after the source's full path, so two documents never share a file and the same
// document always lands on the same one.
std::expected<QString, RenderError> cacheFileFor(const QString& source, const QString& suffix)
{
    const QString folder = renderedDocumentsDirectory();
    if (!QDir().mkpath(folder))
        return std::unexpected(failure("The preview cannot be written."));
    const QByteArray key = foundation::canonicalAbsolutePath(source).toUtf8();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    return folder + u'/' + name + u'.' + suffix;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// ---- saved web pages

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct WebResource {
    QByteArray data;
    QString url;
    QString mimeType;
    QString encodingName;
};

QString stringValue(plist_t dict, const char* key)
{
    const plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QString();
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

std::optional<WebResource> readResource(plist_t dict)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::nullopt;
    const plist_t data = plist_dict_get_item(dict, "WebResourceData");
    if (!data || plist_get_node_type(data) != PLIST_DATA)
        return std::nullopt;
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(data, &length);
    WebResource resource;
    resource.data = QByteArray(bytes ? bytes : "", bytes ? qsizetype(length) : 0);
    resource.url = stringValue(dict, "WebResourceURL");
    resource.mimeType = stringValue(dict, "WebResourceMIMEType");
    resource.encodingName = stringValue(dict, "WebResourceTextEncodingName");
    return resource;
}

QList<WebResource> readSubresources(plist_t root)
{
    QList<WebResource> resources;
    const plist_t list = plist_dict_get_item(root, "WebSubresources");
    if (!list || plist_get_node_type(list) != PLIST_ARRAY)
        return resources;
    const uint32_t count = plist_array_get_size(list);
    for (uint32_t i = 0; i < count; ++i) {
        const auto resource = readResource(plist_array_get_item(list, i));
        if (resource && !resource->url.isEmpty())
            resources << *resource;
    }
    return resources;
}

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
    for (const WebResource& resource : resources)
        byUrl.insert(resource.url, dataUrl(resource));
    if (byUrl.isEmpty())
        return html;
    const QUrl base(pageUrl);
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
        if (found == byUrl.cend() && base.isValid())
            found = byUrl.constFind(base.resolved(QUrl(target)).toString());
        if (found == byUrl.cend())
            continue;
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
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const auto match = head.match(html);
    if (!match.hasMatch())
        return meta + html;
    QString out = html;
    out.insert(match.capturedEnd(), meta);
    return out;
}

std::expected<QString, RenderError> decodedPage(const WebResource& main)
{
    quint32 encoding = foundation::UTF8StringEncoding;
    if (!main.encodingName.isEmpty())
        encoding = foundation::encodingForCharsetName(main.encodingName).value_or(foundation::UTF8StringEncoding);
    auto text = foundation::decodeText(main.data, encoding);
    if (!text)
        return std::unexpected(failure("The saved web page's text cannot be read in its encoding."));
    return *text;
}

std::expected<RenderedDocument, RenderError> renderWebArchive(const QString& path)
{
    const RenderError damaged = failure("This saved web page is damaged and cannot be shown.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(failure("The saved web page cannot be opened."));
    if (file.size() > kMaxWebArchiveSize)
        return std::unexpected(failure("This saved web page is too large to show."));
    const QByteArray bytes = file.readAll();
    plist_t parsed = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &parsed);
    const PlistPtr root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return std::unexpected(damaged);
    const auto main = readResource(plist_dict_get_item(parsed, "WebMainResource"));
    if (!main)
        return std::unexpected(damaged);
    const auto page = decodedPage(*main);
    if (!page)
        return std::unexpected(page.error());
    const QString html = withUtf8Declaration(inlineSubresources(*page, main->url, readSubresources(parsed)));
    const auto target = cacheFileFor(path, QStringLiteral("html"));
    if (!target)
        return std::unexpected(target.error());
    if (!writeWhole(*target, html.toUtf8()))
        return std::unexpected(failure("The preview cannot be written."));
    return RenderedDocument{*target, QStringLiteral("text/html")};
}

// ---- document packages

const QString kPreviewEntry = QStringLiteral("QuickLook/Preview.pdf");

std::expected<RenderedDocument, RenderError> renderPackagePreview(const QString& path)
{
    const RenderError none = failure("This document has no preview to show.");
    const auto target = cacheFileFor(path, QStringLiteral("pdf"));
    if (!target)
        return std::unexpected(target.error());
    QString extracted;
    QTemporaryDir scratch(renderedDocumentsDirectory() + QStringLiteral("/extract-XXXXXX"));
    if (QFileInfo(path).isDir()) {
        extracted = path + u'/' + kPreviewEntry;
        if (!QFileInfo(extracted).isFile())
            return std::unexpected(none);
    } else {
        if (!scratch.isValid())
            return std::unexpected(failure("The preview cannot be written."));
        ZipArchive zip;
        if (!zip.openForReading(path))
            return std::unexpected(failure("This document is damaged and cannot be shown."));
        auto written = zip.unzipSingleFile(kPreviewEntry, scratch.path(), true);
        zip.closeForReading();
        if (!written)
            return std::unexpected(none);
        extracted = *written;
    }
    QFile source(extracted);
    if (!source.open(QIODevice::ReadOnly) || !writeWhole(*target, source.readAll()))
        return std::unexpected(failure("The preview cannot be written."));
    return RenderedDocument{*target, QStringLiteral("application/pdf")};
}

} // namespace

QString renderedDocumentsDirectory()
{
    return foundation::cachesDirectory() + QStringLiteral("/RenderedDocuments");
}

std::expected<RenderedDocument, RenderError> renderForPreview(const QString& path, const QString& ext)
{
    if (ext == u"webarchive")
        return renderWebArchive(path);
    if (ext == u"pages" || ext == u"numbers" || ext == u"key")
        return renderPackagePreview(path);
    return std::unexpected(failure("This kind of document cannot be shown."));
}
