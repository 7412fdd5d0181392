#pragma once
// The screen on which the user writes a new plain-text document. Made with `new`, given the
// folder that receives the document (none: the library's root) and pushed. Its Actions sheet
// offers "Save As", whose encoding picker creates the document, and "Font". One screen makes
// at most one document: the picker returns to the library after a save.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "preview/TextEncodingViewControllers.h"

#include <QPointer>
#include <memory>

class Folder;

namespace ui {
class ImageView;
class Toolbar;
} // namespace ui

class NewTextDocViewController : public ui::ViewController,
                                 public ui::ActionSheetDelegate,
                                 public ui::TextViewDelegate,
                                 public SaveAsTextEncodingDelegate {
    Q_OBJECT
public:
    NewTextDocViewController();
    ~NewTextDocViewController() override;

    // Held by its id, not owned. Set by the opener before the push.
    Folder* folder() const;
    void setFolder(Folder* folder);

    // The encoding of the last save; UTF-8 until then.
    quint32 nsStringEncoding() const;

    // Outlets; null until the view is loaded.
    ui::TextView* myTextView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonUndo() const;
    ui::BarButtonItemRef mbBarButtonRedo() const;
    ui::ActionSheet* popoverActionsheet() const;

    // Back: leaves, discarding the text.
    void cancel(QObject* sender = nullptr);
    void undoAction(QObject* sender = nullptr);
    void redoAction(QObject* sender = nullptr);
    // Opens the Actions sheet, or closes it when it shows.
    void actionClicked(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void textViewDidChange(ui::TextView& textView) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    // Creates the document in `encoding`. When it cannot be made, the user is told, nothing of
    // it stays, and the screen comes back with the text.
    void saveWithEncoding(quint32 encoding) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void updateUndoButtons();
    void applyFontSettings();
    void failSave(const QString& message);
};
