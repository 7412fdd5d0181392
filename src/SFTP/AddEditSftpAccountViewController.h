#pragma once
// The form of an SFTP account: alias, login, password, address and port. A new account is saved
// after the listed ones and the form returns to the hub, past the chooser; an edited one pops
// back to the hub. Nothing is checked: what is typed is what is stored.
#include "app/AccountFormViewController.h"

// The port a typed text stands for: 22 for an empty field, else the decimal number it starts
// with, as C's atoi reads it (leading blanks and one sign allowed, 0 when no digit comes first);
// a number too large for an int is held at the int's limit.
int sftpPortFromText(const QString& text);

class AddEditSftpAccountViewController : public AccountFormViewController {
    Q_OBJECT
public:
    AddEditSftpAccountViewController();

    // Outlet; null until the view is loaded.
    ui::TextField* portTextField() const;

    void viewDidLoad() override;

protected:
    void writeServiceFields(Accounts& record) override;
};
