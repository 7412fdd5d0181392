#pragma once
// What the image library's tests share: the library opened on the main thread, a folder of
// their own, ImageMagick's command-line tools run under the system's policy (not the program's,
// which the test process carries once the library is open) to make fixtures and references,
// and comparisons of pictures sample by sample.
#include "imaging/MagickWand.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace imagingtest {

// The largest difference of one sample (A, R, G or B) between two pictures of one size; -1
// when their sizes differ.
inline int maxSampleDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((p[col] >> shift) & 0xff) - int((q[col] >> shift) & 0xff)));
    }
    return most;
}

// Whether every colour sample is at most its alpha, as in any premultiplied pixel.
inline bool validPremultiplied(const QImage& image)
{
    for (int row = 0; row < image.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col)
            if (qRed(p[col]) > qAlpha(p[col]) || qGreen(p[col]) > qAlpha(p[col]) || qBlue(p[col]) > qAlpha(p[col]))
                return false;
    }
    return true;
}

class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        imaging::openImageLibrary();
        ASSERT_TRUE(m_folder.isValid());
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    // Runs an ImageMagick tool or exiftool as a user would, under the system's policy; `env`
    // adds to the environment (a NAME=value each). Its exit code, or -1 when it did not finish.
    int exitCode(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                 const QStringList& env = {}, QByteArray* errors = nullptr) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("MAGICK_CONFIGURE_PATH"));
        for (const QString& pair : env)
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        const bool finished = process.waitForFinished(120000);
        if (output)
            *output = process.readAllStandardOutput();
        if (errors)
            *errors = process.readAllStandardError();
        return finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The same, failing the test with the tool's messages when it fails.
    bool tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
              const QStringList& env = {}) const
    {
        QByteArray errors;
        if (exitCode(program, arguments, output, env, &errors) == 0)
            return true;
        ADD_FAILURE() << qPrintable(program) << ' ' << qPrintable(arguments.join(QLatin1Char(' '))) << ": " << errors.constData();
        return false;
    }

    // convert's picture from its arguments (its input first, the output left off), read back as
    // raw samples, premultiplied.
    QImage convertPicture(const QStringList& arguments) const
    {
        const QString out = path(QStringLiteral("convert-out.bgra"));
        QByteArray size;
        if (!tool(QStringLiteral("convert"),
                  QStringList(arguments) << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("-write")
                                         << QStringLiteral("BGRA:") + out << QStringLiteral("-format")
                                         << QStringLiteral("%w %h") << QStringLiteral("info:"),
                  &size))
            return {};
        return readRaw(out, size, QImage::Format_ARGB32);
    }

    // The picture's own samples as convert's raw input ("-size WxH -depth 8 BGRA:file"), so
    // that convert works on exactly the pixels the operations get. Little-endian Qt lays out a
    // premultiplied ARGB32 word as B, G, R, A.
    QStringList rawInput(const QImage& picture, const QString& name = QStringLiteral("in.bgra")) const
    {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(reinterpret_cast<const char*>(argb.constBits()), argb.sizeInBytes());
        file.close();
        return {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(argb.width()).arg(argb.height()),
                QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("BGRA:") + file.fileName()};
    }

    // convert applying `operation` to the picture's raw samples, the result read back as
    // samples (not premultiplied again: they come back as they went in).
    QImage convertRaw(const QImage& picture, const QStringList& operation) const
    {
        const QString out = path(QStringLiteral("convert-raw-out.bgra"));
        QByteArray size;
        if (!tool(QStringLiteral("convert"),
                  rawInput(picture) << operation << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("-write")
                                    << QStringLiteral("BGRA:") + out << QStringLiteral("-format") << QStringLiteral("%w %h")
                                    << QStringLiteral("info:"),
                  &size))
            return {};
        return readRaw(out, size, QImage::Format_ARGB32_Premultiplied);
    }

    // A small photograph: ImageMagick's own rose, four times its size (280 x 184), opaque.
    QImage rose() const { return convertPicture({QStringLiteral("rose:"), QStringLiteral("-resize"), QStringLiteral("400%")}); }

private:
    static QImage readRaw(const QString& file, const QByteArray& size, QImage::Format format)
    {
        const QList<QByteArray> sides = size.trimmed().split(' ');
        QFile raw(file);
        if (sides.size() != 2 || !raw.open(QIODevice::ReadOnly))
            return {};
        const int width = sides[0].toInt(), height = sides[1].toInt();
        const QByteArray bytes = raw.readAll();
        if (bytes.size() != qsizetype(width) * height * 4)
            return {};
        QImage image(width, height, format);
        std::memcpy(image.bits(), bytes.constData(), size_t(bytes.size()));
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QTemporaryDir m_folder;
};

} // namespace imagingtest
