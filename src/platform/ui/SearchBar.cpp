/*
 * Places a frameless line edit over a capsule that the bar paints itself, and turns the edit's
 * signals and the button's taps into delegate calls. Editing starts through becomeFirstResponder,
 * called by the program or by eventFilter for a click on the field, and ends through
 * resignFirstResponder; the delegate can refuse either. The editing and resigning flags are shared
 * between those two methods and the event filter. layoutSubviews and drawRect each work out the
 * same field geometry, so a change to one needs the same change in the other.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/EditingFocus.h"
#include "platform/ui/Label.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace ui {

namespace {
constexpr double kBarHeight = 44;
constexpr double kPromptHeight = 31;
constexpr double kFieldHeight = 31;
constexpr double kMargin = 6;
constexpr double kCancelWidth = 60;
constexpr double kGlassWidth = 24;
} // namespace

struct SearchBar::Private {
    SearchBarDelegate* delegate = nullptr;
    QLineEdit* edit = nullptr;
    Button* cancel = nullptr;
    QString prompt;
    bool showsCancel = false;
    BarStyle style = BarStyle::Default;
    QColor tint;
    bool editing = false;
    // Handed to endEditing by resignFirstResponder; while it is set, eventFilter no longer reports
    // the field as one whose editing may end.
    bool resigning = false;

    // A valid tint wins over the style; a default-constructed QColor is invalid and so means no
    // tint.
    QColor barColour() const
    {
        if (tint.isValid())
            return tint;
        return style == BarStyle::Default ? QColor(109, 132, 162) : QColor(30, 30, 30);
    }
    // Height taken by the prompt strip. The field and the button are placed below it, so both move
    // down 31 points when a prompt is set.
    double top() const { return prompt.isEmpty() ? 0 : kPromptHeight; }
};

// A frame with no width or no height keeps only its origin and becomes 320 by 44, so 200 by 0
// loses its width too.
SearchBar::SearchBar(const Rect& frame, QWidget* parent)
    : View(frame.isEmpty() ? Rect(frame.x(), frame.y(), 320, kBarHeight) : frame, parent)
    , d(std::make_unique<Private>())
{
    d->edit = new QLineEdit(this);
    d->edit->setFrame(false);
    // Editing starts by a click (see eventFilter) or becomeFirstResponder, never because the
    // window was activated or Tab was pressed.
    d->edit->setFocusPolicy(Qt::NoFocus);
    d->edit->setClearButtonEnabled(true);
    d->edit->setFont(systemFontOfSize(15));
    d->edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    d->edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: black; }"));
    d->edit->installEventFilter(this);
    // The bar is the first responder while its field has the keyboard.
    setFocusProxy(d->edit);
    d->edit->show();
    // textEdited rather than textChanged, which would also report the program's own setText.
    connect(d->edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (d->delegate)
            d->delegate->searchBarTextDidChange(*this, text);
    });
    connect(d->edit, &QLineEdit::returnPressed, this, [this] {
        if (d->delegate)
            d->delegate->searchBarSearchButtonClicked(*this);
    });

    d->cancel = new Button(ButtonType::RoundedRect);
    d->cancel->setTitle(QStringLiteral("Cancel"), ControlStateNormal);
    d->cancel->titleLabel()->setFont(boldSystemFontOfSize(12));
    addSubview(d->cancel);
    d->cancel->setHidden(true);
    d->cancel->addTarget(
        this,
        [this](Control&) {
            if (d->delegate)
                d->delegate->searchBarCancelButtonClicked(*this);
        },
        ControlEventTouchUpInside);
    // Gives the field and the button their places now, without waiting for a later layout.
    layoutSubviews();
}

// The line edit is a child widget, destroyed by the base class after d is gone, so it must stop
// sending its events through this bar first.
SearchBar::~SearchBar() { d->edit->removeEventFilter(this); }

SearchBarDelegate* SearchBar::delegate() const { return d->delegate; }
void SearchBar::setDelegate(SearchBarDelegate* delegate) { d->delegate = delegate; }
QString SearchBar::text() const { return d->edit->text(); }
void SearchBar::setText(const QString& text) { d->edit->setText(text); }
QString SearchBar::placeholder() const { return d->edit->placeholderText(); }
void SearchBar::setPlaceholder(const QString& placeholder) { d->edit->setPlaceholderText(placeholder); }
QString SearchBar::prompt() const { return d->prompt; }

void SearchBar::setPrompt(const QString& prompt)
{
    // Only going from no prompt to a prompt, or back, changes the height: 44 becomes 75 and
    // returns to 44. Swapping one prompt for another gives a change of 0 and leaves the frame
    // alone. The origin stays put, so the bar grows downwards.
    const double before = d->top();
    d->prompt = prompt;
    const double change = d->top() - before;
    const Rect f = frame();
    if (change != 0)
        setFrame(Rect(f.x(), f.y(), f.width(), f.height() + change));
    layoutSubviews();
    update();
}

bool SearchBar::showsCancelButton() const { return d->showsCancel; }

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    d->showsCancel = shows;
    d->cancel->setHidden(!shows);
    layoutSubviews();
}

BarStyle SearchBar::barStyle() const { return d->style; }

void SearchBar::setBarStyle(BarStyle style)
{
    d->style = style;
    update();
}

QColor SearchBar::tintColor() const { return d->tint; }

void SearchBar::setTintColor(const QColor& colour)
{
    d->tint = colour;
    update();
}

bool SearchBar::isEditing() const { return d->editing; }

bool SearchBar::becomeFirstResponder()
{
    // The first callback asks permission, and having no delegate counts as yes; the second tells
    // the delegate that editing has begun. eventFilter relies on the result to decide whether a
    // click goes through.
    return beginEditing(
        *this, d->editing, d->edit, [this] { return !d->delegate || d->delegate->searchBarShouldBeginEditing(*this); },
        [this] {
            if (d->delegate)
                d->delegate->searchBarTextDidBeginEditing(*this);
        });
}

bool SearchBar::resignFirstResponder()
{
    return endEditing(
        *this, d->editing, d->edit, d->resigning,
        [this] { return !d->delegate || d->delegate->searchBarShouldEndEditing(*this); },
        [this] {
            if (d->delegate)
                d->delegate->searchBarTextDidEndEditing(*this);
        });
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->edit)
        return View::eventFilter(watched, event);
    // Double clicks are checked too, since the second press of a quick pair arrives as one and
    // would otherwise get past a refusal. An accepted press returns false and goes on to the line
    // edit.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        !d->editing) {
        // A refused click does not reach the field.
        return !becomeFirstResponder();
    }
    // At most one of the two flags is true: the first while not editing, the second while editing
    // and not already resigning.
    followEditorFocus(*this, d->edit, event, !d->editing, d->editing && !d->resigning);
    return false;
}

void SearchBar::layoutSubviews()
{
    // With a width of 320 and no prompt, the capsule is 308 wide and the line edit starts at x 30,
    // past the glass, 280 wide. Showing Cancel takes 66 points from both and puts the button at x
    // 254, 6 points after the capsule's end. The max calls keep widths from going negative in a
    // narrow bar.
    const Size size = frame().size();
    const double top = d->top() + (kBarHeight - kFieldHeight) / 2;
    const double cancel = d->showsCancel ? kCancelWidth + kMargin : 0;
    const double fieldWidth = std::max(0.0, size.width() - 2 * kMargin - cancel);
    d->edit->setGeometry(QRect(int(kMargin + kGlassWidth), int(top), std::max(0, int(fieldWidth - kGlassWidth - 4)),
                               int(kFieldHeight)));
    d->cancel->setFrame(Rect(size.width() - kMargin - kCancelWidth, top, kCancelWidth, kFieldHeight));
}

void SearchBar::drawRect(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor bar = d->barColour();
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0, bar.lighter(125));
    shade.setColorAt(1, bar);
    painter.fillRect(rect, shade);
    if (!d->prompt.isEmpty()) {
        painter.setFont(boldSystemFontOfSize(13));
        painter.setPen(d->style == BarStyle::Default ? QColor(40, 40, 40) : QColor(Qt::white));
        painter.drawText(Rect(rect.left(), rect.top(), rect.width(), kPromptHeight), Qt::AlignCenter, d->prompt);
    }
    // The field: a white capsule with a magnifying glass, the line edit sits inside it.
    const double top = d->top() + (kBarHeight - kFieldHeight) / 2;
    const double cancel = d->showsCancel ? kCancelWidth + kMargin : 0;
    const Rect field(kMargin, top, std::max(0.0, rect.width() - 2 * kMargin - cancel), kFieldHeight);
    painter.setPen(QPen(bar.darker(150), 1));
    painter.setBrush(Qt::white);
    // The half-point inset centres the 1-point pen inside the capsule's edge, and a radius of half
    // the height makes the ends round.
    painter.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), kFieldHeight / 2, kFieldHeight / 2);
    painter.setPen(QPen(QColor(130, 130, 130), 1.6));
    painter.setBrush(Qt::NoBrush);
    // The glass reaches about 20 points into the capsule, within the 24 that layoutSubviews leaves
    // free before the text.
    const QPointF lens(field.left() + 13, field.center().y() - 1.5);
    painter.drawEllipse(lens, 4.5, 4.5);
    painter.drawLine(lens + QPointF(3.3, 3.3), lens + QPointF(7, 7));
}

} // namespace ui
