/*
 * Turns pixel values, or a QImage first reduced to such values, into the bytes of one Palm bitmap.
 * Each row is packed to the depth, the packed rows are joined or compressed, and a header made
 * from the same kind goes in front. The value-to-colour mapping also drives the search for the
 * value nearest a QImage pixel below 16 bits, so both directions share one palette. The functions
 * keep no state between calls.
 */
#include "support/PalmBitmapFixture.h"

#include <algorithm>
#include <limits>

namespace testsupport {

namespace {

// Steps run from 0 (255) to 5 (0); a larger one would go negative.
int level(int step)
{
    return 255 - 51 * step;
}

// The 8-bit system palette worked out entry by entry: 108 entries of the cube for each half of
// the blue levels, green changing fastest, then blue, then red.
QRgb systemColour(unsigned index)
{
    // Entry 215 would be the cube's black, so the cube stops one short and the greys start there.
    // Index 100 has red step 5, green step 4 and blue step 1: (0, 51, 204).
    if (index < 215) {
        const unsigned half = index / 108, inHalf = index % 108;
        return qRgb(level(int(inHalf / 18)), level(int(inHalf % 6)), level(int(3 * half + inHalf % 18 / 6)));
    }
    static const int greys[] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238, 192};
    if (index < 226)
        return qRgb(greys[index - 215], greys[index - 215], greys[index - 215]);
    static const QRgb dark[] = {qRgb(128, 0, 0), qRgb(128, 0, 128), qRgb(0, 128, 0), qRgb(0, 128, 128)};
    return index < 230 ? dark[index - 226] : qRgb(0, 0, 0);
}

int fieldLevel(unsigned field, int bits)
{
    const unsigned top = (1u << bits) - 1;
    // Adding top / 2 rounds to the nearest: 16 in a 5-bit field gives (4080 + 15) / 31 = 132. A
    // field of no bits has top 0 and must not reach the division.
    return bits == 0 ? 0 : int((field * 255 + top / 2) / top);
}

// A forced bytesPerRow sets the length of the packed rows as well as the header field. Otherwise 5
// pixels at 4 bits need 3 bytes and get 4.
int bytesPerRowOf(int width, const PalmBitmapKind& kind)
{
    const int needed = (width * kind.bitsPerPixel + 7) / 8;
    return kind.bytesPerRow.value_or(needed + needed % 2); // rows are whole 16-bit words
}

// Values must fit the depth below 16 bits: they are ORed in unmasked, and a larger one would spill
// into the pixel to its left. Pixels past the end of a short forced row are dropped.
QByteArray packedRow(const unsigned* values, int width, const PalmBitmapKind& kind)
{
    QByteArray row(bytesPerRowOf(width, kind), '\0');
    const int depth = kind.bitsPerPixel;
    for (int x = 0; x < width; ++x) {
        const unsigned value = values[x];
        if (depth == 16) {
            if (2 * x + 1 < row.size()) {
                row[2 * x] = char(value >> 8);
                row[2 * x + 1] = char(value);
            }
            continue;
        }
        const int bit = x * depth;
        if (bit / 8 < row.size())
            row[bit / 8] = char(row[bit / 8] | value << (8 - depth - bit % 8));
    }
    return row;
}

QByteArray scanLineRows(const std::vector<QByteArray>& rows)
{
    QByteArray out;
    // The first row is compared with zeros, so only its non-zero bytes are stored.
    QByteArray previous(rows.empty() ? 0 : rows.front().size(), '\0');
    for (const QByteArray& row : rows) {
        for (qsizetype group = 0; group < row.size(); group += 8) {
            std::uint8_t mask = 0;
            QByteArray changed;
            for (qsizetype i = group; i < std::min(group + 8, row.size()); ++i)
                if (i >= previous.size() || row[i] != previous[i]) {
                    // The top bit stands for the group's first byte: if only bytes 1 and 3
                    // changed, the mask is 0x50 and those two bytes follow it.
                    mask |= std::uint8_t(0x80 >> (i - group));
                    changed += row[i];
                }
            out += char(mask) + changed;
        }
        previous = row;
    }
    return out;
}

QByteArray runLengthRows(const std::vector<QByteArray>& rows)
{
    QByteArray out;
    for (const QByteArray& row : rows)
        for (qsizetype i = 0; i < row.size();) {
            qsizetype run = 1;
            // The count has to fit one byte, so 300 equal bytes become 255 and 45. Runs end with
            // their row.
            while (i + run < row.size() && run < 255 && row[i + run] == row[i])
                ++run;
            out += char(run);
            out += row[i];
            i += run;
        }
    return out;
}

void appendBE16(QByteArray& out, unsigned value)
{
    out += char(value >> 8);
    out += char(value);
}

QByteArray header(int width, int height, const PalmBitmapKind& kind)
{
    const bool compressed = kind.rows != PalmRows::Stored;
    const std::uint16_t flags = std::uint16_t((compressed ? 0x8000 : 0) | (kind.bitsPerPixel == 16 ? 0x0400 : 0));
    const std::uint8_t type = kind.rows == PalmRows::ScanLine ? 0 : kind.rows == PalmRows::RunLength ? 1 : 255;
    QByteArray out;
    appendBE16(out, unsigned(width));
    appendBE16(out, unsigned(height));
    appendBE16(out, unsigned(bytesPerRowOf(width, kind)));
    appendBE16(out, kind.flags.value_or(flags));
    out += char(kind.bitsPerPixel);
    out += char(2); // version
    out += QByteArray(3, '\0'); // no next depth, transparent index 0
    out += char(kind.compressionType.value_or(type));
    out += QByteArray(2, '\0');
    // Eight more bytes at 16 bits, making the header 24 long instead of 16. QByteArray{1, c} is
    // one byte of value c, not two bytes.
    if (kind.bitsPerPixel == 16)
        out += QByteArray{1, char(kind.redBits)} + char(kind.greenBits) + char(kind.blueBits) + QByteArray(5, '\0');
    return out;
}

unsigned nearestIndex(QRgb colour, const PalmBitmapKind& kind)
{
    unsigned best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (unsigned value = 0; value < (1u << kind.bitsPerPixel); ++value) {
        const QRgb c = palmColour(value, kind);
        const int dr = qRed(c) - qRed(colour), dg = qGreen(c) - qGreen(colour), db = qBlue(c) - qBlue(colour);
        // The strict comparison keeps the lowest index on a tie, so black at 8 bits gives 230, the
        // first of several black entries.
        if (dr * dr + dg * dg + db * db < bestDistance) {
            bestDistance = dr * dr + dg * dg + db * db;
            best = value;
        }
    }
    return best;
}

// Keeps the top bits of each channel, so no field may exceed 8 bits. In 5-6-5, (255, 128, 0)
// becomes 0xF800 | 0x0400 = 0xFC00.
unsigned directWord(QRgb colour, const PalmBitmapKind& kind)
{
    const auto field = [](int channel, int bits) { return bits == 0 ? 0u : unsigned(channel) >> (8 - bits); };
    return field(qRed(colour), kind.redBits) << (16 - kind.redBits)
        | field(qGreen(colour), kind.greenBits) << kind.blueBits | field(qBlue(colour), kind.blueBits);
}

} // namespace

QRgb palmColour(unsigned value, const PalmBitmapKind& kind)
{
    switch (kind.bitsPerPixel) {
    case 1: return value ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    case 2: {
        static const int greys[] = {255, 192, 128, 0};
        return qRgb(greys[value & 3], greys[value & 3], greys[value & 3]);
    }
    case 4: return qRgb(255 - 17 * int(value & 15), 255 - 17 * int(value & 15), 255 - 17 * int(value & 15));
    case 8: return systemColour(value & 255);
    default: {
        // The shifts must match those in directWord. Low bits lost there do not come back: 0xFC00
        // reads as (255, 130, 0).
        const auto field = [value](int shift, int bits) { return (value >> shift) & ((1u << bits) - 1); };
        return qRgb(fieldLevel(field(16 - kind.redBits, kind.redBits), kind.redBits),
                    fieldLevel(field(kind.blueBits, kind.greenBits), kind.greenBits),
                    fieldLevel(field(0, kind.blueBits), kind.blueBits));
    }
    }
}

QByteArray palmRows(const std::vector<QByteArray>& rows, PalmRows compression)
{
    switch (compression) {
    case PalmRows::ScanLine: return scanLineRows(rows);
    case PalmRows::RunLength: return runLengthRows(rows);
    case PalmRows::Stored: break;
    }
    QByteArray out;
    for (const QByteArray& row : rows)
        out += row;
    return out;
}

// `values` must hold at least width × height entries, since rows are read through a bare pointer.
QByteArray palmBitmap(int width, int height, const std::vector<unsigned>& values, const PalmBitmapKind& kind)
{
    std::vector<QByteArray> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(packedRow(values.data() + std::size_t(y) * std::size_t(width), width, kind));
    return header(width, height, kind) + palmRows(rows, kind.rows);
}

QByteArray palmBitmap(const QImage& image, const PalmBitmapKind& kind)
{
    std::vector<unsigned> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            values.push_back(kind.bitsPerPixel == 16 ? directWord(image.pixel(x, y), kind)
                                                     : nearestIndex(image.pixel(x, y), kind));
    return palmBitmap(image.width(), image.height(), values, kind);
}

} // namespace testsupport
