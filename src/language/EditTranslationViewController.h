#pragma once
// Edits one flash card's front and back. Both ways out, Back and Return, store the two texts
// as typed and leave.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class CardsSet;

class EditTranslationViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    EditTranslationViewController();
    ~EditTranslationViewController() override;

    // Held by its id: a card deleted meanwhile reads as none, and leaving writes nothing.
    CardsSet* cardSet() const;
    void setCardSet(CardsSet* card);

    // Outlets; null until the view is loaded.
    ui::TextField* mtfSource() const;
    ui::TextField* mtfDest() const;
    ui::Label* lbTranslation() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;

    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void storeAndLeave();
    struct Private;
    std::unique_ptr<Private> d;
};
