#pragma once
// What the account forms share: the themed frame with Back and Save, the fields in a scroll
// view, the record held by its id, and the save. A new record is ordered after the accounts
// listed and starts unselected; an edited one keeps both. Saving returns to the hub: past the
// chooser for a new account, a screen back for an edited one. Back writes nothing.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class ScrollView;
class Toolbar;
} // namespace ui

class Accounts;
namespace store {
class ManagedObjectContext;
}
struct AccountFormFields;
struct ThemedScreen;

class AccountFormViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    ~AccountFormViewController() override;

    // The record to edit, held by its id; none makes a new account.
    Accounts* account() const;
    void setAccount(Accounts* account);
    // The number of accounts listed: a new account is ordered after them.
    int numberOfAccounts() const;
    void setNumberOfAccounts(int number);
    // The address field's text for a new account.
    QString addressString() const;
    void setAddressString(const QString& address);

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
    // Subclasses show the record or the preset, their title and placeholders after this.
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

protected:
    enum class PortField { Without, With };
    explicit AccountFormViewController(PortField port = PortField::Without);

    const AccountFormFields& form() const;
    const ThemedScreen& screen() const;
    // The record's alias, login, password and address in their fields; for a new account only
    // the address, from the opener's preset.
    void showAccountOrPreset();
    // What the form's service writes beyond the four shared fields (its service name, a port).
    virtual void writeServiceFields(Accounts& record) = 0;
    // A new account's record has been saved; a service kept as two records (Google Docs and
    // Picasa) makes the second here, and saves it, before the form leaves.
    virtual void didSaveNewAccount(store::ManagedObjectContext&, const Accounts&) {}
    // On a phone the fields scroll over the screen's height less this many points, the room
    // the keyboard leaves them.
    virtual double keyboardReserve() const { return 160; }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
