#pragma once
// The full-screen editor of one description of a photo or an album: the text with Undo and
// Redo of the typing, a button that shows or hides the keyboard, and a text view that gives
// way to an on-screen keyboard while one is up. Done hands the text to the opener, Back drops
// it; the editor talks to no service.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

namespace ui {
struct KeyboardInfo;
} // namespace ui

class EditDescriptionViewControllerDelegate {
public:
    virtual ~EditDescriptionViewControllerDelegate() = default;
    virtual void setDescription(const QString& description) = 0;
};

class EditDescriptionViewController : public ui::ViewController, public ui::TextViewDelegate {
    Q_OBJECT
public:
    EditDescriptionViewController();
    ~EditDescriptionViewController() override;

    // Set by the opener before the push. The delegate is not owned; a delegate that is a
    // QObject is forgotten when it goes.
    EditDescriptionViewControllerDelegate* delegate() const;
    void setDelegate(EditDescriptionViewControllerDelegate* delegate);
    const QString& descriptionString() const { return m_descriptionString; }
    void setDescriptionString(const QString& text) { m_descriptionString = text; }

    // Outlets; null until the view is loaded.
    ui::TextView* myTextView() const { return m_textView; }
    ui::ImageView* miv_theme() const { return m_theme; }
    ui::Button* btnShowKeyboard() const { return m_keyboardButton; }
    ui::BarButtonItemRef mbBarButtonUndo() const { return m_undo; }
    ui::BarButtonItemRef mbBarButtonRedo() const { return m_redo; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_back; }
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    bool isKeyboardShown() const { return m_keyboardShown; }

    void done();
    void cancel();
    void undoAction();
    void redoAction();
    void toggleKeyboard();

    // The platform's keyboard notifications (observed from the view's loading on).
    void keyboardWasShown(const ui::KeyboardInfo& keyboard);
    void keyboardWasHidden(const ui::KeyboardInfo& keyboard);

    // ui::TextViewDelegate
    void textViewDidChange(ui::TextView& textView) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    QString m_descriptionString;
    EditDescriptionViewControllerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    bool m_keyboardShown = false;

    QPointer<ui::TextView> m_textView;
    QPointer<ui::ImageView> m_theme;
    QPointer<ui::Button> m_keyboardButton;
    QPointer<ui::Toolbar> m_toolbar;
    ui::BarButtonItemRef m_undo;
    ui::BarButtonItemRef m_redo;
    ui::BarButtonItemRef m_back;
    ui::BarButtonItemRef m_done;
};
