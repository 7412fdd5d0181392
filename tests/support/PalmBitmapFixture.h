#pragma once
// Palm bitmaps as the image records of Palm e-books store them (the data after the record's
// 8-byte header), made from raw pixel values or from a QImage, at 1, 2, 4, 8 or 16 bits per
// pixel, with rows stored as they are, scan-line or run-length compressed. A few fields can be
// forced to what a damaged or hostile file would say.
#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

enum class PalmRows { Stored, ScanLine, RunLength };

struct PalmBitmapKind {
    int bitsPerPixel = 8;
    PalmRows rows = PalmRows::Stored;
    // The colour fields of a 16-bit pixel, red at the top.
    int redBits = 5;
    int greenBits = 6;
    int blueBits = 5;
    // What the header says in place of what the rows are.
    std::optional<int> bytesPerRow = std::nullopt;
    std::optional<std::uint16_t> flags = std::nullopt;
    std::optional<std::uint8_t> compressionType = std::nullopt;
};

// `values` holds width × height palette indices (16-bit words at 16 bits), row by row.
QByteArray palmBitmap(int width, int height, const std::vector<unsigned>& values, const PalmBitmapKind& kind = {});

// Each pixel the nearest colour of the depth's palette, or its top bits in each field at 16 bits.
QByteArray palmBitmap(const QImage& image, const PalmBitmapKind& kind = {});

// The colour a pixel value stands for at the kind's depth.
QRgb palmColour(unsigned value, const PalmBitmapKind& kind);

// The rows alone, compressed as the kind says: for building bitmaps by hand.
QByteArray palmRows(const std::vector<QByteArray>& rows, PalmRows compression);

} // namespace testsupport
