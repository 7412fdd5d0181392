/*
 * Fills in the shared slot list for Google: the base class gets the service and the title, and a
 * new editor is bound to its slot number before it is handed back.
 */
#include "gdocs/MultipleGoogleAccountViewController.h"

#include "gdocs/GoogleLoginViewController.h"

MultipleGoogleAccountViewController::MultipleGoogleAccountViewController()
    : LegacySlotsViewController(MyStringsExp::LegacyService::Google, "Google Accounts")
{
}

ui::ViewController* MultipleGoogleAccountViewController::makeSlotEditor(int slot) const
{
    auto* editor = new GoogleLoginViewController;
    editor->setMCurSelected(slot);
    return editor;
}
