/*
 * Keeps a view's editing state in step with the keyboard focus of the Qt editor it hosts. Once
 * hostEditor has routed the editor's events through the view, followEditorFocus turns focus
 * changes into requests to become or resign first responder, while beginEditing and endEditing ask
 * through callbacks before they change the state. The `editing` and `resigning` flags are the
 * caller's and come in by reference; a callback may destroy the view, so a QPointer is tested
 * before they are touched again.
 */
#include "platform/ui/EditingFocus.h"

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

namespace ui {

void hostEditor(View& view, QWidget* editor, const QColor& textColour)
{
    editor->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, textColour);
    editor->setPalette(palette);
    view.setFont(systemFontOfSize(labelFontSize()));
    editor->setFont(view.font());
    editor->installEventFilter(&view);
    view.setFocusProxy(editor);
}

void passFontToEditor(const View& view, QWidget* editor, const QEvent* event)
{
    if (event->type() == QEvent::FontChange && editor)
        editor->setFont(view.font());
}

void setEditorTextColour(QWidget* editor, const QColor& colour)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, colour);
    editor->setPalette(palette);
}

Qt::Alignment horizontalAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Left: break;
    }
    return Qt::AlignLeft;
}

void followEditorFocus(View& view, QWidget* editor, const QEvent* event, bool mayBegin, bool mayEnd)
{
    // A view that began editing before it was on the screen (as its screen was made) takes the
    // keyboard it asked for once it shows.
    if (event->type() == QEvent::Show && mayEnd) {
        if (!editor->hasFocus() && !view.isCovered())
            editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The refused focus change is undone on a later turn: Qt is still in the middle of it.
    if (event->type() == QEvent::FocusIn && mayBegin) {
        if (!view.becomeFirstResponder()) {
            QPointer<QWidget> edit = editor;
            // With the view as context the call is dropped if the view goes first; the QPointer
            // covers the editor going on its own.
            QTimer::singleShot(0, &view, [edit] {
                if (edit)
                    edit->clearFocus();
            });
        }
    } else if (event->type() == QEvent::FocusOut && mayEnd) {
        const auto reason = static_cast<const QFocusEvent*>(event)->reason();
        // The reasons are tested first, so switching windows or opening a context menu never gets
        // as far as resignFirstResponder.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !view.resignFirstResponder()) {
            QPointer<QWidget> edit = editor;
            QTimer::singleShot(0, &view, [&view, edit] {
                if (edit && !view.isCovered())
                    edit->setFocus(Qt::OtherFocusReason);
            });
        }
    }
}

void releaseEditorFocus(QWidget* editor, bool& resigning)
{
    // clearFocus delivers the FocusOut before it returns, so the flag need only be set around the
    // call.
    resigning = true;
    if (editor->hasFocus())
        editor->clearFocus();
    resigning = false;
}

bool beginEditing(View& view, bool& editing, QWidget* editor, const std::function<bool()>& shouldBegin,
                  const std::function<void()>& didBegin)
{
    if (view.isCovered())
        return false;
    if (editing) {
        editor->setFocus(Qt::OtherFocusReason);
        return true;
    }
    QPointer<View> self = &view;
    const bool agreed = shouldBegin();
    if (!self || !agreed)
        return false;
    // Set before the focus moves: a beginEditing call caused by the FocusIn then takes the branch
    // above and does not ask shouldBegin twice.
    editing = true;
    editor->setFocus(Qt::OtherFocusReason);
    didBegin();
    return true;
}

bool endEditing(QObject& view, bool& editing, QWidget* editor, bool& resigning,
                const std::function<bool()>& shouldEnd, const std::function<void()>& didEnd)
{
    if (!editing)
        return true;
    QPointer<QObject> self = &view;
    if (!shouldEnd())
        return false;
    // `editing` may have gone with the view, so nothing below may run.
    if (!self)
        return true;
    editing = false;
    releaseEditorFocus(editor, resigning);
    didEnd();
    return true;
}

EditVerdict askAboutEdit(QObject& view, const quint64& textGeneration, const std::function<bool()>& delegateAgrees)
{
    // Copied because textGeneration is a live reference: if it is 4 here and the delegate sets a
    // text, making it 5, a refusal gives Drop; still at 4, it gives Undo.
    const quint64 generation = textGeneration;
    QPointer<QObject> self = &view;
    const bool keep = delegateAgrees();
    if (!self)
        return EditVerdict::Drop; // the generation went with the view
    if (keep)
        return EditVerdict::Keep;
    return generation == textGeneration ? EditVerdict::Undo : EditVerdict::Drop;
}

} // namespace ui
