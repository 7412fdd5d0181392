/*
 * Each layout pass lets the base scroll view place its content first and then moves the tile
 * container, so the centring has the last word.
 */
#include "preview/CenteredUIScrollView.h"

CenteredUIScrollView::CenteredUIScrollView(const ui::Rect& frame, QWidget* parent)
    : ui::ScrollView(frame, parent)
{
}

void CenteredUIScrollView::layoutSubviews()
{
    ui::ScrollView::layoutSubviews();
    centreTileContainer();
}

void CenteredUIScrollView::centreTileContainer()
{
    if (!m_tileContainerView)
        return;
    const ui::Size bounds = this->bounds().size();
    ui::Rect frame = m_tileContainerView->frame();
    // A container 300 wide in bounds 500 wide gets x = 100; one as wide or wider starts at 0.
    const double x = frame.width() < bounds.width() ? (bounds.width() - frame.width()) / 2 : 0;
    const double y = frame.height() < bounds.height() ? (bounds.height() - frame.height()) / 2 : 0;
    frame.moveTo(x, y);
    m_tileContainerView->setFrame(frame);
}
