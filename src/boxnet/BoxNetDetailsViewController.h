#pragma once
// The details of one entry of a Box.net folder: the family's details screen with the Box.net
// rows. A file gets Preview (where the program can preview or play it), Print (for the
// extensions that print, where printing is offered), Move to Folder, Delete and Download; a
// folder, Move to Folder and Delete. The folder line names the folder holding the entry.
#include "remote/WebDavDetailsViewController.h"

// The browser answers the family's details delegate.
using BoxNetDetailsDelegate = WebDavDetailsDelegate;

// The rows for an entry, titles localised.
WebDavDetailsRows boxNetDetailsRows(const remote::Entry& entry, bool printingAvailable);

class BoxNetDetailsViewController : public WebDavDetailsViewController {
    Q_OBJECT
public:
    BoxNetDetailsViewController();
    ~BoxNetDetailsViewController() override;

protected:
    WebDavDetailsRows rowsForEntry(const remote::Entry& entry) const override;
    QString folderPathText(const QString& folderPath) const override;
};
