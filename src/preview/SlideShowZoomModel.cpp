/*
 * Pure arithmetic between three coordinate systems: the scroll view's own, its content's, and the
 * unzoomed picture's. A rotation is bridged either by the saved page and fraction or by the
 * picture point at the centre, each taken from the old bounds and turned into an offset for the
 * new ones.
 */
#include "preview/SlideShowZoomModel.h"

#include <algorithm>
#include <cmath>

namespace preview {

QRectF SlideShowZoomModel::zoomRectForScale(double scale, QPointF center, QSizeF frame)
{
    // A larger scale shows less of the picture: a 320 by 480 frame at scale 2 covers 160 by 240.
    // The scale must not be 0.
    const QSizeF size(frame.width() / scale, frame.height() / scale);
    return {QPointF(center.x() - size.width() / 2, center.y() - size.height() / 2), size};
}

QPointF SlideShowZoomModel::picturePointOf(QPointF inScrollView, const ZoomedScroll& scroll)
{
    return (inScrollView + scroll.contentOffset - scroll.pictureOrigin) / scroll.zoomScale;
}

void SlideShowZoomModel::saveBeforeRotation(double x, double w)
{
    if (x >= 0 && w > 0) {
        m_page = int(std::floor(x / w));
        // Offset 800 on width 320 is page 2 and fraction 0.5, which offsetAfterRotation turns into
        // 1200 on width 480.
        m_percent = float((x - m_page * w) / w);
    } else {
        m_page = 0;
        m_percent = w > 0 ? float(x / w) : 0.f;
    }
}

QPointF SlideShowZoomModel::pointToCenterAfterRotation(const ZoomedScroll& scroll)
{
    return picturePointOf(QPointF(scroll.bounds.width() / 2, scroll.bounds.height() / 2), scroll);
}

QPointF SlideShowZoomModel::maximumContentOffset(const ZoomedScroll& scroll)
{
    return {scroll.contentSize.width() - scroll.bounds.width(), scroll.contentSize.height() - scroll.bounds.height()};
}

QPointF SlideShowZoomModel::restoredOffset(QPointF center, const ZoomedScroll& after)
{
    const QPointF inContent = center * after.zoomScale + after.pictureOrigin;
    QPointF offset = inContent - QPointF(after.bounds.width() / 2, after.bounds.height() / 2);
    // A content smaller than the bounds has a negative maximum: the minimum wins.
    const QPointF least = minimumContentOffset();
    const QPointF most = maximumContentOffset(after);
    offset.setX(std::max(least.x(), std::min(most.x(), offset.x())));
    offset.setY(std::max(least.y(), std::min(most.y(), offset.y())));
    return offset;
}

QPointF SlideShowZoomModel::offsetAfterRotation(double boundsWidth) const
{
    return {(m_page + double(m_percent)) * boundsWidth, 0};
}

} // namespace preview
