#pragma once
// Points, sizes and rectangles in points, y downward, as the screens lay themselves out.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace ui {

using Point = QPointF;
using Size = QSizeF;
using Rect = QRectF;

inline Rect RectMake(double x, double y, double w, double h) { return Rect(x, y, w, h); }

// Room kept around a scrolled content, inside the scrolling view's edges.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

inline EdgeInsets EdgeInsetsMake(double top, double left, double bottom, double right)
{
    return EdgeInsets{top, left, bottom, right};
}

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

} // namespace ui
