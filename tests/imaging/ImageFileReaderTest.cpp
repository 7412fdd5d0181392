// The pictures the editor opens, decoded under the program's policy: the five formats whatever
// a file is called, nothing else, nothing too large, the first frame, upright.
#include "ImagingFixtures.h"

#include "imaging/ImageFileReader.h"

#include <QDir>
#include <QFile>

using namespace imaging;
using namespace imagingtest;

namespace {

// A failed ASSERT_TRUE returns from this helper only, so the calling test carries on. The file is
// closed when the helper returns, so the bytes are on disk before a caller reads or runs the file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class ImageFileReaderTest : public ImagingTest {
protected:
    // A picture made by convert at `name`, and convert's own decoding of it.
    QImage make(const QString& name, const QStringList& source)
    {
        // A failed convert gives a null image, which callers must check before they compare
        // pixels.
        if (!tool(QStringLiteral("convert"), QStringList(source) << path(name)))
            return {};
        // The "[0]" selects the first frame, the same one the reader is expected to return.
        return convertPicture({path(name) + QStringLiteral("[0]")});
    }
};

TEST_F(ImageFileReaderTest, TheFiveFormatsAreReadByTheirContentWhateverTheirName)
{
    const QStringList rose = {QStringLiteral("rose:")};
    struct Case {
        const char* made;
        const char* renamed;
        QStringList source;
    };
    // The new names carry another format's extension, or in the last case one that belongs to no
    // picture format, so only the content can give the right decoder. The last case also covers
    // alpha: a clear 6 x 4 canvas with a half-transparent red pixel at (1, 1) and an opaque green
    // one at (2, 2).
    const std::vector<Case> cases = {
        {"rose.jpg", "rose-jpeg.png", rose},
        {"rose.png", "rose-png.gif", rose},
        {"rose.gif", "rose-gif.bmp", rose},
        {"rose.tif", "rose-tiff.jpg", rose},
        {"rose.bmp", "rose-bmp.tif", rose},
        {"clear.png", "clear.dat", {"-size", "6x4", "xc:none", "-fill", "#ff000080", "-draw", "point 1,1", "-fill", "#00ff00", "-draw", "point 2,2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        // The reference has to be decoded before the rename, because make() writes and reads the
        // picture under its first name.
        const QImage theirs = make(QString::fromLatin1(c.made), c.source);
        ASSERT_FALSE(theirs.isNull());
        // QFile::rename does not overwrite an existing file, so each new name in the table must be
        // unique.
        ASSERT_TRUE(QFile::rename(path(QString::fromLatin1(c.made)), path(QString::fromLatin1(c.renamed))));
        const auto ours = readImageFile(path(QString::fromLatin1(c.renamed)));
        ASSERT_TRUE(ours.has_value()) << qPrintable(ours.error().description);
        EXPECT_EQ(ours->format(), QImage::Format_ARGB32_Premultiplied);
        // One level of difference per sample is allowed for rounding.
        EXPECT_LE(maxSampleDifference(*ours, theirs), 1);
    }
}

TEST_F(ImageFileReaderTest, OnlyTheFirstFrameOrPage)
{
    ASSERT_TRUE(tool(QStringLiteral("convert"), {"-size", "8x8", "xc:red", "xc:blue", path(QStringLiteral("two.gif"))}));
    // The second page differs in size as well as colour, so a reader that took the wrong page, or
    // joined the two, would fail the size check too.
    ASSERT_TRUE(tool(QStringLiteral("convert"), {"-size", "8x8", "xc:red", "-size", "16x4", "xc:blue", path(QStringLiteral("two.tif"))}));
    for (const char* name : {"two.gif", "two.tif"}) {
        SCOPED_TRACE(name);
        const auto picture = readImageFile(path(QString::fromLatin1(name)));
        ASSERT_TRUE(picture.has_value()) << qPrintable(picture.error().description);
        EXPECT_EQ(picture->size(), QSize(8, 8));
        EXPECT_EQ(picture->pixel(4, 4), qRgb(255, 0, 0));
    }
}

TEST_F(ImageFileReaderTest, AnExifOrientationIsTurnedUpright)
{
    // Stored 40 x 20, red on the left; orientation 6: shown turned clockwise, the stored left
    // side at the top.
    const QString photo = path(QStringLiteral("portrait.jpg"));
    // +append puts the two 20 x 20 squares side by side, which gives the stored 40 x 20 picture.
    ASSERT_TRUE(tool(QStringLiteral("convert"), {"-size", "20x20", "xc:red", "xc:blue", "+append", "-quality", "95", photo}));
    // With -n exiftool takes 6 as the raw tag value instead of looking it up as a printed
    // description.
    ASSERT_TRUE(tool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-n", "-Orientation=6", photo}));
    const auto ours = readImageFile(photo);
    ASSERT_TRUE(ours.has_value()) << qPrintable(ours.error().description);
    ASSERT_EQ(ours->size(), QSize(20, 40));
    // After the turn, rows 0 to 19 come from the red square and rows 20 to 39 from the blue one,
    // so rows 5 and 35 lie well inside each. The bound is 200 and not 255 because JPEG is lossy.
    EXPECT_GT(qRed(ours->pixel(10, 5)), 200);
    EXPECT_GT(qBlue(ours->pixel(10, 35)), 200);
    EXPECT_LE(maxSampleDifference(*ours, convertPicture({photo, "-auto-orient"})), 1);
}

TEST_F(ImageFileReaderTest, OtherContentNamedLikeAPictureIsRefusedAndStartsNothing)
{
    // A stand-in for the programs the library would hand such files to (Ghostscript and the
    // like): it leaves a mark when it runs.
    const QString bin = path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString mark = path(QStringLiteral("ran"));
    for (const char* program : {"gs", "gsx", "rsvg-convert", "inkscape", "curl", "wget"}) {
        const QString script = bin + QLatin1Char('/') + QString::fromLatin1(program);
        writeFile(script, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
        // Without the execute bit a search of PATH would pass over the script, and the missing
        // mark would prove nothing.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray secret = QFile::encodeName(path(QStringLiteral("secret.txt")));
    writeFile(QString::fromUtf8(secret), "private words\n");
    struct Case {
        const char* name;
        QByteArray content;
    };
    // The first four are text that asks a decoder to draw, run or include something, three of them
    // naming the file at `secret`. The last two hold no instructions at all: an empty file and
    // plain words.
    const std::vector<Case> cases = {
        {"drawing.png", "push graphic-context\nviewbox 0 0 64 64\nimage over 0,0 64,64 'text:" + secret + "'\npop graphic-context\n"},
        {"vector.png", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                       "<image href=\"text:" + secret + "\" width=\"10\" height=\"10\"/></svg>"},
        {"page.png", "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont 10 10 moveto (x) show showpage\n"},
        {"script.jpg", "<?xml version=\"1.0\"?><image><read filename=\"" + secret + "\"/></image>"},
        {"empty.gif", ""},
        {"words.bmp", "just some words\n"},
    };
    const QString path_ = qEnvironmentVariable("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(QString::fromLatin1(c.name)), c.content);
        qputenv("PATH", QFile::encodeName(bin + QLatin1Char(':') + path_));
        const auto result = readImageFile(path(QString::fromLatin1(c.name)));
        qputenv("PATH", QFile::encodeName(path_));
        // This must be an ASSERT: calling error() on a result that holds a value is undefined.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, ImageError::Kind::NotAPicture);
        EXPECT_EQ(result.error().message(), QStringLiteral("The file is not a picture Tessadrive can edit."));
        // The mark is not removed between cases, so once one program has run, later cases report
        // it too; the first trace names the culprit.
        EXPECT_FALSE(QFile::exists(mark));
    }
}

TEST_F(ImageFileReaderTest, ThePolicyThatAppliesDeniesOtherCodersAndDelegates)
{
    // What the library does under the policy files together (the program's and the system's),
    // seen through its own command-line tool in the program's configuration.
    const QString config = QStringLiteral("MAGICK_CONFIGURE_PATH=") + qEnvironmentVariable("MAGICK_CONFIGURE_PATH");
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("MAGICK_CONFIGURE_PATH"));
    QByteArray limits;
    ASSERT_TRUE(tool(QStringLiteral("identify"), {"-list", "resource"}, &limits, {config}));
    // These are the limits as identify prints them. With no disk allowance, pixels that do not fit
    // in memory or map cannot spill to a file.
    for (const char* line : {"Width: 32KP", "Height: 32KP", "Area: 128MP", "Memory: 1GiB", "Map: 1GiB", "Disk: 0B"})
        EXPECT_TRUE(limits.contains(line)) << line << "\n" << limits.constData();

    const QString bin = path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString mark = path(QStringLiteral("ran"));
    writeFile(bin + QStringLiteral("/gs"), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/gs"), QFile::ReadOwner | QFile::ExeOwner);
    writeFile(path(QStringLiteral("page.ps")), "%!PS-Adobe-3.0\nshowpage\n");
    writeFile(path(QStringLiteral("secret.txt")), "private words\n");
    writeFile(path(QStringLiteral("drawing.mvg")), "viewbox 0 0 8 8\nimage over 0,0 8,8 'text:" + QFile::encodeName(path(QStringLiteral("secret.txt"))) + "'\n");
    const QStringList env = {config, QStringLiteral("PATH=") + bin + QLatin1Char(':') + qEnvironmentVariable("PATH")};
    // The prefix forces a coder regardless of content, and "@" asks for a list of file names read
    // from the file. Even the built-in rose: is refused in this configuration.
    for (const QString& source : {QStringLiteral("PS:") + path(QStringLiteral("page.ps")), QStringLiteral("MVG:") + path(QStringLiteral("drawing.mvg")),
                                  QStringLiteral("TEXT:") + path(QStringLiteral("secret.txt")), QStringLiteral("@") + path(QStringLiteral("secret.txt")),
                                  QStringLiteral("MIFF:") + path(QStringLiteral("secret.txt")), QStringLiteral("rose:")}) {
        SCOPED_TRACE(qPrintable(source));
        EXPECT_EQ(exitCode(QStringLiteral("convert"), {source, path(QStringLiteral("out.png"))}, nullptr, env), 1);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.png"))));
    }
    EXPECT_FALSE(QFile::exists(mark));
    // The five formats still go through.
    ASSERT_TRUE(tool(QStringLiteral("convert"), {"rose:", path(QStringLiteral("rose.png"))}));
    EXPECT_TRUE(tool(QStringLiteral("convert"), {path(QStringLiteral("rose.png")), path(QStringLiteral("rose.jpg"))}, nullptr, env));
}

TEST_F(ImageFileReaderTest, PicturesOverTheLimitsAreRefused)
{
    struct Case {
        int width, height;
    };
    // Each case breaks one limit alone: 32001 is one over the 32000 allowed for width or height,
    // while 12000 x 11000 keeps both sides within bounds but has 132 million pixels against 128
    // million.
    for (const Case& c : {Case{32001, 1}, Case{1, 32001}, Case{12000, 11000}}) {
        SCOPED_TRACE(c.width);
        // Qt writes what convert, under the system's tighter limits, would not.
        QImage image(c.width, c.height, QImage::Format_Mono);
        // A new QImage holds uninitialised pixels, so they are set first. At one bit per pixel the
        // largest case needs about 16.5 MB instead of 528 MB at 32 bits.
        image.fill(0);
        const QString file = path(QStringLiteral("large.png"));
        ASSERT_TRUE(image.save(file, "PNG"));
        const auto result = readImageFile(file);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, ImageError::Kind::TooLarge) << qPrintable(result.error().description);
        EXPECT_EQ(result.error().message(), QStringLiteral("The picture is too large to edit."));
    }
}

TEST_F(ImageFileReaderTest, DamagedAndMissingFilesGiveErrors)
{
    ASSERT_TRUE(tool(QStringLiteral("convert"), {"rose:", path(QStringLiteral("rose.png"))}));
    QFile whole(path(QStringLiteral("rose.png")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The PNG signature and header chunk take 33 bytes, so a cut at 60 keeps the size readable but
    // leaves only 27 bytes for everything after it.
    const auto cut = readImageData(bytes.left(60));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().kind, ImageError::Kind::NotAPicture);

    QByteArray garbled = bytes;
    // Starting at 40 leaves the signature and header whole, so the data still looks like a PNG and
    // the damage is met further in. The cast keeps the low eight bits: i = 40 gives 280, stored as
    // 24.
    for (qsizetype i = 40; i < garbled.size(); ++i)
        garbled[i] = char(i * 7);
    EXPECT_FALSE(readImageData(garbled).has_value());

    const auto missing = readImageFile(path(QStringLiteral("nowhere.png")));
    ASSERT_FALSE(missing.has_value());
    // A file that cannot be opened has its own kind, distinct from the NotAPicture given for bytes
    // that do not decode.
    EXPECT_EQ(missing.error().kind, ImageError::Kind::Unreadable);
    EXPECT_FALSE(missing.error().message().isEmpty());
}
