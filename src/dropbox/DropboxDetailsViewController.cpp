#include "dropbox/DropboxDetailsViewController.h"

DropboxDetailsViewController::DropboxDetailsViewController() = default;
DropboxDetailsViewController::~DropboxDetailsViewController() = default;

WebDavDetailsRows dropboxDetailsRows(const remote::Entry& entry)
{
    // The family's rows without Print: a Dropbox file is printed from the library once
    // downloaded.
    return webDavDetailsRows(entry, false);
}
