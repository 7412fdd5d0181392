#include "readers/ITSSProtocol.h"

#include "formats/CHMDocument.h"
#include "formats/ITSSReader.h"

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
    if (!document)
        return failure();
    auto object = formats::readItssObject(url, *document);
    if (!object)
        return failure();
    ui::Reply reply;
    reply.data = std::move(object->data);
    reply.mimeType = std::move(object->mimeType);
    reply.textEncodingName = std::move(object->textEncodingName);
    return reply;
}

void ITSSProtocol::registerScheme() { ui::registerURLScheme(scheme); }

void ITSSProtocol::registerClass()
{
    ui::installURLSchemeHandler(scheme, [](const QUrl& url) { return serve(url); });
}

void ITSSProtocol::unregisterClass() { ui::removeURLSchemeHandler(scheme); }
