#pragma once
// The form of a 4shared account: alias, login and password (typed hidden), and a button that
// opens the service's sign-up page in the desktop's browser. Nothing is checked and the login is
// not tried: what is typed is stored. A new account has an empty address; an edited one keeps
// its own.
#include "app/AccountFormViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <QUrl>

class Add4SharedServiceViewController : public AccountFormViewController {
    Q_OBJECT
public:
    Add4SharedServiceViewController();
    ~Add4SharedServiceViewController() override;

    // The sign-up page: "/signup.jsp" on the service's web host of the settings.
    static QUrl signUpAddress();
    // Hands the sign-up page to the desktop's browser.
    void getGoogleAccount();

    // Outlets; null until the view is loaded.
    ui::Button* signUpButton() const { return m_signUp; }

    void loadView() override;
    void viewDidLoad() override;

protected:
    void writeServiceFields(Accounts& record) override;

private:
    QPointer<ui::Button> m_signUp;
    QPointer<ui::View> m_signUpLine;
};
