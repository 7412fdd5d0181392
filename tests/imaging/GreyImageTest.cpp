#include "imaging/CImage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace imaging;

namespace {

// A grey image of one row holding the values.
std::unique_ptr<CImage> row(const std::vector<uint8_t>& values)
{
    auto image = std::make_unique<CImage>(int(values.size()), 1);
    for (size_t i = 0; i < values.size(); ++i)
        (*image)[0][i] = values[i];
    return image;
}

} // namespace

TEST(GreyImageTest, GreyCopyAtItsSizeAndTurnedClockwise)
{
    // 4 x 2: the top row red, green, blue, white; the bottom row black, then greys 50, 100, 150.
    QImage picture(4, 2, QImage::Format_RGB32);
    const QRgb top[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const QRgb bottom[4] = {qRgb(0, 0, 0), qRgb(50, 50, 50), qRgb(100, 100, 100), qRgb(150, 150, 150)};
    for (int x = 0; x < 4; ++x) {
        picture.setPixel(x, 0, top[x]);
        picture.setPixel(x, 1, bottom[x]);
    }
    const ImageWrapper plain = CImage::createImage(picture, 4, 2, false);
    ASSERT_TRUE(plain.image());
    EXPECT_TRUE(plain.ownsImage());
    CImage& grey = *plain.image();
    ASSERT_EQ(grey.width(), 4);
    ASSERT_EQ(grey.height(), 2);
    // Rec. 601 weights.
    const uint8_t expectedTop[4] = {76, 150, 29, 255};
    const uint8_t expectedBottom[4] = {0, 50, 100, 150};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(grey[0][x], expectedTop[x]) << x;
        EXPECT_EQ(grey[1][x], expectedBottom[x]) << x;
    }

    // Turned: a 2 x 4 drawing of a 2 x 4 picture (its transpose) turned clockwise; its left
    // column, read from the bottom up, becomes the top row.
    QImage tall(2, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            tall.setPixel(x, y, picture.pixel(y, x));
    const ImageWrapper turned = CImage::createImage(tall, 4, 2, true);
    CImage& t = *turned.image();
    ASSERT_EQ(t.width(), 4);
    ASSERT_EQ(t.height(), 2);
    // The left column of `tall` is the top row of `picture`: 76, 150, 29, 255 downwards.
    const uint8_t turnedTop[4] = {255, 29, 150, 76};
    const uint8_t turnedBottom[4] = {150, 100, 50, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(t[0][x], turnedTop[x]) << x;
        EXPECT_EQ(t[1][x], turnedBottom[x]) << x;
    }
}

TEST(GreyImageTest, TransparentPartsAreWhiteAndTheStoredPixelsAreUsed)
{
    QImage picture(2, 1, QImage::Format_ARGB32_Premultiplied);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 128)); // half-transparent black over white
    const ImageWrapper grey = CImage::createImage(picture, 2, 1, false);
    EXPECT_EQ((*grey.image())[0][0], 255);
    EXPECT_EQ((*grey.image())[0][1], 127);
}

TEST(GreyImageTest, FractionalSizesAreCutAndThePictureStretched)
{
    // Black left half, white right half; the editor cuts 100.7 x 50.2 points to 100 x 50.
    QImage picture(200, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    const double width = 100.7, height = 50.2;
    const ImageWrapper grey = CImage::createImage(picture, int(width), int(height), false);
    CImage& g = *grey.image();
    ASSERT_EQ(g.width(), 100);
    ASSERT_EQ(g.height(), 50);
    EXPECT_EQ(g[25][10], 0);
    EXPECT_EQ(g[25][40], 0);
    EXPECT_EQ(g[25][60], 255);
    EXPECT_EQ(g[49][99], 255);
}

TEST(GreyImageTest, AutoThresholdPosterisesAgainstTheMean)
{
    // Fifteen values around the levels of a mean of exactly 200 (28 whites and a 253 bring the
    // mean there): each level's test is strictly above its fraction of the mean.
    const std::vector<uint8_t> values = {176, 175, 151, 150, 126, 125, 101, 100, 76, 75, 51, 50, 26, 25, 0};
    const std::vector<uint8_t> levels = {255, 219, 219, 182, 182, 145, 145, 109, 109, 73, 73, 36, 36, 0, 0};
    std::vector<uint8_t> all = values;
    all.insert(all.end(), 28, 255);
    all.push_back(253);
    const auto image = row(all);
    const ImageWrapper result = image->autoThreshold();
    ASSERT_TRUE(result.ownsImage());
    ASSERT_EQ(result.image()->width(), int(all.size()));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ((*result.image())[0][i], levels[i]) << "value " << int(values[i]);
    EXPECT_EQ((*result.image())[0][all.size() - 1], 255);
    // The image itself is left as it was.
    EXPECT_EQ((*image)[0][1], 175);
}

TEST(GreyImageTest, AutoThresholdOfUniformBlackAndEmptyImages)
{
    const ImageWrapper atMean = row({90, 90, 90})->autoThreshold();
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ((*atMean.image())[0][x], 255);
    const ImageWrapper black = row({0, 0, 0, 0})->autoThreshold();
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ((*black.image())[0][x], 0);

    // No pixels, no mean: an image without pixels again, and no picture of it.
    const CImage empty(0, 7);
    const ImageWrapper nothing = empty.autoThreshold();
    ASSERT_TRUE(nothing.image());
    EXPECT_EQ(nothing.image()->width(), 0);
    EXPECT_EQ(nothing.image()->height(), 7);
    EXPECT_TRUE(nothing.image()->toUIImage().isNull());
    EXPECT_EQ(CImage::createImage(QImage(4, 4, QImage::Format_RGB32), 0, 0, false).image()->width(), 0);
}

TEST(GreyImageTest, TheMeanOfAPhotoOverEightMillionPixels)
{
    // 20 million pixels of 250 and one of 200: the sum is past what 32 bits hold. With the
    // mean right (249), 200 is not above 7/8 of it and falls to 219.
    CImage image(5000, 4000);
    for (int y = 0; y < image.height(); ++y)
        std::fill(image[y], image[y] + image.width(), uint8_t(250));
    image[1234][567] = 200;
    const ImageWrapper result = image.autoThreshold();
    EXPECT_EQ((*result.image())[1234][567], 219);
    EXPECT_EQ((*result.image())[0][0], 255);
}

TEST(GreyImageTest, BackToAnOpaqueGreyPicture)
{
    const auto image = row({128});
    const QImage picture = image->toUIImage();
    ASSERT_EQ(picture.size(), QSize(1, 1));
    EXPECT_EQ(picture.pixel(0, 0), qRgba(128, 128, 128, 255));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(GreyImageTest, AWrapperThatDoesNotOwnLeavesTheImage)
{
    CImage image(2, 2);
    {
        const ImageWrapper borrowed(&image, false);
        EXPECT_EQ(borrowed.image(), &image);
        EXPECT_FALSE(borrowed.ownsImage());
    }
    image[1][1] = 9; // still alive
    EXPECT_EQ(image[1][1], 9);
    ImageWrapper moved = CImage::createImage(QImage(2, 2, QImage::Format_RGB32), 2, 2, false);
    ImageWrapper target = std::move(moved);
    EXPECT_TRUE(target.ownsImage());
    EXPECT_FALSE(moved.image());
}
