#pragma once
// The form of a Box.net account: alias and login. The password is not asked here: the browser
// asks for it when the account has no token. A new account starts without password, address or
// token; an edited one keeps all three. Nothing is checked: what is typed is stored.
#include "app/AccountFormViewController.h"

class AddEditBoxNetAccountViewController : public AccountFormViewController {
    Q_OBJECT
public:
    AddEditBoxNetAccountViewController();
    ~AddEditBoxNetAccountViewController() override;

    void viewDidLoad() override;

protected:
    void writeServiceFields(Accounts& record) override;
};
