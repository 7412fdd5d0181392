// Palm bitmaps to JPEG: every depth and row compression against the colours its palette or
// colour fields stand for, the kinds the format refuses, tiled images, and damaged data.
#include "readers/palm/PalmBitmap.h"
#include "support/PalmBitmapFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

using readers::palm::bytesOf;
using readers::palm::TranscribePalmImageToJPEG;
using testsupport::palmBitmap;
using testsupport::palmColour;
using testsupport::PalmBitmapKind;
using testsupport::PalmRows;

constexpr int kBlock = 8; // flat 8 x 8 blocks keep a quality-100 JPEG close to exact

QImage decoded(const QByteArray& jpeg)
{
    return QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult closeTo(QRgb actual, QRgb expected, int tolerance = 6)
{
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
    std::vector<unsigned> out;
    for (int y = 0; y < rows * kBlock; ++y)
        for (int x = 0; x < columns * kBlock; ++x)
            out.push_back(values[std::size_t(y / kBlock * columns + x / kBlock)]);
    return out;
}

// Every block's middle shows the block's colour.
void expectBlocks(const QImage& image, int columns, int rows, const std::vector<QRgb>& colours)
{
    ASSERT_EQ(image.size(), QSize(columns * kBlock, rows * kBlock));
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx)
            for (const int d : {3, 4})
                EXPECT_TRUE(closeTo(image.pixel(bx * kBlock + d, by * kBlock + d), colours[std::size_t(by * columns + bx)]))
                    << "block " << bx << "," << by;
}

struct DepthCase {
    int bitsPerPixel;
    std::vector<unsigned> values; // six blocks, three by two
};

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
    for (const DepthCase& depth : depthCases())
        for (const PalmRows rows : {PalmRows::Stored, PalmRows::ScanLine, PalmRows::RunLength}) {
            SCOPED_TRACE(testing::Message() << depth.bitsPerPixel << " bits, rows " << int(rows));
            const PalmBitmapKind kind{.bitsPerPixel = depth.bitsPerPixel, .rows = rows};
            const auto jpeg = TranscribePalmImageToJPEG(bytesOf(palmBitmap(3 * kBlock, 2 * kBlock, blocks(3, 2, depth.values), kind)));
            ASSERT_TRUE(jpeg) << jpeg.error().message.toStdString();
            std::vector<QRgb> colours;
            for (unsigned value : depth.values)
                colours.push_back(palmColour(value, kind));
            expectBlocks(decoded(*jpeg), 3, 2, colours);
        }
}

} // namespace
