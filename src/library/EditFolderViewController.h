#pragma once
// Gives a folder of the library a new name. Pushed by the library list with the folder set, it
// pops itself when done; however it is left, a changed name is kept.
#include "library/NameFieldViewController.h"

#include <memory>

class Folder;

class EditFolderViewController : public NameFieldViewController {
    Q_OBJECT
public:
    EditFolderViewController();
    ~EditFolderViewController() override;

    // Held by its id, not owned: a folder deleted meanwhile reads as none, and the screen then
    // leaves without writing anything.
    Folder* folder() const;
    void setFolder(Folder* folder);

    ui::TextField* mtfName() const { return nameField(); }
    // The toolbar's done button.
    ui::BarButtonItemRef doneButton() const { return doneItem(); }

    // Stores the typed name, as typed, and leaves; a name that is empty or a path is refused
    // and the screen stays.
    void done(QObject* sender = nullptr) override;
    // Leaves, storing the typed name when it differs from the folder's (refused as done does).
    void cancel(QObject* sender = nullptr) override;

    void viewDidLoad() override;

private:
    // False when the typed name was refused.
    bool storeName();
    struct Private;
    std::unique_ptr<Private> d;
};
