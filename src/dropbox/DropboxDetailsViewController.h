#pragma once
// The details of one entry of a Dropbox folder: the family's details screen with the Dropbox
// rows. A file gets Preview (where the program can preview or play it), Move to Folder, Delete
// and Download; a folder, Delete alone. A folder shows the image of its kind.
#include "remote/WebDavDetailsViewController.h"

// The browser answers the family's details delegate.
using DropboxDetailsDelegate = WebDavDetailsDelegate;

// The rows for an entry, titles localised.
WebDavDetailsRows dropboxDetailsRows(const remote::Entry& entry);
// The folder line: the path of the folder holding the entry, without its closing "/"
// ("/Photos/" shows "/Photos"); "/" for the account's top.
QString dropboxFolderPathText(const QString& folderPath);

class DropboxDetailsViewController : public WebDavDetailsViewController {
    Q_OBJECT
public:
    DropboxDetailsViewController();
    ~DropboxDetailsViewController() override;

protected:
    WebDavDetailsRows rowsForEntry(const remote::Entry& entry) const override { return dropboxDetailsRows(entry); }
    QString folderPathText(const QString& folderPath) const override { return dropboxFolderPathText(folderPath); }
};
