#pragma once
// The image editor's operations on its working image, each one pass through the image library
// on the pixel round trip. Plain functions, safe on a worker thread; each returns the new
// picture (Format_ARGB32_Premultiplied) or the failure, never changing its input.
#include "imaging/MagickWand.h"

#include <QImage>

#include <expected>

namespace imaging {

enum class Effect {
    EnhanceColor,
    AddNoise,
    ReduceNoise,
    Normalize,
    Emboss,
    Negate,
    Sketch,
    Equalize,
    MotionBlur,
    DetectEdges,
    OilPaint,
    Spread,
    Monochrome,
    AdaptiveThreshold,
    AutoGamma,
    AutoLevel,
};

// One effect with its fixed parameters; the result has the input's size.
std::expected<QImage, ImageError> applyEffect(const QImage& image, Effect effect);

// The Adjust dialog's five values, 100 meaning unchanged.
struct Adjustment {
    double brightness = 100;
    double saturation = 100;
    double hue = 100;
    double sharpness = 100;
    double contrast = 100;

    bool changesNothing() const;
};

// Modulate, soften or sharpen, lower or raise contrast, each step only where its value asks
// for it. All five at 100: the input as it is, without touching the library.
std::expected<QImage, ImageError> adjust(const QImage& image, const Adjustment& values);

// vertical: top and bottom exchanged ("Flip Vertical"); else left and right.
std::expected<QImage, ImageError> flip(const QImage& image, bool vertical);

// right: a clockwise quarter turn ("Rotate Right"); else counter-clockwise. W x H gives H x W.
std::expected<QImage, ImageError> rotateQuarter(const QImage& image, bool right);

} // namespace imaging
