/*
 * Forwards each scheme call to the web engine layer and keeps no state here; a scheme is
 * registered before its handler is installed.
 */
#include "platform/ui/UrlSchemes.h"

#include "platform/ui/webengine/EngineLoader.h"

namespace ui {

void registerURLScheme(const QByteArray& scheme) { webengine::registerScheme(scheme); }

void installURLSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler)
{
    webengine::installSchemeHandler(scheme, std::move(handler));
}

void removeURLSchemeHandler(const QByteArray& scheme) { webengine::removeSchemeHandler(scheme); }

} // namespace ui
