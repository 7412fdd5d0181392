#pragma once
// The desktop's applications and the document types each opens, as the desktop files under
// the XDG data folders declare them (the same registry file managers use for "Open With").
#include <QList>
#include <QString>
#include <expected>

namespace sys {

struct ApplicationInfo {
    QString id;       // the desktop file's name ("org.example.Editor.desktop")
    QString name;     // as menus show it
    QString iconName; // a theme icon name, or empty
};

struct LaunchError {
    QString message;
};

class ApplicationRegistry {
public:
    // The applications that open `mimeType`, in the registry's order of preference. Empty for a type
    // nothing opens.
    static QList<ApplicationInfo> applicationsForType(const QString& mimeType);
    // The same for a file, its type guessed from its name and contents.
    static QList<ApplicationInfo> applicationsForFile(const QString& path);
    // Starts application `id` with the file at `path`. It runs on by itself.
    [[nodiscard]] static std::expected<void, LaunchError> launch(const QString& id, const QString& path);
};

} // namespace sys
