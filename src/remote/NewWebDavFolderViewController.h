#pragma once
// The "New Folder Name" dialog of every remote-folder browser: one field in which the user
// names a folder to be made in the remote folder shown. It only tidies the name (blanks become
// "_") and hands it over; the browser that opened it makes the folder, by its own protocol, and
// reports what the server says. It knows none of its openers.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class NewWebDavFolderDelegate {
public:
    virtual ~NewWebDavFolderDelegate() = default;
    // A non-empty name was accepted; the dialog is still on top and pops itself right after.
    virtual void createNewFolder(const QString& /*name*/) {}
};

class NewWebDavFolderViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    NewWebDavFolderViewController();
    ~NewWebDavFolderViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    NewWebDavFolderDelegate* delegate() const;
    void setDelegate(NewWebDavFolderDelegate* delegate);

    // Outlets; null until the view is loaded (the field again after viewDidUnload).
    ui::TextField* instructionsText() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef saveButton() const;

    // Save and the field's return key: a non-empty name, its blanks turned to "_", goes to the
    // delegate; then, whatever the field held, the keyboard goes and the dialog pops.
    void save(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;
    // Back: pops without a word to the delegate.
    void cancel(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void leave();

    struct Private;
    std::unique_ptr<Private> d;
};
