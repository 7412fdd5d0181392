#include "WebDAV/WebDavLoginViewController.h"

#include "core/BuildSettings.h"

WebDavLoginViewController::WebDavLoginViewController()
    : LegacySlotEditorViewController(MyStringsExp::LegacyService::WebDav, "iDisk Account")
{
}

// The first preset's address whichever slot this is, and not translated.
QString WebDavLoginViewController::addressPlaceholder() const { return BuildSettings::webDavPresetAddress(0); }
