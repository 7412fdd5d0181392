#pragma once
// The editor of one account slot of earlier versions: its alias, login, password and address.
// A field is written into its slot as soon as its editing ends; Save writes all four; Back
// leaves what is still being typed unwritten. Nothing is checked: any text is kept as typed.
// The password goes only through the slot helpers, which keep it in the credential store.
#include "core/MyStringsExpAccounts.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class ScrollView;
class Toolbar;
} // namespace ui

class LegacySlotEditorViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    ~LegacySlotEditorViewController() override;

    // The slot edited; set by the opener before the view loads. An index outside 0 to 7 edits
    // slot 7.
    int mCurSelected() const;
    void setMCurSelected(int slot);

    // Outlets; null until the view is loaded and again after viewDidUnload.
    ui::TextField* aliasTextField() const;
    ui::TextField* loginTextField() const;
    ui::TextField* passwordTextField() const;
    ui::TextField* addressTextField() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef saveButton() const;
    ui::ScrollView* mScrollView() const;

    // Writes the four fields into the slot (alias, address, login, password), then pops, animated.
    void save(QObject* sender = nullptr);
    // Pops, animated, writing nothing more.
    void back(QObject* sender = nullptr);

    void textFieldDidEndEditing(ui::TextField& textField) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

protected:
    // `title` is the English text of the screen's title.
    LegacySlotEditorViewController(MyStringsExp::LegacyService service, const char* title);
    // The hint of an empty address field, shown as it stands.
    virtual QString addressPlaceholder() const = 0;

private:
    void leave();

    struct Private;
    std::unique_ptr<Private> d;
};
