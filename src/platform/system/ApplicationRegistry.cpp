/*
 * Answers which applications open a type or a file, and launches one by its id, by way of GIO. A
 * lookup by file finds the MIME type name and then goes through the lookup by type; the id in each
 * result is what launch takes to find the application again. Callers get Qt copies, and GIO's
 * objects, lists and strings are released here.
 */
#include "platform/system/ApplicationRegistry.h"

#include "platform/foundation/Paths.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <sys/stat.h>

// GIO's headers name a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace sys {
namespace {

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Only a themed icon has a name; an icon given as a file, for instance, yields an empty string.
// The first of a themed icon's names is the preferred one, the rest being fallbacks.
QString iconNameOf(GAppInfo* app)
{
    GIcon* icon = g_app_info_get_icon(app);
    if (icon && G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? fromUtf8(names[0]) : QString();
    }
    return QString();
}

// Takes ownership of the error and frees it; null gives an empty message.
QString takeMessage(GError* error)
{
    const QString message = error ? fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return message;
}

} // namespace

QList<ApplicationInfo> ApplicationRegistry::applicationsForType(const QString& mimeType)
{
    QList<ApplicationInfo> out;
    if (mimeType.isEmpty())
        return out;
    GList* apps = g_app_info_get_all_for_type(mimeType.toUtf8().constData());
    for (GList* it = apps; it; it = it->next) {
        GAppInfo* app = G_APP_INFO(it->data);
        if (!g_app_info_should_show(app))
            continue;
        out.append({fromUtf8(g_app_info_get_id(app)), fromUtf8(g_app_info_get_display_name(app)), iconNameOf(app)});
    }
    // The list holds a reference to each application, so the ones skipped above are released here
    // too.
    g_list_free_full(apps, g_object_unref);
    return out;
}

QList<ApplicationInfo> ApplicationRegistry::applicationsForFile(const QString& path)
{
    return applicationsForType(QMimeDatabase().mimeTypeForFile(path).name());
}

std::expected<void, LaunchError> ApplicationRegistry::launch(const QString& id, const QString& path)
{
    GDesktopAppInfo* app = g_desktop_app_info_new(id.toUtf8().constData());
    if (!app)
        return std::unexpected(LaunchError{QStringLiteral("No application \"%1\" is installed.").arg(id)});
    if (!QFileInfo(path).isFile()) {
        g_object_unref(app);
        return std::unexpected(LaunchError{QStringLiteral("The file \"%1\" does not exist.").arg(path)});
    }
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    gchar* uri = g_file_get_uri(file);
    GList* uris = g_list_append(nullptr, uri);
    GError* error = nullptr;
    // Runs in the child between fork and exec, where only async-signal-safe calls may be made.
    static mode_t childUmask;
    // Worked out before the fork, so that the child only has to call umask. Being static, it is
    // reachable without a capture, and a lambda with a capture would not convert to the plain
    // function pointer GLib takes.
    childUmask = mode_t(foundation::desktopUmask());
    const GSpawnChildSetupFunc restoreUmask = [](gpointer) { ::umask(childUmask); };
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(app, uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                                        restoreUmask, nullptr, nullptr, nullptr, &error);
    // Frees the list's node alone; the string it points to is freed separately.
    g_list_free(uris);
    g_free(uri);
    g_object_unref(file);
    g_object_unref(app);
    if (!launched)
        return std::unexpected(LaunchError{takeMessage(error)});
    return {};
}

} // namespace sys
