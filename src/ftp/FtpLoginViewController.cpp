/*
 * Sets up the shared slot editor for the FTP service and its title.
 */
#include "ftp/FtpLoginViewController.h"

FtpLoginViewController::FtpLoginViewController()
    : LegacySlotEditorViewController(MyStringsExp::LegacyService::Ftp, "FTP Account")
{
}
