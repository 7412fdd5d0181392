#pragma once
// The details of one entry of an SFTP folder: the family's details screen with the SFTP rows. A
// file gets Preview (where the program can preview or play it), Move to Folder, Delete and
// Download; a folder gets Remove Recursively and Delete.
#include "remote/WebDavDetailsViewController.h"

// What the SFTP browser answers beyond the family's details delegate.
class SftpDetailsDelegate {
public:
    virtual ~SftpDetailsDelegate() = default;
    // The folder with everything in it.
    virtual void removeRecursively(const remote::Entry& /*entry*/) {}
};

// The rows for an entry, titles localised.
WebDavDetailsRows sftpDetailsRows(const remote::Entry& entry);

class SftpDetailsViewController : public WebDavDetailsViewController {
    Q_OBJECT
public:
    SftpDetailsViewController();
    ~SftpDetailsViewController() override;

protected:
    WebDavDetailsRows rowsForEntry(const remote::Entry& entry) const override { return sftpDetailsRows(entry); }
    bool chooseRow(const WebDavActionRow& row, const remote::Entry& entry) override;
};
