/*
 * Shows a modal alert on an overlay that covers a window, and supplies the buttons and the overlay
 * that other panels use too. show() tells the delegate, lays out the panel and puts it on a new
 * overlay, whose resize callback keeps it centred. A button turns a touch into a control event,
 * which leads to the delegate's click call. Dismissal runs through shared helpers, with a delegate
 * call before and after. Alert and overlay can each be destroyed first: the overlay's closing flag
 * and the guarded pointers keep either from acting on the other once it is going. A list of live
 * alerts lets a dying delegate detach itself.
 */
#include "platform/ui/AlertView.h"

#include "platform/foundation/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ModalPanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The margins leave 252 for text and stacked buttons; two buttons side by side get (252 - 8) / 2 =
// 122 each.
constexpr double kPanelWidth = 284;
constexpr double kMargin = 16;
constexpr double kTitleGap = 6;
constexpr double kButtonsGap = 20;
constexpr double kButtonHeight = 43;
constexpr double kButtonSpacing = 8;
// An alert without buttons keeps room below its text for what the caller puts there.
constexpr double kRoomWithoutButtons = 64;

// Dark, so that the white spinner and the white progress text that callers add stay legible.
const QColor kPanelColour(0x1e, 0x2e, 0x58, 242);

QFont titleFont() { return boldSystemFontOfSize(17); }
QFont messageFont() { return systemFontOfSize(15); }

} // namespace

// ---------------------------------------------------------------------------------------
// Buttons

AlertButton::AlertButton(const QString& title, int buttonIndex, Role role, QWidget* parent)
    : Control(Rect(), parent)
    , m_title(title)
    , m_index(buttonIndex)
    , m_role(role)
{
}

AlertButton::~AlertButton() = default;

void AlertButton::drawRect(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    switch (m_role) {
    case Role::Default: fill = QColor(0x4a, 0x6e, 0xc8); break;
    case Role::Cancel: fill = QColor(0x35, 0x47, 0x73); break;
    case Role::Destructive: fill = QColor(0xc8, 0x2a, 0x2a); break;
    }
    if (isHighlighted())
        fill = fill.lighter(135);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    painter.setBrush(fill);
    // The half-point inset keeps the 1 wide outline inside the view.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.setPen(Qt::white);
    painter.setFont(boldSystemFontOfSize(16));
    const QString shown = QFontMetricsF(painter.font()).elidedText(m_title, Qt::ElideRight, rect.width() - 12);
    painter.drawText(rect, Qt::AlignCenter, shown);
}

void AlertButton::touchesBegan(const QList<Touch>&)
{
    if (isEnabled())
        setHighlighted(true);
}

void AlertButton::touchesMoved(const QList<Touch>& touches)
{
    // The highlight follows the finger: sliding off clears it, and sliding back sets it again.
    if (isEnabled() && !touches.isEmpty())
        setHighlighted(rect().contains(touches.first().location.toPoint()));
}

void AlertButton::touchesEnded(const QList<Touch>& touches)
{
    // Needs the highlight as well as the position, so a button that was disabled when the touch
    // began doesn't fire.
    const bool inside = isHighlighted() && !touches.isEmpty() && rect().contains(touches.first().location.toPoint());
    setHighlighted(false);
    // Comes last because the action may start taking the panel away; nothing of the button is used
    // after it.
    if (inside)
        sendActionsForControlEvents(ControlEventTouchUpInside);
}

void AlertButton::touchesCancelled(const QList<Touch>&) { setHighlighted(false); }

bool isAlertButton(const View* view) { return qobject_cast<const AlertButton*>(view) != nullptr; }

// ---------------------------------------------------------------------------------------
// The overlay

namespace detail {

namespace {
// Marks a window that create() made for a single alert. Such a window goes when its overlay
// closes, and would take a second panel down with it.
const char* const kOwnWindowProperty = "tdModalWindow";

// Tries the window of `near`, then the key window, the active window and finally the first usable
// top-level window. Null means that none of them is visible and usable.
QWidget* chooseHost(QWidget* near)
{
    if (near && near->window()->isVisible())
        return near->window();
    if (Window* key = Application::sharedApplication().keyWindow(); key && key->window()->isVisible())
        return key->window();
    const auto usable = [](QWidget* w) {
        // Comparing the window type leaves out dialogs, popups and tool tips, which are top-level
        // widgets too.
        return w && w->isVisible() && w->windowType() == Qt::Window && !w->property(kOwnWindowProperty).toBool();
    };
    if (QWidget* active = QApplication::activeWindow(); usable(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (usable(w))
            return w;
    return nullptr;
}
} // namespace

ModalOverlay* ModalOverlay::create(QWidget* near)
{
    if (QWidget* host = chooseHost(near))
        return new ModalOverlay(host, false);
    // Nothing on the screen to cover: the alert comes in a window of its own, the size of the
    // device's screen. Another alert never shows inside it, since it goes with this one.
    auto* own = new View(Rect(QPointF(0, 0), Application::sharedApplication().screenSize()));
    own->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    own->setProperty(kOwnWindowProperty, true);
    own->setWindowTitle(QApplication::applicationName());
    own->show();
    // The overlay is a child of this window and is told that it owns it, so close() deletes the
    // window and the overlay goes as its child.
    return new ModalOverlay(own, true);
}

ModalOverlay::ModalOverlay(QWidget* host, bool ownsHost)
    : View(Rect(QPointF(0, 0), QSizeF(host->size())), host)
    , m_host(host)
    , m_ownsHost(ownsHost)
{
    setBackgroundColor(QColor(0, 0, 0, 110));
    setFocusPolicy(Qt::StrongFocus);
    // A child widget isn't resized along with its parent, so the overlay watches the host's resize
    // events and follows them in eventFilter().
    host->installEventFilter(this);
    show();
    raise();
    // Keys typed while the alert shows are not for the screen below.
    QWidget* focus = QApplication::focusWidget();
    // Focus is taken only from the covered window; a field being edited in another window keeps
    // it.
    if (focus && focus->window() == host->window())
        setFocus(Qt::OtherFocusReason);
}

ModalOverlay::~ModalOverlay()
{
    // Set before the panels are deleted: their destructors check isClosing() and would otherwise
    // call close() on an overlay that is half gone.
    m_closing = true;
    if (m_host)
        m_host->removeEventFilter(this);
    // The panels go while this is still an overlay, so that they see it closing.
    for (View* v : subviews())
        delete v;
}

// Hides the overlay at once but leaves deletion to the event loop, so that a touch handler of one
// of its buttons can still be on the stack. Further calls do nothing.
void ModalOverlay::close()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    if (m_ownsHost && m_host)
        m_host->deleteLater();
    else
        deleteLater();
}

void ModalOverlay::layoutSubviews()
{
    if (onResize)
        onResize();
}

void ModalOverlay::touchesEnded(const QList<Touch>&)
{
    if (onTouchOutside)
        onTouchOutside();
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Position and size are both set anew, so that overlay coordinates stay equal to the host's.
    // The event then goes on to the base class.
    if (watched == m_host && event->type() == QEvent::Resize)
        setFrame(Rect(QPointF(0, 0), QSizeF(m_host->size())));
    return View::eventFilter(watched, event);
}

} // namespace detail

// ---------------------------------------------------------------------------------------
// The alert

namespace {
// Every alert alive, so that a delegate that goes can be taken off those that name it. Alerts
// live on the main thread only, and there are never more than a few.
QList<AlertView*>& liveAlerts()
{
    static QList<AlertView*> alerts;
    return alerts;
}
} // namespace

AlertViewDelegate::~AlertViewDelegate()
{
    // setDelegate() only changes the alert's pointer, not the list, so the loop can run over the
    // list itself.
    for (AlertView* alert : liveAlerts())
        if (alert->delegate() == this)
            alert->setDelegate(nullptr);
}

struct AlertView::Private {
    AlertViewDelegate* delegate = nullptr;
    QString title;
    QString message;
    QList<AlertButton*> buttons; // by index
    int cancelIndex = -1;
    // Stays true once show() has run, while `visible` turns false on dismissal. Text changes look
    // at this one, as the panel has no layout to adjust before it is set.
    bool shown = false;
    bool visible = false;
    // Becomes null by itself when the overlay is destroyed, hence the checks before each use
    // outside the helpers.
    QPointer<detail::ModalOverlay> overlay;
    Rect titleRect;
    Rect messageRect;
};

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : View(Rect(0, 0, kPanelWidth, 0))
    , d(std::make_unique<Private>())
{
    d->title = title;
    d->message = message;
    d->delegate = delegate;
    liveAlerts().append(this);
    // Cancel comes first here, so its index is 0 or, with a null title, -1. It is set before the
    // button is added so that addButtonWithTitle() gives it the Cancel role.
    if (!cancelButtonTitle.isNull()) {
        d->cancelIndex = 0;
        addButtonWithTitle(cancelButtonTitle);
    }
    for (const QString& other : otherButtonTitles)
        addButtonWithTitle(other);
}

AlertView::~AlertView()
{
    // Must happen for every alert that goes, or a delegate destroyed later would follow a dangling
    // pointer.
    liveAlerts().removeOne(this);
    // Deleted by its owner while it shows: the dimming goes with it.
    if (d->overlay && !d->overlay->isClosing())
        d->overlay->close();
}

AlertViewDelegate* AlertView::delegate() const { return d->delegate; }
void AlertView::setDelegate(AlertViewDelegate* delegate) { d->delegate = delegate; }

QString AlertView::title() const { return d->title; }

void AlertView::setTitle(const QString& title)
{
    d->title = title;
    // Before show() the text is only stored; show() measures it.
    if (d->shown)
        refitText();
    update();
}

QString AlertView::message() const { return d->message; }

void AlertView::setMessage(const QString& message)
{
    d->message = message;
    if (d->shown)
        refitText();
    update();
}

int AlertView::addButtonWithTitle(const QString& title)
{
    const int index = int(d->buttons.size());
    const auto role = index == d->cancelIndex ? AlertButton::Role::Cancel : AlertButton::Role::Default;
    // The inner callback looks the delegate up when it runs, so one replaced or cleared after the
    // button was added is respected.
    detail::appendPanelButton(*this, d->buttons, title, role, [this](int tapped) {
        detail::clickPanelButton(*this, tapped, [this, tapped] {
            if (d->delegate)
                d->delegate->alertViewClickedButtonAtIndex(*this, tapped);
        });
    });
    if (d->shown)
        layoutPanel();
    return index;
}

int AlertView::numberOfButtons() const { return int(d->buttons.size()); }
int AlertView::cancelButtonIndex() const { return d->cancelIndex; }

int AlertView::firstOtherButtonIndex() const
{
    // Relies on Cancel being at 0 or absent. With Cancel alone, 1 is not below the size of 1 and
    // the result is -1.
    const int first = d->cancelIndex == 0 ? 1 : 0;
    return first < d->buttons.size() ? first : -1;
}

QString AlertView::buttonTitleAtIndex(int buttonIndex) const { return detail::panelButtonTitle(d->buttons, buttonIndex); }

// Measures title and message, stores their rectangles for drawRect() and returns the y where the
// text ends. A title 20 high and a message 18 high take 16 to 36 and 42 to 60, so the result is
// 60. With neither, it is the top margin, 16.
double AlertView::layoutText()
{
    const double inner = kPanelWidth - 2 * kMargin;
    double y = kMargin;
    d->titleRect = Rect();
    d->messageRect = Rect();
    if (!d->title.isEmpty()) {
        const double h = detail::panelTextHeight(d->title, titleFont(), inner);
        d->titleRect = Rect(kMargin, y, inner, h);
        y += h;
    }
    if (!d->message.isEmpty()) {
        if (!d->title.isEmpty())
            y += kTitleGap;
        const double h = detail::panelTextHeight(d->message, messageFont(), inner);
        d->messageRect = Rect(kMargin, y, inner, h);
        y += h;
    }
    return y;
}

void AlertView::refitText()
{
    // A new title or message takes the room it needs while the alert shows: the buttons and
    // whatever the caller put below the text move with its end, and the panel grows or shrinks.
    const double oldEnd = std::max({kMargin, d->titleRect.bottom(), d->messageRect.bottom()});
    const double delta = layoutText() - oldEnd;
    if (std::abs(delta) < 0.5)
        return;
    // If the text end goes from 60 to 78, a button at 80 moves to 98 and the panel grows by 18.
    // layoutPanel() wouldn't do here: it places only the buttons and resets the height, losing the
    // caller's views and any room made for them. The half-point slack absorbs rounding.
    for (View* view : subviews())
        if (view->frame().top() >= oldEnd - 0.5)
            view->setFrame(view->frame().translated(0, delta));
    setFrame(Rect(frame().topLeft(), Size(frame().width(), frame().height() + delta)));
    if (d->overlay)
        setCenter(d->overlay->bounds().center());
}

// Sets the button frames and the panel's size, leaving the position to the caller. With text
// ending at 60, two buttons stand side by side from 80 to 123 and the height is 139. Three are
// stacked at 80, 131 and 182, for a height of 241.
void AlertView::layoutPanel()
{
    const double inner = kPanelWidth - 2 * kMargin;
    double y = layoutText();
    double height = y + kRoomWithoutButtons;
    if (!d->buttons.isEmpty()) {
        y += kButtonsGap;
        if (d->buttons.size() == 2) {
            const double w = (inner - kButtonSpacing) / 2;
            d->buttons[0]->setFrame(Rect(kMargin, y, w, kButtonHeight));
            d->buttons[1]->setFrame(Rect(kMargin + w + kButtonSpacing, y, w, kButtonHeight));
            y += kButtonHeight;
        } else {
            // Stacked, with Cancel at the bottom.
            QList<AlertButton*> order = d->buttons;
            if (d->cancelIndex >= 0)
                order.append(order.takeAt(d->cancelIndex));
            for (int i = 0; i < order.size(); ++i) {
                if (i > 0)
                    y += kButtonSpacing;
                order[i]->setFrame(Rect(kMargin, y, inner, kButtonHeight));
                y += kButtonHeight;
            }
        }
        height = y + kMargin;
    }
    setFrame(Rect(frame().topLeft(), Size(kPanelWidth, height)));
}

void AlertView::show()
{
    TD_ASSERT_MAIN_THREAD();
    if (d->shown)
        return;
    // Set before the delegate is called, so that a show() from inside willPresentAlertView()
    // returns at once.
    d->shown = true;
    QPointer<AlertView> self = this;
    if (d->delegate)
        d->delegate->willPresentAlertView(*this);
    // The delegate may have deleted the alert in that call; from here on members are used again.
    if (!self)
        return;
    // Comes after the delegate's call, so buttons or text it has just added are measured too.
    layoutPanel();
    auto* overlay = detail::ModalOverlay::create();
    d->overlay = overlay;
    overlay->addSubview(this);
    const auto centre = [this] {
        if (d->overlay)
            setCenter(d->overlay->bounds().center());
    };
    overlay->onResize = centre;
    centre();
    d->visible = true;
    // A field the caller made first responder before showing takes the keyboard now.
    for (TextField* field : findChildren<TextField*>())
        if (field->isEditing()) {
            field->becomeFirstResponder();
            break;
        }
    // Runs on a later turn of the event loop, once show() has returned. It is dropped if the alert
    // is deleted first, and stays silent if the alert has been dismissed by then.
    QTimer::singleShot(0, this, [this] {
        if (d->visible && d->delegate)
            d->delegate->didPresentAlertView(*this);
    });
}

bool AlertView::isVisible() const { return d->visible; }

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    const bool goesOn = detail::beginPanelDismissal(*this, [this, buttonIndex] {
        if (d->delegate)
            d->delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    });
    if (!goesOn)
        return;
    // Cleared before the last step, so the did-dismiss call finds isVisible() false and a pending
    // did-present call is suppressed.
    d->visible = false;
    // A field inside the alert gives up the keyboard before the panel goes; focus held anywhere
    // else is left alone.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    detail::finishPanelDismissal(*this, d->overlay, animated, [self = QPointer<AlertView>(this), buttonIndex] {
        if (self->d->delegate)
            self->d->delegate->alertViewDidDismissWithButtonIndex(*self, buttonIndex);
    });
}

void AlertView::drawRect(QPainter& painter, const Rect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    painter.setBrush(kPanelColour);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 10, 10);
    painter.setPen(Qt::white);
    // Text set before the first layout has an empty rectangle and isn't drawn until it has been
    // measured.
    if (!d->title.isEmpty() && !d->titleRect.isEmpty())
        detail::drawPanelText(painter, d->titleRect, d->title, titleFont());
    if (!d->message.isEmpty() && !d->messageRect.isEmpty())
        detail::drawPanelText(painter, d->messageRect, d->message, messageFont());
}

} // namespace ui
