/*
 * Gives the shared picker its three variants: each overrides sendEncoding() to pass the chosen
 * encoding to its own delegate, if one is set at that moment. The previewer's variant adds rows of
 * its own, which actionRows() builds and actionRowChosen() tells apart by position. The "Save As"
 * variant also replaces what closes after a choice.
 */
#include "preview/TextEncodingViewControllers.h"

#include "platform/ui/NavigationController.h"

PreviewTextEncodingViewController::PreviewTextEncodingViewController()
    : TextEncodingPicker(QStringLiteral("Text Encoding"))
{
}

void PreviewTextEncodingViewController::setIsSelFont(bool isSelFont)
{
    m_isSelFont = isSelFont;
    // actionRows() reads the flag, so the tables are refreshed after it is stored, not before.
    refreshTables();
}

QList<TextEncodingPicker::ActionRow> PreviewTextEncodingViewController::actionRows() const
{
    QList<ActionRow> rows{{QStringLiteral("Edit"), QStringLiteral("EditDoc")}};
    // Font has to stay after Edit: actionRowChosen() takes row 0 as Edit and every other row as
    // Font.
    if (m_isSelFont)
        rows.append({QStringLiteral("Font"), QStringLiteral("preferences-font")});
    return rows;
}

void PreviewTextEncodingViewController::actionRowChosen(int row)
{
    if (!m_delegate)
        return;
    if (row == 0)
        m_delegate->editDocument();
    else
        m_delegate->selectFont();
}

void PreviewTextEncodingViewController::sendEncoding(quint32 encoding)
{
    if (m_delegate)
        m_delegate->changeEncoding(encoding);
}

EditTextEncodingViewController::EditTextEncodingViewController()
    : TextEncodingPicker(QStringLiteral("Text Encoding"))
{
}

void EditTextEncodingViewController::sendEncoding(quint32 encoding)
{
    if (m_delegate)
        m_delegate->changeEncoding(encoding);
}

SaveAsTextEncodingViewController::SaveAsTextEncodingViewController()
    : TextEncodingPicker(QStringLiteral("Save As"))
{
}

void SaveAsTextEncodingViewController::sendEncoding(quint32 encoding)
{
    if (m_delegate)
        m_delegate->saveWithEncoding(encoding);
}

// A receiver that could not save has already taken the picker off the stack to keep its
// screen: then nothing more closes.
void SaveAsTextEncodingViewController::closeAfterChoice()
{
    if (ui::NavigationController* nav = navigationController(); nav && nav->viewControllers().contains(this))
        nav->popToRootViewControllerAnimated(true);
}
