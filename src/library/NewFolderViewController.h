#pragma once
// Names a new folder at the root of the library. Pushed by the library list, it pops itself
// when done; the list refetches its folders when it shows again.
#include "library/NameFieldViewController.h"

namespace store {
class ManagedObjectContext;
}

class NewFolderViewController : public NameFieldViewController {
    Q_OBJECT
public:
    // The folder is made in `context`, which outlives the screen.
    explicit NewFolderViewController(store::ManagedObjectContext& context);

    ui::TextField* instructionsText() const { return nameField(); }
    // The toolbar's save button.
    ui::BarButtonItemRef saveButton() const { return doneItem(); }

    // Makes the folder with the typed name, as typed, and leaves; a name that is empty or a
    // path is refused and the screen stays.
    void save(QObject* sender = nullptr) { done(sender); }
    void done(QObject* sender = nullptr) override;
    // Leaves without making anything.
    void cancel(QObject* sender = nullptr) override;

    void viewDidLoad() override;

private:
    void makeFolder();
    store::ManagedObjectContext& m_context;
};
