#pragma once
// A few desktop applications installed in private XDG folders, for the tests of "Open In",
// indexed by type with update-desktop-database as a package installation does.
// The desktop's registry reads its folders once per process, so the folders are made, and
// the environment pointed at them, once, before anything asks the registry.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

struct DesktopApplications {
    QString dataHome;
    // Where the opener writes the argument it was started with.
    QString openedRecord;
};

inline void writeDesktopFile(const QString& path, const QString& body)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\n%1").arg(body).toUtf8());
}

// The opener, "Test Opener" (tessadrive-test-opener.desktop), takes plain text and PDF and records
// the file it was given; a hidden application also takes plain text; "Test Viewer" takes only PNG;
// this program registers itself for plain text as org.tessadrive.Tessadrive.desktop.
inline const DesktopApplications& desktopApplications()
{
    static QTemporaryDir root;
    static const DesktopApplications apps = [] {
        const QDir dir(root.path());
        dir.mkpath(QStringLiteral("data/applications"));
        dir.mkpath(QStringLiteral("config"));
        dir.mkpath(QStringLiteral("system-data"));
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        // The system's folder stays for the type database; the system's own applications may be
        // listed too, after ours or before.
        qputenv("XDG_DATA_DIRS", (dir.filePath(QStringLiteral("system-data")) + QStringLiteral(":/usr/share")).toUtf8());

        DesktopApplications out{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("opened"))};
        const QString script = dir.filePath(QStringLiteral("opener.sh"));
        QFile opener(script);
        if (opener.open(QIODevice::WriteOnly))
            opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                             .arg(out.openedRecord)
                             .toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QDir applications(dir.filePath(QStringLiteral("data/applications")));
        writeDesktopFile(applications.filePath(QStringLiteral("tessadrive-test-opener.desktop")),
                         QStringLiteral("Name=Test Opener\nIcon=accessories-text-editor\nExec=%1 %f\n"
                                        "MimeType=text/plain;application/pdf;\n")
                             .arg(script));
        writeDesktopFile(applications.filePath(QStringLiteral("tessadrive-test-hidden.desktop")),
                         QStringLiteral("Name=Test Hidden\nNoDisplay=true\nExec=%1 %f\nMimeType=text/plain;\n").arg(script));
        writeDesktopFile(applications.filePath(QStringLiteral("tessadrive-test-viewer.desktop")),
                         QStringLiteral("Name=Test Viewer\nExec=%1 %f\nMimeType=image/png;\n").arg(script));
        writeDesktopFile(applications.filePath(QStringLiteral("org.tessadrive.Tessadrive.desktop")),
                         QStringLiteral("Name=Tessadrive\nExec=/bin/false %f\nMimeType=text/plain;\n"));
        // The registry finds applications by type through the cache an installation builds.
        QProcess::execute(QStringLiteral("update-desktop-database"), {applications.path()});
        return out;
    }();
    return apps;
}

} // namespace testsupport
