/*
 * Turns each editor operation into a callback on a MagickWand and hands it, with a method name, to
 * roundTrip, whose picture or error goes back to the caller unchanged. The fixed effects come from
 * a table-like switch, while adjust, flip and rotateQuarter build callbacks from their arguments.
 * A callback changes the wand in place and returns false as soon as a library call fails. No state
 * is kept between calls.
 */
#include "imaging/ImageOperations.h"

#include <wand/MagickWand.h>

namespace imaging {

namespace {

struct EffectCall {
    const char* method;
    // A plain function pointer, so the lambdas stored here cannot capture; an effect's parameters
    // have to be constants in its body.
    bool (*call)(MagickWand*);
};

constexpr bool ok(MagickBooleanType status) { return status != MagickFalse; }

EffectCall effectCall(Effect effect)
{
    switch (effect) {
    case Effect::EnhanceColor:
        // The library's enhance weighs a 5 x 5 neighbourhood and, like its command line, leaves a
        // smaller picture as it is; its call then fails without a reason.
        return {"enhanceColorImage", [](MagickWand* w) {
                    return MagickGetImageWidth(w) < 5 || MagickGetImageHeight(w) < 5 || ok(MagickEnhanceImage(w));
                }};
    case Effect::AddNoise:
        return {"addNoiseImage", [](MagickWand* w) { return ok(MagickAddNoiseImage(w, MultiplicativeGaussianNoise)); }};
    case Effect::ReduceNoise:
        // The noise reduction of radius 0 is the library's non-peak statistic over the smallest
        // neighbourhood, which is what its deprecated reduce-noise call runs.
        return {"reduceNoiseImage", [](MagickWand* w) { return ok(MagickStatisticImage(w, NonpeakStatistic, 0, 0)); }};
    case Effect::Normalize:
        return {"normalizeImage", [](MagickWand* w) { return ok(MagickNormalizeImage(w)); }};
    case Effect::Emboss:
        // Radius 0 lets the library derive the kernel size from sigma, here 1.0; the sketch and
        // motion blur calls rely on the same rule.
        return {"embossImage", [](MagickWand* w) { return ok(MagickEmbossImage(w, 0.0, 1.0)); }};
    case Effect::Negate:
        // MagickFalse negates all pixels; MagickTrue would touch only the grey ones.
        return {"negateImage", [](MagickWand* w) { return ok(MagickNegateImage(w, MagickFalse)); }};
    case Effect::Sketch:
        return {"sketchImage", [](MagickWand* w) { return ok(MagickSketchImage(w, 0.0, 10.0, 135.0)); }};
    case Effect::Equalize:
        return {"equalizeImage", [](MagickWand* w) { return ok(MagickEqualizeImage(w)); }};
    case Effect::MotionBlur:
        return {"motionBlurImage", [](MagickWand* w) { return ok(MagickMotionBlurImage(w, 0.0, 10.0, 180.0)); }};
    case Effect::DetectEdges:
        return {"edgeImage", [](MagickWand* w) { return ok(MagickEdgeImage(w, 5.0)); }};
    case Effect::OilPaint:
        return {"oilPaintImage", [](MagickWand* w) { return ok(MagickOilPaintImage(w, 3.0)); }};
    case Effect::Spread:
        return {"spreadImage", [](MagickWand* w) { return ok(MagickSpreadImage(w, 3.0)); }};
    case Effect::Monochrome:
        return {"monochromeImage", [](MagickWand* w) {
                    // Two levels in grey with dithering off, so flat areas stay flat instead of
                    // turning into dot patterns. Tree depth 0 leaves that choice to the library.
                    return ok(MagickQuantizeImage(w, 2, GRAYColorspace, 0, MagickFalse, MagickFalse));
                }};
    case Effect::AdaptiveThreshold:
        return {"adaptiveThresholdImage", [](MagickWand* w) { return ok(MagickAdaptiveThresholdImage(w, 3, 3, 0)); }};
    case Effect::AutoGamma:
        return {"autoGammaImage", [](MagickWand* w) { return ok(MagickAutoGammaImage(w)); }};
    case Effect::AutoLevel:
        return {"autoLevelImage", [](MagickWand* w) { return ok(MagickAutoLevelImage(w)); }};
    }
    // Reached only by a value outside the enum: the callback succeeds and leaves the wand
    // untouched.
    return {"applyEffect", [](MagickWand*) { return true; }};
}

} // namespace

std::expected<QImage, ImageError> applyEffect(const QImage& image, Effect effect)
{
    const EffectCall call = effectCall(effect);
    return roundTrip(image, call.method, call.call);
}

bool Adjustment::changesNothing() const
{
    return brightness == 100 && saturation == 100 && hue == 100 && sharpness == 100 && contrast == 100;
}

std::expected<QImage, ImageError> adjust(const QImage& image, const Adjustment& values)
{
    if (values.changesNothing())
        return image;
    // The steps run in a fixed order, each on the result of the one before, and the first failure
    // skips the rest.
    return roundTrip(image, "modulateImage", [&values](MagickWand* wand) {
        if (!ok(MagickSetImageDepth(wand, 8)))
            return false;
        const double b = values.brightness, s = values.saturation, h = values.hue;
        const double p = values.sharpness, c = values.contrast;
        // One call serves all three values, so a single one off 100 is enough to run it; the
        // others then pass 100, which is neutral.
        if (!(b == 100 && s == 100 && h == 100) && !ok(MagickModulateImage(wand, b, s, h)))
            return false;
        // Softening grows with the distance below 100: a sharpness of 60 blurs with sigma 2.
        if (p < 100 && !ok(MagickBlurImage(wand, 0.0, (100 - p) / 20)))
            return false;
        // Scaled from the value itself, not from its distance to 100: 140 gives radius 4.5 and
        // sigma 3.5, and just above 100 sigma already starts near 2.5.
        if (p > 100 && !ok(MagickSharpenImage(wand, p / 40 + 1, p / 40)))
            return false;
        // Contrast 70 passes 3 and 30, as 130 does below; only the flag differs, MagickFalse
        // lowering contrast and MagickTrue raising it.
        if (c < 100 && !ok(MagickSigmoidalContrastImage(wand, MagickFalse, (100 - c) / 10, 100 - c)))
            return false;
        if (c > 100 && !ok(MagickSigmoidalContrastImage(wand, MagickTrue, (c - 100) / 10, c - 100)))
            return false;
        return true;
    });
}

std::expected<QImage, ImageError> flip(const QImage& image, bool vertical)
{
    return roundTrip(image, "flip", [vertical](MagickWand* wand) {
        // In the library's terms a flip mirrors top to bottom and a flop left to right.
        return ok(vertical ? MagickFlipImage(wand) : MagickFlopImage(wand));
    });
}

std::expected<QImage, ImageError> rotateQuarter(const QImage& image, bool right)
{
    return roundTrip(image, "rotate", [right](MagickWand* wand) {
        // The rotate call needs a colour for uncovered corners; a quarter turn leaves none, so the
        // default colour does not show.
        PixelWand* background = NewPixelWand();
        // Positive angles turn clockwise, so 270 is the counter-clockwise quarter. The result is
        // held so that the pixel wand is freed on failure too.
        const bool turned = ok(MagickRotateImage(wand, background, right ? 90.0 : 270.0));
        DestroyPixelWand(background);
        return turned;
    });
}

} // namespace imaging
