#include "dropbox/DropboxDetailsViewController.h"

#include "remote/RemotePaths.h"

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
    return folderPath.isEmpty() ? QStringLiteral("/") : remote::withoutTrailingSlashes(folderPath);
}
