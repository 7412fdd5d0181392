#include "preview/SelectColorView.h"

#include "preview/UIColorIndex.h"

#include <QPainter>

namespace {
constexpr double kLeftGap = 4;
}

SelectColorView::SelectColorView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
{
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setBackgroundColor(Qt::transparent);
    setOpaque(false);
}

void SelectColorView::setColorIndex(int index)
{
    m_colorIndex = index;
    update();
}

void SelectColorView::drawRect(QPainter& painter, const ui::Rect&)
{
    // The whole swatch, not only the part being repainted: a partial repaint must not move the
    // clear strip into the middle of the colour.
    const ui::Rect r = bounds();
    painter.fillRect(ui::Rect(r.x() + kLeftGap, r.y(), r.width() - kLeftGap, r.height()),
                     UIColor_Index::getColorForIndex(m_colorIndex));
}
