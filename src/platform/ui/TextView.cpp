/*
 * Wraps a QTextEdit as a multi-line text view whose delegate may refuse edits. As in the text
 * field, the document changes first, and the handler compares it with Private's text, asks the
 * delegate, then keeps or reverses the change. Private's selection is the last one reported and
 * the place the next edit is measured from, so it stays put until an edit is settled. Changes the
 * program makes run with the quiet flag set, which silences both signal handlers, and therefore
 * must store the new selection themselves.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/EditingFocus.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

namespace ui {

namespace {

// The document's text with its paragraph and line separators as newlines; unlike
// toPlainText() it keeps no-break spaces as they are.
QString documentText(const QTextDocument* document)
{
    // Each separator is replaced by exactly one character, so indexes in the result match cursor
    // positions in the document; the code that reverses an edit relies on this.
    QString text = document->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    return text;
}

} // namespace

struct TextView::Private {
    QTextEdit* edit = nullptr;
    TextViewDelegate* delegate = nullptr;
    QString text;           // as last kept; the document runs ahead of it during an edit
    TextRange selection;    // as last reported; edits are measured from it
    quint64 textGeneration = 0;
    bool editable = true;
    bool editing = false;
    bool resigning = false;
    // The flag does not nest: whoever sets it clears it before returning.
    bool quiet = false;     // a change of the program's own, or a refused edit being undone
    TextAlignment alignment = TextAlignment::Left;
    QColor textColor = Qt::black;

    // selectionStart() is the smaller end whichever way the user dragged, so the length is never
    // negative.
    TextRange currentSelection() const
    {
        const QTextCursor cursor = edit->textCursor();
        return TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }

    // Clamps against the kept text, so that has to match the document before this is called. With
    // 5 characters, {3, 10} selects from 3 to 5.
    void select(TextRange range)
    {
        const int size = int(text.size());
        const int start = std::clamp(range.location, 0, size);
        const int end = std::clamp(range.location + range.length, start, size);
        QTextCursor cursor(edit->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

    // Both callers hold quiet, since reformatting blocks makes the document report a change though
    // no character differs.
    void applyAlignment()
    {
        QTextOption option = edit->document()->defaultTextOption();
        option.setAlignment(horizontalAlignment(alignment));
        edit->document()->setDefaultTextOption(option);
        // Blocks made before keep their own format.
        QTextCursor cursor(edit->document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setAlignment(horizontalAlignment(alignment));
        cursor.mergeBlockFormat(format);
    }
};

TextView::TextView(const Rect& frame, QWidget* parent)
    : View(frame, parent)
    , d(std::make_unique<Private>())
{
    setBackgroundColor(Qt::white);
    d->edit = new QTextEdit(this);
    // Plain text only, so the kept string is enough to restore what a refused edit removed.
    d->edit->setAcceptRichText(false);
    d->edit->setFrameShape(QFrame::NoFrame);
    d->edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view's own background show through the editor.
    d->edit->viewport()->setAutoFillBackground(false);
    hostEditor(*this, d->edit, d->textColor);
    // Mouse presses go to the viewport while focus events go to the QTextEdit, so both are
    // watched.
    d->edit->viewport()->installEventFilter(this);
    layoutSubviews();

    connect(d->edit, &QTextEdit::textChanged, this, [this] {
        if (d->quiet)
            return;
        const QString now = documentText(d->edit->document());
        // textChanged also comes for changes of format alone, which are no edit to ask about.
        if (now == d->text)
            return;
        const TextEdit change = editBetween(d->text, now, d->selection);
        const EditVerdict verdict = askAboutEdit(*this, d->textGeneration, [&] {
            return !d->delegate || d->delegate->textViewShouldChangeTextInRange(*this, change.range, change.replacement);
        });
        if (verdict == EditVerdict::Drop)
            return;
        if (verdict == EditVerdict::Undo) {
            d->quiet = true;
            QTextCursor cursor(d->edit->document());
            // Joins the reversal to the refused edit's undo step. For "cat" with a refused "s" at
            // 3, positions 3 to 4 are selected and replaced by nothing. Setting the whole text
            // instead would drop the undo history.
            cursor.joinPreviousEditBlock();
            cursor.setPosition(change.range.location);
            cursor.setPosition(change.range.location + int(change.replacement.size()), QTextCursor::KeepAnchor);
            cursor.insertText(d->text.mid(change.range.location, change.range.length));
            cursor.endEditBlock();
            d->select(d->selection);
            d->quiet = false;
            return;
        }
        // Kept before the delegate is told, so that text() already gives the new text in
        // textViewDidChange.
        d->text = now;
        QPointer<TextView> self = this;
        if (d->delegate)
            d->delegate->textViewDidChange(*this);
        if (!self)
            return;
        // The cursor signals sent during the edit were ignored, so the move is reported here,
        // after the text change. If the delegate has set the text or selection meanwhile,
        // d->selection is already up to date and nothing more is reported.
        const TextRange moved = d->currentSelection();
        if (moved != d->selection) {
            d->selection = moved;
            if (d->delegate)
                d->delegate->textViewDidChangeSelection(*this);
        }
    });
    // Serves two signals that may both come for one move; the second finds the selection already
    // stored and returns.
    const auto selectionMoved = [this] {
        if (d->quiet || documentText(d->edit->document()) != d->text)
            return; // mid-edit: reported once the edit is kept
        const TextRange now = d->currentSelection();
        if (now == d->selection)
            return;
        d->selection = now;
        if (d->delegate)
            d->delegate->textViewDidChangeSelection(*this);
    };
    connect(d->edit, &QTextEdit::cursorPositionChanged, this, selectionMoved);
    connect(d->edit, &QTextEdit::selectionChanged, this, selectionMoved);
}

TextView::~TextView()
{
    d->edit->removeEventFilter(this);
    d->edit->viewport()->removeEventFilter(this);
    // The editor is deleted only in QWidget's destructor, when d no longer exists for the handlers
    // to read.
    QObject::disconnect(d->edit, nullptr, this, nullptr);
}

TextViewDelegate* TextView::delegate() const { return d->delegate; }
void TextView::setDelegate(TextViewDelegate* delegate) { d->delegate = delegate; }

QString TextView::text() const { return d->text; }

// The new text is stored before select(), which clamps against it, and the alignment is applied
// again because setPlainText builds new blocks. It also empties the undo history. The delegate
// hears nothing.
void TextView::setText(const QString& text)
{
    ++d->textGeneration;
    d->quiet = true;
    d->text = text;
    d->edit->setPlainText(text);
    d->applyAlignment();
    d->select(TextRange{int(text.size()), 0});
    d->selection = d->currentSelection();
    d->quiet = false;
}

QColor TextView::textColor() const { return d->textColor; }

bool TextView::canUndo() const { return d->edit->document()->isUndoAvailable(); }
bool TextView::canRedo() const { return d->edit->document()->isRedoAvailable(); }

// Not quiet, so the delegate is asked about an undo as about typing. The change may lie far from
// the cursor, which editBetween allows for.
void TextView::undo()
{
    if (canUndo())
        d->edit->undo();
}

void TextView::redo()
{
    if (canRedo())
        d->edit->redo();
}

void TextView::clearUndoHistory() { d->edit->document()->clearUndoRedoStacks(); }

void TextView::setTextColor(const QColor& colour)
{
    d->textColor = colour;
    setEditorTextColour(d->edit, colour);
}

TextAlignment TextView::textAlignment() const { return d->alignment; }

void TextView::setTextAlignment(TextAlignment alignment)
{
    d->alignment = alignment;
    d->quiet = true;
    d->applyAlignment();
    d->quiet = false;
}

bool TextView::isEditable() const { return d->editable; }

void TextView::setEditable(bool editable)
{
    // Resigning comes first, so the delegate hears of the end while isEditable() is still true.
    if (!editable && d->editing)
        resignFirstResponder();
    d->editable = editable;
    // setReadOnly sets interaction flags of its own, so the flags wanted here must be set after
    // it.
    d->edit->setReadOnly(!editable);
    // Read-only text still selects, by mouse and by keyboard.
    d->edit->setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                              : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

TextRange TextView::selectedRange() const { return d->currentSelection(); }

void TextView::setSelectedRange(TextRange range)
{
    d->quiet = true;
    d->select(range);
    // Stored by hand because the handlers are quiet; otherwise the next edit would be measured
    // from the old place. Reading it back gives the clamped range.
    d->selection = d->currentSelection();
    d->quiet = false;
}

// Uses a cursor of its own, so the user's selection stays where it is.
void TextView::scrollRangeToVisible(TextRange range)
{
    const int size = int(d->text.size());
    QTextCursor cursor(d->edit->document());
    QScrollBar* bar = d->edit->verticalScrollBar();
    const int viewport = d->edit->viewport()->height();
    // With the document's margin, so that the first and the last line show whole.
    const int margin = int(d->edit->document()->documentMargin());
    // The end first, then the start, so that a range taller than the view shows its start.
    cursor.setPosition(std::clamp(range.location + range.length, 0, size));
    // In viewport coordinates: with a height of 100, a bottom at 130, a margin of 4 and the bar at
    // 0, the bar moves to 35.
    const QRect end = d->edit->cursorRect(cursor);
    if (end.bottom() > viewport)
        bar->setValue(bar->value() + end.bottom() - viewport + 1 + margin);
    cursor.setPosition(std::clamp(range.location, 0, size));
    // Taken only after the bar has moved, since the rectangle shifts with it. A top at -20 with
    // the bar at 35 then scrolls back to 11.
    const QRect start = d->edit->cursorRect(cursor);
    if (start.top() < 0)
        bar->setValue(bar->value() + start.top() - margin);
}

Point TextView::contentOffset() const
{
    return Point(d->edit->horizontalScrollBar()->value(), d->edit->verticalScrollBar()->value());
}

void TextView::setContentOffset(const Point& offset)
{
    d->edit->horizontalScrollBar()->setValue(int(std::lround(offset.x())));
    d->edit->verticalScrollBar()->setValue(int(std::lround(offset.y())));
}

bool TextView::isEditing() const { return d->editing; }

bool TextView::becomeFirstResponder()
{
    // The delegate is not asked and d->editing stays false: taking the keyboard to select is not
    // editing.
    if (!d->editable) {
        // Read-only text still takes the keyboard, to select with it.
        d->edit->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return beginEditing(
        *this, d->editing, d->edit, [this] { return !d->delegate || d->delegate->textViewShouldBeginEditing(*this); },
        [this] {
            if (d->delegate)
                d->delegate->textViewDidBeginEditing(*this);
        });
}

// Unlike the text field, this asks no permission and returns true in every case. Focus is released
// even when not editing, as a read-only view may hold it.
bool TextView::resignFirstResponder()
{
    releaseEditorFocus(d->edit, d->resigning);
    if (!d->editing)
        return true;
    // Cleared before the delegate is told, so isEditing() is false there and a nested resign does
    // not report the end twice.
    d->editing = false;
    if (d->delegate)
        d->delegate->textViewDidEndEditing(*this);
    return true;
}

bool TextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->edit && watched != d->edit->viewport())
        return View::eventFilter(watched, event);
    if (watched == d->edit->viewport() && event->type() == QEvent::MouseButtonPress && !d->editing
        && !d->edit->hasFocus()) {
        // A press the window system did not focus the view for (one made by the program).
        if (!becomeFirstResponder())
            return true;
    } else if (watched == d->edit) {
        // A read-only view never offers to begin editing here, even when its editor gains the
        // focus.
        followEditorFocus(*this, d->edit, event, !d->editing && d->editable, d->editing && !d->resigning);
    }
    return false;
}

void TextView::changeEvent(QEvent* event)
{
    View::changeEvent(event);
    passFontToEditor(*this, d->edit, event);
}

void TextView::layoutSubviews()
{
    // The editor fills the view without an inset; toSize() rounds to the nearest whole number.
    d->edit->setGeometry(QRect(QPoint(0, 0), frame().size().toSize()));
}

} // namespace ui
