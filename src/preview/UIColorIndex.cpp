/*
 * Answers both lookups from one table, so an index yields the colour and the digits of the same
 * entry. An entry's position is its index: inserting or reordering entries would change what
 * stored indexes mean. Both lookups test the index with inPalette() first and fall back to the
 * values of entry 0.
 */
#include "preview/UIColorIndex.h"

#include <array>

namespace UIColor_Index {

namespace {

struct Entry {
    QColor colour;
    const char* hex; // as the HTML has always written them; not all match the colour exactly
};

const std::array<Entry, 20>& palette()
{
    // Local to the function, so it is built on the first call and is ready even for a lookup made
    // while other statics are being initialised.
    static const std::array<Entry, 20> entries = {{
        {QColor(0, 0, 0, 0), "000000"},
        {QColor::fromRgbF(0, 0, 0), "000000"},
        {QColor::fromRgbF(0, 0, 1), "0000FF"},
        {QColor::fromRgbF(0.6f, 0.4f, 0.2f), "804000"},
        {QColor::fromRgbF(0, 1, 1), "00FFFF"},
        {QColor::fromRgbF(0, 1, 0), "00FF00"},
        {QColor::fromRgbF(1, 0, 1), "FF00FF"},
        {QColor::fromRgbF(1, 0.5f, 0), "FF8040"},
        {QColor::fromRgbF(0.5f, 0, 0.5f), "8E35EF"},
        {QColor::fromRgbF(1, 0, 0), "FF0000"},
        {QColor::fromRgbF(1, 1, 0), "FFFF00"},
        {QColor::fromRgbF(1, 1, 1), "FFFFFF"},
        {QColor::fromRgbF(0, 0, 0.6f), "000099"},
        {QColor::fromRgbF(0, 0.6f, 0), "009900"},
        {QColor::fromRgbF(0, 0.6f, 0.6f), "009999"},
        {QColor::fromRgbF(0.6f, 0, 0), "990000"},
        {QColor::fromRgbF(0.6f, 0, 0.6f), "990099"},
        {QColor::fromRgbF(0.6f, 0.6f, 0), "999900"},
        {QColor::fromRgbF(0.8f, 0.8f, 0.8f), "CCCCCC"},
        {QColor::fromRgbF(0.6f, 0.6f, 0.6f), "999999"},
    }};
    return entries;
}

// Accepts 0 to 19. Negative indexes must fail here, since the callers cast to size_t, where -1
// would become a huge position.
bool inPalette(int index) { return index >= 0 && index < int(palette().size()); }

} // namespace

QColor getColorForIndex(int index) { return inPalette(index) ? palette()[size_t(index)].colour : QColor(0, 0, 0, 0); }

QString getHexColorForIndex(int index)
{
    return QString::fromLatin1(inPalette(index) ? palette()[size_t(index)].hex : "000000");
}

} // namespace UIColor_Index
