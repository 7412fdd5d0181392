/*
 * Turns the touches on one handle into press, drag and release calls on its delegate. A press sets
 * m_pressed and its end clears it, and moves and releases are passed on only while it is set. The
 * free functions choose the pictures for handles and mode toggle.
 */
#include "imaging/DragView.h"

#include <utility>

DragView::DragView(const ui::Rect& frame, QWidget* parent)
    : ui::ImageView(frame, parent)
{
    // A picture view lets presses through; a handle is there to be pressed.
    setUserInteractionEnabled(true);
}

DragView::~DragView() = default;

void DragView::touchesBegan(const QList<ui::Touch>& touches)
{
    if (touches.isEmpty())
        return;
    m_startLocation = touches.first().location;
    m_pressed = true;
    // Over the other handles where they overlap, so that the pressed one is the one seen.
    raise();
    if (m_delegate)
        m_delegate->changeImage(true, *this);
}

void DragView::touchesMoved(const QList<ui::Touch>& touches)
{
    if (!m_pressed || touches.isEmpty() || !m_delegate)
        return;
    m_delegate->dragViewMoved(touches.first().location, *this);
}

void DragView::touchesEnded(const QList<ui::Touch>&) { endPress(); }

void DragView::touchesCancelled(const QList<ui::Touch>&) { endPress(); }

void DragView::endPress()
{
    // Reads and clears the flag in one step, so a second end or cancel of the same press reports
    // nothing. It is cleared even without a delegate.
    if (!std::exchange(m_pressed, false))
        return;
    if (m_delegate)
        m_delegate->changeImage(false, *this);
}

namespace imaging {

QString handlePictureName(Corner corner, bool isRectangle, bool pressed)
{
    // The free quadrilateral shows this one picture at every corner; a pressed top left handle in
    // rectangle mode gives "cropLeftPressed".
    QString name = QStringLiteral("CropTarget");
    if (isRectangle) {
        switch (corner) {
        case Corner::TopLeft: name = QStringLiteral("cropLeft"); break;
        case Corner::TopRight: name = QStringLiteral("cropUpRight"); break;
        case Corner::BottomLeft: name = QStringLiteral("cropDownLeft"); break;
        case Corner::BottomRight: name = QStringLiteral("cropRight"); break;
        }
    }
    return pressed ? name + QStringLiteral("Pressed") : name;
}

QString togglePictureName(bool isRectangle)
{
    return isRectangle ? QStringLiteral("selTrapecia") : QStringLiteral("selRectangle");
}

} // namespace imaging
