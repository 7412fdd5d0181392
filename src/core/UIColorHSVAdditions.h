#pragma once
// Colours as the themes and the colour picker use them: HSV components, the stored form (three
// floats, no alpha), one-pixel images, and the text colours of the two themes.
#include "platform/graphics/Image.h"

#include <QColor>
#include <QVariant>
#include <QVariantList>

namespace UIColor_HSVAdditions {

struct rgb_color {
    float r, g, b;
};
struct hsv_color {
    float hue, sat, val; // hue in degrees, 0 up to 360
};

hsv_color HSVfromRGB(rgb_color rgb);

// HSV of the colour's red, green and blue; hue as a fraction of a full turn.
float hue(const QColor& colour);
float saturation(const QColor& colour);
float brightness(const QColor& colour);
float value(const QColor& colour);
float red(const QColor& colour);
float green(const QColor& colour);
float blue(const QColor& colour);

// One pixel of the colour, scale 1.
graphics::Image imageWithColor(const QColor& colour);

// Red, green and blue as three floats; alpha is not kept.
QVariantList getArray(const QColor& colour);
// The opaque colour of a stored array; black when it holds fewer than three numbers.
QColor fromArray(const QVariant& array);

// First and second text colours of the library screens' theme, then of the remote-service
// screens' theme; read from the settings at every call.
QColor getCurrentThemeTextColor();
QColor getCurrentThemeText1Color();
QColor getCurrentGoogleThemeTextColor();
QColor getCurrentGoogleThemeText1Color();

} // namespace UIColor_HSVAdditions
