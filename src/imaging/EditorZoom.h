#pragma once
// The editor's zoom as the screen sets it up for an image: the scroll view's content size, its
// zoom limits and the scale it opens at, the double tap's target, and the one conversion from
// a point over the scroll view to a point of the image. No widgets: the screen applies these
// numbers to its scroll view.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace imaging {

class EditorZoom {
public:
    // The set-up for an image of `imagePoints` in a scroll view of `scrollBounds`: a square
    // content of the image's longer side, zoom limits ratio / 2 to 1.0, opening at the ratio
    // that fits the image with 10 points to spare, never above 1. The screen calls it again
    // whenever the image's size changes (a quarter turn, a resize, a perspective correction),
    // so that the frame, the content and the handles describe the image being shown.
    static EditorZoom forImage(QSizeF imagePoints, QSizeF scrollBounds);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double scale() const { return m_scale; }
    QSizeF contentSize() const { return m_contentSize; }
    double fitRatio() const { return m_fitRatio; }
    // False when the image has no area or the scroll view is too small to show any of it:
    // the ratio is then 0 or below, and no point can be turned into an image point.
    bool isValid() const { return m_fitRatio > 0; }

    // The scale a double tap zooms to: out to the minimum from the maximum, else in to it.
    double doubleTapTarget(double currentScale) const;
    // The rectangle of the zoomed view to zoom to so that `scale` results, centred on `centre`.
    static QRectF zoomRectForScale(double scale, QPointF centre, QSizeF scrollFrame);

    // The image point under `overlayPoint`, a point over the scroll view (not zoomed, not
    // scrolled) while the scroll view shows the image at `zoom` scrolled to `contentOffset`.
    static QPointF toImage(QPointF overlayPoint, double zoom, QPointF contentOffset);

private:
    double m_minimum = 0;
    double m_maximum = 1.0;
    double m_scale = 0;
    double m_fitRatio = 0;
    QSizeF m_contentSize;
};

} // namespace imaging
