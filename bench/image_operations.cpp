// One image-editor operation on a raw picture, for bench/image_operations_vs_convert.sh:
//   image_operations <operation> <in.bgra> <width> <height> <out.bgra>
// Reads <width> x <height> pixels of 4 bytes, B, G, R, A (convert's BGRA: with -depth 8), runs
// the operation as the editor does, writes the result's pixels the same way, and prints the
// milliseconds of the operation alone (neither reading nor writing). Operations: the effects by
// name (EnhanceColor, AddNoise, ...), RotateRight, RotateLeft, FlipVertical, FlipHorizontal,
// Adjust (brightness 110, saturation 90, hue 105, sharpness 120, contrast 80), GreyScale and
// EnhanceGreyScale (the grey-level buffer and back to a picture, without and with its
// posterising).
#include "RawPicture.h"

#include "imaging/CImage.h"
#include "imaging/ImageOperations.h"
#include "imaging/MagickWand.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <map>

using namespace imaging;

namespace {

std::expected<QImage, ImageError> run(const QString& operation, const QImage& image)
{
    static const std::map<QString, Effect> effects = {
        {"EnhanceColor", Effect::EnhanceColor}, {"AddNoise", Effect::AddNoise},
        {"ReduceNoise", Effect::ReduceNoise},   {"Normalize", Effect::Normalize},
        {"Emboss", Effect::Emboss},             {"Negate", Effect::Negate},
        {"Sketch", Effect::Sketch},             {"Equalize", Effect::Equalize},
        {"MotionBlur", Effect::MotionBlur},     {"DetectEdges", Effect::DetectEdges},
        {"OilPaint", Effect::OilPaint},         {"Spread", Effect::Spread},
        {"Monochrome", Effect::Monochrome},     {"AdaptiveThreshold", Effect::AdaptiveThreshold},
        {"AutoGamma", Effect::AutoGamma},       {"AutoLevel", Effect::AutoLevel},
    };
    if (const auto effect = effects.find(operation); effect != effects.end())
        return applyEffect(image, effect->second);
    if (operation == "RotateRight" || operation == "RotateLeft")
        return rotateQuarter(image, operation == "RotateRight");
    if (operation == "FlipVertical" || operation == "FlipHorizontal")
        return flip(image, operation == "FlipVertical");
    if (operation == "Adjust")
        return adjust(image, Adjustment{110, 90, 105, 120, 80});
    if (operation == "GreyScale")
        return CImage::createImage(image, image.width(), image.height(), false).image()->toUIImage();
    if (operation == "EnhanceGreyScale")
        return CImage::createImage(image, image.width(), image.height(), false).image()->autoThreshold().image()->toUIImage();
    return std::unexpected(ImageError{operation, QStringLiteral("no such operation")});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <operation> <in.bgra> <width> <height> <out.bgra>\n", argv[0]);
        return 2;
    }
    imaging::openImageLibrary();
    QImage image = bench::readRawPicture(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (image.isNull())
        return 1;
    QElapsedTimer timer;
    timer.start();
    auto result = run(QString::fromLatin1(argv[1]), image);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(result.error().description));
        return 1;
    }
    image = QImage(); // the editor drops the old picture for the new one
    if (!bench::writeRawPicture(*result, QString::fromLocal8Bit(argv[5])))
        return 1;
    std::printf("%.1f\n", ms);
    return 0;
}
