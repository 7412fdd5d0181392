#include "readers/chm/ITSSProtocol.h"

#include "platform/foundation/TextEncoding.h"
#include "readers/chm/CHMDocument.h"

const QByteArray ITSSProtocol::scheme = QByteArrayLiteral("itss");

namespace {

// What the web engine hears for every request that cannot be answered: the page is not there.
constexpr int kFailure = 1;

ui::Reply failure()
{
    ui::Reply reply;
    reply.errorCode = kFailure;
    return reply;
}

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

bool ITSSProtocol::canInitWithRequest(const QString& urlText)
{
    return urlText.startsWith(QLatin1String(scheme + ':'));
}

ui::Reply ITSSProtocol::serve(const QUrl& url)
{
    // The request keeps the document alive to its end, whatever the reader opens meanwhile.
    return serve(url, CHMDocument::CurrentDocument());
}

ui::Reply ITSSProtocol::serve(const QUrl& url, const std::shared_ptr<CHMDocument>& document)
{
    if (!document || url.scheme() != QLatin1String(scheme))
        return failure();
    // A ";parameter" after the page name stays part of the path the document is asked for.
    auto path = percentDecoded(url.path(QUrl::FullyEncoded).toUtf8());
    if (!path)
        return failure();
    // Links written by tools that escaped their paths twice ("%2520" for a space).
    if (!document->exist(*path)) {
        path = percentDecoded(path->toUtf8());
        if (!path)
            return failure();
    }
    auto data = document->content(*path);
    if (!data)
        return failure();
    ui::Reply reply;
    reply.data = std::move(*data);
    if (isHtmlFile(*path))
        reply.mimeType = QByteArrayLiteral("text/html");
    reply.textEncodingName = document->currentEncodingName().toLatin1();
    return reply;
}

void ITSSProtocol::registerScheme() { ui::registerURLScheme(scheme); }

void ITSSProtocol::registerClass()
{
    ui::installURLSchemeHandler(scheme, [](const QUrl& url) { return serve(url); });
}

void ITSSProtocol::unregisterClass() { ui::removeURLSchemeHandler(scheme); }
