#pragma once
// Finds and loads the web engine's plugin on first use, and keeps what must reach the engine
// before its first page (the program's URL schemes and their handlers) until then.
#include "platform/ui/UrlSchemes.h"

#include <QString>
#include <functional>

namespace ui::webengine {

class Engine;

// The engine, loaded on the first call; nullptr when it cannot be loaded, which is said once on
// standard error and then by loadError(). The plugin is looked for, in order: at
// $TESSADRIVE_WEB_ENGINE (a file) when set, else beside the program, in the installed layout
// (../lib/tessadrive) and in the build tree.
Engine* engine();
QString loadError();

void registerScheme(const QByteArray& scheme);
void installSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler);
void removeSchemeHandler(const QByteArray& scheme);

} // namespace ui::webengine
