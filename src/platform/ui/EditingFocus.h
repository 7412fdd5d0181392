#pragma once
// What views that edit through a Qt editor they host (a line edit, a text edit) share: Qt
// moves the keyboard focus and changes the text on its own, and the view turns those into the
// begin and end of editing and into edits that its delegate may refuse.
#include <QtGlobal>
#include <functional>

class QEvent;
class QObject;
class QWidget;

namespace ui {

class View;

// Follows a focus event of `editor`, which `view` hosts. Focus arriving while `mayBegin`
// begins editing as view.becomeFirstResponder() does, or is taken back on a later turn when
// that is refused. Focus leaving while `mayEnd` ends editing as view.resignFirstResponder()
// does, or comes back on a later turn when that is refused; losing the window's activation or
// a popup ends nothing. Other events are left alone.
void followEditorFocus(View& view, QWidget* editor, const QEvent* event, bool mayBegin, bool mayEnd);

// Takes the keyboard from `editor` with `resigning` set meanwhile, so that the focus loss it
// causes is not taken for the user leaving the editor.
void releaseEditorFocus(QWidget* editor, bool& resigning);

// What becomes of an edit the user made in the editor once the delegate has been asked.
enum class EditVerdict {
    Keep,
    Undo, // refused: the editor goes back to the text from before
    Drop, // nothing more to do: the view went meanwhile, or the delegate set a text of its own
};

// Asks `delegateAgrees` about an edit of `view`'s text. The view's `textGeneration` moves on
// with every text the program sets, which tells a delegate that replaced the text apart from
// one that only refused.
[[nodiscard]] EditVerdict askAboutEdit(QObject& view, const quint64& textGeneration,
                                       const std::function<bool()>& delegateAgrees);

} // namespace ui
