/*
 * Converts colours between QColor, HSV components and the list form kept in the settings. The
 * component functions all go through components(), and the HSV ones then through HSVfromRGB(). The
 * theme colours take the opposite way: storedColour() reads a settings value and fromArray()
 * checks it, giving black for what it cannot use.
 */
#include "core/UIColorHSVAdditions.h"

#include "core/SettingsKeysThemes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageOps.h"

#include <algorithm>

namespace UIColor_HSVAdditions {
namespace {

rgb_color components(const QColor& colour)
{
    // A QColor may be held in another form, such as HSV or CMYK, so it is brought to RGB first.
    const QColor c = colour.toRgb();
    return {float(c.redF()), float(c.greenF()), float(c.blueF())};
}

bool isNumber(const QVariant& v)
{
    // Text is refused even when it reads as a number: a stored "0.5" makes fromArray() return
    // black.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QColor storedColour(const QString& key)
{
    return fromArray(foundation::UserDefaults::standardUserDefaults().objectForKey(key));
}

} // namespace

hsv_color HSVfromRGB(rgb_color rgb)
{
    const float v = std::max({rgb.r, rgb.g, rgb.b});
    // Black has no hue or saturation, and the divisions below need a v above zero.
    if (v == 0)
        return {0, 0, 0};
    const float r = rgb.r / v;
    const float g = rgb.g / v;
    const float b = rgb.b / v;
    // After the division the largest component is 1, so this difference is already the saturation.
    // For (0.5, 0.25, 0), v is 0.5, the scaled values are (1, 0.5, 0), s is 1 and the hue is 30.
    const float s = std::max({r, g, b}) - std::min({r, g, b});
    // Greys leave here, as the hue formulas divide by s.
    if (s == 0)
        return {0, 0, v};
    // Ties go to red, then green: the first component equal to the largest names the sector.
    const float largest = std::max({r, g, b});
    double h;
    if (r == largest) {
        h = 60.0 * (g - b) / s;
        // Reds that lean to blue come out negative: (1, 0, 0.5) gives -30, which becomes 330.
        if (h < 0)
            h += 360.0;
    } else if (g == largest) {
        h = 120.0 + 60.0 * (b - r) / s;
    } else {
        h = 240.0 + 60.0 * (r - g) / s;
    }
    return {float(h), s, v};
}

float hue(const QColor& colour) { return HSVfromRGB(components(colour)).hue / 360; }
float saturation(const QColor& colour) { return HSVfromRGB(components(colour)).sat; }
float brightness(const QColor& colour) { return HSVfromRGB(components(colour)).val; }
float value(const QColor& colour) { return brightness(colour); }
float red(const QColor& colour) { return components(colour).r; }
float green(const QColor& colour) { return components(colour).g; }
float blue(const QColor& colour) { return components(colour).b; }

graphics::Image imageWithColor(const QColor& colour) { return graphics::Image(graphics::filled(colour)); }

QVariantList getArray(const QColor& colour)
{
    const rgb_color c = components(colour);
    return {QVariant(c.r), QVariant(c.g), QVariant(c.b)};
}

QColor fromArray(const QVariant& array)
{
    if (array.typeId() != QMetaType::QVariantList)
        return QColor::fromRgbF(0, 0, 0);
    const QVariantList list = array.toList();
    // The size is checked first so that begin() + 3 stays inside the list; entries after the third
    // are ignored.
    if (list.size() < 3 || !std::all_of(list.begin(), list.begin() + 3, isNumber))
        return QColor::fromRgbF(0, 0, 0);
    return QColor::fromRgbF(list[0].toFloat(), list[1].toFloat(), list[2].toFloat());
}

// The numbers are one apart: the getter without a number reads the first text colour, and Text1
// reads the second.
QColor getCurrentThemeTextColor() { return storedColour(SettingsKeys::CustomText1Color); }
QColor getCurrentThemeText1Color() { return storedColour(SettingsKeys::CustomText2Color); }
QColor getCurrentGoogleThemeTextColor() { return storedColour(SettingsKeys::CustomGoogleText1Color); }
QColor getCurrentGoogleThemeText1Color() { return storedColour(SettingsKeys::CustomGoogleText2Color); }

} // namespace UIColor_HSVAdditions
