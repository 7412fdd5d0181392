#pragma once
// The program's named images, the theme backgrounds, a picture of the main screen, and how
// far an image must shrink to fit an area.
#include "core/ImageResources.h"
#include "platform/graphics/Image.h"

#include <QSizeF>
#include <QString>

namespace Operations {

// That image drawn upright and sized for a bar button.
graphics::Image barImageNamed(const QString& name);

// The background image of a theme index; 5 gives "BackgroundBlack", anything outside 0 to 10
// "BackgroundWhite". Marked as a picture text lies on (ui::asTextBackdrop), as are the two below.
graphics::Image getThemeForIndex(int index);
// The background of the library screens' theme (of the remote-service screens' theme): the
// theme's image, or for the custom theme a one-pixel image of the chosen colour.
graphics::Image getCurrentTheme();
graphics::Image getCurrentGoogleTheme();

// Every visible window on the primary screen drawn where it stands, in an image of the
// screen's size and pixel ratio; transparent where no window is. Main thread only.
graphics::Image imageWithScreenContents();

// The factor that fits the image's size in points into the area less 10 points of width and
// of height, never above 1; 0 for an image with a zero side, negative for a tiny area.
float getRatioForImageSize(const graphics::Image& image, QSizeF area);

} // namespace Operations
