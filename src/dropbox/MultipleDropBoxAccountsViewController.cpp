/*
 * Sets the shared slots screen up for Dropbox and makes the editor a tapped row opens, pointed at
 * that row's slot before it is returned.
 */
#include "dropbox/MultipleDropBoxAccountsViewController.h"

#include "dropbox/DropBoxLoginViewController.h"

MultipleDropBoxAccountsViewController::MultipleDropBoxAccountsViewController()
    : LegacySlotsViewController(MyStringsExp::LegacyService::DropBox, "Dropbox Accounts")
{
}

ui::ViewController* MultipleDropBoxAccountsViewController::makeSlotEditor(int slot) const
{
    auto* editor = new DropBoxLoginViewController;
    editor->setMCurSelected(slot);
    return editor;
}
