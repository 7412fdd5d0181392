#pragma once
// Makes a copy of one document under a name the user types. Done or Return makes the copy and
// goes back to the library list; Back writes nothing.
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

class Attachment;

class DuplicateViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    DuplicateViewController();
    ~DuplicateViewController() override;

    // Held by its id, not owned: a document deleted meanwhile reads as none, and the screen then
    // copies nothing.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    // Outlets; null until the view is loaded.
    ui::TextField* mtfName() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef doneButton() const;

    void done(QObject* sender = nullptr);
    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;
    // The copy, saved; false with an alert that says why when it could not be made.
    bool duplicateAttachment(const QString& name);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

private:
    struct Private;
    std::unique_ptr<Private> d;
};
