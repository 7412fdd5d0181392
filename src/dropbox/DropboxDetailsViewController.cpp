#include "dropbox/DropboxDetailsViewController.h"

DropboxDetailsViewController::DropboxDetailsViewController() = default;
DropboxDetailsViewController::~DropboxDetailsViewController() = default;

WebDavDetailsRows dropboxDetailsRows(const remote::Entry& entry)
{
    // The family's rows without Print: a Dropbox file is printed from the library once
    // downloaded.
    return webDavDetailsRows(entry, false);
}

QString dropboxFolderPathText(const QString& folderPath)
{
    QString path = folderPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}
