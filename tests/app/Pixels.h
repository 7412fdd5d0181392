#pragma once
// Counting the pixels of a screen picture that pass a test, so that a screenshot test fails
// when a screen draws nothing where it should draw something.
#include <QImage>
#include <QRect>
#include <functional>

namespace pixeltest {

inline int pixelsIn(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& counts)
{
    const QRect inside = area.intersected(image.rect());
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += counts(image.pixel(x, y));
    return n;
}

} // namespace pixeltest
