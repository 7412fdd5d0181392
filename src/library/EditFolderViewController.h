#pragma once
// Gives a folder of the library a new name. Pushed by the library list with the folder set, it
// pops itself when done; however it is left, a changed name is kept.
#include "platform/store/ManagedObject.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Folder;

class EditFolderViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    EditFolderViewController();
    ~EditFolderViewController() override;

    // Held by its id, not owned: a folder deleted meanwhile reads as none, and the screen then
    // leaves without writing anything.
    Folder* folder() const;
    void setFolder(Folder* folder);

    // Outlets; null until the view is loaded.
    ui::TextField* mtfName() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    // The toolbar's done button.
    ui::BarButtonItemRef doneButton() const;

    // Stores the typed name, as typed, and leaves.
    void done(QObject* sender = nullptr);
    // Leaves, storing the typed name when it differs from the folder's.
    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void storeName();
    struct Private;
    std::unique_ptr<Private> d;
};
