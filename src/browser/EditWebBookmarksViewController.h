#pragma once
// Changes the address of one web bookmark. Pushed by the bookmarks list with the bookmark set;
// every way of leaving keeps a changed address, as typed, before the list shows again.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class WebBookMark;

class EditWebBookmarksViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    EditWebBookmarksViewController();
    ~EditWebBookmarksViewController() override;

    // Held by its id: a bookmark deleted meanwhile reads as none, and leaving writes nothing.
    WebBookMark* mWebBookMark() const;
    void setMWebBookMark(WebBookMark* bookMark);

    // Outlets; null until the view is loaded.
    ui::TextField* mtfName() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::ImageView* miv_theme() const;
    // The toolbar's Done button, bound to done().
    ui::BarButtonItemRef doneButton() const;

    // Stores the typed address and leaves.
    void done(QObject* sender = nullptr);
    // Back: leaves, storing the typed address only when it differs from the stored one.
    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void storeAddress();
    void leave();
    struct Private;
    std::unique_ptr<Private> d;
};
