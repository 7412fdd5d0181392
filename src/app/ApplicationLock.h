#pragma once
// The lock that guards the library: a view over the whole window that asks for the lock
// password at every activation while the lock is on, counts wrong entries and, past the
// allowed number, ignores entries for a number of minutes. The counter and the end of the
// lock-out are settings, so quitting the program changes neither.
#include "platform/ui/TextField.h"

#include <QObject>
#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class Button;
class Label;
class View;
class Window;
} // namespace ui

class ApplicationLock : public QObject, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    // The time of lock-outs comes from `clock`, which outlives the lock.
    explicit ApplicationLock(foundation::Clock& clock);
    ~ApplicationLock() override;

    // Covers `window` with the lock view when the lock is on, with an empty field that takes
    // the keyboard and the hint hidden; makes the view transparent when it is off.
    void applicationDidBecomeActive(ui::Window* window);

    // Shows the hint when it is hidden, hides it when it shows.
    void toggleHint(QObject* sender = nullptr);
    // Checks the typed password, or answers with the lock-out; always true.
    bool textFieldShouldReturn(ui::TextField& textField) override;

    // The views; null until the lock has first been shown.
    ui::View* m_passwordView() const;
    ui::TextField* m_lockPassword() const;
    ui::Label* m_hintLabel() const;
    ui::Button* m_hintButton() const;

    // Wrong entries since the last lock-out.
    int iLoginAttemptsCounter() const;
    // The view covers the window and nothing under it takes input; false once the fade that
    // follows the right password has ended.
    bool isLocked() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeView(ui::Window& window);
    void engage();
    void release();
    void showAlert(const QString& message);
    void keepOnTop();
    void takeKeyboardBack();
    bool belongsToLock(const QObject* object) const;

    struct Private;
    std::unique_ptr<Private> d;
};
