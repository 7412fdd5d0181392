#pragma once
// PNG files of every kind the PNG codec decodes to a different bitmap format, made by
// ImageMagick: 1-, 2-, 4- and 8-bit palettes, grey, 1-bit grey, RGB and RGBA. Each is one
// colour, save for a few dots in the top-left corner that give a palette its depth, so a
// picture made of it must show that colour in its middle.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

struct PngKind {
    const char* name;
    QStringList drawing;  // ImageMagick's arguments after the size
    int bitDepth;         // what the file's header must say, so the case is what its name says
    int colourType;       // 0 grey, 2 RGB, 3 palette, 6 RGBA
    QRgb colour;          // what the middle of any picture made of it shows
    int tolerance = 2;    // per channel
};

inline const QList<PngKind>& pngKinds()
{
    const QString green = QStringLiteral("xc:green");
    const auto dots = [](const QStringList& colours) {
        QStringList args;
        for (qsizetype i = 0; i < colours.size(); ++i)
            args << QStringLiteral("-fill") << colours[i] << QStringLiteral("-draw")
                 << QStringLiteral("point %1,0").arg(i);
        return args;
    };
    static const QList<PngKind> kinds = {
        {"1-bit palette", {green}, 1, 3, qRgb(0, 128, 0)},
        {"2-bit palette", QStringList{green} + dots({"red", "blue"}), 2, 3, qRgb(0, 128, 0)},
        {"4-bit palette", QStringList{green} + dots({"red", "blue", "yellow", "cyan", "magenta"}), 4, 3,
         qRgb(0, 128, 0)},
        {"8-bit palette", QStringList{green} + dots({"red"}) + QStringList{"-define", "png:bit-depth=8", "-define",
                                                                          "png:color-type=3"},
         8, 3, qRgb(0, 128, 0)},
        {"grey", {"xc:gray40", "-define", "png:color-type=0", "-define", "png:bit-depth=8"}, 8, 0, qRgb(102, 102, 102)},
        // A checkerboard of black and white shrinks to middle grey.
        {"1-bit grey", {"pattern:gray50", "-define", "png:color-type=0", "-define", "png:bit-depth=1"}, 1, 0,
         qRgb(128, 128, 128), 8},
        {"RGB", {"xc:rgb(200,100,50)", "-define", "png:color-type=2"}, 8, 2, qRgb(200, 100, 50)},
        {"RGBA", {"xc:rgba(0,128,0,0.5)", "-define", "png:color-type=6"}, 8, 6, qRgba(0, 128, 0, 128)},
    };
    return kinds;
}

// Writes the kind at `path`, `width` x `height` pixels, and checks its header.
inline ::testing::AssertionResult makePng(const PngKind& kind, const QString& path, int width, int height)
{
    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    convert.start(QStringLiteral("convert"),
                  QStringList{QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height)} + kind.drawing
                      + QStringList{QStringLiteral("PNG:") + path});
    if (!convert.waitForFinished(30000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
        return ::testing::AssertionFailure() << "convert: " << convert.readAll().toStdString()
                                             << convert.errorString().toStdString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << path.toStdString();
    const QByteArray header = file.read(26);
    if (header.size() < 26 || header.mid(12, 4) != "IHDR" || header[24] != kind.bitDepth || header[25] != kind.colourType)
        return ::testing::AssertionFailure() << kind.name << ": the file is not a " << kind.bitDepth
                                             << "-bit PNG of colour type " << kind.colourType;
    return ::testing::AssertionSuccess();
}

// Every pixel of the middle half of `picture` is the kind's colour.
inline ::testing::AssertionResult showsColourOf(const PngKind& kind, const QImage& picture)
{
    if (picture.isNull())
        return ::testing::AssertionFailure() << "no picture";
    const auto near = [&kind](int a, int b) { return std::abs(a - b) <= kind.tolerance; };
    for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) {
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
            const QRgb p = picture.pixel(x, y);
            const QRgb c = kind.colour;
            if (!near(qRed(p), qRed(c)) || !near(qGreen(p), qGreen(c)) || !near(qBlue(p), qBlue(c))
                || !near(qAlpha(p), qAlpha(c)))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << QColor::fromRgba(p).name(QColor::HexArgb).toStdString()
                       << ", not " << QColor::fromRgba(c).name(QColor::HexArgb).toStdString() << " (format "
                       << int(picture.format()) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
