#pragma once
// The form of an FTP account: alias, login, password, address, and the text encoding of the
// server's names and commands. The encoding is picked from the text encodings' picker and
// reaches the record only with a save; the picker's recent encodings keep the choice at once.
// A new account is saved after the listed ones and the form returns to the hub, past the
// chooser; an edited one pops back to the hub. Nothing is checked: what is typed is stored.
#include "app/AccountFormViewController.h"
#include "preview/TextEncodingViewControllers.h"

namespace ui {
class Button;
} // namespace ui

class AddEditFtpAccountViewController : public AccountFormViewController, public EditTextEncodingDelegate {
    Q_OBJECT
public:
    // Mac OS Roman: what a record without an encoding, and every new account, starts with.
    static constexpr quint32 kDefaultEncoding = 30;

    AddEditFtpAccountViewController();
    ~AddEditFtpAccountViewController() override;

    // The encoding shown and saved.
    quint32 nsStringEncoding() const;

    // Outlet; null until the view is loaded.
    ui::Button* encodingButton() const;

    // Pushes the encoding picker with the current encoding marked.
    void openSettings(QObject* sender = nullptr);
    // The picker's choice: kept among the recent encodings and shown; the record waits for a save.
    void changeEncoding(quint32 encoding) override;

    void loadView() override;
    void viewDidLoad() override;

protected:
    void writeServiceFields(Accounts& record) override;
    double keyboardReserve() const override { return 140; }

private:
    void showEncoding();

    struct Private;
    std::unique_ptr<Private> d;
};
