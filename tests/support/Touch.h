#pragma once
// Input for tests, delivered the way a click or a key press reaches a widget, so that a test
// taps a row or a button through the same path a person's click takes.
#include <QPoint>
#include <QString>
#include <chrono>
#include <functional>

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
// Runs what is queued on the main loop (posted calls, zero timers), several turns deep.
void processEvents(int turns = 3);
// Turns the main loop until `done` holds or `timeout` has passed; answers `done` at the end.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace testsupport
