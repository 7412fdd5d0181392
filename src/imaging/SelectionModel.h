#pragma once
// The editor's selection: four corners over the scroll view, an axis-aligned rectangle or a
// free quadrilateral, with the rules a drag of a corner must keep. No widgets: the screen moves
// the handles and the outline to what this holds.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <cstddef>

namespace imaging {

// Named by column then row: 00 top-left, 10 top-right, 01 bottom-left, 11 bottom-right.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

class SelectionModel {
public:
    // Which side of the line through a and b the point p lies on: 0 on the line, opposite
    // signs on the two sides.
    static double side(QPointF p, QPointF a, QPointF b);

    // The corners in the overlay's coordinates.
    QPointF corner(Corner corner) const { return m_corners[index(corner)]; }
    QPointF c00() const { return corner(Corner::TopLeft); }
    QPointF c10() const { return corner(Corner::TopRight); }
    QPointF c01() const { return corner(Corner::BottomLeft); }
    QPointF c11() const { return corner(Corner::BottomRight); }
    void setCorners(QPointF c00, QPointF c10, QPointF c01, QPointF c11);

    // YES rectangle, NO trapezoid; a new selection is a rectangle.
    bool isRectangle() const { return m_isRectangle; }

    // The overlay's bounds: in rectangle mode the corners stay inside them.
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds) { m_bounds = bounds; }

    // Whether the corner may move its centre to `proposedCentre` under the present mode's rules.
    bool accepts(Corner corner, QPointF proposedCentre) const;
    // Moves the corner by `delta` when its new place is accepted (in rectangle mode with its
    // two neighbours, so that the figure stays a rectangle); a refused move changes nothing,
    // the corner is not stopped at the limit. True when it moved.
    bool drag(Corner corner, QPointF delta);

    // To trapezoid: the corners stay. To rectangle: the smallest rectangle whose sides pass
    // through the outermost corner of each side.
    void toggleMode();

    // The opening selection: 10 points inside the image's corners, the image of `imagePoints`
    // shown at `ratio` and scrolled to `contentOffset`.
    void placeInitially(QSizeF imagePoints, double ratio, QPointF contentOffset);
    // The image's own corners at `zoom` and `contentOffset`, wherever they lie on the screen.
    void reset(QSizeF imagePoints, double zoom, QPointF contentOffset);

    // The rectangle-mode crop in image points, with the sides measured in whole points.
    QRectF cropRect(double zoom, QPointF contentOffset) const;
    // A point of the overlay as a point of the image (EditorZoom::toImage).
    QPointF toImage(QPointF overlayPoint, double zoom, QPointF contentOffset) const;
    // The four corners as image points, in the order of Corner.
    std::array<QPointF, 4> cornersInImage(double zoom, QPointF contentOffset) const;

private:
    static constexpr std::size_t index(Corner c) { return std::size_t(c); }
    QPointF& at(Corner c) { return m_corners[index(c)]; }

    std::array<QPointF, 4> m_corners{};
    bool m_isRectangle = true;
    QRectF m_bounds;
};

} // namespace imaging
