/*
 * Checks the conversion between packed A, R, G, B bytes and Qt images. One shared 2 by 2 picture
 * goes into Qt pixels and back, other formats go to bytes directly, and the last test covers row
 * packing, wrong byte counts and null images.
 */
#include "imaging/PixelAdapter.h"

#include <gtest/gtest.h>

using namespace imaging;

namespace {

// Four known pixels, A R G B each: opaque red, half-transparent premultiplied green, fully
// transparent, opaque grey.
const QByteArray standard("\xff\xff\x00\x00"
                          "\x80\x00\x40\x00"
                          "\x00\x00\x00\x00"
                          "\xff\x11\x22\x33",
                          16);

} // namespace

TEST(PixelAdapterTest, StandardBytesAndQtPixelsRoundTrip)
{
    const QImage image = fromStandardBytes(standard, 2, 2);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(0));
    const auto* bottom = reinterpret_cast<const QRgb*>(image.constScanLine(1));
    // QRgb is a native integer, 0xAARRGGBB. On a little-endian machine alpha comes last in memory,
    // so a plain copy of the A-first bytes would fail here.
    EXPECT_EQ(top[0], 0xffff0000u);
    EXPECT_EQ(top[1], 0x80004000u);
    EXPECT_EQ(bottom[0], 0x00000000u);
    EXPECT_EQ(bottom[1], 0xff112233u);
    EXPECT_EQ(toStandardBytes(image), standard);
}

TEST(PixelAdapterTest, OtherFormatsArePremultipliedFirst)
{
    QImage straight(1, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 0, 128, 128));
    // Alpha comes first, then each colour times 128/255: red 255 becomes 0x80, blue 128 becomes
    // 64, or 0x40.
    EXPECT_EQ(toStandardBytes(straight), QByteArray("\x80\x80\x00\x40", 4));

    QImage rgb(2, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(1, 2, 3));
    rgb.setPixel(1, 0, qRgb(4, 5, 6));
    EXPECT_EQ(toStandardBytes(rgb), QByteArray("\xff\x01\x02\x03\xff\x04\x05\x06", 8));
}

TEST(PixelAdapterTest, RowsHaveNoPaddingAndWrongCountsAreRefused)
{
    // An odd width: the standard rows are exactly 4W bytes.
    QImage image(3, 2, QImage::Format_Grayscale8);
    image.fill(7);
    const QByteArray bytes = toStandardBytes(image);
    EXPECT_EQ(bytes.size(), 3 * 2 * 4);
    EXPECT_EQ(fromStandardBytes(bytes, 3, 2).pixel(2, 1), qRgb(7, 7, 7));

    // A 2 by 3 picture needs 24 bytes and gets 16.
    EXPECT_TRUE(fromStandardBytes(standard, 2, 3).isNull());
    EXPECT_TRUE(fromStandardBytes(standard, 0, 0).isNull());
    EXPECT_TRUE(toStandardBytes(QImage()).isEmpty());
}
