/*
 * A text view made for reading only: editing, the inner editors' context menus and every edit
 * action are switched off.
 */
#include "language/MyUITextView.h"

#include <QTextEdit>

MyUITextView::MyUITextView(const ui::Rect& frame, QWidget* parent)
    : ui::TextView(frame, parent)
{
    setEditable(false);
    for (QTextEdit* editor : findChildren<QTextEdit*>())
        editor->setContextMenuPolicy(Qt::NoContextMenu);
}

bool MyUITextView::canPerformAction(const QString&) const { return false; }
