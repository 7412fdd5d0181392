#include "ftp/FtpDetailsViewController.h"

#include "ftp/FtpRules.h"
#include "platform/ui/Label.h"

FtpDetailsViewController::FtpDetailsViewController() = default;
FtpDetailsViewController::~FtpDetailsViewController() = default;

void FtpDetailsViewController::viewDidLoad()
{
    WebDavDetailsViewController::viewDidLoad();
    if (!listEntry().isFolder() && m_lbSize())
        m_lbSize()->setText(ftp::detailsSizeText(listEntry()));
}

WebDavDetailsRows ftpDetailsRows(const remote::Entry& entry)
{
    // The family's rows without Print: an FTP file is printed from the library once downloaded.
    return webDavDetailsRows(entry, false);
}
