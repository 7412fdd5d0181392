#pragma once
// The form of a WebDAV or Dropbox account: alias, login, password and address. It has no
// service selector: the address decides the service, so a changed address may move the
// account to another service. A new account is saved after the listed ones and the form
// returns to the hub, past the chooser; an edited one pops back to the hub.
#include "app/AccountFormViewController.h"

class AddEditAccountViewController : public AccountFormViewController {
    Q_OBJECT
public:
    // The form's title for an address.
    static QString titleForAddress(const QString& address);

    void viewDidLoad() override;

protected:
    void writeServiceFields(Accounts& record) override;
};
