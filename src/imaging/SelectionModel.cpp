/*
 * Keeps the four corners of the selection in the overlay's coordinates, decides which drags are
 * allowed and converts the result to the image's own coordinates. A drag goes through accepts
 * first; in rectangle mode the two neighbouring corners then follow the moved one, while in free
 * mode it moves alone. Placing, resetting and switching modes write the corners without that test.
 * Zoom and content offset are passed in by the caller and must be those the corners are currently
 * shown under.
 */
#include "imaging/SelectionModel.h"

#include "imaging/EditorZoom.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// Rectangle mode's test: the lower edges inside, the upper edges outside, as the screen's
// point-in-rectangle test decides. A band of no width holds no point.
bool containsHalfOpen(double x, double y, double width, double height, QPointF p)
{
    return p.x() >= x && p.x() < x + width && p.y() >= y && p.y() < y + height;
}

// Opposite sides of a rectangle stay this far apart.
constexpr double kMinimumSide = 20;

} // namespace

// The sign tells on which side of the line through a and b the point lies, and 0 means on it. With
// a (0,100) and b (100,0), the point (0,0) gives -10000 and (100,100) gives 10000. Swapping a and
// b flips the sign.
double SelectionModel::side(QPointF p, QPointF a, QPointF b)
{
    return (a.y() - b.y()) * p.x() + (b.x() - a.x()) * p.y() + a.x() * b.y() - b.x() * a.y();
}

// The order is row by row, not round the outline: top left, top right, bottom left, bottom right.
void SelectionModel::setCorners(QPointF c00, QPointF c10, QPointF c01, QPointF c11)
{
    m_corners = {c00, c10, c01, c11};
}

bool SelectionModel::accepts(Corner corner, QPointF n) const
{
    const QPointF c00 = this->c00(), c10 = this->c10(), c01 = this->c01(), c11 = this->c11();
    if (m_isRectangle) {
        const double bx = m_bounds.x(), by = m_bounds.y(), bw = m_bounds.width(), bh = m_bounds.height();
        const double d = kMinimumSide;
        switch (corner) {
        case Corner::TopLeft: return containsHalfOpen(bx, by, c11.x() - d, c11.y() - d, n);
        case Corner::BottomLeft: return containsHalfOpen(bx, c00.y() + d, c11.x() - d, bh - c00.y() - d, n);
        case Corner::TopRight: return containsHalfOpen(c00.x() + d, by, bw - c00.x() - d, c11.y() - d, n);
        case Corner::BottomRight:
            // The extent is measured from the shifted start, so the range ends at the bounds'
            // size: with c00 at (10,10) and bounds of 320 x 480 from the origin, x runs from 30 to
            // below 320 and y from 30 to below 480.
            return containsHalfOpen(c00.x() + d, c00.y() + d, bw - c00.x() - d, bh - c00.y() - d, n);
        }
        return false;
    }
    // A corner may lie on the line through its neighbours, not beyond it, and stays strictly
    // in order with them.
    switch (corner) {
    // With c01 (0,100) and c10 (100,0), the point (50,50) lies on the line and passes, while
    // (60,60) gives 2000 and is refused. The refused sign alternates between the cases because
    // corners facing each other lie on opposite sides of their diagonal. The bounds play no part
    // in this mode.
    case Corner::TopLeft: return !(side(n, c01, c10) > 0 || n.x() >= c10.x() || n.y() >= c01.y());
    case Corner::BottomLeft: return !(side(n, c00, c11) < 0 || n.x() >= c11.x() || n.y() <= c00.y());
    case Corner::TopRight: return !(side(n, c00, c11) > 0 || n.x() <= c00.x() || n.y() >= c11.y());
    case Corner::BottomRight: return !(side(n, c01, c10) < 0 || n.x() <= c01.x() || n.y() <= c10.y());
    }
    return false;
}

bool SelectionModel::drag(Corner corner, QPointF delta)
{
    const QPointF proposed = this->corner(corner) + delta;
    // A refused drag leaves every corner as it was.
    if (!accepts(corner, proposed))
        return false;
    at(corner) = proposed;
    if (!m_isRectangle)
        return true;
    // References into the stored corners, so the assignments below change the selection itself.
    // The corner opposite the dragged one stays fixed: moving the top left from (10,10) to (15,17)
    // gives the bottom left x 15 and the top right y 17.
    QPointF& c00 = at(Corner::TopLeft);
    QPointF& c10 = at(Corner::TopRight);
    QPointF& c01 = at(Corner::BottomLeft);
    QPointF& c11 = at(Corner::BottomRight);
    switch (corner) {
    case Corner::TopLeft:
        c01 = QPointF(c00.x(), c01.y());
        c10 = QPointF(c10.x(), c00.y());
        break;
    case Corner::BottomLeft:
        c00 = QPointF(c01.x(), c00.y());
        c11 = QPointF(c11.x(), c01.y());
        break;
    case Corner::TopRight:
        c00 = QPointF(c00.x(), c10.y());
        c11 = QPointF(c10.x(), c11.y());
        break;
    case Corner::BottomRight:
        c01 = QPointF(c01.x(), c11.y());
        c10 = QPointF(c11.x(), c10.y());
        break;
    }
    return true;
}

void SelectionModel::toggleMode()
{
    m_isRectangle = !m_isRectangle;
    if (!m_isRectangle)
        return;
    // Going back to a rectangle takes the box around the four corners. Comparing the two left ones
    // is enough for this edge, since accepts keeps each of them left of its right-hand neighbour.
    const double left = std::min(c00().x(), c01().x());
    const double top = std::min(c00().y(), c10().y());
    const double right = std::max(c10().x(), c11().x());
    const double bottom = std::max(c01().y(), c11().y());
    setCorners(QPointF(left, top), QPointF(right, top), QPointF(left, bottom), QPointF(right, bottom));
}

void SelectionModel::placeInitially(QSizeF imagePoints, double ratio, QPointF o)
{
    // A picture of 400 x 300 at ratio 0.5 with no offset gives corners from (10,10) to (190,140),
    // ten points inside its edges.
    const double w = imagePoints.width() * ratio;
    const double h = imagePoints.height() * ratio;
    setCorners(QPointF(10 - o.x(), 10 - o.y()), QPointF(w - o.x() - 10, 10 - o.y()),
               QPointF(10 - o.x(), h - o.y() - 10), QPointF(w - o.x() - 10, h - o.y() - 10));
}

void SelectionModel::reset(QSizeF imagePoints, double zoom, QPointF o)
{
    const double w = imagePoints.width() * zoom;
    const double h = imagePoints.height() * zoom;
    setCorners(QPointF(-o.x(), -o.y()), QPointF(w - o.x(), -o.y()), QPointF(-o.x(), h - o.y()),
               QPointF(w - o.x(), h - o.y()));
}

QRectF SelectionModel::cropRect(double zoom, QPointF contentOffset) const
{
    // Only the top left and bottom right corners count, so the result matches the selection in
    // rectangle mode. Sides lose their fraction before the division: 100.7 points at zoom 0.5 give
    // 200. The zoom must not be 0.
    const QPointF origin = toImage(c00(), zoom, contentOffset);
    const double width = std::abs(std::trunc(c11().x() - c00().x())) / zoom;
    const double height = std::abs(std::trunc(c11().y() - c00().y())) / zoom;
    return QRectF(origin, QSizeF(width, height));
}

QPointF SelectionModel::toImage(QPointF overlayPoint, double zoom, QPointF contentOffset) const
{
    return EditorZoom::toImage(overlayPoint, zoom, contentOffset);
}

std::array<QPointF, 4> SelectionModel::cornersInImage(double zoom, QPointF contentOffset) const
{
    std::array<QPointF, 4> points;
    std::transform(m_corners.begin(), m_corners.end(), points.begin(),
                   [&](QPointF c) { return toImage(c, zoom, contentOffset); });
    return points;
}

} // namespace imaging
