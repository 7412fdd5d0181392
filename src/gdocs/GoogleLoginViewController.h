#pragma once
// The editor of one Google account slot of earlier versions: alias, login and password (hidden
// as typed), and the button that opens the Google sign-up page in the desktop's browser.
#include "app/LegacySlotEditorViewController.h"
#include "gdocs/GoogleSignUp.h"

class GoogleLoginViewController : public LegacySlotEditorViewController {
    Q_OBJECT
public:
    GoogleLoginViewController();

    ui::Button* getGoogleAccountButton() const { return m_signUp.button; }
    ui::View* getGoogleAccountUnderlineView() const { return m_signUp.underline; }
    // Opens the sign-up page; no slot is written.
    void getGoogleAccount(QObject* sender = nullptr);

    void viewDidLoad() override;

protected:
    QString addressPlaceholder() const override { return QString(); }

private:
    GoogleSignUpButton m_signUp;
};
