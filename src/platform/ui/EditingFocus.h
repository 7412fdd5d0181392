#pragma once
// What views that edit through a Qt editor they host (a line edit, a text edit) share: Qt
// moves the keyboard focus and changes the text on its own, and the view turns those into the
// begin and end of editing and into edits that its delegate may refuse.
#include <Qt>
#include <QtGlobal>
#include <functional>

class QColor;
class QEvent;
class QObject;
class QWidget;

namespace ui {

class View;
enum class TextAlignment;

// Readies `editor`, the child of `view` that does its editing: no background of its own, text
// in `textColour` and the view's font (the system font to begin with), the keyboard only from
// a click or from the program (never because the window came to the front), its events
// through `view`'s event filter, and the view's keyboard focus passed on to it.
void hostEditor(View& view, QWidget* editor, const QColor& textColour);
// Called from the view's changeEvent: a new font of the view becomes the editor's, so that
// the font has one source whoever sets it (Qt's own fonts for editors would not follow it).
void passFontToEditor(const View& view, QWidget* editor, const QEvent* event);
void setEditorTextColour(QWidget* editor, const QColor& colour);
// The editor's flag for a text alignment, across its width.
Qt::Alignment horizontalAlignment(TextAlignment alignment);

// Follows a focus event of `editor`, which `view` hosts. Focus arriving while `mayBegin`
// begins editing as view.becomeFirstResponder() does, or is taken back on a later turn when
// that is refused. Focus leaving while `mayEnd` ends editing as view.resignFirstResponder()
// does, or comes back on a later turn when that is refused (unless the view is covered by
// then); losing the window's activation or a popup ends nothing. The editor showing while
// `mayEnd` (editing began before it was on the screen) takes the keyboard. Other events are
// left alone.
void followEditorFocus(View& view, QWidget* editor, const QEvent* event, bool mayBegin, bool mayEnd);

// Takes the keyboard from `editor` with `resigning` set meanwhile, so that the focus loss it
// causes is not taken for the user leaving the editor.
void releaseEditorFocus(QWidget* editor, bool& resigning);

// Begins editing in `view` once `shouldBegin` (the delegate) agrees: `editing` is set, `editor`
// takes the keyboard and `didBegin` tells of it. While editing already, the editor only takes
// the keyboard. False when refused, when the view is covered, or when the view went meanwhile.
bool beginEditing(View& view, bool& editing, QWidget* editor, const std::function<bool()>& shouldBegin,
                  const std::function<void()>& didBegin);

// Ends the editing in `view` once `shouldEnd` (the delegate) agrees: `editing` is cleared, the
// editor gives the keyboard up (see releaseEditorFocus) and `didEnd` tells of it. False only
// when refused; a view that went meanwhile has ended.
bool endEditing(QObject& view, bool& editing, QWidget* editor, bool& resigning,
                const std::function<bool()>& shouldEnd, const std::function<void()>& didEnd);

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
