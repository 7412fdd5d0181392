/*
 * Builds Qt mouse and key events and delivers them at once with sendEvent. Mouse input goes
 * through send, which finds the child under the point anew for each event; key input goes straight
 * to the widget named, whatever has the focus.
 */
#include "support/Touch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace testsupport {

namespace {

// The deepest visible child under the point, as the window system would pick it.
QWidget* target(QWidget* widget, QPoint& at)
{
    QWidget* child = widget->childAt(at);
    if (!child)
        return widget;
    // Qt expects a position in the receiver's own coordinates, so a child at (10, 20) hit at (15,
    // 25) gets (5, 5).
    at = child->mapFrom(widget, at);
    return child;
}

void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QPoint local = at;
    QWidget* w = target(widget, local);
    const QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

void press(QWidget* widget, QPoint at) { send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void move(QWidget* widget, QPoint to) { send(widget, QEvent::MouseMove, to, Qt::LeftButton); }
// No button is left held: Qt's buttons() leaves out the one just released.
void release(QWidget* widget, QPoint at) { send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton); }

void tap(QWidget* widget, QPoint at)
{
    // A press may delete the widget, for instance by closing its window; the guard then turns null
    // and the release is left out.
    QPointer<QWidget> guard = widget;
    press(widget, at);
    if (guard)
        release(widget, at);
    processEvents(1);
}

void tap(QWidget* widget) { tap(widget, widget->rect().center()); }

void doubleTap(QWidget* widget, QPoint at)
{
    tap(widget, at);
    send(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    release(widget, at);
    processEvents(1);
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The character travels as the event's text, with key code 0; pressKey does the reverse,
        // with a key code and no text.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &up);
    }
}

void pressKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent down(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers);
    QApplication::sendEvent(widget, &up);
}

} // namespace testsupport
