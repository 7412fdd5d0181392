#include "imaging/EditorZoom.h"

#include <algorithm>
#include <cmath>

namespace imaging {

EditorZoom EditorZoom::forImage(QSizeF imagePoints, QSizeF scrollBounds)
{
    const double w = imagePoints.width();
    const double h = imagePoints.height();
    // A side of no length gives its term 0, so an image without area never gets a usable ratio.
    const double rw = w > 0 ? (scrollBounds.width() - 10) / w : 0;
    const double rh = h > 0 ? (scrollBounds.height() - 10) / h : 0;
    const double ratio = std::min({rw, rh, 1.0});

    EditorZoom zoom;
    const double side = std::max(w, h);
    zoom.m_contentSize = QSizeF(side, side);
    zoom.m_maximum = 1.0;
    zoom.m_fitRatio = ratio;
    zoom.m_minimum = ratio / 2;
    zoom.m_scale = ratio;
    return zoom;
}

double EditorZoom::doubleTapTarget(double currentScale) const
{
    // The scroll view's scale after an animated zoom to the maximum may miss it by a rounding.
    const bool atMaximum = std::abs(currentScale - m_maximum) <= 1e-9 * std::max(1.0, m_maximum);
    return atMaximum ? m_minimum : m_maximum;
}

QRectF EditorZoom::zoomRectForScale(double scale, QPointF centre, QSizeF scrollFrame)
{
    const double width = scrollFrame.width() / scale;
    const double height = scrollFrame.height() / scale;
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QPointF EditorZoom::toImage(QPointF overlayPoint, double zoom, QPointF contentOffset)
{
    return (overlayPoint + contentOffset) / zoom;
}

} // namespace imaging
