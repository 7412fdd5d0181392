#pragma once
// The slide shows' zoom and rotation arithmetic without widgets, beside the zoom range of
// PreviewImageModel: the rectangle a double tap zooms to around the point under it, and what a
// rotation keeps (the horizontal page of the view's width and the fraction beyond it, and the
// centre). Sizes and points are in points; a picture's own coordinates are those of its
// unzoomed image view.
#include "preview/PreviewImageModel.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace preview {

// What the screen reads of its scroll view for the arithmetic.
struct ZoomedScroll {
    QSizeF bounds;         // the scroll view's bounds size
    QPointF contentOffset; // the bounds origin
    QSizeF contentSize;
    double zoomScale = 1;
    QPointF pictureOrigin; // the image view's frame origin in content coordinates (centring moves it)
};

class SlideShowZoomModel {
public:
    // The rectangle (in the picture's coordinates) that fills a view of `frame` size at `scale`.
    static QRectF zoomRectForScale(double scale, QPointF center, QSizeF frame);
    // A point of the scroll view's own (widget) coordinates in the picture's coordinates.
    static QPointF picturePointOf(QPointF inScrollView, const ZoomedScroll& scroll);

    // Before a rotation: the page of the scroll view's width the offset is on, and how far into it.
    void saveBeforeRotation(double contentOffsetX, double boundsWidth);
    int firstVisiblePageIndexBeforeRotation() const { return m_page; }
    float percentScrolledIntoFirstVisiblePage() const { return m_percent; }

    // The middle of the view in the picture's coordinates.
    static QPointF pointToCenterAfterRotation(const ZoomedScroll& scroll);
    static QPointF minimumContentOffset() { return {0, 0}; }
    static QPointF maximumContentOffset(const ZoomedScroll& scroll);
    // The offset that puts `center` (in the picture's coordinates) in the middle of the bounds,
    // kept within the content; `after` is read once the scale to keep is set.
    static QPointF restoredOffset(QPointF center, const ZoomedScroll& after);
    // The saved page and fraction of the new width, at the top.
    QPointF offsetAfterRotation(double boundsWidth) const;

private:
    int m_page = 0;
    float m_percent = 0;
};

} // namespace preview
