#pragma once
// The numbered palette of text documents' text and background colours (the settings the font
// screen writes): a colour for the text views and swatches, six hexadecimal digits for the HTML
// made from text. Indexes outside the palette are transparent.
#include <QColor>
#include <QString>

namespace UIColor_Index {

QColor getColorForIndex(int index);
// Upper-case "RRGGBB" without a prefix. Index 0 (transparent) answers "000000", so HTML must not
// take it as a colour at all.
QString getHexColorForIndex(int index);

} // namespace UIColor_Index
