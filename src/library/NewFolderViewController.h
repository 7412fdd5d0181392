#pragma once
// Names a new folder at the root of the library. Pushed by the library list, it pops itself
// when done; the list refetches its folders when it shows again.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace store {
class ManagedObjectContext;
}
namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class NewFolderViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    // The folder is made in `context`, which outlives the screen.
    explicit NewFolderViewController(store::ManagedObjectContext& context);
    ~NewFolderViewController() override;

    // Outlets; null until the view is loaded (the field again after viewDidUnload).
    ui::TextField* instructionsText() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    // The toolbar's save button.
    ui::BarButtonItemRef saveButton() const;

    // Makes the folder with the typed name, as typed, and leaves.
    void save(QObject* sender = nullptr);
    // Leaves without making anything.
    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void makeFolder();
    struct Private;
    std::unique_ptr<Private> d;
};
