#pragma once
// The details of one entry of an FTP folder: the family's details screen with the FTP rows. A
// file gets Preview (where the program can preview or play it), Move to Folder, Delete and
// Download; a folder, Delete alone, which removes it with RMD.
#include "remote/WebDavDetailsViewController.h"

// The browser answers the family's details delegate.
using FtpDetailsDelegate = WebDavDetailsDelegate;

// The rows for an entry, titles localised.
WebDavDetailsRows ftpDetailsRows(const remote::Entry& entry);

class FtpDetailsViewController : public WebDavDetailsViewController {
    Q_OBJECT
public:
    FtpDetailsViewController();
    ~FtpDetailsViewController() override;

    void viewDidLoad() override;

protected:
    WebDavDetailsRows rowsForEntry(const remote::Entry& entry) const override { return ftpDetailsRows(entry); }
};
