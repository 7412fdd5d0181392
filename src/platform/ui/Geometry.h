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

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

} // namespace ui
