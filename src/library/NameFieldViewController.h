#pragma once
// The frame of the library's screens that take one name: the theme's picture, a toolbar with
// "Back" and the screen's done button, the title, and the name field with the keyboard up.
// Return in the field is the done button.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <memory>
#include <optional>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

// Why `name` cannot name a document or a folder, for the user to read: nothing but blanks, or
// a path rather than a name. None when it can. Names travel as file names (in mails, archives,
// uploads and the shared folder), where an empty one or one with a "/" would go astray.
std::optional<QString> whyNotAName(const QString& name);
// When `name` cannot name anything, says why in an alert titled `title` and answers true; the
// screen that asked stays, so the user can type another.
bool refusedName(const QString& name, const QString& title);

class NameFieldViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    ~NameFieldViewController() override;

    // Outlets; null until the view is loaded (the field again after viewDidUnload).
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;

    // The done button and Return; Back.
    virtual void done(QObject* sender = nullptr) = 0;
    virtual void cancel(QObject* sender = nullptr) = 0;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

protected:
    explicit NameFieldViewController(ui::BarButtonSystemItem doneItem);
    ui::TextField* nameField() const;
    ui::BarButtonItemRef doneItem() const;
    // The theme, the title and the field's first text, with the keyboard up.
    void showName(const QString& title, const QString& text);
    QString typedName() const;
    // Puts the keyboard away and leaves: one screen back, or to the library list.
    void leave(bool toRoot = false);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
