/*
 * Runs the screen for writing a new text document, from building its views to storing the text.
 * loadView creates the toolbar, buttons and text view, viewDidLoad sets their starting state, and
 * each appearance applies the font and colours from the settings. The action sheet pushes either
 * the encoding picker or the font screen; the picker calls back into saveWithEncoding, which
 * encodes the text and adds the document. A step that fails there ends in failSave, which returns
 * to this screen with the text still in its view.
 */
#include "preview/NewTextDocViewController.h"

#include "app/StoreContext.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "preview/EditorFontSize.h"
#include "preview/NSStringEncoding.h"
#include "preview/SelectFontViewController.h"
#include "preview/UIColorIndex.h"

namespace {

// Stored as it stands, untranslated: every new document starts with this name.
const QString kNewDocumentName = QStringLiteral("New Text Document");

using namespace SettingsKeys;

// These match the order of the titles given to the sheet in actionClicked; changing one without
// the other would run the wrong action.
enum ActionIndex { SaveAsIndex = 0, FontIndex = 1 };

} // namespace

struct NewTextDocViewController::Private {
    // Two questions are asked of this reference: whether a folder was ever set, and whether it can
    // still be found. saveWithEncoding needs both to tell the root from a deleted folder.
    store::RecordRef<Folder> folder;
    quint32 nsStringEncoding = foundation::UTF8StringEncoding;
    ThemedScreen screen;
    // A guarded pointer, which turns null when the view is destroyed; the destructor and the undo
    // methods test it for that reason.
    QPointer<ui::TextView> textView;
    ui::BarButtonItemRef undo;
    ui::BarButtonItemRef redo;
    ui::BarButtonItemRef actions;
    QPointer<ui::ActionSheet> sheet;
};

NewTextDocViewController::NewTextDocViewController()
    : d(std::make_unique<Private>())
{
}

NewTextDocViewController::~NewTextDocViewController()
{
    // The sheet and the text view hold this screen as their delegate and may still exist at this
    // point, so both are detached before it goes.
    if (d->sheet)
        d->sheet->setDelegate(nullptr);
    if (d->textView)
        d->textView->setDelegate(nullptr);
}

Folder* NewTextDocViewController::folder() const { return d->folder.get(); }
void NewTextDocViewController::setFolder(Folder* folder) { d->folder.set(folder); }
quint32 NewTextDocViewController::nsStringEncoding() const { return d->nsStringEncoding; }

ui::TextView* NewTextDocViewController::myTextView() const { return d->textView; }
ui::Toolbar* NewTextDocViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* NewTextDocViewController::miv_theme() const { return d->screen.theme; }
ui::BarButtonItemRef NewTextDocViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef NewTextDocViewController::mbBarButtonUndo() const { return d->undo; }
ui::BarButtonItemRef NewTextDocViewController::mbBarButtonRedo() const { return d->redo; }
ui::ActionSheet* NewTextDocViewController::popoverActionsheet() const { return d->sheet; }

void NewTextDocViewController::loadView()
{
    // Made before the themed screen, which takes this button as an argument.
    d->actions = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                   [this](ui::BarButtonItem&) { actionClicked(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, d->actions);
    d->undo = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Undo, this,
                                                [this](ui::BarButtonItem&) { undoAction(); });
    d->redo = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Redo, this,
                                                [this](ui::BarButtonItem&) { redoAction(); });
    // The full row can be set only now, because the back button comes from the themed screen. The
    // flexible space pushes the actions button to the far end.
    d->screen.toolbar->setItems({d->screen.back, d->undo, d->redo,
                                 ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}),
                                 d->actions});

    const ui::Rect frame = d->screen.root->frame();
    // The text starts 44 below the top of the root view and fills the rest: a root 480 high leaves
    // 436. The flexible width and height keep that margin when the root is resized.
    d->textView = new ui::TextView(ui::RectMake(0, 44, frame.width(), frame.height() - 44));
    d->textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->textView->setDelegate(this);
    d->screen.root->addSubview(d->textView);
    setView(d->screen.root);
}

void NewTextDocViewController::viewDidLoad()
{
    applyTheme(d->screen, QString());
    d->undo->setEnabled(false);
    d->redo->setEnabled(false);
    d->textView->setText(QString());
    d->textView->becomeFirstResponder();
    // The pointer is not kept, because the object lives as long as the text view it is given.
    new preview::EditorFontSizeSteps(d->textView);
}

void NewTextDocViewController::viewWillAppear(bool)
{
    applyFontSettings();
}

void NewTextDocViewController::viewWillDisappear(bool)
{
    // An open sheet is closed with its cancel index, so that leaving the screen picks neither
    // action.
    if (d->sheet && d->sheet->isVisible())
        d->sheet->dismissWithClickedButtonIndex(d->sheet->cancelButtonIndex(), true);
}

// The font screen may have changed them since the screen last showed.
void NewTextDocViewController::applyFontSettings()
{
    const foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    d->textView->setFont(preview::editorFontFromSettings());
    d->textView->setBackgroundColor(UIColor_Index::getColorForIndex(defaults.integerForKey(kBackColorKey)));
    d->textView->setTextColor(UIColor_Index::getColorForIndex(defaults.integerForKey(kTextColorKey)));
}

void NewTextDocViewController::cancel(QObject*)
{
    // Gives up the keyboard focus before the pop, which happens only inside a navigation
    // controller.
    d->textView->resignFirstResponder();
    if (ui::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// The buttons follow undo and redo as well: the text view reports an undo as an edit before
// the history has moved.
void NewTextDocViewController::undoAction(QObject*)
{
    if (d->textView)
        d->textView->undo();
    updateUndoButtons();
}

void NewTextDocViewController::redoAction(QObject*)
{
    if (d->textView)
        d->textView->redo();
    updateUndoButtons();
}

void NewTextDocViewController::textViewDidChange(ui::TextView&)
{
    updateUndoButtons();
}

void NewTextDocViewController::updateUndoButtons()
{
    // Both states are asked from the text view each time instead of being tracked here, so they
    // cannot drift from its history. Without a text view both buttons are disabled.
    d->undo->setEnabled(d->textView && d->textView->canUndo());
    d->redo->setEnabled(d->textView && d->textView->canRedo());
}

void NewTextDocViewController::actionClicked(QObject*)
{
    if (d->sheet && d->sheet->isVisible()) {
        d->sheet->dismissWithClickedButtonIndex(d->sheet->cancelButtonIndex(), true);
        return;
    }
    // A sheet that was closed may still exist. It is detached before the pointer moves on, since
    // the destructor can reach only the newest sheet.
    if (d->sheet)
        d->sheet->setDelegate(nullptr);
    d->sheet = new ui::ActionSheet(foundation::localizedString("Select Action"), this, foundation::localizedString("Cancel"),
                                   QString(),
                                   {foundation::localizedString("Save As"), foundation::localizedString("Font")});
    d->sheet->setActionSheetStyle(ui::ActionSheetStyle::Default);
    // On a pad the sheet is anchored to the actions button; elsewhere it is shown in the screen's
    // view.
    if (DeviceIsPad())
        d->sheet->showFromBarButtonItem(d->actions.get(), true);
    else
        d->sheet->showInView(view());
}

void NewTextDocViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex)
{
    ui::NavigationController* nav = navigationController();
    if (!nav)
        return;
    if (buttonIndex == SaveAsIndex) {
        auto* picker = new SaveAsTextEncodingViewController;
        picker->setDelegate(this);
        // The picker starts from the encoding of the last save attempt, or UTF-8 when there was
        // none.
        picker->setNsStringEncoding(d->nsStringEncoding);
        nav->pushViewController(picker, true);
    } else if (buttonIndex == FontIndex) {
        nav->pushViewController(new SelectFontViewController, true);
    }
}

void NewTextDocViewController::saveWithEncoding(quint32 encoding)
{
    // Remembered before any check, so the choice stays selected for the next attempt and enters
    // the recent list even when this save fails.
    d->nsStringEncoding = encoding;
    NSString_Encoding::applyRecentEncoding(encoding);

    // A folder deleted while the text was written is not silently swapped for the root.
    Folder* target = folder();
    if (d->folder.isSet() && !target)
        return failSave(foundation::localizedString("The folder for the new document no longer exists."));
    // Encoding comes before the store is touched: text that has no form in the chosen encoding
    // creates no document.
    const auto bytes = foundation::encodeText(d->textView->text(), encoding);
    if (!bytes)
        return failSave(foundation::localizedString("The text cannot be written in %1.")
                            .arg(foundation::localizedNameOfStringEncoding(encoding)));
    store::ManagedObjectContext* context = applicationContext();
    // The encoding is stored with the bytes, widened from an unsigned value, so 0x80000A01 stays
    // positive here.
    const auto made = addNewDocument(*context, NewDocument{kNewDocumentName, QStringLiteral("txt"), *bytes, qint64(encoding)},
                                     target);
    if (!made)
        return failSave(made.error().message);
    // Success does not pop this screen; that is left to the picker.
    d->textView->resignFirstResponder();
}

// The picker would close this screen too and the text would be lost: the screen comes back
// on top (the picker goes with that), keeping the text, and says why nothing was made.
void NewTextDocViewController::failSave(const QString& message)
{
    // The pop is skipped when this screen is already on top, but the alert is shown either way.
    if (ui::NavigationController* nav = navigationController(); nav && nav->topViewController() != this)
        nav->popToViewController(this, true);
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(foundation::localizedString("New document not saved"), message);
}
