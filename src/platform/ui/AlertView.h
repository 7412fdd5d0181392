#pragma once
// The modal alert: a panel with a title, a message and buttons, centred over the dimmed
// window. It is a view like any other, so callers may add views of their own (a spinner, a
// progress bar, a text field) at frames in the panel's coordinates, make it taller with
// setBounds, and find its buttons among its subviews to move them.
//
// Ownership: make an alert with `new`. Until it is shown it is the caller's to delete. Once
// shown it belongs to itself: after it is dismissed (by a button, or by
// dismissWithClickedButtonIndex) it deletes itself on a later turn of the event loop, after
// the delegate has heard of the dismissal. A caller that needs it past that point holds a
// QPointer and finds it null once it has gone. An alert is shown once.
#include "platform/ui/Control.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace ui {

class AlertView;

// Not owned. A delegate that goes is taken off every alert that still names it, so an alert that
// outlives its screen (the shared busy alert, say) reports to no one rather than to freed memory.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate();
    // The user tapped a button; the alert dismisses itself right after (with that index),
    // unless this call dismissed it already.
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    // The alert is taken away by the system rather than by a button.
    virtual void alertViewCancel(AlertView&) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    // -1 when the alert went without a button (dismissWithClickedButtonIndex(-1)).
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
};

// A button of an alert or an action sheet, among the panel's subviews. Sends
// ControlEventTouchUpInside when a press is released on it.
class AlertButton : public Control {
    Q_OBJECT
public:
    enum class Role { Default, Cancel, Destructive };
    AlertButton(const QString& title, int buttonIndex, Role role, QWidget* parent = nullptr);
    ~AlertButton() override;

    QString title() const { return m_title; }
    int buttonIndex() const { return m_index; }
    Role role() const { return m_role; }

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const QList<Touch>& touches) override;
    void touchesMoved(const QList<Touch>& touches) override;
    void touchesEnded(const QList<Touch>& touches) override;
    void touchesCancelled(const QList<Touch>& touches) override;

private:
    QString m_title;
    int m_index;
    Role m_role;
};

// True for the buttons an alert or a sheet puts among its subviews.
bool isAlertButton(const View* view);

class AlertView : public View {
    Q_OBJECT
public:
    // A null title or message shows none. The cancel button, when there is one, has index 0;
    // the other buttons follow in order.
    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
              const QString& cancelButtonTitle, const QStringList& otherButtonTitles = {});
    ~AlertView() override;

    AlertViewDelegate* delegate() const;
    void setDelegate(AlertViewDelegate* delegate);

    QString title() const;
    void setTitle(const QString& title);
    QString message() const;
    void setMessage(const QString& message);

    // Returns the new button's index.
    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const;
    // 0 when the alert was made with a cancel title, else -1.
    int cancelButtonIndex() const;
    // -1 when there is none.
    int firstOtherButtonIndex() const;
    QString buttonTitleAtIndex(int buttonIndex) const;

    // Lays the panel out (its width, and the height its title, message and buttons need) and
    // puts it on the screen at once; bounds() holds that size when show() returns.
    void show();
    // On the screen: shown and not yet dismissed.
    bool isVisible() const;
    // Takes the alert off the screen without reporting a click; the delegate hears
    // willDismiss and didDismiss with `buttonIndex`. Nothing happens when it is not visible.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    void layoutPanel();
    // Places the title and message; returns where they end.
    double layoutText();
    void refitText();
    struct Private;
    std::unique_ptr<Private> d;
};

namespace detail {

// The dimmed layer that alerts and sheets show on. It covers the whole window they show over
// (the key window, else the active or first visible top-level window, else a window of its
// own) and keeps covering it as the window changes size; touches that miss the panel stop
// here. Shared by AlertView and ActionSheet.
class ModalOverlay : public View {
public:
    // `near` picks the window when given (the view a sheet is shown in).
    static ModalOverlay* create(QWidget* near = nullptr);
    ~ModalOverlay() override;

    // Called after the overlay took a new size.
    std::function<void()> onResize;
    // Called on a touch outside the panel.
    std::function<void()> onTouchOutside;

    // Leaves the screen and deletes itself, with what it carries, on a later turn.
    void close();
    bool isClosing() const { return m_closing; }

protected:
    void layoutSubviews() override;
    void touchesEnded(const QList<Touch>& touches) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalOverlay(QWidget* host, bool ownsHost);
    QPointer<QWidget> m_host;
    bool m_ownsHost;
    bool m_closing = false;
};

} // namespace detail

} // namespace ui
