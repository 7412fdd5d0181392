#pragma once
// The form of a Google account: alias, login and password (hidden as typed), and a button that
// opens the Google sign-up page. One Google account is two records, "Google Docs" and "Picasa":
// a new account makes both, "Google Docs" at numberOfAccounts and "Picasa" right after it, the
// second only once the first is saved; editing changes the one record opened (alias, login and
// password) and leaves the other. Nothing is checked: what is typed is stored.
#include "app/AccountFormViewController.h"
#include "gdocs/GoogleSignUp.h"

class AddGoogleServiceViewController : public AccountFormViewController {
    Q_OBJECT
public:
    AddGoogleServiceViewController();
    ~AddGoogleServiceViewController() override;

    // The form is titled for Picasa; a new account still makes both records.
    bool isPicasa() const { return m_isPicasa; }
    void setIsPicasa(bool isPicasa) { m_isPicasa = isPicasa; }

    ui::Button* getGoogleAccountButton() const { return m_signUp.button; }
    ui::View* getGoogleAccountUnderlineView() const { return m_signUp.underline; }
    // Opens the sign-up page; nothing is written.
    void getGoogleAccount(QObject* sender = nullptr);

    void viewDidLoad() override;

protected:
    void writeServiceFields(Accounts& record) override;
    void didSaveNewAccount(store::ManagedObjectContext& context, const Accounts& record) override;

private:
    bool m_isPicasa = false;
    GoogleSignUpButton m_signUp;
};
