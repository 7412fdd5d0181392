#include "platform/ui/webengine/EngineLoader.h"

#include "platform/ui/webengine/WebEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QStringList>
#include <QSurfaceFormat>
#include <cstdio>

// Exported by Qt GUI for the engine itself, which declares it the same way: the context that
// every GL context of the process shares textures with.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace ui::webengine {

namespace {

constexpr char kPluginFile[] = "tessadrive-webengine.so";

struct State {
    bool tried = false;
    Engine* engine = nullptr;
    QString error;
    QList<QByteArray> schemes;
    QHash<QByteArray, std::function<Reply(const QUrl&)>> handlers;
};

State& state()
{
    static State s;
    return s;
}

// The engine draws its pages with GL in a context shared with the windows' own. Asked for before
// the application object (Qt::AA_ShareOpenGLContexts), Qt makes that shared context at start, GL
// libraries and all, for every start whether or not a page is ever shown; made here, as Qt would
// make it, it costs only the starts that show one. Where GL cannot be had (the offscreen platform,
// a display without it) the context stays invalid, as Qt leaves it, and the engine composes its
// pages in software; with no shared context at all it would crash.
void provideSharedGLContext()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

QStringList pluginCandidates()
{
    const QString overridden = qEnvironmentVariable("TESSADRIVE_WEB_ENGINE");
    if (!overridden.isEmpty())
        return {overridden};
    const QString programFolder = QCoreApplication::applicationDirPath();
    QStringList candidates{
        programFolder + QLatin1Char('/') + QLatin1String(kPluginFile),
        programFolder + QStringLiteral("/../lib/tessadrive/") + QLatin1String(kPluginFile),
    };
#ifdef TD_WEB_ENGINE_BUILT_AT
    // Test and benchmark programs run from folders of their own in the build tree.
    candidates << QStringLiteral(TD_WEB_ENGINE_BUILT_AT);
#endif
    candidates.removeDuplicates();
    return candidates;
}

Engine* load()
{
    State& s = state();
    provideSharedGLContext();
    QStringList tried;
    for (const QString& candidate : pluginCandidates()) {
        if (!QFileInfo::exists(candidate)) {
            tried << candidate + QStringLiteral(" (not there)");
            continue;
        }
        QPluginLoader loader(candidate);
        // The engine's libraries stay for the rest of the process.
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        QObject* instance = loader.instance();
        if (auto* engine = qobject_cast<Engine*>(instance)) {
            engine->registerSchemes(s.schemes);
            for (auto it = s.handlers.cbegin(); it != s.handlers.cend(); ++it)
                engine->installSchemeHandler(it.key(), it.value());
            return engine;
        }
        tried << candidate + QStringLiteral(" (") + (instance ? QStringLiteral("not the web engine") : loader.errorString())
                + QLatin1Char(')');
    }
    s.error = QStringLiteral("The web engine could not be loaded, so web pages cannot be shown. Tried: %1.")
                  .arg(tried.join(QStringLiteral("; ")));
    std::fprintf(stderr, "tessadrive: %s\n", qPrintable(s.error));
    return nullptr;
}

} // namespace

Engine* engine()
{
    State& s = state();
    if (!s.tried) {
        s.tried = true;
        s.engine = load();
    }
    return s.engine;
}

QString loadError() { return state().error; }

void registerScheme(const QByteArray& scheme)
{
    State& s = state();
    if (s.schemes.contains(scheme))
        return;
    if (s.tried) {
        std::fprintf(stderr, "tessadrive: the URL scheme %s is registered after the web engine started; its pages will not load\n",
                     scheme.constData());
        return;
    }
    s.schemes.append(scheme);
}

void installSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler)
{
    State& s = state();
    s.handlers.insert(scheme, handler);
    if (s.engine)
        s.engine->installSchemeHandler(scheme, std::move(handler));
}

void removeSchemeHandler(const QByteArray& scheme)
{
    State& s = state();
    s.handlers.remove(scheme);
    if (s.engine)
        s.engine->removeSchemeHandler(scheme);
}

} // namespace ui::webengine
