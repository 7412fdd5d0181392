#pragma once
// Typing as the window system does it: each key goes to the window, and Qt hands it on to the
// widget that holds the window's keyboard focus (the window itself when none does). A test
// that types this way finds out where the keys really go.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace testsupport {

inline void typeIntoWindow(QWidget* window, const QString& text)
{
    QWindow* handle = window->window()->windowHandle();
    if (!handle)
        return;
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(handle, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(handle, &up);
    }
}

} // namespace testsupport
