#pragma once
// Text that stays readable on the picture a screen lays it on. The screens colour their texts
// as the user's theme says, and the theme's picture may be dark where its colours are dark too:
// a picture marked as a text backdrop makes the labels in front of it, directly or on a row
// over it, draw a colour that would not read there lighter or darker until it does.
#include "platform/graphics/Image.h"

#include <QColor>
#include <optional>

class QWidget;

namespace ui {

// Contrast as the accessibility guidelines measure it, from 1 (none) to 21 (black on white).
// Alpha is not counted.
double contrastRatio(const QColor& a, const QColor& b);

// What body text needs to read well, by the same guidelines.
inline constexpr double kLegibleContrast = 4.5;

// The colours a text lies on, the least and the most luminous: one colour, or the range of a
// picture.
struct Backdrop {
    QColor darkest;
    QColor lightest;
};

// `text` itself when it reads on all of the backdrop. Otherwise the same hue: first with its
// lightness turned over (black becomes white and a dark grey a light one, so the fainter of
// two texts stays the fainter), then lighter or darker still until it reads, or as far as it
// goes.
QColor legibleTextColor(const QColor& text, const Backdrop& backdrop);

// The image marked as a picture that screens lay text on; the pixels stay as they are.
graphics::Image asTextBackdrop(const graphics::Image& image);
bool isTextBackdrop(const graphics::Image& image);

// What the widget's centre lies on, on a screen with a marked picture under it: the first thing
// drawn beneath it, the colour of a row or the picture itself. None where no marked picture lies
// beneath, or where something other than a plain view, a row or a picture (a bar, a button, a
// field) is drawn under it first.
std::optional<Backdrop> backdropBehind(const QWidget& widget);

} // namespace ui
