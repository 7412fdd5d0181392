#pragma once
// Input for tests, delivered the way a click or a key press reaches a widget, so that a test
// taps a row or a button through the same path a person's click takes.
#include "support/EventLoop.h"

#include <QPoint>
#include <QString>

class QWidget;

namespace testsupport {

void press(QWidget* widget, QPoint at);
void move(QWidget* widget, QPoint to);
void release(QWidget* widget, QPoint at);
// Press and release at one point; the point is in the widget's coordinates.
void tap(QWidget* widget, QPoint at);
void tap(QWidget* widget); // at its centre
void doubleTap(QWidget* widget, QPoint at);
void typeText(QWidget* widget, const QString& text);
void pressKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace testsupport
