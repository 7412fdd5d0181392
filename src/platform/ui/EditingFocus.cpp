#include "platform/ui/EditingFocus.h"

#include "platform/ui/View.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

namespace ui {

void followEditorFocus(View& view, QWidget* editor, const QEvent* event, bool mayBegin, bool mayEnd)
{
    // The refused focus change is undone on a later turn: Qt is still in the middle of it.
    if (event->type() == QEvent::FocusIn && mayBegin) {
        if (!view.becomeFirstResponder()) {
            QPointer<QWidget> edit = editor;
            QTimer::singleShot(0, &view, [edit] {
                if (edit)
                    edit->clearFocus();
            });
        }
    } else if (event->type() == QEvent::FocusOut && mayEnd) {
        const auto reason = static_cast<const QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !view.resignFirstResponder()) {
            QPointer<QWidget> edit = editor;
            QTimer::singleShot(0, &view, [edit] {
                if (edit)
                    edit->setFocus(Qt::OtherFocusReason);
            });
        }
    }
}

void releaseEditorFocus(QWidget* editor, bool& resigning)
{
    resigning = true;
    if (editor->hasFocus())
        editor->clearFocus();
    resigning = false;
}

EditVerdict askAboutEdit(QObject& view, const quint64& textGeneration, const std::function<bool()>& delegateAgrees)
{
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
