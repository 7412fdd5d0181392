/*
 * Builds modal alerts and keeps hold of at most one of them. Plain messages are made, shown and
 * let go; the other requests pass through one routine that takes the hold, builds the alert, shows
 * it, then makes room for a text field, spinner or progress view and places it. Later updates find
 * those views by tag in the held alert. The hold is a flag beside a guarded pointer, so it
 * outlasts the alert object until the hide clears both, and a caller must hide before the next
 * tracked alert can appear.
 */
#include "app/TessadriveAlert.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "platform/system/IdleTimer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"

namespace {

// Shared by the progress bar and the progress label. An alert gets one or the other, and the
// update methods tell them apart by a cast to the view's class.
constexpr int kProgressTag = 5;
constexpr int kSpinnerTag = 6;
constexpr int kTextFieldTag = 10;


} // namespace

// Initialisation of a local static is thread-safe, so racing first calls get the same object. As
// it is never deleted, code that runs during process exit can still reach it.
TessadriveAlert& TessadriveAlert::sharedTessadriveAlert()
{
    // The first call may come from any thread; the instance lives as long as the process.
    static TessadriveAlert* const instance = new TessadriveAlert;
    return *instance;
}

void TessadriveAlert::alertWithMessage(const QString& message) { alertWithMessage(message, nullptr); }

void TessadriveAlert::alertWithMessage(const QString& message, ui::AlertViewDelegate* delegate)
{
    auto* alert = new ui::AlertView(QString(), message, delegate, foundation::localizedString("OK"));
    alert->show();
}

void TessadriveAlert::alertWithTitle(const QString& title, const QString& message)
{
    auto* alert = new ui::AlertView(title, message, nullptr, foundation::localizedString("OK"));
    alert->show();
}

void TessadriveAlert::showBusyAlertNoCancelMessage(const QString& title) { showBusyAlertNoCancelMessage(title, nullptr); }

void TessadriveAlert::showBusyAlertNoCancelMessage(const QString& title, ui::AlertViewDelegate* delegate)
{
    showTracked(Kind::BusyNoCancel, title, foundation::localizedString("Please wait..."), delegate);
}

void TessadriveAlert::showBusyAlertMessage(const QString& title, ui::AlertViewDelegate* delegate)
{
    showTracked(Kind::Busy, title, foundation::localizedString("Please wait..."), delegate);
}

void TessadriveAlert::showBusyAlertMessageWithProgressBar(const QString& title, ui::AlertViewDelegate* delegate)
{
    showTracked(Kind::BusyWithProgressBar, title, foundation::localizedString("Please wait..."), delegate);
}

void TessadriveAlert::showBusyAlertMessageWithProgressInfo(const QString& title, ui::AlertViewDelegate* delegate)
{
    showTracked(Kind::BusyWithProgressInfo, title, foundation::localizedString("Please wait..."), delegate);
}

void TessadriveAlert::showPasswordAlertMessage(const QString& message, const QString& title,
                                               ui::AlertViewDelegate* delegate, const QString& thirdButton)
{
    showTracked(Kind::Password, title, message, delegate, thirdButton);
}

void TessadriveAlert::searchAlertMessage(const QString& title, ui::AlertViewDelegate* delegate)
{
    showTracked(Kind::Search, title, QString(), delegate);
}

void TessadriveAlert::uploadHereAlertMessageDelegate(ui::AlertViewDelegate* delegate)
{
    showTracked(Kind::UploadHere, foundation::localizedString("Upload Here?"), foundation::localizedString("You can Upload later via the Action menu"), delegate);
}

// Order matters here: the hold comes first, then the prompt's field, show(), the growth of the
// frame, and last the busy views, whose places are worked out from the grown height.
void TessadriveAlert::showTracked(Kind kind, const QString& title, const QString& message, ui::AlertViewDelegate* delegate,
                                  const QString& thirdButton)
{
    if (m_held)
        return;

    const bool busy = kind == Kind::BusyNoCancel || kind == Kind::Busy || kind == Kind::BusyWithProgressBar
        || kind == Kind::BusyWithProgressInfo;
    const bool prompt = kind == Kind::Password || kind == Kind::Search;
    // Stays empty for BusyNoCancel, which thus passes neither a cancel title nor other buttons.
    QString cancel;
    QStringList others;
    if (kind == Kind::UploadHere) {
        cancel = foundation::localizedString("NO");
        others << foundation::localizedString("YES");
    } else if (kind != Kind::BusyNoCancel) {
        cancel = foundation::localizedString("Cancel");
        if (prompt)
            others << foundation::localizedString("OK");
        if (!thirdButton.isEmpty())
            others << thirdButton;
    }
    auto* alert = new ui::AlertView(title, message, delegate, cancel, others);
    // The hold is taken before the field asks for the keyboard and before show(), so a tracked
    // request made from within either is dropped instead of replacing this alert.
    m_alert = alert;
    m_held = true;

    if (prompt) {
        const bool password = kind == Kind::Password;
        // The password field starts lower because its prompt can carry a message under the title;
        // a search passes an empty one.
        auto* field = new ui::TextField(password ? ui::RectMake(16, 83, 252, 25) : ui::RectMake(16, 48, 252, 25));
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setKeyboardAppearance(ui::KeyboardAppearance::Alert);
        field->setKeyboardType(ui::KeyboardType::Default);
        field->setSecureTextEntry(password);
        field->setReturnKeyType(password ? ui::ReturnKeyType::Done : ui::ReturnKeyType::Search);
        field->setTag(kTextFieldTag);
        // The cast goes sideways between two interfaces of the same object. It yields null for a
        // null delegate or one that does not handle text fields, and the field then has no
        // delegate.
        field->setDelegate(dynamic_cast<ui::TextFieldDelegate*>(delegate));
        field->becomeFirstResponder();
        alert->addSubview(field);
    }

    alert->show();

    // Extra height for the added views. The switch names each kind and has no default, so a
    // compiler that checks enum switches can point out a new kind left out here.
    double growth = 0;
    switch (kind) {
    case Kind::Busy:
    case Kind::Password:
    case Kind::Search: growth = 50; break;
    case Kind::BusyWithProgressBar: growth = 90; break;
    case Kind::BusyWithProgressInfo: growth = 110; break;
    case Kind::BusyNoCancel:
    case Kind::UploadHere: break;
    }
    if (growth > 0) {
        // Buttons move down by as much as the alert grows, which keeps their distance from the
        // bottom edge. With a growth of 90, a button at y 100 goes to 190 and the gap opens above
        // it.
        for (ui::View* view : alert->subviews())
            if (ui::isAlertButton(view))
                view->setFrame(view->frame().translated(0, growth));
        const ui::Rect bounds = alert->bounds();
        alert->setBounds(ui::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height() + growth));
    }
    // In practice this concerns the password prompt, since a search has no message.
    if (prompt && message.contains(QLatin1Char('\n'))) {
        // The field's place suits a message of one line; one of several lines (a refusal said
        // above the login) would run under it, so the field then sits just above the buttons.
        double buttonsTop = alert->bounds().height();
        for (ui::View* view : alert->subviews())
            if (ui::isAlertButton(view))
                buttonsTop = std::min(buttonsTop, view->frame().y());
        if (ui::View* field = alert->viewWithTag(kTextFieldTag)) {
            const ui::Rect frame = field->frame();
            // Leaves 12 units between field and buttons: with buttons at 200 and a field 25 high,
            // the field goes to 163 and ends at 188. It is only ever moved down, so a short alert
            // keeps the original place.
            const double lowest = buttonsTop - frame.height() - 12;
            if (lowest > frame.y())
                field->setFrame(ui::RectMake(frame.x(), lowest, frame.width(), frame.height()));
        }
    }
    // Read after the growth, because the places below are measured up from the final bottom edge.
    const double height = alert->bounds().height();

    // Prompts and the question end here, so they get no spinner and do not hold the idle timer.
    if (!busy)
        return;
    // This fixed place serves BusyNoCancel, which was not grown. The other kinds stack upwards
    // from the bottom: at a height of 250 with a progress bar, the spinner covers 110 to 140 and
    // the bar 160 to 184.
    ui::Rect spinnerFrame = ui::RectMake(125, 92, 30, 30);
    if (kind == Kind::Busy)
        spinnerFrame = ui::RectMake(125, height - 100, 30, 30);
    else if (kind == Kind::BusyWithProgressBar)
        spinnerFrame = ui::RectMake(125, height - 140, 30, 30);
    else if (kind == Kind::BusyWithProgressInfo)
        spinnerFrame = ui::RectMake(125, height - 160, 30, 30);
    auto* spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(spinnerFrame);
    spinner->setTag(kSpinnerTag);
    alert->addSubview(spinner);
    spinner->startAnimating();
    if (kind == Kind::BusyWithProgressBar) {
        auto* bar = new ui::ProgressView(ui::ProgressViewStyle::Default);
        bar->setFrame(ui::RectMake(40, height - 90, 200, 24));
        bar->setProgress(0);
        bar->setTag(kProgressTag);
        alert->addSubview(bar);
    } else if (kind == Kind::BusyWithProgressInfo) {
        auto* label = new ui::Label(ui::RectMake(40, height - 120, 200, 24));
        label->setText(QString());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(Qt::white);
        label->setBackgroundColor(Qt::transparent);
        label->setTag(kProgressTag);
        alert->addSubview(label);
    }
    // The helper itself is the holder's key, so the release in hideBusyAlertMessage() must pass
    // the same pointer.
    sys::IdleTimer::shared().setDisabled(this, true);
}

void TessadriveAlert::hideBusyAlertMessage()
{
    // Null when the alert has already deleted itself after a button; the hold and the idle timer
    // must still be released below.
    if (m_alert) {
        if (auto* spinner = qobject_cast<ui::ActivityIndicatorView*>(m_alert->viewWithTag(kSpinnerTag)))
            spinner->stopAnimating();
        // The field's delegate may run code of its own here.
        if (auto* field = qobject_cast<ui::TextField*>(m_alert->viewWithTag(kTextFieldTag)))
            field->resignFirstResponder();
        // Checked again because the field's delegate may have brought the alert down, which clears
        // the guarded pointer. The index -1 stands for no button.
        if (m_alert && m_alert->isVisible())
            m_alert->dismissWithClickedButtonIndex(-1, false);
    }
    m_alert.clear();
    // Cleared only after the dismissal, so a tracked request made by a delegate during it is still
    // dropped.
    m_held = false;
    // Only this helper's hold ends: web sharing may still keep the screen awake.
    sys::IdleTimer::shared().setDisabled(this, false);
}

// Follows the flag and not the pointer, so rotation stays blocked after a button until the caller
// hides.
bool TessadriveAlert::shouldAutorotate() const { return !m_held; }

void TessadriveAlert::updateProgress(float fraction)
{
    // Progress may still arrive after Cancel has removed the alert; it is then ignored.
    if (!m_alert)
        return;
    if (auto* bar = qobject_cast<ui::ProgressView*>(m_alert->viewWithTag(kProgressTag)))
        bar->setProgress(fraction);
}

void TessadriveAlert::updateProgressInfo(const QString& text)
{
    if (!m_alert)
        return;
    // The cast fails on a progress bar, so text sent to that kind of alert changes nothing.
    if (auto* label = qobject_cast<ui::Label*>(m_alert->viewWithTag(kProgressTag)))
        label->setText(text);
}

void TessadriveAlert::updateAlertTitle(const QString& title)
{
    // Needs no tag, so it works for a prompt or the question as well as a busy alert.
    if (m_alert)
        m_alert->setTitle(title);
}
