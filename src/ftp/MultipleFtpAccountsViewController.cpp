/*
 * Plugs FTP into the shared slot list: the constructor picks the service and title, and each
 * opened slot gets a new editor.
 */
#include "ftp/MultipleFtpAccountsViewController.h"

#include "ftp/FtpLoginViewController.h"

MultipleFtpAccountsViewController::MultipleFtpAccountsViewController()
    : LegacySlotsViewController(MyStringsExp::LegacyService::Ftp, "FTP Accounts")
{
}

ui::ViewController* MultipleFtpAccountsViewController::makeSlotEditor(int slot) const
{
    auto* editor = new FtpLoginViewController;
    editor->setMCurSelected(slot);
    return editor;
}
