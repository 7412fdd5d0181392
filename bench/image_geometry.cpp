// The image editor's perspective correction, resize and TIFF page split, one run each, for
// bench/image_geometry_vs_convert.sh and bench/tiff_pages_vs_tiffsplit.sh:
//   image_geometry distort <in.bgra> <width> <height> <out.bgra> <x00> <y00> <x10> <y10> <x01> <y01> <x11> <y11>
//   image_geometry resize <in.bgra> <width> <height> <out.bgra> <new width> <new height>
//   image_geometry split <source.tif> <work folder> <ext> <quality>
// The picture is <width> x <height> pixels of 4 bytes, B, G, R, A (convert's BGRA: with
// -depth 8), and the result is written the same way. Prints the milliseconds of the operation
// alone (neither reading nor writing the raw pixels); for the split, also the number of pages.
#include "RawPicture.h"

#include "imaging/ImageWriting.h"
#include "imaging/MagickWand.h"
#include "imaging/Perspective.h"
#include "imaging/Resizing.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace imaging;

namespace {

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s distort <in.bgra> <width> <height> <out.bgra> <x00> <y00> <x10> <y10> <x01> <y01> <x11> <y11>\n"
                 "       %s resize <in.bgra> <width> <height> <out.bgra> <new width> <new height>\n"
                 "       %s split <source.tif> <work folder> <ext> <quality>\n",
                 program, program, program);
    return 2;
}

int split(char** argv)
{
    QElapsedTimer timer;
    timer.start();
    const auto pages = writeTiffPages(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                      QString::fromLocal8Bit(argv[4]), std::atof(argv[5]));
    if (!pages) {
        std::fprintf(stderr, "split: %s\n", qPrintable(pages.error().description));
        return 1;
    }
    std::printf("%.1f %lld\n", double(timer.nsecsElapsed()) / 1e6, qlonglong(pages->size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage(argv[0]);
    const bool distorting = std::strcmp(argv[1], "distort") == 0 && argc == 14;
    const bool resizing = std::strcmp(argv[1], "resize") == 0 && argc == 8;
    openImageLibrary();
    if (std::strcmp(argv[1], "split") == 0 && argc == 6)
        return split(argv);
    if (!distorting && !resizing)
        return usage(argv[0]);

    QImage image = bench::readRawPicture(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (image.isNull())
        return 1;
    QElapsedTimer timer;
    timer.start();
    std::expected<QImage, ImageError> result;
    if (distorting) {
        Corners corners;
        for (int i = 0; i < 4; ++i)
            corners[size_t(i)] = QPointF(std::atof(argv[6 + 2 * i]), std::atof(argv[7 + 2 * i]));
        result = distort(image, corners);
    } else {
        result = resize(image, std::atof(argv[6]), std::atof(argv[7]));
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(result.error().description));
        return 1;
    }
    image = QImage(); // the editor drops the old picture for the new one
    if (!bench::writeRawPicture(*result, QString::fromLocal8Bit(argv[5])))
        return 1;
    std::printf("%.1f %dx%d\n", ms, result->width(), result->height());
    return 0;
}
