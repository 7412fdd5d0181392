/*
 * Sets the shared slot editor up for the Dropbox account slots.
 */
#include "dropbox/DropBoxLoginViewController.h"

DropBoxLoginViewController::DropBoxLoginViewController()
    : LegacySlotEditorViewController(MyStringsExp::LegacyService::DropBox, "Dropbox Account")
{
}
