/*
 * Wraps a QLineEdit in a control whose delegate may refuse each edit the user makes. The line edit
 * changes first; editBetween then works out which range was replaced, askAboutEdit puts that to
 * the delegate, and the change is either kept in Private's text or put back. Private's text and
 * selection therefore describe the state before the edit until it is accepted, and the handlers
 * depend on that lag. Focus runs through becomeFirstResponder, resignFirstResponder and the event
 * filter, which share the editing and resigning flags. Since a callback may delete the field, a
 * QPointer is checked before further use.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EditingFocus.h"

#include <QAction>
#include <QFontMetricsF>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace ui {

// Trims the common head and tail off the two texts and returns what is left between them. With
// "aab", the cursor at 1 and "aaab" after, the head stops at 1 and the tail takes 2, giving range
// {1, 0} and replacement "a"; the texts alone would allow several places.
TextEdit editBetween(const QString& before, const QString& after, TextRange selection)
{
    // Clamped because the indexes below are used unchecked: a selection past the end of `before`
    // becomes an empty one at its end.
    const int selectionStart = std::clamp(selection.location, 0, int(before.size()));
    const int selectionEnd = std::clamp(selection.location + selection.length, selectionStart, int(before.size()));
    // Every edit starts at or before the selection and ends at or after it, so the common
    // head may not reach past the selection's start nor the common tail before its end.
    int head = 0;
    // The bound by after.size() matters for deletions: "hello" with the cursor at 5 becoming
    // "hell" stops the head at 4, which yields range {4, 1} and an empty replacement.
    const int maxHead = std::min<int>(selectionStart, after.size());
    while (head < maxHead && before.at(head) == after.at(head))
        ++head;
    int tail = 0;
    // Taking head off both sizes keeps head and tail from overlapping, so neither the range nor
    // the replacement can get a negative length.
    const int maxTail = std::min<int>({int(before.size()) - selectionEnd, int(before.size()) - head,
                                       int(after.size()) - head});
    while (tail < maxTail && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    // An edit that is not the selection's (an undo) may lie anywhere: there the head need not
    // stop at the selection.
    if (tail < before.size() - selectionEnd)
        while (head < before.size() - tail && head < after.size() - tail && before.at(head) == after.at(head))
            ++head;
    TextEdit edit;
    // For an undo that turns "abcd" into "abcXd" with the cursor at 0, the tail is 1 and the
    // second pass moves the head from 0 to 3, so this gives {3, 0} with replacement "X".
    edit.range = TextRange{head, int(before.size()) - tail - head};
    edit.replacement = after.mid(head, after.size() - tail - head);
    return edit;
}

namespace {

// These are hints to the input method, not a filter: the textEdited handler checks no keyboard
// type, so a screen that needs digits only must still refuse other characters in its delegate.
Qt::InputMethodHints keyboardHints(KeyboardType type)
{
    switch (type) {
    case KeyboardType::NumbersAndPunctuation: return Qt::ImhPreferNumbers;
    case KeyboardType::URL: return Qt::ImhUrlCharactersOnly;
    case KeyboardType::NumberPad: return Qt::ImhDigitsOnly;
    case KeyboardType::PhonePad: return Qt::ImhDialableCharactersOnly;
    case KeyboardType::NamePhonePad: return Qt::ImhNone;
    case KeyboardType::EmailAddress: return Qt::ImhEmailCharactersOnly;
    case KeyboardType::DecimalPad: return Qt::ImhFormattedNumbersOnly;
    case KeyboardType::ASCIICapable: return Qt::ImhLatinOnly;
    case KeyboardType::Default: break;
    }
    return Qt::ImhNone;
}

// The object name QLineEdit gives its built-in clear action. It is internal to Qt; if no action
// has it, setClearButtonMode leaves the button with Qt's own behaviour.
const char* const kClearActionName = "_q_qlineeditclearaction";

} // namespace

struct TextField::Private {
    QLineEdit* edit = nullptr;
    TextFieldDelegate* delegate = nullptr;
    QString text;            // as last kept; the line edit runs ahead of it during an edit
    TextRange selection;     // where the next edit starts from
    // Raised by each setText, so a value taken before the delegate is asked differs from one read
    // afterwards if the delegate replaced the text itself.
    quint64 textGeneration = 0;
    bool editing = false;
    // Passed to endEditing and read by the event filter, which does not offer to end the editing
    // again while this is set.
    bool resigning = false;
    // Set while a refused edit is put back; the textEdited handler returns at once during that
    // time.
    bool reverting = false;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    TextAlignment alignment = TextAlignment::Left;
    QColor textColor = Qt::black;
    KeyboardType keyboardType = KeyboardType::Default;
    KeyboardAppearance keyboardAppearance = KeyboardAppearance::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextAutocapitalizationType autocapitalization = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrection = TextAutocorrectionType::Default;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    bool clearsOnBeginEditing = false;
    // Drawn by the field rather than the line edit, which would cut it short.
    QString placeholder;

    // Runs on cursor and selection signals, and by hand after an edit is kept. Without a selection
    // the cursor position is stored with length 0.
    void rememberSelection()
    {
        if (edit->text() != text)
            return; // mid-edit: the edit is measured from the selection it started with
        if (edit->hasSelectedText())
            selection = TextRange{edit->selectionStart(), int(edit->selectedText().size())};
        else
            selection = TextRange{edit->cursorPosition(), 0};
    }

    // Builds the whole set anew from the stored settings, so that a flag goes away again when its
    // setting is changed back. Only None and No add a flag here; the other capitalization and
    // correction values leave the hints alone.
    void applyHints()
    {
        Qt::InputMethodHints hints = keyboardHints(keyboardType);
        if (autocapitalization == TextAutocapitalizationType::None)
            hints |= Qt::ImhNoAutoUppercase;
        if (autocorrection == TextAutocorrectionType::No)
            hints |= Qt::ImhNoPredictiveText;
        edit->setInputMethodHints(hints);
    }
};

TextField::TextField(const Rect& frame, QWidget* parent)
    : Control(frame, parent)
    , d(std::make_unique<Private>())
{
    d->edit = new QLineEdit(this);
    d->edit->setFrame(false);
    d->edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    hostEditor(*this, d->edit, d->textColor);
    d->applyHints();
    // Done before the signals are connected, so the setup above cannot run the handlers below.
    layoutSubviews();

    connect(d->edit, &QLineEdit::cursorPositionChanged, this, [this] { d->rememberSelection(); });
    connect(d->edit, &QLineEdit::selectionChanged, this, [this] { d->rememberSelection(); });
    connect(d->edit, &QLineEdit::textEdited, this, [this](const QString& now) {
        if (d->reverting || now == d->text)
            return;
        // Measured from the selection as it was before the keystroke, since rememberSelection
        // ignores signals that come while the two texts differ.
        const TextEdit change = editBetween(d->text, now, d->selection);
        const EditVerdict verdict = askAboutEdit(*this, d->textGeneration, [&] {
            return !d->delegate
                || d->delegate->textFieldShouldChangeCharactersInRange(*this, change.range, change.replacement);
        });
        if (verdict == EditVerdict::Drop)
            return;
        if (verdict == EditVerdict::Undo) {
            // A copy is needed: setText moves the cursor to the end, and as the texts match again
            // by then, rememberSelection would overwrite d->selection with that place.
            const TextRange selection = d->selection;
            d->reverting = true;
            d->edit->setText(d->text);
            if (selection.length > 0)
                d->edit->setSelection(selection.location, selection.length);
            else
                d->edit->setCursorPosition(selection.location);
            d->reverting = false;
            d->selection = selection;
            return;
        }
        // The text must be kept first; rememberSelection returns early as long as it differs from
        // the line edit's.
        d->text = now;
        d->rememberSelection();
        // A target of the event may delete the field, in which case the notification is skipped.
        QPointer<TextField> self = this;
        sendActionsForControlEvents(ControlEventEditingChanged);
        if (self)
            foundation::NotificationCenter::defaultCenter().postNotificationName(
                TextFieldTextDidChangeNotification, QVariant::fromValue<QObject*>(this));
    });
    // The placeholder shows while the field is empty, however it came to be.
    connect(d->edit, &QLineEdit::textChanged, this, [this] { update(); });
    // Only sends the event; it neither clears d->editing nor resigns, so a target that wants
    // Return to close the field has to do that itself.
    connect(d->edit, &QLineEdit::returnPressed, this, [this] {
        QPointer<TextField> self = this;
        const bool agreed = !d->delegate || d->delegate->textFieldShouldReturn(*this);
        if (self && agreed)
            sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    });
}

TextField::~TextField()
{
    // The line edit outlives this object's state while QWidget tears the children down.
    d->edit->removeEventFilter(this);
    // The child is deleted in QWidget's destructor, after d is gone but before QObject drops the
    // connections, so a late signal would otherwise run a lambda that reads d.
    QObject::disconnect(d->edit, nullptr, this, nullptr);
}

TextFieldDelegate* TextField::delegate() const { return d->delegate; }
void TextField::setDelegate(TextFieldDelegate* delegate) { d->delegate = delegate; }

QString TextField::text() const { return d->text; }

// The kept text is replaced before the line edit's, so the cursor signals this causes find both
// equal. QLineEdit sends textEdited for the user's edits only, which is why the delegate is not
// asked; textChanged still comes and repaints the placeholder. The cursor ends up behind the last
// character.
void TextField::setText(const QString& text)
{
    ++d->textGeneration;
    d->text = text;
    d->edit->setText(text);
    d->selection = TextRange{int(text.size()), 0};
}

QString TextField::placeholder() const { return d->placeholder; }

void TextField::setPlaceholder(const QString& placeholder)
{
    d->placeholder = placeholder;
    update();
}

QColor TextField::textColor() const { return d->textColor; }

void TextField::setTextColor(const QColor& colour)
{
    d->textColor = colour;
    setEditorTextColour(d->edit, colour);
}

TextAlignment TextField::textAlignment() const { return d->alignment; }

void TextField::setTextAlignment(TextAlignment alignment)
{
    d->alignment = alignment;
    // setAlignment replaces both axes, so the vertical centring has to be given again each time.
    d->edit->setAlignment(horizontalAlignment(alignment) | Qt::AlignVCenter);
}

TextBorderStyle TextField::borderStyle() const { return d->borderStyle; }

void TextField::setBorderStyle(TextBorderStyle style)
{
    d->borderStyle = style;
    // The style decides the inset of the line edit, so a new one needs layout as well as a
    // repaint.
    layoutSubviews();
    update();
}

// The line edit's echo mode is the only place this setting is stored.
bool TextField::isSecureTextEntry() const { return d->edit->echoMode() == QLineEdit::Password; }
void TextField::setSecureTextEntry(bool secure) { d->edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal); }

KeyboardType TextField::keyboardType() const { return d->keyboardType; }

void TextField::setKeyboardType(KeyboardType type)
{
    d->keyboardType = type;
    d->applyHints();
}

KeyboardAppearance TextField::keyboardAppearance() const { return d->keyboardAppearance; }
void TextField::setKeyboardAppearance(KeyboardAppearance appearance) { d->keyboardAppearance = appearance; }
ReturnKeyType TextField::returnKeyType() const { return d->returnKeyType; }
void TextField::setReturnKeyType(ReturnKeyType type) { d->returnKeyType = type; }

TextAutocapitalizationType TextField::autocapitalizationType() const { return d->autocapitalization; }

void TextField::setAutocapitalizationType(TextAutocapitalizationType type)
{
    d->autocapitalization = type;
    d->applyHints();
}

TextAutocorrectionType TextField::autocorrectionType() const { return d->autocorrection; }

void TextField::setAutocorrectionType(TextAutocorrectionType type)
{
    d->autocorrection = type;
    d->applyHints();
}

TextFieldViewMode TextField::clearButtonMode() const { return d->clearButtonMode; }

// Also called with the unchanged mode when editing begins or ends, because two of the modes depend
// on d->editing. WhileEditing, for instance, hides the button until becomeFirstResponder's
// callback runs this again.
void TextField::setClearButtonMode(TextFieldViewMode mode)
{
    d->clearButtonMode = mode;
    const bool shown = mode == TextFieldViewMode::Always || (mode == TextFieldViewMode::WhileEditing && d->editing)
        || (mode == TextFieldViewMode::UnlessEditing && !d->editing);
    d->edit->setClearButtonEnabled(shown);
    if (!shown)
        return;
    // The line edit's own clear button empties the text unasked; ours asks the delegate first.
    auto* action = d->edit->findChild<QAction*>(QLatin1String(kClearActionName));
    // The mark sits on the action itself, so a newly made action gets hooked and a hooked one is
    // left alone. Hooked twice, a delegate that refuses would be asked twice for one click.
    if (!action || action->property("tdHooked").toBool())
        return;
    action->setProperty("tdHooked", true);
    // Takes off every receiver, Qt's own clearing included, so it has to come before our handler
    // is connected.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this] {
        if (d->text.isEmpty())
            return;
        QPointer<TextField> self = this;
        if (d->delegate && !d->delegate->textFieldShouldClear(*this))
            return;
        if (!self)
            return;
        // setText is silent, so the event and the notification an edit would cause are sent by
        // hand below.
        setText(QString());
        sendActionsForControlEvents(ControlEventEditingChanged);
        if (self)
            foundation::NotificationCenter::defaultCenter().postNotificationName(
                TextFieldTextDidChangeNotification, QVariant::fromValue<QObject*>(this));
    });
}

bool TextField::clearsOnBeginEditing() const { return d->clearsOnBeginEditing; }
void TextField::setClearsOnBeginEditing(bool clears) { d->clearsOnBeginEditing = clears; }

// EnabledChange also arrives when a parent widget is disabled, so editing ends then too, not just
// after a call on the field itself.
void TextField::changeEvent(QEvent* event)
{
    Control::changeEvent(event);
    passFontToEditor(*this, d->edit, event);
    // Qt has taken the keyboard from the disabled editor already where it had it.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && d->editing)
        resignFirstResponder();
}

bool TextField::isEditing() const { return d->editing; }

// A disabled field cannot start editing. The second callback does the work of a begun edit in
// order: clear, refresh the clear button, tell the delegate, send the event.
bool TextField::becomeFirstResponder()
{
    if (!d->editing && !isEnabled())
        return false;
    return beginEditing(
        *this, d->editing, d->edit, [this] { return !d->delegate || d->delegate->textFieldShouldBeginEditing(*this); },
        [this] {
            // Clearing goes through setText, so it asks no textFieldShouldClear and sends no
            // change event.
            if (d->clearsOnBeginEditing && !d->text.isEmpty())
                setText(QString());
            setClearButtonMode(d->clearButtonMode);
            QPointer<TextField> self = this;
            if (d->delegate)
                d->delegate->textFieldDidBeginEditing(*this);
            if (self)
                sendActionsForControlEvents(ControlEventEditingDidBegin);
        });
}

// Mirrors becomeFirstResponder: the delegate is asked first, then the clear button is refreshed
// before the delegate and the targets hear of the end.
bool TextField::resignFirstResponder()
{
    return endEditing(
        *this, d->editing, d->edit, d->resigning,
        [this] { return !d->delegate || d->delegate->textFieldShouldEndEditing(*this); },
        [this] {
            setClearButtonMode(d->clearButtonMode);
            QPointer<TextField> self = this;
            if (d->delegate)
                d->delegate->textFieldDidEndEditing(*this);
            if (self)
                sendActionsForControlEvents(ControlEventEditingDidEnd);
        });
}

// Returning false lets the line edit handle the event as usual; true swallows a press when editing
// was refused, so the line edit never sees it.
bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->edit)
        return Control::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress && !d->editing && !d->edit->hasFocus()) {
        // A press the window system did not focus the field for (one made by the program).
        if (!becomeFirstResponder())
            return true;
    } else {
        // The two conditions cannot both hold, since one needs d->editing false and the other
        // true.
        followEditorFocus(*this, d->edit, event, !d->editing, d->editing && !d->resigning);
    }
    return false;
}

void TextField::layoutSubviews()
{
    const double inset = d->borderStyle == TextBorderStyle::None ? 0 : 6;
    const Size size = frame().size();
    // A bordered field 200 wide gives the line edit 188 starting at 6; one only 10 wide would give
    // -2, which is held at 0.
    d->edit->setGeometry(QRect(int(inset), 0, std::max(0, int(size.width() - 2 * inset)), int(size.height())));
}

void TextField::drawRect(QPainter& painter, const Rect& rect)
{
    Control::drawRect(painter, rect);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit inward puts a pen of width 1 on whole pixels: a 200 by 30 rect becomes a 199 by
    // 29 box at 0.5, 0.5.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (d->borderStyle) {
    case TextBorderStyle::None: break;
    case TextBorderStyle::Line:
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        break;
    case TextBorderStyle::Bezel:
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        // Darker lines over the top and left edges make the box look sunken.
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        break;
    case TextBorderStyle::RoundedRect:
        painter.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box, 6, 6);
        break;
    }
    // Looks at the line edit's text, not the kept one, so the placeholder goes as soon as a
    // character appears, even while the delegate is still being asked.
    if (!d->placeholder.isEmpty() && d->edit->text().isEmpty())
        drawPlaceholder(painter);
    // Painted last so that it fades the border and placeholder too. The line edit is a child
    // widget drawn on top of this, so its text is not covered.
    if (!isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 110));
        painter.drawRect(rect);
    }
}

void TextField::drawPlaceholder(QPainter& painter)
{
    // Where the line edit puts its text, less its own margin.
    const QRectF place = QRectF(d->edit->geometry()).adjusted(2, 0, -2, 0);
    if (place.width() <= 0)
        return;
    // A placeholder too long for the field shows whole, up to a third smaller; beyond that on
    // two lines where the field is tall enough, and only then cut.
    QFont font = this->font();
    // pixelSize() is -1 for a font set in points; such a font is not shrunk by the loop and goes
    // straight on to the width check.
    const int size = std::max(1, font.pixelSize());
    // Whole-number division: 17 gives a floor of 11. The lower bound of 1 keeps setPixelSize from
    // getting 0.
    const int floor = std::max(1, size * 2 / 3);
    while (font.pixelSize() > floor && QFontMetricsF(font).horizontalAdvance(d->placeholder) > place.width())
        font.setPixelSize(font.pixelSize() - 1);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(d->edit->palette().color(QPalette::PlaceholderText));
    const int align = int(horizontalAlignment(d->alignment));
    if (metrics.horizontalAdvance(d->placeholder) <= place.width()) {
        painter.drawText(place, align | Qt::AlignVCenter | Qt::TextSingleLine, d->placeholder);
        return;
    }
    // Centred on the field's middle: in a field 50 high with a line height of 14 it runs from 11
    // to 39. In one 24 high the 28 needed do not fit, and the text is cut instead.
    const QRectF twoLines(place.left(), place.center().y() - metrics.height(), place.width(), 2 * metrics.height());
    if (twoLines.height() <= place.height()
        && QFontMetricsF(font).boundingRect(place, Qt::TextWordWrap | align, d->placeholder).height() <= twoLines.height()) {
        painter.drawText(twoLines, align | Qt::AlignVCenter | Qt::TextWordWrap, d->placeholder);
        return;
    }
    painter.drawText(place, align | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(d->placeholder, Qt::ElideRight, place.width()));
}

} // namespace ui
