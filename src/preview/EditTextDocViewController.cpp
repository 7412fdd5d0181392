/*
 * Loads a document's file into a text view, searches it, and writes it back in a chosen encoding.
 * loadView builds the controls, then viewDidLoad connects the delegates and calls loadText, which
 * sets the decoded flag that the save paths check. The action sheet pushes an encoding picker, and
 * the picker answers through changeEncoding, which reads the file again, or saveWithEncoding,
 * which writes it. Both searches start from the remembered selection, which the text view's
 * delegate call and showFound keep current.
 */
#include "preview/EditTextDocViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/SettingsKeysPreview.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "preview/EditorFontSize.h"
#include "preview/NSStringEncoding.h"
#include "preview/SearchOptionsViewController.h"
#include "preview/SelectFontViewController.h"
#include "preview/TextDocumentFile.h"
#include "preview/TextSearch.h"
#include "preview/UIColorIndex.h"

#include <QPointer>

namespace {

constexpr double kBarHeight = 44;
// The strip under the text that holds the Keys button, so the button covers no line's end.
constexpr double kKeysStripHeight = 44;
// These indexes are the positions of the titles in the list that actionClicked gives the sheet, so
// the two must change together.
constexpr int kSaveAsIndex = 0;
constexpr int kTextEncodingIndex = 1;
constexpr int kFontIndex = 2;

QString tr(const char* english) { return foundation::localizedString(QString::fromUtf8(english)); }

void notFound() { TessadriveAlert::sharedTessadriveAlert().alertWithTitle(tr("Not found")); }

} // namespace

struct EditTextDocViewController::Private {
    // Resolved anew by each attachment() call, so callers test the result for null before using
    // it.
    store::RecordRef<Attachment> attachment;
    ThemedScreen screen;
    QPointer<ui::TextView> textView;
    QPointer<ui::Button> keyboardButton;
    QPointer<ui::Toolbar> searchBar;
    QPointer<ui::TextField> searchField;
    QPointer<ui::Label> decodeMessage;
    // The sheet opened last; actionClicked replaces it each time, and the QPointer turns null if
    // it is deleted elsewhere.
    QPointer<ui::ActionSheet> sheet;
    ui::BarButtonItemRef undo, redo, action;
    // Where the next search starts. It is kept here so that the searches need not ask the text
    // view.
    ui::TextRange rngSelectedText;
    // Written only by loadText. While it is false the text view is empty for want of a readable
    // file, and saving is refused.
    bool decoded = true;

    // The undo history is the editing widget's own.
};

EditTextDocViewController::EditTextDocViewController()
    : d(std::make_unique<Private>())
{
}

EditTextDocViewController::~EditTextDocViewController()
{
    // The views and the sheet can still exist while the controller is being destroyed, so each
    // loses its pointer to it. Those already gone read as null.
    if (d->textView)
        d->textView->setDelegate(nullptr);
    if (d->searchField)
        d->searchField->setDelegate(nullptr);
    if (d->sheet)
        d->sheet->setDelegate(nullptr);
}

Attachment* EditTextDocViewController::attachment() const { return d->attachment.get(); }
void EditTextDocViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }

ui::TextView* EditTextDocViewController::myTextView() const { return d->textView; }
ui::Toolbar* EditTextDocViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* EditTextDocViewController::miv_theme() const { return d->screen.theme; }
ui::BarButtonItemRef EditTextDocViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef EditTextDocViewController::mbBarButtonUndo() const { return d->undo; }
ui::BarButtonItemRef EditTextDocViewController::mbBarButtonRedo() const { return d->redo; }
ui::Button* EditTextDocViewController::btnShowKeyboard() const { return d->keyboardButton; }
ui::Toolbar* EditTextDocViewController::mtbSearch() const { return d->searchBar; }
ui::TextField* EditTextDocViewController::mtfSearch() const { return d->searchField; }
ui::ActionSheet* EditTextDocViewController::popoverActionsheet() const { return d->sheet; }
ui::Label* EditTextDocViewController::decodeMessage() const { return d->decodeMessage; }

quint32 EditTextDocViewController::documentEncoding() const
{
    // Gives the encoding stored with the document, not one merely tried through changeEncoding.
    // With no document it falls back to UTF-8.
    const Attachment* document = attachment();
    return document ? quint32(document->effectiveEncoding()) : foundation::UTF8StringEncoding;
}

bool EditTextDocViewController::isDecoded() const { return d->decoded; }

bool EditTextDocViewController::keyboardShown() const
{
    // Counts the keyboard as shown while either the text or the search field is being edited. Both
    // pointers are tested, so this also works before the view is loaded.
    return (d->textView && d->textView->isEditing()) || (d->searchField && d->searchField->isEditing());
}

ui::TextRange EditTextDocViewController::rngSelectedText() const { return d->rngSelectedText; }

void EditTextDocViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); });
    ui::View& root = *d->screen.root;
    const double width = root.bounds().width();
    const double height = root.bounds().height();

    // The text fills what the toolbar and the Keys strip leave: a root 480 high gives 480 - 44 -
    // 44 = 392, from 44 down to 436.
    auto* textView = new ui::TextView(ui::RectMake(0, kBarHeight, width, height - kBarHeight - kKeysStripHeight));
    textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root.addSubview(textView);

    // Under the toolbar, hidden until the search button shows it over the top of the text.
    auto* searchBar = new ui::Toolbar(ui::RectMake(0, kBarHeight, width, kBarHeight));
    searchBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    searchBar->setHidden(true);
    // Leaves 260 for the buttons beside the field but never goes under 100: a width of 768 gives
    // 508, while 320 would give 60 and so gets 100.
    auto* field = new ui::TextField(ui::RectMake(0, 0, std::max(100.0, width - 260), 30));
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setPlaceholder(tr("Search"));
    field->setReturnKeyType(ui::ReturnKeyType::Search);
    searchBar->setItems({ui::BarButtonItem::withCustomView(field),
                         ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}),
                         ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Rewind, this,
                                                           [this](ui::BarButtonItem&) { searchBackward(); }),
                         ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FastForward, this,
                                                           [this](ui::BarButtonItem&) { searchForward(); }),
                         ui::BarButtonItem::withTitle(tr("Options"), ui::BarButtonItemStyle::Bordered, this,
                                                      [this](ui::BarButtonItem&) { searchOptions(); })});
    root.addSubview(searchBar);

    // Added after the text view so that it lies over the text area. Zero lines means no limit,
    // which lets a long reason wrap.
    auto* message = new ui::Label(ui::RectMake(10, kBarHeight + 10, width - 20, 100));
    message->setFont(ui::systemFontOfSize(15));
    message->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    message->setNumberOfLines(0);
    message->setTextAlignment(ui::TextAlignment::Center);
    message->setTextColor(Qt::white);
    message->setBackgroundColor(QColor(160, 30, 30, 220));
    message->setHidden(true);
    root.addSubview(message);

    // Sits in the strip with a margin of 6 above and below: for a root 480 high it starts at 442
    // and is 32 high, ending at 474.
    auto* keyboard = new ui::Button(ui::ButtonType::RoundedRect,
                                    ui::RectMake(width - 60, height - kKeysStripHeight + 6, 50, kKeysStripHeight - 12));
    // The flexible left and top margins keep the button in the bottom right corner when the root
    // changes size.
    keyboard->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleTopMargin);
    keyboard->setTitle(tr("Keys"), ui::ControlStateNormal);
    keyboard->addTarget(this, [this](ui::Control&) { toggleKeyboard(); }, ui::ControlEventTouchUpInside);
    root.addSubview(keyboard);

    const auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    d->undo = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Undo, this, [this](ui::BarButtonItem&) { undoAction(); });
    d->redo = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Redo, this, [this](ui::BarButtonItem&) { redoAction(); });
    d->action = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                  [this](ui::BarButtonItem&) { actionClicked(); });
    // This sets the whole list of items, so the back item that makeThemedScreen supplied has to be
    // named again to stay on the bar.
    d->screen.toolbar->setItems({d->screen.back, flexible(), d->undo, d->redo, flexible(),
                                 ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Search, this,
                                                                   [this](ui::BarButtonItem&) { search(); }),
                                 d->action});

    d->textView = textView;
    d->searchBar = searchBar;
    d->searchField = field;
    d->decodeMessage = message;
    d->keyboardButton = keyboard;
    setView(&root);
}

void EditTextDocViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, QString());
    d->undo->setEnabled(false);
    d->redo->setEnabled(false);
    d->textView->setDelegate(this);
    d->searchField->setDelegate(this);
    loadText(documentEncoding());
    d->textView->becomeFirstResponder();
    // The view and the remembered range are both put at the start, so the first forward search
    // covers the document from its beginning.
    d->textView->setSelectedRange({0, 0});
    d->rngSelectedText = {0, 0};
    // A keyboard of its own is what this button stands in for; big screens have it at hand,
    // and the text takes the button's strip.
    if (userInterfaceIdiom() == UserInterfaceIdiom::Pad) {
        d->keyboardButton->setHidden(true);
        // The text grows by the strip's 44: in a root 480 high it goes from 392 to 436 and ends at
        // the bottom edge.
        ui::Rect frame = d->textView->frame();
        frame.setHeight(frame.height() + kKeysStripHeight);
        d->textView->setFrame(frame);
    }
    // Not leaked: the object makes itself a child of the text view, which deletes it. It watches
    // the view's events and changes the font size setting.
    new preview::EditorFontSizeSteps(d->textView);
}

// A file that does not decode leaves the text empty and read-only, with the reason on screen,
// so that no save can put the empty text in place of the document.
void EditTextDocViewController::loadText(quint32 encoding)
{
    // No document gives an empty text that counts as decoded, so no error shows; saveWithEncoding
    // stops separately when the document is missing.
    const Attachment* document = attachment();
    const auto text = document ? preview::readTextFile(MyStringsExp::getFilePathForAttachment(*document), encoding)
                               : std::expected<QString, preview::TextFileError>(QString());
    d->decoded = text.has_value();
    d->textView->setText(text.value_or(QString()));
    d->textView->setEditable(d->decoded);
    d->decodeMessage->setHidden(d->decoded);
    // The error may be read only in this branch, since an expected that holds a value has none.
    if (!d->decoded)
        d->decodeMessage->setText(text.error().message + QLatin1Char(' ')
                                  + tr("Choose another encoding under Actions, Text Encoding."));
    // The history starts with the file's text: laying it out is no step to undo.
    d->textView->clearUndoHistory();
    // The history is now empty, so both buttons go off until textViewDidChange finds a step to
    // undo or redo.
    d->undo->setEnabled(false);
    d->redo->setEnabled(false);
}

void EditTextDocViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    if (!d->textView)
        return;
    // Read on every appearance and not once at load, so a font chosen on a screen pushed from here
    // takes effect on coming back.
    const foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    d->textView->setFont(preview::editorFontFromSettings());
    d->textView->setBackgroundColor(UIColor_Index::getColorForIndex(defaults.integerForKey(SettingsKeys::kBackColorKey)));
    d->textView->setTextColor(UIColor_Index::getColorForIndex(defaults.integerForKey(SettingsKeys::kTextColorKey)));
}

void EditTextDocViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // An open sheet is closed as cancelled, so it does not stay up after the screen it acts on has
    // gone.
    if (d->sheet && d->sheet->isVisible())
        d->sheet->dismissWithClickedButtonIndex(d->sheet->cancelButtonIndex(), true);
}

void EditTextDocViewController::cancel()
{
    // Ends editing and leaves without writing: the file changes only through saveWithEncoding.
    if (d->textView)
        d->textView->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditTextDocViewController::undoAction()
{
    if (d->textView)
        d->textView->undo();
}

void EditTextDocViewController::redoAction()
{
    if (d->textView)
        d->textView->redo();
}

void EditTextDocViewController::toggleKeyboard()
{
    // Either field may hold the focus, so both give it up. When neither does, the keyboard opens
    // for the text and not for the search field.
    if (keyboardShown()) {
        d->searchField->resignFirstResponder();
        d->textView->resignFirstResponder();
    } else {
        d->textView->becomeFirstResponder();
    }
}

void EditTextDocViewController::showKeyboardAction()
{
    if (keyboardShown())
        d->textView->resignFirstResponder();
}

// The bar takes its height from the top of the text while it shows.
void EditTextDocViewController::search()
{
    if (!d->searchBar)
        return;
    // One button both shows and hides the bar. With a bar 44 high the text's top goes from 44 to
    // 88 and later back to 44; unequal shifts would make the text creep with each use.
    const bool show = d->searchBar->isHidden();
    const double barHeight = d->searchBar->frame().height();
    ui::Rect frame = d->textView->frame();
    const double shift = show ? barHeight : -barHeight;
    frame.setTop(frame.top() + shift);
    d->searchBar->setHidden(!show);
    d->textView->setFrame(frame);
    if (show)
        d->searchField->becomeFirstResponder();
}

void EditTextDocViewController::searchForward()
{
    if (!d->textView)
        return;
    // The selection's length goes along with its start, so the search knows where the current hit
    // ends; the backward search is given the start alone.
    const auto found = preview::searchForward(d->textView->text(), d->searchField->text(), d->rngSelectedText.location,
                                              d->rngSelectedText.length);
    // A result of neither kind leaves the selection alone and shows no message.
    if (found.kind == preview::TextSearchResult::Kind::NotFound)
        notFound();
    else if (found.kind == preview::TextSearchResult::Kind::Found)
        showFound(found.location, found.length);
}

void EditTextDocViewController::searchBackward()
{
    // An empty phrase ends here without the "Not found" alert.
    if (!d->textView || d->searchField->text().isEmpty())
        return;
    const auto found = preview::searchBackward(d->textView->text(), d->searchField->text(), d->rngSelectedText.location);
    if (found.kind == preview::TextSearchResult::Kind::NotFound)
        notFound();
    else if (found.kind == preview::TextSearchResult::Kind::Found)
        showFound(found.location, found.length);
}

void EditTextDocViewController::showFound(int location, int length)
{
    // The text takes the focus before the range is set, so the hit is selected in the view being
    // edited.
    if (!d->textView->isEditing())
        d->textView->becomeFirstResponder();
    const ui::TextRange range{location, length};
    d->textView->setSelectedRange(range);
    // Stored directly as well, so the next search goes on from this hit without relying on the
    // view to report the change.
    d->rngSelectedText = range;
    d->textView->scrollRangeToVisible(range);
}

void EditTextDocViewController::searchOptions()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(new SearchOptionsViewController, true);
}

void EditTextDocViewController::actionClicked()
{
    // A second press while the sheet is up closes it instead of opening another.
    if (d->sheet && d->sheet->isVisible()) {
        d->sheet->dismissWithClickedButtonIndex(d->sheet->cancelButtonIndex(), true);
        return;
    }
    // The old sheet is closed but still allocated. deleteLater waits for the event loop, in case
    // the sheet's own code is still running.
    if (d->sheet)
        d->sheet->deleteLater();
    d->sheet = new ui::ActionSheet(tr("Select Action"), this, tr("Cancel"), QString(),
                                   {tr("Save As"), tr("Text Encoding"), tr("Font")});
    d->sheet->setActionSheetStyle(ui::ActionSheetStyle::Default);
    // On a big screen the sheet is anchored to the action button; otherwise it is shown in the
    // root view.
    if (userInterfaceIdiom() == UserInterfaceIdiom::Pad)
        d->sheet->showFromBarButtonItem(d->action.get(), true);
    else
        d->sheet->showInView(d->screen.root);
}

void EditTextDocViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex)
{
    // Checked once for all cases, because pushPicker uses the navigation controller without a test
    // of its own.
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    switch (buttonIndex) {
    case kSaveAsIndex: {
        // Refused before the picker opens, so the user does not choose an encoding for a save that
        // cannot happen.
        if (!d->decoded) {
            refuseEmptySave();
            break;
        }
        auto* picker = new SaveAsTextEncodingViewController;
        picker->setDelegate(this);
        pushPicker(picker);
        break;
    }
    case kTextEncodingIndex: {
        auto* picker = new EditTextEncodingViewController;
        picker->setDelegate(this);
        pushPicker(picker);
        break;
    }
    case kFontIndex: navigation->pushViewController(new SelectFontViewController, true); break;
    // Cancel and any other index do nothing.
    default: break;
    }
}

void EditTextDocViewController::pushPicker(TextEncodingPicker* picker)
{
    // The picker starts from the document's stored encoding, even if another one has been tried
    // since the last save.
    picker->setNsStringEncoding(documentEncoding());
    navigationController()->pushViewController(picker, true);
}

// Only a save puts the encoding into the record.
void EditTextDocViewController::changeEncoding(quint32 encoding)
{
    // The choice is noted as recent even if the file then fails to decode. The text is read afresh
    // from the file, so it replaces what the view held.
    NSString_Encoding::applyRecentEncoding(encoding);
    if (d->textView)
        loadText(encoding);
}

// The text view is empty only because the file did not decode: saving it would lose the document.
void EditTextDocViewController::refuseEmptySave()
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(tr("The document was not saved"), d->decodeMessage->text());
}

void EditTextDocViewController::saveWithEncoding(quint32 encoding)
{
    // Looked up again here because the document may have been deleted while the picker was open.
    Attachment* document = attachment();
    if (!document || !d->textView)
        return;
    // Tested again although the sheet already refuses: this method is public and can be reached
    // without the sheet.
    if (!d->decoded) {
        refuseEmptySave();
        return;
    }
    NSString_Encoding::applyRecentEncoding(encoding);
    // The file is written before the record is touched. In the other order, a failed write would
    // leave a record naming an encoding the file does not have.
    const auto written = preview::writeTextFile(MyStringsExp::getFilePathForAttachment(*document), d->textView->text(), encoding);
    if (!written) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            tr("The document was not saved"),
            written.error().message + QLatin1Char(' ') + tr("The file keeps its previous contents."));
        return;
    }
    // Later loads read the file in this encoding, so it must match what was just written.
    document->setEncoding(qint64(encoding));
    // A record without a context takes the new encoding in memory, with nothing to save it
    // through.
    if (store::ManagedObjectContext* context = document->managedObjectContext())
        saveOrExit(*context);
    // Reached only after a successful write; a failed one returns earlier and leaves the text in
    // editing.
    if (d->textView->isEditing())
        d->textView->resignFirstResponder();
}

void EditTextDocViewController::textViewDidChange(ui::TextView&)
{
    // The widget is asked after each change, so the buttons follow its history, including changes
    // made by undo and redo themselves.
    d->undo->setEnabled(d->textView && d->textView->canUndo());
    d->redo->setEnabled(d->textView && d->textView->canRedo());
}

void EditTextDocViewController::textViewDidChangeSelection(ui::TextView& textView)
{
    // Moving the cursor by hand therefore also moves the place where the next search starts.
    d->rngSelectedText = textView.selectedRange();
}

bool EditTextDocViewController::textFieldShouldReturn(ui::TextField&)
{
    // Return in the search field acts as the forward button; false tells the field not to carry
    // out its own handling of the key.
    searchForward();
    return false;
}
