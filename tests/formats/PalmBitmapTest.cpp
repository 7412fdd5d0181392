// Palm bitmaps to JPEG: every depth and row compression against the colours its palette or
// colour fields stand for, the kinds the format refuses, tiled images, and damaged data.
#include "formats/PalmBitmap.h"
#include "support/PalmBitmapFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

using formats::palm::bytesOf;
using formats::palm::multiImageBitmap;
using formats::palm::TranscribePalmImageToJPEG;
using testsupport::palmBitmap;
using testsupport::palmRows;
using testsupport::palmColour;
using testsupport::PalmBitmapKind;
using testsupport::PalmRows;

// Builds Palm bitmaps in memory, converts them with TranscribePalmImageToJPEG, then either decodes
// the JPEG through Qt and samples its pixels or checks that the conversion was refused. blocks()
// spreads a short list of values into flat squares and expectBlocks() samples those squares again,
// so the two must be given the same columns and rows. Refusal cases bend the kind, the header
// bytes or the length of a bitmap. The multi-image tests put a step in front: multiImageBitmap
// looks tiles up by id and joins them into one bitmap, which is then converted or compared byte by
// byte.
constexpr int kBlock = 8; // flat 8 x 8 blocks keep a quality-100 JPEG close to exact

// The fixed 32-bit format lets pixel() results be compared as plain red, green and blue, whatever
// format the JPEG reader picked.
QImage decoded(const QByteArray& jpeg)
{
    return QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult closeTo(QRgb actual, QRgb expected, int tolerance = 6)
{
    // JPEG is lossy, so each channel is compared on its own within the tolerance, and alpha is
    // ignored. With the default of 6, a red of 250 passes for 255 and 248 does not.
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << qRed(actual) << "," << qGreen(actual) << "," << qBlue(actual)
                                         << " expected " << qRed(expected) << "," << qGreen(expected) << ","
                                         << qBlue(expected);
}

// width × height pixel values made of blocks, one value per block, blocks row by row.
std::vector<unsigned> blocks(int columns, int rows, const std::vector<unsigned>& values)
{
    // The integer divisions find the block a pixel falls in. With 3 columns, pixel x = 17, y = 9
    // gives 9 / 8 * 3 + 17 / 8 = 3 + 2 = 5, the sixth value. The list needs columns * rows
    // entries, since the index is not checked.
    std::vector<unsigned> out;
    for (int y = 0; y < rows * kBlock; ++y)
        for (int x = 0; x < columns * kBlock; ++x)
            out.push_back(values[std::size_t(y / kBlock * columns + x / kBlock)]);
    return out;
}

// Every block's middle shows the block's colour.
void expectBlocks(const QImage& image, int columns, int rows, const std::vector<QRgb>& colours)
{
    // A wrong size ends this helper before pixel() could be asked for a point outside the image.
    // The calling test carries on, because a fatal assertion only leaves the function it stands
    // in.
    ASSERT_EQ(image.size(), QSize(columns * kBlock, rows * kBlock));
    // Offsets 3 and 4 are the two middle pixels on the diagonal of an 8-pixel block, as far as
    // possible from edges where a neighbouring colour could show.
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx)
            for (const int d : {3, 4})
                EXPECT_TRUE(closeTo(image.pixel(bx * kBlock + d, by * kBlock + d), colours[std::size_t(by * columns + bx)]))
                    << "block " << bx << "," << by;
}

// One pixel depth with sample values that fit in it. The list must hold six values, because the
// depth test lays them out three by two.
struct DepthCase {
    int bitsPerPixel;
    std::vector<unsigned> values; // six blocks, three by two
};

// The order matters as well as the content: the tile test picks entries 3 and 4 by position to get
// the 8-bit and 16-bit cases.
const std::vector<DepthCase>& depthCases()
{
    static const std::vector<DepthCase> cases{
        {1, {0, 1, 1, 0, 0, 1}},
        {2, {0, 1, 2, 3, 2, 1}},
        {4, {0, 5, 10, 15, 3, 12}},
        {8, {0, 35, 226, 255, 215, 107}},
        {16, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410}},
    };
    return cases;
}

TEST(PalmBitmap, EveryDepthAndRowCompressionShowsItsColours)
{
    // Five depths times three row layouts make fifteen conversions, all from the same six-block
    // picture.
    for (const DepthCase& depth : depthCases())
        for (const PalmRows rows : {PalmRows::Stored, PalmRows::ScanLine, PalmRows::RunLength}) {
            // expectBlocks reports only block positions, so the trace is what names the depth and
            // row layout of a failure.
            SCOPED_TRACE(testing::Message() << depth.bitsPerPixel << " bits, rows " << int(rows));
            const PalmBitmapKind kind{.bitsPerPixel = depth.bitsPerPixel, .rows = rows};
            const auto jpeg = TranscribePalmImageToJPEG(bytesOf(palmBitmap(3 * kBlock, 2 * kBlock, blocks(3, 2, depth.values), kind)));
            ASSERT_TRUE(jpeg) << jpeg.error().message.toStdString();
            // The expected colours come from palmColour with the same kind that built the bitmap.
            // The next two tests compare against literal colours instead, so the palettes and
            // field widths are also pinned down without that helper.
            std::vector<QRgb> colours;
            for (unsigned value : depth.values)
                colours.push_back(palmColour(value, kind));
            expectBlocks(decoded(*jpeg), 3, 2, colours);
        }
}

// One flat block of a value: enough to read one palette entry or colour word back.
QRgb flatColour(unsigned value, const PalmBitmapKind& kind)
{
    const auto jpeg = TranscribePalmImageToJPEG(bytesOf(palmBitmap(kBlock, kBlock, blocks(1, 1, {value}), kind)));
    if (!jpeg)
        return qRgba(1, 2, 3, 0);
    // The image is a single flat block, so its middle pixel stands for the whole of it.
    return decoded(*jpeg).pixel(kBlock / 2, kBlock / 2);
}

TEST(PalmBitmap, PalettesAreTheSystemOnesAndEightBitWhiteIndexIsBlack)
{
    struct Case {
        int bitsPerPixel;
        unsigned value;
        QRgb colour;
    };
    // Four-bit greys fall by 17 a step: value 14 is 255 - 14 * 17 = 17. Eight-bit values 0 to 107
    // and 108 to 214 are two halves of the cube, with three blue levels each, so red steps every
    // 18 entries. Value 214 is 106 into the second half: 106 = 5 * 18 + 2 * 6 + 4 gives red 0,
    // blue 0 and green 51. The greys start at 215, where the cube's own black would have been.
    const Case cases[] = {
        {1, 0, qRgb(255, 255, 255)}, {1, 1, qRgb(0, 0, 0)},
        {2, 1, qRgb(192, 192, 192)}, {2, 2, qRgb(128, 128, 128)}, {2, 3, qRgb(0, 0, 0)},
        {4, 0, qRgb(255, 255, 255)}, {4, 1, qRgb(238, 238, 238)}, {4, 14, qRgb(17, 17, 17)}, {4, 15, qRgb(0, 0, 0)},
        // the colour cube: green fastest, then the half's blue levels, then red
        {8, 0, qRgb(255, 255, 255)}, {8, 1, qRgb(255, 204, 255)}, {8, 5, qRgb(255, 0, 255)},
        {8, 6, qRgb(255, 255, 204)}, {8, 17, qRgb(255, 0, 153)}, {8, 18, qRgb(204, 255, 255)},
        {8, 107, qRgb(0, 0, 153)}, {8, 108, qRgb(255, 255, 102)}, {8, 214, qRgb(0, 51, 0)},
        {8, 215, qRgb(17, 17, 17)}, {8, 216, qRgb(34, 34, 34)}, {8, 224, qRgb(238, 238, 238)},
        {8, 225, qRgb(192, 192, 192)}, {8, 226, qRgb(128, 0, 0)}, {8, 227, qRgb(128, 0, 128)},
        {8, 228, qRgb(0, 128, 0)}, {8, 229, qRgb(0, 128, 128)}, {8, 230, qRgb(0, 0, 0)},
        {8, 231, qRgb(0, 0, 0)}, {8, 255, qRgb(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(closeTo(flatColour(c.value, {.bitsPerPixel = c.bitsPerPixel}), c.colour, 3))
            << c.bitsPerPixel << " bits, value " << c.value;
}

TEST(PalmBitmap, DirectColourFieldsSitWhereTheirWidthsSayAndWidenToFullIntensity)
{
    struct Case {
        int red, green, blue;
        unsigned word;
        QRgb colour;
    };
    // Red is taken from the top of the word, blue from the bottom and green from just above blue.
    // In 0xE00C with widths 3-3-2, red is 111, blue is 00 and green is 011, which widens to
    // 01101101, or 0x6D. In 0x8410 red is 10000, which widens to 10000100, or 132.
    const Case cases[] = {
        {5, 6, 5, 0xF800, qRgb(255, 0, 0)},
        {5, 6, 5, 0x07E0, qRgb(0, 255, 0)},
        {5, 6, 5, 0x001F, qRgb(0, 0, 255)},
        {5, 6, 5, 0x8410, qRgb(132, 130, 132)}, // the top bits repeated below themselves
        {8, 4, 4, 0xAB5C, qRgb(0xAB, 0x55, 0xCC)},
        {3, 3, 2, 0xE00C, qRgb(255, 0x6D, 0)}, // fields that leave a gap under red
    };
    // The tolerance of 3 matters here: a 5-bit 10000 that was only shifted up would give 128
    // instead of 132, a difference the default tolerance of 6 would let through.
    for (const Case& c : cases)
        EXPECT_TRUE(closeTo(flatColour(c.word, {.bitsPerPixel = 16, .redBits = c.red, .greenBits = c.green, .blueBits = c.blue}),
                            c.colour, 3))
            << c.red << "-" << c.green << "-" << c.blue << " word " << std::hex << c.word;
}

TEST(PalmBitmap, WritesABaselineJpegOfThreeComponents)
{
    // Value 35 is a real colour, (204, 0, 153) by the cube's order, so three components are needed
    // to show it.
    const auto jpeg = TranscribePalmImageToJPEG(bytesOf(palmBitmap(kBlock, kBlock, blocks(1, 1, {35}))));
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(jpeg->startsWith("\xFF\xD8"));
    const qsizetype frame = jpeg->indexOf("\xFF\xC0"); // baseline; a progressive one has C2
    ASSERT_GE(frame, 0);
    EXPECT_EQ(jpeg->indexOf("\xFF\xC2"), -1);
    // After the two marker bytes come a two-byte length, one byte of precision and two bytes each
    // for height and width, which puts the component count at offset 9.
    EXPECT_EQ(int(jpeg->at(frame + 9)), 3);
}

TEST(PalmBitmap, RowsAreTakenAsStoredUnlessFlaggedAndTypedAsCompressed)
{
    struct Case {
        std::uint16_t flags;
        std::uint8_t type;
    };
    // The rows are stored plainly in all three cases. A compression type without the 0x8000 flag,
    // or that flag with type 255, must not set off row decompression, which would garble the two
    // blocks.
    for (const Case c : {Case{0x0000, 0}, Case{0x0000, 1}, Case{0x8000, 255}}) {
        const PalmBitmapKind kind{.flags = c.flags, .compressionType = c.type};
        const auto jpeg = TranscribePalmImageToJPEG(bytesOf(palmBitmap(2 * kBlock, kBlock, blocks(2, 1, {0, 226}), kind)));
        ASSERT_TRUE(jpeg) << "flags " << c.flags << " type " << int(c.type);
        expectBlocks(decoded(*jpeg), 2, 1, {qRgb(255, 255, 255), qRgb(128, 0, 0)});
    }
}

TEST(PalmBitmap, RefusesTheKindsTheFormatDoesNotDecode)
{
    struct Case {
        const char* what;
        PalmBitmapKind kind;
    };
    // The 9-4-3 widths add up to exactly 16 bits, so that case is refused for the single field
    // wider than 8 bits and not for the total.
    const Case cases[] = {
        {"PackBits", {.rows = PalmRows::RunLength, .compressionType = 2}},
        {"PackBits type on stored rows", {.compressionType = 2}},
        {"unknown compression", {.rows = PalmRows::ScanLine, .compressionType = 3}},
        {"own colour table", {.flags = 0x4000}},
        {"16 bits without direct colour", {.bitsPerPixel = 16, .flags = 0x0000}},
        {"red field of 9 bits", {.bitsPerPixel = 16, .redBits = 9, .greenBits = 4, .blueBits = 3}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(TranscribePalmImageToJPEG(bytesOf(palmBitmap(kBlock, kBlock, blocks(1, 1, {1}), c.kind)))) << c.what;
    for (const int depth : {0, 3, 12, 24, 32}) {
        QByteArray bitmap = palmBitmap(kBlock, kBlock, blocks(1, 1, {1}));
        // Byte 8 of the header holds the bits per pixel. Only that byte changes, and the rows
        // remain those of the default kind.
        bitmap[8] = char(depth);
        EXPECT_FALSE(TranscribePalmImageToJPEG(bytesOf(bitmap))) << depth << " bits per pixel";
    }
}

// Header fields forced by hand, for data no encoder would write.
QByteArray withField(QByteArray bitmap, int offset, unsigned value)
{
    // Header fields are 16-bit and big-endian: 4000 is written as 0F A0. Offsets 0, 2 and 4 are
    // width, height and bytes per row. The bitmap is taken by value, so calls can be nested to
    // change several fields.
    bitmap[offset] = char(value >> 8);
    bitmap[offset + 1] = char(value);
    return bitmap;
}

TEST(PalmBitmap, DamagedOrHostileDataIsRefusedWithoutReadingPastIt)
{
    // A 16 x 16 image, so a stored row needs 16 bytes at 8 bits and 32 bytes at 16 bits. The cases
    // with 15 and 31 bytes per row are each one short.
    const auto flat = [](int depth, PalmRows rows) {
        return palmBitmap(2 * kBlock, 2 * kBlock, blocks(2, 2, {1, 2, 3, 0}), {.bitsPerPixel = depth, .rows = rows});
    };
    const auto cut = [](QByteArray bitmap, int bytes) {
        bitmap.chop(bytes);
        return bitmap;
    };
    struct Case {
        const char* what;
        QByteArray bitmap;
    };
    // The common header is 16 bytes, so 15 cuts into it and 20 cuts into the colour fields that
    // follow. The 4000 x 4000 cases claim 16,000,000 pixels over the data of a 16 x 16 image. The
    // last case has 8192 bytes per row, enough for 65535 one-bit pixels, so its row length is
    // consistent and the size itself has to be refused.
    const Case cases[] = {
        {"nothing", QByteArray()},
        {"header cut short", flat(8, PalmRows::Stored).left(15)},
        {"colour header cut short", flat(16, PalmRows::Stored).left(20)},
        {"no width", withField(flat(8, PalmRows::Stored), 0, 0)},
        {"no height", withField(flat(8, PalmRows::Stored), 2, 0)},
        {"rows shorter than the width", withField(flat(8, PalmRows::Stored), 4, 15)},
        {"16-bit rows shorter than the width", withField(flat(16, PalmRows::Stored), 4, 31)},
        {"stored rows cut", cut(flat(8, PalmRows::Stored), 1)},
        {"scan-line rows cut", cut(flat(8, PalmRows::ScanLine), 1)},
        {"run-length rows cut inside a pair", cut(flat(4, PalmRows::RunLength), 1)},
        {"run-length rows cut at a pair", cut(flat(2, PalmRows::RunLength), 2)},
        {"huge stored image", withField(withField(withField(flat(8, PalmRows::Stored), 0, 4000), 2, 4000), 4, 4000)},
        {"huge scan-line image", withField(withField(withField(flat(8, PalmRows::ScanLine), 0, 4000), 2, 4000), 4, 4000)},
        {"huge run-length image", withField(withField(withField(flat(8, PalmRows::RunLength), 0, 4000), 2, 4000), 4, 4000)},
        {"more pixels than any Palm image", withField(withField(withField(flat(1, PalmRows::Stored), 0, 65535), 2, 65535), 4, 8192)},
    };
    for (const Case& c : cases) {
        const auto jpeg = TranscribePalmImageToJPEG(bytesOf(c.bitmap));
        // Fatal, because error() may only be called on a result that holds no value.
        ASSERT_FALSE(jpeg) << c.what;
        EXPECT_FALSE(jpeg.error().message.isEmpty()) << c.what;
    }
}

TEST(PalmBitmap, ARunPastTheRowsEndStopsAtTheRowAndTheNextRowReadsTheNextPair)
{
    const PalmBitmapKind kind{.rows = PalmRows::RunLength};
    // Only the 16-byte header is kept, still saying 8 x 16 with run-length rows; the rows are then
    // written by hand.
    QByteArray bitmap = palmBitmap(kBlock, 2 * kBlock, blocks(1, 2, {0, 0}), kind).left(16);
    // Every row gets one count and value pair. The first eight rows ask for 200 pixels of value 0
    // in a row of 8. If the excess carried over, 200 / 8 = 25 rows would turn white and cover the
    // whole image, hiding the black lower block.
    for (int y = 0; y < 2 * kBlock; ++y)
        bitmap += y < kBlock ? QByteArray("\xC8\x00", 2) : QByteArray("\xFF\xFF", 2);
    const auto jpeg = TranscribePalmImageToJPEG(bytesOf(bitmap));
    ASSERT_TRUE(jpeg);
    expectBlocks(decoded(*jpeg), 1, 2, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
}

// A multi-image record's data: columns, rows, then the tile ids row by row.
QByteArray multiImage(int columns, int rows, const std::vector<std::uint16_t>& ids)
{
    // The counts are not checked against the number of ids, which lets the failure cases build
    // records that promise more tiles than they list.
    QByteArray out;
    for (const unsigned value : {unsigned(columns), unsigned(rows)})
        out += QByteArray{1, char(value >> 8)} + char(value);
    for (const std::uint16_t id : ids)
        out += QByteArray{1, char(id >> 8)} + char(id);
    return out;
}

formats::palm::TileBitmap tilesOf(const std::map<std::uint16_t, QByteArray>& tiles)
{
    // The map is captured by copy, so the lookup does not depend on the caller's map. An unknown
    // id answers nullopt, which is how a missing tile is played.
    return [tiles](std::uint16_t id) -> std::optional<QByteArray> {
        const auto found = tiles.find(id);
        return found == tiles.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    };
}

TEST(PalmBitmap, TilesOfAMultiImageAssembleRowByRow)
{
    // The 8-bit and 16-bit entries, one palette depth and one direct colour depth.
    for (const DepthCase& depth : {depthCases()[3], depthCases()[4]}) {
        SCOPED_TRACE(depth.bitsPerPixel);
        const PalmBitmapKind kind{.bitsPerPixel = depth.bitsPerPixel};
        std::map<std::uint16_t, QByteArray> tiles;
        std::vector<QRgb> colours;
        for (std::uint16_t i = 0; i < 4; ++i) {
            // Starting at the second value gives four different colours, so tiles swapped or
            // placed column by column would show.
            colours.push_back(palmColour(depth.values[i + 1], kind));
            QImage tile(kBlock, kBlock, QImage::Format_RGB32);
            tile.fill(colours.back());
            tiles[std::uint16_t(20 + i)] = palmBitmap(tile, kind);
        }
        const auto bitmap = multiImageBitmap(bytesOf(multiImage(2, 2, {20, 21, 22, 23})), tilesOf(tiles));
        ASSERT_TRUE(bitmap) << bitmap.error().message.toStdString();
        const auto jpeg = TranscribePalmImageToJPEG(bytesOf(*bitmap));
        ASSERT_TRUE(jpeg) << jpeg.error().message.toStdString();
        expectBlocks(decoded(*jpeg), 2, 2, {colours[0], colours[1], colours[2], colours[3]});
    }
}

TEST(PalmBitmap, AMultiImageTakesItsWidthFromTheLastRowAndItsHeightFromEachRowsLastTile)
{
    const auto tile = [](int width, int height, unsigned value) {
        return palmBitmap(width, height, std::vector<unsigned>(std::size_t(width * height), value));
    };
    // Row 0: 8 x 8 and 8 x 12; row 1: 8 x 8 and 16 x 10. Each row copies as many lines as its
    // first tile has.
    const std::map<std::uint16_t, QByteArray> tiles{
        {1, tile(8, 8, 1)}, {2, tile(8, 12, 2)}, {3, tile(8, 8, 3)}, {4, tile(16, 10, 4)}};
    // The width is 8 + 16 = 24 from the last row and the height 12 + 10 = 22 from the last tile of
    // each row.
    const auto bitmap = multiImageBitmap(bytesOf(multiImage(2, 2, {1, 2, 3, 4})), tilesOf(tiles));
    ASSERT_TRUE(bitmap) << bitmap.error().message.toStdString();
    const QByteArray expectedRows = QByteArray(8, 1) + QByteArray(8, 2);
    const QByteArray lastRows = QByteArray(8, 3) + QByteArray(16, 4);
    // The header is that of the last tile with its first six bytes replaced: width 0x18, height
    // 0x16 and 0x18 bytes per row. The explicit length is needed because the literal begins with a
    // zero byte.
    EXPECT_EQ(bitmap->left(16), tiles.at(4).left(16).replace(0, 6, QByteArray("\0\x18\0\x16\0\x18", 6)));
    // Rows are not padded to the header's width: eight lines of 16 bytes are followed by eight
    // lines of 24, or 320 bytes in all.
    EXPECT_EQ(bitmap->mid(16), expectedRows.repeated(8) + lastRows.repeated(8));
}

TEST(PalmBitmap, AMultiImageFailsOnMissingOrUnusableTiles)
{
    const QByteArray good = palmBitmap(kBlock, kBlock, blocks(1, 1, {5}));
    // Tile 1 is sound, so a record that pairs it with another tile fails because of the other one.
    // Id 9 is left out on purpose for the missing tile.
    const std::map<std::uint16_t, QByteArray> tiles{
        {1, good},
        {2, palmBitmap(kBlock, kBlock, blocks(1, 1, {5}), {.flags = 0x4000})},
        {3, good.left(good.size() - 1)},
        {4, good.left(10)},
    };
    struct Case {
        const char* what;
        QByteArray record;
    };
    // The counts take four bytes, so cutting the record to three splits the second count. In the
    // two oversized cases 9000 tiles of 8 pixels make 72,000, more than the 65,535 a 16-bit header
    // field can hold.
    const Case cases[] = {
        {"missing tile", multiImage(2, 1, {1, 9})},
        {"tile with a colour table", multiImage(2, 1, {1, 2})},
        {"tile whose rows are cut", multiImage(2, 1, {1, 3})},
        {"tile whose header is cut", multiImage(1, 1, {4})},
        {"fewer ids than tiles", multiImage(2, 2, {1, 1, 1})},
        {"record cut in its counts", multiImage(1, 1, {}).left(3)},
        {"no tiles", multiImage(0, 2, {})},
        {"taller than a bitmap can be", multiImage(1, 9000, std::vector<std::uint16_t>(9000, 1))},
        {"wider than a bitmap can be", multiImage(9000, 1, std::vector<std::uint16_t>(9000, 1))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(multiImageBitmap(bytesOf(c.record), tilesOf(tiles))) << c.what;
}

} // namespace
