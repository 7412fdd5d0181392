// The editor's operations beside ImageMagick's own convert given the same pixels and the same
// parameters: the deterministic ones sample for sample, the random ones (noise, sketch, spread)
// by their statistics.
#include "ImagingFixtures.h"

#include "imaging/ImageOperations.h"
#include "imaging/PixelAdapter.h"

#include <QSet>

#include <wand/MagickWand.h>

#include <cmath>
#include <future>

using namespace imaging;
using namespace imagingtest;

namespace {

// One row of the effect table: `convertArguments` must ask convert for the same operation as
// `effect`. `random` chooses comparison by statistics over comparison by sample, and may be left
// out for deterministic effects.
struct EffectCase {
    Effect effect;
    const char* name;
    QStringList convertArguments;
    bool random = false;
};

// Two tests loop over this table, the comparison with convert and the one on tiny and translucent
// pictures, so an effect missing here is covered by neither of those loops.
std::vector<EffectCase> effectCases()
{
    return {
        {Effect::EnhanceColor, "EnhanceColor", {"-enhance"}},
        {Effect::AddNoise, "AddNoise", {"+noise", "Multiplicative"}, true},
        {Effect::ReduceNoise, "ReduceNoise", {"-noise", "0"}},
        {Effect::Normalize, "Normalize", {"-normalize"}},
        {Effect::Emboss, "Emboss", {"-emboss", "0x1"}},
        {Effect::Negate, "Negate", {"-negate"}},
        {Effect::Sketch, "Sketch", {"-sketch", "0x10+135"}, true},
        {Effect::Equalize, "Equalize", {"-equalize"}},
        {Effect::MotionBlur, "MotionBlur", {"-motion-blur", "0x10+180"}},
        {Effect::DetectEdges, "DetectEdges", {"-edge", "5"}},
        {Effect::OilPaint, "OilPaint", {"-paint", "3"}},
        {Effect::Spread, "Spread", {"-spread", "3"}, true},
        {Effect::Monochrome, "Monochrome", {"-quantize", "Gray", "+dither", "-colors", "2"}},
        {Effect::AdaptiveThreshold, "AdaptiveThreshold", {"-lat", "3x3+0"}},
        {Effect::AutoGamma, "AutoGamma", {"-auto-gamma"}},
        {Effect::AutoLevel, "AutoLevel", {"-auto-level"}},
    };
}

// The mean of each of R, G, B, and the mean distance of a sample from the same sample of `from`.
struct Statistics {
    double mean[3] = {};
    double change = 0;
};

// Both pictures are read at the same coordinates, so `from` must be at least as large as `image`.
// An empty `image` leaves all the figures at zero, as the loops do not run.
Statistics statistics(const QImage& image, const QImage& from)
{
    Statistics s;
    // Converting the width first makes the product a double, so it cannot overflow an int.
    const double count = double(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y), q = from.pixel(x, y);
            const int samples[3] = {qRed(p), qGreen(p), qBlue(p)};
            const int before[3] = {qRed(q), qGreen(q), qBlue(q)};
            for (int c = 0; c < 3; ++c) {
                s.mean[c] += samples[c] / count;
                // The divisor counts three channels per pixel: if one channel of a single-pixel
                // picture moves by 30, the change is 10.
                s.change += std::abs(samples[c] - before[c]) / (3 * count);
            }
        }
    return s;
}

// A picture with every kind of alpha: opaque, transparent and half-transparent, premultiplied.
QImage translucent()
{
    QImage image(5, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Alpha grows with the column: 0, 63, 127, 191, 255. Premultiplied colour may not
            // exceed alpha, and none does here, since y / 3 is at most 1. At x = 2, y = 3 the
            // pixel has red 127, green 63, blue 127 and alpha 127.
            const int a = (x * 255) / 4;
            image.setPixel(x, y, qRgba(a * y / 3, a / 2, a, a));
        }
    return image;
}

} // namespace

class ImageOperationsTest : public ImagingTest {};

TEST_F(ImageOperationsTest, TheRoundTripGivesBackEverySampleAsItWent)
{
    const QImage image = translucent();
    // No operation is given, so only the way into the library and back is measured.
    const auto back = roundTrip(image, "test", {});
    ASSERT_TRUE(back.has_value()) << qPrintable(back.error().description);
    EXPECT_EQ(back->format(), QImage::Format_ARGB32_Premultiplied);
    // No tolerance here: a loss on the way would be added to the result of every operation that
    // travels it.
    EXPECT_EQ(maxSampleDifference(*back, image), 0);
}

TEST_F(ImageOperationsTest, EachEffectGivesConvertsPixels)
{
    const QImage photo = rose();
    // The statistics below rely on a picture this large: 51,520 pixels let the averages of two
    // random runs come close to each other.
    ASSERT_EQ(photo.size(), QSize(280, 184));
    for (const EffectCase& c : effectCases()) {
        SCOPED_TRACE(c.name);
        const auto ours = applyEffect(photo, c.effect);
        ASSERT_TRUE(ours.has_value()) << qPrintable(ours.error().description);
        EXPECT_EQ(ours->size(), photo.size());
        EXPECT_EQ(ours->format(), QImage::Format_ARGB32_Premultiplied);
        const QImage theirs = convertRaw(photo, c.convertArguments);
        // The sizes must agree before statistics() reads both pictures at the same coordinates.
        ASSERT_EQ(theirs.size(), photo.size());
        if (!c.random) {
            EXPECT_LE(maxSampleDifference(*ours, theirs), 1);
            continue;
        }
        // An effect that handed the photo back unchanged is caught here by name, before the looser
        // statistics are compared.
        EXPECT_GT(maxSampleDifference(*ours, photo), 0) << "the effect changed nothing";
        const Statistics a = statistics(*ours, photo), b = statistics(theirs, photo);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(a.mean[channel], b.mean[channel], 3.0) << "channel " << channel;
        // The allowance is relative, with a small fixed part for weak effects: if convert changes
        // samples by 10 on average, ours may differ from that by 2.
        EXPECT_NEAR(a.change, b.change, 0.15 * b.change + 0.5);
    }
}

TEST_F(ImageOperationsTest, AnEffectAppliedTwiceWorksOnItsOwnResult)
{
    const QImage photo = rose();
    const auto once = applyEffect(photo, Effect::Emboss);
    ASSERT_TRUE(once.has_value());
    const auto twice = applyEffect(*once, Effect::Emboss);
    ASSERT_TRUE(twice.has_value());
    EXPECT_GT(maxSampleDifference(*twice, *once), 0);
    // Convert starts from our first result, not from the photo, so a rounding difference in the
    // first run does not build up in the second.
    EXPECT_LE(maxSampleDifference(*twice, convertRaw(*once, {"-emboss", "0x1"})), 1);
}

TEST_F(ImageOperationsTest, MonochromeLeavesAtMostTwoGreys)
{
    const auto result = applyEffect(rose(), Effect::Monochrome);
    ASSERT_TRUE(result.has_value());
    // The set keeps each distinct pixel value once, alpha included, so its size is the number of
    // colours in the whole result.
    QSet<QRgb> colours;
    for (int y = 0; y < result->height(); ++y)
        for (int x = 0; x < result->width(); ++x) {
            const QRgb p = result->pixel(x, y);
            EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
            colours.insert(p);
        }
    EXPECT_LE(colours.size(), 2);
}

TEST_F(ImageOperationsTest, TurnsAndFlipsMatchConvertAndUndoThemselves)
{
    const QImage photo = rose();
    struct Case {
        const char* name;
        // The lambdas fix the direction flag, so turns and flips can share one signature in the
        // table.
        std::function<std::expected<QImage, imaging::ImageError>(const QImage&)> operation;
        QStringList convertArguments;
        QSize size;
    };
    // A quarter turn swaps the sides: 280 x 184 becomes 184 x 280.
    const QSize turned = photo.size().transposed();
    const std::vector<Case> cases = {
        {"RotateRight", [](const QImage& i) { return rotateQuarter(i, true); }, {"-rotate", "90"}, turned},
        {"RotateLeft", [](const QImage& i) { return rotateQuarter(i, false); }, {"-rotate", "270"}, turned},
        {"FlipVertical", [](const QImage& i) { return flip(i, true); }, {"-flip"}, photo.size()},
        {"FlipHorizontal", [](const QImage& i) { return flip(i, false); }, {"-flop"}, photo.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.operation(photo);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->size(), c.size);
        // Turns and flips only move pixels, so there is no rounding to allow for.
        EXPECT_EQ(maxSampleDifference(*result, convertRaw(photo, c.convertArguments)), 0);
    }
    const auto right = rotateQuarter(photo, true);
    ASSERT_TRUE(right.has_value());
    const auto back = rotateQuarter(*right, false);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(maxSampleDifference(*back, photo), 0);
    for (const bool vertical : {true, false}) {
        const auto once = flip(photo, vertical);
        ASSERT_TRUE(once.has_value());
        const auto twice = flip(*once, vertical);
        ASSERT_TRUE(twice.has_value());
        EXPECT_EQ(maxSampleDifference(*twice, photo), 0);
    }
}

TEST_F(ImageOperationsTest, DirectionsOfTurnsAndFlips)
{
    // Red at the top left of a 3 x 2 picture.
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    const auto right = rotateQuarter(image, true);
    const auto left = rotateQuarter(image, false);
    const auto vertical = flip(image, true);
    const auto horizontal = flip(image, false);
    // The four results are dereferenced below, which is undefined for one that holds an error. The
    // turned pictures are 2 wide and 3 high, so their far corners are at x = 1 and y = 2; the
    // flipped ones keep 3 x 2.
    ASSERT_TRUE(right && left && vertical && horizontal);
    EXPECT_EQ(right->pixel(1, 0), qRgb(255, 0, 0)); // clockwise: top left to top right
    EXPECT_EQ(left->pixel(0, 2), qRgb(255, 0, 0));  // counter-clockwise: to bottom left
    EXPECT_EQ(vertical->pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(horizontal->pixel(2, 0), qRgb(255, 0, 0));
}

TEST_F(ImageOperationsTest, AdjustmentRunsOnlyTheStepsItsValuesAskFor)
{
    const QImage photo = rose();
    struct Case {
        const char* name;
        Adjustment values;
        QStringList convertArguments;
        bool visible = true; // whether the step changes any 8-bit sample of the rose
    };
    // The values are percentages with 100 as neutral; the first three go to modulate, the fourth
    // softens below 100 and sharpens above, the fifth is contrast. The distance from 100 sets the
    // strength: contrast 130 is 30 away and becomes 3x30, and softness 60 is 40 away, giving a
    // blur of 40 x 0.05 = 2. The last case fixes the order: modulate, blur, contrast.
    const std::vector<Case> cases = {
        {"lower contrast", {100, 100, 100, 100, 90}, {"-depth", "8", "+sigmoidal-contrast", "1x10"}},
        {"raise contrast", {100, 100, 100, 100, 110}, {"-depth", "8", "-sigmoidal-contrast", "1x10"}},
        {"soften", {100, 100, 100, 99, 100}, {"-depth", "8", "-blur", "0x0.05"}, false},
        {"sharpen", {100, 100, 100, 101, 100}, {"-depth", "8", "-sharpen", "3.525x2.525"}},
        {"modulate only", {120, 80, 110, 100, 100}, {"-depth", "8", "-modulate", "120,80,110"}},
        {"every step",
         {90, 130, 95, 60, 130},
         {"-depth", "8", "-modulate", "90,130,95", "-blur", "0x2", "-sigmoidal-contrast", "3x30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.values.changesNothing());
        const auto ours = adjust(photo, c.values);
        ASSERT_TRUE(ours.has_value()) << qPrintable(ours.error().description);
        EXPECT_EQ(ours->size(), photo.size());
        // The check works both ways: a visible step must change some sample, and the faint 0.05
        // blur must change none.
        EXPECT_EQ(maxSampleDifference(*ours, photo) > 0, c.visible);
        EXPECT_LE(maxSampleDifference(*ours, convertRaw(photo, c.convertArguments)), 1);
    }
}

TEST_F(ImageOperationsTest, RunsOnWorkersOverlapWithoutClosingTheLibraryUnderEachOther)
{
    // The editor's run and an Adjust preview's may overlap: each keeps its wand and the library
    // stays open for both.
    const QImage photo = rose();
    const auto alone = applyEffect(photo, Effect::MotionBlur);
    ASSERT_TRUE(alone.has_value());
    // Futures from std::async wait for their thread when destroyed. As `runs` is declared after
    // `photo`, it is destroyed first, so the threads can hold a reference to `photo` even if an
    // assertion ends the test early.
    std::vector<std::future<std::expected<QImage, imaging::ImageError>>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [&photo, i] {
            return i % 2 ? applyEffect(photo, Effect::MotionBlur) : adjust(photo, {120, 100, 100, 60, 110});
        }));
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto result = runs[i].get();
        ASSERT_TRUE(result.has_value());
        // The odd runs are the motion blurs and must equal the run made alone. The even ones, the
        // adjustments, are checked for success only.
        if (i % 2)
            EXPECT_EQ(maxSampleDifference(*result, *alone), 0);
    }
}

TEST_F(ImageOperationsTest, AdjustmentAtOneHundredRunsNothing)
{
    const QImage photo = rose();
    const Adjustment unchanged;
    EXPECT_TRUE(unchanged.changesNothing());
    const auto result = adjust(photo, unchanged);
    // cacheKey() identifies the pixel data an image holds, so equal keys below mean that the
    // result shares the photo's data.
    ASSERT_TRUE(result.has_value());
    // The very same pixels, not a copy that went through the library.
    EXPECT_EQ(result->cacheKey(), photo.cacheKey());
}

TEST_F(ImageOperationsTest, TinyAndTranslucentPicturesGoThroughEveryOperation)
{
    QImage single(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Colours are given already premultiplied, each below the alpha of 128.
    single.setPixel(0, 0, qRgba(20, 40, 60, 128));
    for (const QImage& image : {single, translucent()}) {
        SCOPED_TRACE(image.width());
        std::vector<std::expected<QImage, imaging::ImageError>> results;
        for (const EffectCase& c : effectCases())
            results.push_back(applyEffect(image, c.effect));
        results.push_back(adjust(image, {110, 90, 105, 120, 80}));
        results.push_back(flip(image, true));
        results.push_back(flip(image, false));
        for (const auto& r : results) {
            // The trace holds only the picture's width, so the method in the error is what tells
            // which operation failed.
            ASSERT_TRUE(r.has_value()) << qPrintable(r.error().method) << ": " << qPrintable(r.error().description);
            EXPECT_EQ(r->size(), image.size()) << qPrintable(r.error().method);
            EXPECT_TRUE(validPremultiplied(*r));
        }
        // Turns stay out of the loop above because they swap the sides: 5 x 4 becomes 4 x 5.
        const auto turned = rotateQuarter(image, true);
        ASSERT_TRUE(turned.has_value());
        EXPECT_EQ(turned->size(), image.size().transposed());
    }
}

TEST_F(ImageOperationsTest, AFailedWandCallKeepsThePictureAndSaysWhy)
{
    // One pixel over the policy's width limit: the library refuses to take it.
    QImage wide(32001, 1, QImage::Format_ARGB32_Premultiplied);
    wide.fill(qRgb(10, 20, 30));
    // The key changes when an image's data is detached or altered, so comparing it later shows
    // that the failed run left the caller's picture alone.
    const qint64 key = wide.cacheKey();
    testing::internal::CaptureStderr();
    const auto result = applyEffect(wide, Effect::Negate);
    // The capture has to end before the first assertion: googletest allows one stderr capture at a
    // time, and a test that returned early would leave it open.
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().method, QStringLiteral("negateImage"));
    EXPECT_EQ(result.error().kind, imaging::ImageError::Kind::TooLarge);
    EXPECT_EQ(result.error().message(), QStringLiteral("The picture is too large to edit."));
    EXPECT_FALSE(result.error().description.isEmpty());
    // One line break means the failure is reported exactly once, and the next two checks require
    // that line to name the method and the reason.
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    EXPECT_NE(console.find("negateImage"), std::string::npos) << console;
    EXPECT_NE(console.find(result.error().description.toStdString()), std::string::npos) << console;
    EXPECT_EQ(wide.cacheKey(), key);
    EXPECT_EQ(wide.pixel(0, 0), qRgb(10, 20, 30));

    // A wand call of the middle that fails (a picture of no pixels asked for) stops the run
    // with the library's reason.
    const QImage photo = translucent();
    testing::internal::CaptureStderr();
    // The name passed here comes back as the error's method. Returning false from the step marks
    // it as failed, and the reason is then taken from the library.
    const auto stopped = roundTrip(photo, "resizeImage", [](MagickWand* wand) {
        return MagickResizeImage(wand, 0, 0, LanczosFilter, 1.0) != MagickFalse;
    });
    const std::string reason = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().method, QStringLiteral("resizeImage"));
    // The same failure path gives another kind here than for the wide picture, so the user is not
    // told that a small picture is too large.
    EXPECT_EQ(stopped.error().kind, imaging::ImageError::Kind::OperationFailed);
    EXPECT_EQ(stopped.error().message(), QStringLiteral("The picture could not be changed."));
    EXPECT_NE(reason.find("resizeImage: " + stopped.error().description.toStdString()), std::string::npos) << reason;

    // A picture of no pixels is nothing to work on.
    EXPECT_FALSE(applyEffect(QImage(), Effect::Negate).has_value());

    // The library stays open for the next run.
    EXPECT_TRUE(applyEffect(photo, Effect::Negate).has_value());
}
