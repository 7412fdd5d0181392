#pragma once
// The application's one helper for modal alerts: busy alerts while long work runs (with a
// spinner, and a Cancel button, a progress bar or a line of progress text), plain messages,
// password and search prompts, and the question whether to upload into the folder just
// listed.
//
// It tracks at most one alert: a busy alert, a prompt or the question. While one is held,
// every further tracked request is dropped silently, and screens may not rotate. A held alert
// stays held after the user chose a button (it has left the screen by then) until the caller
// calls hideBusyAlertMessage(), which every caller does once it has handled the button or its
// work has ended. Plain messages are never tracked and always show.
//
// Callers tell the alerts apart by their texts: a busy alert's message is the localised
// "Please wait...", a prompt or the question by its title. The cancel button has index 0. The
// prompts' text field carries the tag 10; the busy alerts' spinner the tag 6 and their progress
// bar or text label the tag 5.
//
// A busy alert keeps the screen awake until the next hide, as one holder among others of the
// idle timer: hiding the alert never lets the screen sleep under another holder.
//
// One instance, made on first use from any thread and never destroyed. Everything else runs
// on the main thread; a worker hands its calls over (foundation::performOnMainThread).
#include <QPointer>
#include <QString>

namespace ui {
class AlertView;
class AlertViewDelegate;
} // namespace ui

class TessadriveAlert {
public:
    static TessadriveAlert& sharedTessadriveAlert();

    TessadriveAlert(const TessadriveAlert&) = delete;
    TessadriveAlert& operator=(const TessadriveAlert&) = delete;

    // A delegate, where one is taken, may be null: the alert then reports its buttons to
    // nobody. It is not owned, and must outlive the alert or the hide that ends it.

    // Shown at once whatever else shows, with "OK"; not tracked.
    void alertWithMessage(const QString& message);
    void alertWithTitle(const QString& title, const QString& message = QString());
    void alertWithMessage(const QString& message, ui::AlertViewDelegate* delegate);

    // Busy alerts: `title` over "Please wait...".
    void showBusyAlertNoCancelMessage(const QString& title);
    void showBusyAlertNoCancelMessage(const QString& title, ui::AlertViewDelegate* delegate);
    void showBusyAlertMessage(const QString& title, ui::AlertViewDelegate* delegate);
    void showBusyAlertMessageWithProgressBar(const QString& title, ui::AlertViewDelegate* delegate);
    void showBusyAlertMessageWithProgressInfo(const QString& title, ui::AlertViewDelegate* delegate);

    // Prompts with "Cancel" and "OK" and a text field that takes the keyboard. When the
    // delegate is also a ui::TextFieldDelegate, it is the field's delegate too.
    // A non-empty `thirdButton` comes after "OK" (such as an OK that also keeps the password).
    void showPasswordAlertMessage(const QString& message, const QString& title, ui::AlertViewDelegate* delegate,
                                  const QString& thirdButton = QString());
    void searchAlertMessage(const QString& title, ui::AlertViewDelegate* delegate);
    // "Upload Here?" with "NO" and "YES".
    void uploadHereAlertMessageDelegate(ui::AlertViewDelegate* delegate);

    // Ends the tracked alert, whatever its kind, without reporting a button; lets the screen
    // sleep again as far as this helper is concerned. Harmless when nothing is held.
    void hideBusyAlertMessage();
    // True exactly when no tracked alert is held.
    bool shouldAutorotate() const;

    // Each does nothing unless the held alert shows the matching view.
    void updateProgress(float fraction);
    void updateProgressInfo(const QString& text);
    void updateAlertTitle(const QString& title);

private:
    TessadriveAlert() = default;

    enum class Kind { BusyNoCancel, Busy, BusyWithProgressBar, BusyWithProgressInfo, Password, Search, UploadHere };
    void showTracked(Kind kind, const QString& title, const QString& message, ui::AlertViewDelegate* delegate,
                     const QString& thirdButton = QString());

    // The tracked alert. An alert deletes itself once it has left the screen, so holding is
    // kept apart from the object: after a button the alert is gone but still held.
    QPointer<ui::AlertView> m_alert;
    bool m_held = false;
};
