#include "imaging/SelectRectView.h"

#include <QPainter>
#include <QPolygonF>

SelectRectView::SelectRectView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
{
    setOpaque(false);
    // The handles and the scroll view below take the presses.
    setUserInteractionEnabled(false);
}

SelectRectView::~SelectRectView() = default;

void SelectRectView::drawRect(QPainter& painter, const ui::Rect&)
{
    // Nothing is filled: a widget that paints no background shows what lies below it, and
    // clearing its pixels would punch a hole through the scroll view's picture instead.
    // Lines of one point on whole points stay one pixel wide without smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0.75f, 0.25f, 0.25f, 1.0f), 1));
    painter.drawPolygon(QPolygonF({m_loc00, m_loc10, m_loc11, m_loc01}));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPolygon(QPolygonF({m_loc00 + QPointF(1, 1), m_loc10 + QPointF(1, -1), m_loc11 + QPointF(-1, -1),
                                   m_loc01 + QPointF(-1, 1)}));
}
