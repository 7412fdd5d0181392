#pragma once
// The form of a WebDAV or Dropbox account: alias, login, password and address. It has no
// service selector: the address decides the service, so a changed address may move the
// account to another service. A new account is saved after the listed ones and the form
// returns to the hub, past the chooser; an edited one pops back to the hub.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class ScrollView;
class Toolbar;
} // namespace ui

class Accounts;

class AddEditAccountViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    AddEditAccountViewController();
    ~AddEditAccountViewController() override;

    // The record to edit, held by its id; none makes a new account.
    Accounts* account() const;
    void setAccount(Accounts* account);
    int numberOfAccounts() const;
    void setNumberOfAccounts(int number);
    // The address field's text for a new account.
    QString addressString() const;
    void setAddressString(const QString& address);

    // The form's title for an address.
    static QString titleForAddress(const QString& address);

    // Outlets; null until the view is loaded.
    ui::TextField* aliasTextField() const;
    ui::TextField* loginTextField() const;
    ui::TextField* passwordTextField() const;
    ui::TextField* addressTextField() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonSave() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ScrollView* mScrollView() const;
    ui::ImageView* miv_theme() const;

    void save();
    // Leaves without writing anything.
    void back();

    bool textFieldShouldReturn(ui::TextField& field) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
