/*
 * Adds the sign-up button to the slot editor once the base class's viewDidLoad has run, and leaves
 * it out when there is no scroll view.
 */
#include "gdocs/GoogleLoginViewController.h"

#include "platform/ui/ScrollView.h"

GoogleLoginViewController::GoogleLoginViewController()
    : LegacySlotEditorViewController(MyStringsExp::LegacyService::Google, "Google Account")
{
}

void GoogleLoginViewController::getGoogleAccount(QObject*) { openGoogleSignUpPage(); }

void GoogleLoginViewController::viewDidLoad()
{
    LegacySlotEditorViewController::viewDidLoad();
    if (ui::ScrollView* scroll = mScrollView())
        m_signUp = addGoogleSignUpButton(*scroll);
}
