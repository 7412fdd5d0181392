#pragma once
// The text editor: one library document's text, read in the document's encoding, edited in
// place and written back through "Save As" in an encoding the user picks. A search bar under
// the toolbar finds a phrase forward or backward from the selection. The opener sets the
// document, then pushes the screen.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "preview/TextEncodingViewControllers.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Attachment;

class EditTextDocViewController : public ui::ViewController,
                                  public ui::ActionSheetDelegate,
                                  public ui::TextViewDelegate,
                                  public ui::TextFieldDelegate,
                                  public EditTextEncodingDelegate,
                                  public SaveAsTextEncodingDelegate {
    Q_OBJECT
public:
    EditTextDocViewController();
    ~EditTextDocViewController() override;

    // Held by its id: a document deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    // Outlets; null until the view is loaded.
    ui::TextView* myTextView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonUndo() const;
    ui::BarButtonItemRef mbBarButtonRedo() const;
    ui::Button* btnShowKeyboard() const;
    ui::Toolbar* mtbSearch() const;
    ui::TextField* mtfSearch() const;
    ui::ActionSheet* popoverActionsheet() const;
    // Says why the text is missing while the file cannot be decoded; hidden otherwise.
    ui::Label* decodeMessage() const;

    // The encoding the document's file is read and saved in (0 stored reads as UTF-8).
    quint32 documentEncoding() const;
    // The text view holds the file's text: false while the file cannot be decoded, when
    // saving would replace the document with nothing.
    bool isDecoded() const;
    bool keyboardShown() const;
    ui::TextRange rngSelectedText() const;

    // The toolbar's and the search bar's actions.
    void cancel();
    void undoAction();
    void redoAction();
    void toggleKeyboard();
    void showKeyboardAction();
    void search();
    void searchForward();
    void searchBackward();
    void searchOptions();
    void actionClicked();

    // Called back by the encoding pickers.
    void changeEncoding(quint32 encoding) override;
    void saveWithEncoding(quint32 encoding) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void textViewDidChange(ui::TextView& textView) override;
    void textViewDidChangeSelection(ui::TextView& textView) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

private:
    void loadText(quint32 encoding);
    void showFound(int location, int length);
    void refuseEmptySave();
    void pushPicker(TextEncodingPicker* picker);
    struct Private;
    std::unique_ptr<Private> d;
};
