/*
 * Sets up the shared slots screen for the WebDAV service and opens a tapped slot in a login editor
 * that is told its slot number.
 */
#include "WebDAV/MultipleWebDavAccountsViewController.h"

#include "WebDAV/WebDavLoginViewController.h"

MultipleWebDavAccountsViewController::MultipleWebDavAccountsViewController()
    : LegacySlotsViewController(MyStringsExp::LegacyService::WebDav, "iDisk Accounts")
{
}

ui::ViewController* MultipleWebDavAccountsViewController::makeSlotEditor(int slot) const
{
    auto* editor = new WebDavLoginViewController;
    editor->setMCurSelected(slot);
    return editor;
}
