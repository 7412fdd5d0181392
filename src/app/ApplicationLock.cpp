/*
 * Covers the window with a password view and holds back input meant for what lies below it.
 * applicationDidBecomeActive makes or reuses the view and engages the lock, which installs an
 * application-wide event filter and watches the keyboard focus. Return in the field leads to
 * textFieldShouldReturn, which refuses, counts a wrong guess or starts a fade whose end releases
 * the lock. The count of failed guesses and the end of a lock-out are kept in the user defaults,
 * so they outlast the running program. The filter, the focus watch and the alerts all meet in
 * keepOnTop and belongsToLock, which settle what stands above and what may be used.
 */
#include "app/ApplicationLock.h"

#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLock.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

constexpr double kFieldWidth = 240;
constexpr double kFieldHeight = 31;
constexpr double kButtonWidth = 100;
constexpr double kButtonHeight = 37;
constexpr double kFadeSeconds = 2.0;

// The view over the window. Every touch ends here: none goes on to the window below.
class LockView : public ui::View {
public:
    explicit LockView(const ui::Rect& frame)
        : ui::View(frame)
    {
        setOpaque(true);
        setBackgroundColor(QColor(0x16, 0x22, 0x3c));
    }

    // Set by makeView before the view enters the window. Layout uses all three without a null
    // check.
    ui::TextField* field = nullptr;
    ui::Button* hintButton = nullptr;
    ui::Label* hintLabel = nullptr;

protected:
    void touchesBegan(const QList<ui::Touch>&) override {}
    void touchesMoved(const QList<ui::Touch>&) override {}
    void touchesEnded(const QList<ui::Touch>&) override {}
    void touchesCancelled(const QList<ui::Touch>&) override {}
    // Qt passes an ignored wheel event on to the parent widget, which here is the window under the
    // lock.
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

    void layoutSubviews() override
    {
        const double w = bounds().width();
        // In a 320 by 480 window the top is 192, so the field stands at (40, 192), the button at
        // (110, 237) and the hint at (20, 286) with a width of 280. The lower limit of 100 takes
        // over in windows less than 250 high.
        const double fieldY = fieldTop();
        field->setFrame(ui::RectMake((w - kFieldWidth) / 2, fieldY, kFieldWidth, kFieldHeight));
        const double buttonY = fieldY + kFieldHeight + 14;
        hintButton->setFrame(ui::RectMake((w - kButtonWidth) / 2, buttonY, kButtonWidth, kButtonHeight));
        hintLabel->setFrame(ui::RectMake(20, buttonY + kButtonHeight + 12, w - 40, 66));
    }

    void drawRect(QPainter& p, const ui::Rect& rect) override
    {
        QLinearGradient shade(0, 0, 0, rect.height());
        shade.setColorAt(0, QColor(0x2a, 0x3f, 0x6e));
        shade.setColorAt(1, QColor(0x0c, 0x13, 0x24));
        p.fillRect(rect, shade);
        drawPadlock(p, QPointF(bounds().width() / 2, fieldTop() - 70));
    }

private:
    // A little above the middle, so the hint has room below on the smallest window.
    double fieldTop() const { return std::max(100.0, bounds().height() * 0.4); }

    static void drawPadlock(QPainter& p, QPointF centre)
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor metal(0xd8, 0xdf, 0xea);
        p.setPen(QPen(metal, 7, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(centre + QPointF(-16, 0));
        shackle.lineTo(centre + QPointF(-16, -14));
        // The box is centred on (0, -14). Starting at 180 degrees, its left end, the arc meets the
        // line just drawn, and the negative sweep carries it over the top to the right side.
        shackle.arcTo(QRectF(centre + QPointF(-16, -30), QSizeF(32, 32)), 180, -180);
        shackle.lineTo(centre + QPointF(16, 0));
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(metal);
        // Drawn after the shackle, so that the body covers its two lower ends.
        p.drawRoundedRect(QRectF(centre + QPointF(-26, -2), QSizeF(52, 40)), 6, 6);
        // The keyhole is painted in the view's dark background colour, over the metal.
        p.setBrush(QColor(0x16, 0x22, 0x3c));
        p.drawEllipse(centre + QPointF(0, 14), 5, 5);
        p.drawRect(QRectF(centre + QPointF(-2, 16), QSizeF(4, 12)));
        p.restore();
    }
};

bool isInput(QEvent::Type type)
{
    // The events that carry a user's action, shortcuts and drops included. Painting, timers,
    // layout and the rest fall to the default and go on, so the screens below stay alive under the
    // lock.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

struct ApplicationLock::Private {
    explicit Private(foundation::Clock& clock)
        : clock(clock)
    {
    }
    // Held by reference: the clock has to outlive the lock.
    foundation::Clock& clock;
    // Held as plain widgets: the application-wide event filter compares them with objects
    // part way through their destruction, which are no longer of any subclass.
    QPointer<ui::Window> window;
    // makeView alone puts a view here, a LockView, and the static casts below depend on that. The
    // pointer turns null by itself when the window takes the view down with it.
    QPointer<QWidget> view;
    struct Alert {
        QPointer<QWidget> alert;
        QPointer<QWidget> panel; // what it stands in, raised with it
    };
    // Alerts that have been deleted leave null pointers here until the next showAlert sweeps them
    // out, so each use tests them first.
    QList<Alert> alerts;
    ui::View* plainView() const { return static_cast<ui::View*>(view.data()); }
    LockView* lockView() const { return static_cast<LockView*>(view.data()); }
    // Stays true through the fade: input below is held back until release().
    bool engaged = false;
    // Set from the right password until release() or a new view.
    bool fading = false;
    // Raising widgets sends events back through the filter, which may call keepOnTop again; this
    // stops the loop.
    bool restacking = false;
};

ApplicationLock::ApplicationLock(foundation::Clock& clock)
    : d(std::make_unique<Private>(clock))
{
}

ApplicationLock::~ApplicationLock()
{
    // Takes the filter out first, so that no event reaches the lock while its view is deleted.
    release();
    if (LockView* old = d->lockView()) {
        d->view = nullptr;
        old->field->setDelegate(nullptr);
        delete old;
    }
}

ui::View* ApplicationLock::m_passwordView() const { return d->plainView(); }
ui::TextField* ApplicationLock::m_lockPassword() const { return d->view ? d->lockView()->field : nullptr; }
ui::Label* ApplicationLock::m_hintLabel() const { return d->view ? d->lockView()->hintLabel : nullptr; }
ui::Button* ApplicationLock::m_hintButton() const { return d->view ? d->lockView()->hintButton : nullptr; }

int ApplicationLock::iLoginAttemptsCounter() const { return defaults().integerForKey(SettingsKeys::LockFailedAttempts); }

bool ApplicationLock::isLocked() const { return d->engaged; }

void ApplicationLock::makeView(ui::Window& window)
{
    if (LockView* old = d->lockView()) {
        // Cleared before the delete: an engaged lock still has its filter installed, and with no
        // view the filter lets the events of the destruction pass without looking at them.
        d->view = nullptr;
        // The field must not report the end of its editing to the lock while it is being
        // destroyed.
        old->field->setDelegate(nullptr);
        delete old;
    }
    auto* view = new LockView(window.bounds());
    view->field = new ui::TextField;
    view->field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    view->field->setSecureTextEntry(true);
    // As a password field does: a guess answered by an alert is not typed on from.
    view->field->setClearsOnBeginEditing(true);
    view->field->setReturnKeyType(ui::ReturnKeyType::Done);
    view->field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    view->field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    view->field->setDelegate(this);
    view->addSubview(view->field);
    view->hintButton = new ui::Button(ui::ButtonType::RoundedRect);
    view->hintButton->addTarget(this, [this](ui::Control& sender) { toggleHint(&sender); }, ui::ControlEventTouchUpInside);
    view->addSubview(view->hintButton);
    view->hintLabel = new ui::Label;
    view->hintLabel->setTextColor(Qt::white);
    view->hintLabel->setTextAlignment(ui::TextAlignment::Center);
    view->hintLabel->setNumberOfLines(0);
    view->addSubview(view->hintLabel);
    window.addSubview(view);
    // Set after addSubview, so the filter does not react to the arrival of the lock's own view.
    d->view = view;
    // Ends the claim of an earlier fade: its finishing handler finds another view, or no fade, and
    // releases nothing.
    d->fading = false;
}

void ApplicationLock::applicationDidBecomeActive(ui::Window* window)
{
    // The lock has been switched off in the settings. The alpha is set here because release() does
    // nothing when the lock is not engaged. The view is kept for later use.
    if (!defaults().boolForKey(SettingsKeys::IsLockEnabled)) {
        if (d->view)
            d->plainView()->setAlpha(0);
        release();
        return;
    }
    if (!window)
        return;
    d->window = window;
    // A view still fading out would go on fading: a new one covers at once.
    if (!d->view || d->view->window() != window->window() || d->fading)
        makeView(*window);
    LockView& view = *d->lockView();
    // A reused view may have been hidden, made transparent or sized for an older window, so size,
    // alpha and visibility are all set again.
    view.setFrame(window->bounds());
    view.layoutIfNeeded();
    view.setAlpha(1);
    view.show();
    // Needs the view in place, since engage() ends by raising it, and comes before the field asks
    // for the keyboard.
    engage();
    // Each activation starts with the hint hidden and its text read afresh, so a changed setting
    // shows.
    view.hintLabel->setHidden(true);
    view.hintLabel->setText(defaults().stringForKey(SettingsKeys::LockHints));
    view.hintButton->setTitle(foundation::localizedString("Hint"), ui::ControlStateNormal);
    view.field->setText(QString());
    view.field->setPlaceholder(foundation::localizedString("<Password>"));
    view.field->becomeFirstResponder();
}

void ApplicationLock::toggleHint(QObject*)
{
    if (LockView* view = d->lockView())
        view->hintLabel->setHidden(!view->hintLabel->isHidden());
}

bool ApplicationLock::textFieldShouldReturn(ui::TextField& textField)
{
    const int allowed = defaults().integerForKey(SettingsKeys::LockAttempts);
    const int minutes = defaults().integerForKey(SettingsKeys::LockTimeout);
    // Taken once, so that the test and the new end of the lock-out use the same moment.
    const QDateTime now = d->clock.now();
    const std::optional<QDateTime> till = defaults().dateForKey(SettingsKeys::LockTillDate);
    // The counter has to go past the limit. With 3 allowed, four wrong guesses are judged and
    // bring it to 4; the fifth Return finds 4 > 3 and starts the lock-out without looking at the
    // text.
    if ((till && *till > now) || iLoginAttemptsCounter() > allowed) {
        // Whatever was typed: a guess during a lock-out only moves its end.
        defaults().setDate(now.addSecs(qint64(minutes) * 60), SettingsKeys::LockTillDate);
        // From here the date alone refuses guesses, and the count starts from nothing when it has
        // passed.
        defaults().setInteger(0, SettingsKeys::LockFailedAttempts);
        defaults().synchronize();
        showAlert(foundation::filledFormat(foundation::localizedString("You have had %d+ unsuccessful login attempts. "
                                                                       "Additional login attempts will be ignored "
                                                                       "during %d minutes!"),
                                           {QString::number(allowed), QString::number(minutes)}));
    } else if (textField.text() == RegisteredSettings::secretForKey(SettingsKeys::LockPassword)) {
        textField.resignFirstResponder();
        // Giving up the keyboard has queued takeKeyboardBack. It must find this flag set, or it
        // would hand the keyboard to the field again during the fade.
        d->fading = true;
        // A guarded copy for the callbacks, which run after this method has returned and may find
        // the view deleted.
        QPointer<QWidget> view = d->view;
        ui::View::animate(kFadeSeconds, [view] { static_cast<ui::View*>(view.data())->setAlpha(0); }, [this, view](bool) {
            // If the program became active again during the fade, a new view covers the window and
            // the flag is cleared. The end of the old fade must not open that new lock.
            if (view && view == d->view && d->fading)
                release();
        });
    } else {
        // Written at once: a wrong guess must count even if the program is killed next.
        defaults().setInteger(iLoginAttemptsCounter() + 1, SettingsKeys::LockFailedAttempts);
        defaults().synchronize();
        showAlert(foundation::localizedString("Application Password is wrong!"));
    }
    return true;
}

void ApplicationLock::showAlert(const QString& message)
{
    auto* alert = new ui::AlertView(foundation::localizedString("Password"), message, nullptr,
                                    foundation::localizedString("OK"));
    alert->show();
    // Drops the alerts that have since been deleted, so the list does not grow with each wrong
    // guess.
    d->alerts.removeIf([](const Private::Alert& a) { return !a.alert; });
    d->alerts.append({alert, alert->superview()});
    // During show() the alert was not yet in the list, so the filter may have raised the lock
    // above it. Now that it is known, this brings it back to the top.
    keepOnTop();
}

void ApplicationLock::engage()
{
    // A second call would connect the focus signal twice.
    if (d->engaged)
        return;
    d->engaged = true;
    // A filter on the application object sees events before the objects they are meant for,
    // whichever window these are in.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // Later: the alert that took the keyboard is not known as the lock's own until its
        // show() has returned.
        QTimer::singleShot(0, this, [this] { takeKeyboardBack(); });
    });
    // Covers what was already in the window, for which no event will come.
    keepOnTop();
}

void ApplicationLock::release()
{
    if (!d->engaged)
        return;
    d->engaged = false;
    d->fading = false;
    // The application object may already be gone when the lock is destroyed.
    if (qApp) {
        qApp->removeEventFilter(this);
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    }
    // Hidden, not deleted: the next activation can use the same view again.
    if (d->view)
        d->view->hide();
}

bool ApplicationLock::belongsToLock(const QObject* object) const
{
    // Climbs the parents, so that a child deep inside the password view or an alert's panel counts
    // as the lock's own. A null object belongs to nothing.
    for (const QObject* o = object; o; o = o->parent()) {
        if (o == d->view)
            return true;
        for (const auto& alert : d->alerts)
            if (alert.alert && (o == alert.alert || o == alert.panel))
                return true;
    }
    return false;
}

void ApplicationLock::keepOnTop()
{
    if (!d->engaged || !d->view || d->restacking)
        return;
    d->restacking = true;
    // The lock goes up first and its alerts after it, in the order they were shown, so the newest
    // ends on top.
    d->view->raise();
    // The lock's own alerts stand above it, so that they can be answered.
    for (const auto& alert : std::as_const(d->alerts))
        if (alert.alert && alert.panel)
            alert.panel->raise();
    d->restacking = false;
}

void ApplicationLock::takeKeyboardBack()
{
    // In a fade the password has been accepted, and the keyboard was given up on purpose.
    if (!d->engaged || d->fading || !d->view)
        return;
    // An open alert of the lock's own may hold the keyboard until it is answered.
    for (const auto& alert : std::as_const(d->alerts))
        if (alert.alert && static_cast<ui::AlertView*>(alert.alert.data())->isVisible())
            return;
    // Null when no widget of the program has the focus; the field asks for it then too.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !belongsToLock(focus))
        d->lockView()->field->becomeFirstResponder();
}

// Returning true withholds an event and false lets it go on. The order of the tests matters:
// stacking and size are dealt with first, then the lock's own events pass, and what is left is
// judged by its window.
bool ApplicationLock::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* window = d->view ? d->view->parentWidget() : nullptr;
    if (!window)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded && watched == window) {
        // Whatever comes into the window (a screen's view, an alert's dimming) goes under the lock.
        keepOnTop();
        // Qt sends ChildAdded at once, when the child may not be fully built or placed, so the
        // order is put right again after the event loop has turned.
        QTimer::singleShot(0, this, [this] { keepOnTop(); });
        return false;
    }
    // Null for objects that are no widgets, such as a QAction or QShortcut. Of their events just
    // Shortcut is withheld further down, so that key commands cannot act behind the lock.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (type == QEvent::ZOrderChange) {
        // Concerns the lock's siblings alone. Reacting to its own view or alerts would answer each
        // raise with another.
        if (widget && widget->parentWidget() == window && !belongsToLock(widget))
            keepOnTop();
        return false;
    }
    if (type == QEvent::Resize && watched == window) {
        // The frame is in the window's coordinates, hence the origin at 0,0. The event then goes
        // on, since the window has its own layout to do.
        d->plainView()->setFrame(ui::Rect(QPointF(0, 0), QSizeF(window->size())));
        d->plainView()->layoutIfNeeded();
        return false;
    }
    if (!isInput(type) || belongsToLock(watched)) {
        // Tab would walk the keyboard out of the lock to the screens below.
        if (type == QEvent::KeyPress && belongsToLock(watched)) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The two Tab keys end here; other keys go on to the field or the alert.
            return key == Qt::Key_Tab || key == Qt::Key_Backtab;
        }
        return false;
    }
    // Events reach the window system's window first and a widget after; the widget decides.
    if (!widget)
        return type == QEvent::Shortcut;
    // Widgets in another top-level window are not covered by the view and keep their input.
    if (widget->window() != window->window())
        return false;
    // Withholding a drag is not enough: it also has to be marked as refused, so that the source is
    // not told the drop was taken. The three event types share QDropEvent as a base, which makes
    // the cast valid.
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
        static_cast<QDropEvent*>(event)->ignore();
    return true;
}
