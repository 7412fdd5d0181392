#include "ftp/FtpDetailsViewController.h"

FtpDetailsViewController::FtpDetailsViewController() = default;
FtpDetailsViewController::~FtpDetailsViewController() = default;

WebDavDetailsRows ftpDetailsRows(const remote::Entry& entry)
{
    // The family's rows without Print: an FTP file is printed from the library once downloaded.
    return webDavDetailsRows(entry, false);
}
