/*
 * Checks the image helpers by comparing pixels and sizes with results worked out separately:
 * rotation, cropping, scaling ratio, a picture of the screen, and the icons for file types. Most
 * tests build a bitmap in memory whose pixels all differ, call a helper, and look up where chosen
 * pixels landed. The EXIF test instead has outside programs make tagged JPEGs and upright copies,
 * and compares the redraw with those. A recurring point is the difference between the bitmap as
 * stored and the image as seen through its orientation tag, since some helpers ignore the tag and
 * others follow it.
 */
#include "app/UIImageOperations.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/UIImageUKImage.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using graphics::Image;
using graphics::ImageOrientation;

namespace {

// Every pixel different, so that any misplaced pixel shows.
QImage numberedBitmap(int w, int h)
{
    // qRgb keeps the low eight bits of each channel, so column 26 gets red 260 - 256 = 4.
    // Multiples of ten repeat modulo 256 only after 128 steps, so red and green together still
    // tell pixels apart in the 100 x 100 bitmap used for cropping.
    QImage bitmap(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap.setPixel(x, y, qRgb(x * 10, y * 10, 100 + x + y));
    return bitmap;
}

struct OrientationCase {
    ImageOrientation orientation;
    const char* name;
    // Set where width and height change places, so a 4 x 3 source gives a 3 x 4 result.
    bool quarterTurn;
    // Output pixel of source pixel (i, j), for a w x h source.
    std::function<QPoint(int i, int j, int w, int h)> lands;
};

// Each formula maps a source pixel to its place in the output. For Right and a 4 x 3 source, the
// bottom-left pixel (0, 2) lands on (3 - 1 - 2, 0) = (0, 0); for Left it is the top-right pixel
// (3, 0) that lands there, on (0, 4 - 1 - 3).
const OrientationCase kOrientations[] = {
    {ImageOrientation::Up, "Up", false, [](int i, int j, int, int) { return QPoint(i, j); }},
    {ImageOrientation::Down, "Down", false, [](int i, int j, int w, int h) { return QPoint(w - 1 - i, h - 1 - j); }},
    {ImageOrientation::Left, "Left", true, [](int i, int j, int w, int) { return QPoint(j, w - 1 - i); }},
    {ImageOrientation::Right, "Right", true, [](int i, int j, int, int h) { return QPoint(h - 1 - j, i); }},
    {ImageOrientation::UpMirrored, "UpMirrored", false, [](int i, int j, int w, int) { return QPoint(w - 1 - i, j); }},
    {ImageOrientation::DownMirrored, "DownMirrored", false,
     [](int i, int j, int, int h) { return QPoint(i, h - 1 - j); }},
    {ImageOrientation::LeftMirrored, "LeftMirrored", true,
     [](int i, int j, int w, int h) { return QPoint(h - 1 - j, w - 1 - i); }},
    {ImageOrientation::RightMirrored, "RightMirrored", true, [](int i, int j, int, int) { return QPoint(j, i); }},
};

TEST(ImageHelpersTest, RotateMovesEveryPixelAsItsOrientationSays)
{
    const QImage source = numberedBitmap(4, 3);
    for (const auto& c : kOrientations) {
        SCOPED_TRACE(c.name);
        // The image's own tag plays no part; only the orientation asked for does.
        const Image out = UKImage::rotate(Image(source, ImageOrientation::LeftMirrored, 2.0), c.orientation);
        ASSERT_EQ(out.bitmap().size(), c.quarterTurn ? QSize(3, 4) : QSize(4, 3));
        // The turn is now in the pixels, so the result must be tagged Up; keeping the source's tag
        // would turn it a second time when shown. The scale of 2.0 given above is not carried over
        // either.
        EXPECT_EQ(out.imageOrientation(), ImageOrientation::Up);
        EXPECT_EQ(out.scale(), 1.0);
        // Walks the source, not the output. Twelve source pixels go to twelve different places, so
        // this also covers the whole output.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(out.bitmap().pixel(c.lands(i, j, 4, 3)), source.pixel(i, j)) << i << "," << j;
    }
}

// Uses fixed coordinates instead of the table of formulas, so a mistake shared by the table and
// the code would still show here.
TEST(ImageHelpersTest, RotateCornerCasesOfAFourByThreeBitmap)
{
    const QImage s = numberedBitmap(4, 3);
    const QImage right = UKImage::rotate(Image(s), ImageOrientation::Right).bitmap();
    EXPECT_EQ(right.pixel(0, 0), s.pixel(0, 2)) << "top-left is the source's bottom-left";
    EXPECT_EQ(right.pixel(2, 0), s.pixel(0, 0)) << "top-right is the source's top-left";
    EXPECT_EQ(UKImage::rotate(Image(s), ImageOrientation::Left).bitmap().pixel(0, 0), s.pixel(3, 0));
    const QImage transposed = UKImage::rotate(Image(s), ImageOrientation::RightMirrored).bitmap();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(transposed.pixel(x, y), s.pixel(y, x));

    // Up draws a new image equal to the bitmap, also for an image tagged otherwise.
    const Image tagged(s, ImageOrientation::Right);
    const Image up = UKImage::rotate(tagged, ImageOrientation::Up);
    // The redraw may use another pixel format, so it is converted back before the comparison of
    // contents.
    EXPECT_EQ(up.bitmap().convertToFormat(s.format()), s);
    // Different data pointers show that pixels were really drawn and that the result does not
    // share the source's buffer.
    EXPECT_NE(up.bitmap().constBits(), s.constBits());
    EXPECT_EQ(up.size(), QSizeF(4, 3));
}

TEST(ImageHelpersTest, RotateOfAnImpossibleOrientationStopsTheProgram)
{
    // In this style the death test runs the program afresh for the child instead of continuing in
    // a bare fork, where the other threads would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // Qt has threads running
    EXPECT_DEATH(UKImage::rotate(Image(numberedBitmap(2, 2)), ImageOrientation(8)),
                 "-\\[UIImage\\(UKImage\\) rotate:\\]");
}

// ImageMagick turns each EXIF-tagged JPEG upright on its own; our redraw must agree with it.
class ExifOrientationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // The ASSERT macros return from the function they stand in, so this must return void, and
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well when a tool fails.
    static void run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(30000)) << program.toStdString() << " did not run";
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    }
};

TEST_F(ExifOrientationTest, RedrawMatchesImageMagicksAutoOrientForAllEightTags)
{
    // Four coloured quadrants and a white marker near the top-left: every turn and mirror
    // gives a different picture. Full-resolution chroma keeps the colour edges sharp.
    ASSERT_NO_FATAL_FAILURE(run("convert", {"-size", "40x30", "xc:red", "-fill", "lime", "-draw",
                                            "rectangle 20,0 39,14", "-fill", "blue", "-draw", "rectangle 0,15 19,29",
                                            "-fill", "yellow", "-draw", "rectangle 20,15 39,29", "-fill", "white",
                                            "-draw", "rectangle 2,2 9,7", "-sampling-factor", "1x1", "-quality",
                                            "100", path("source.jpg")}));
    // One run of each tool for all eight files: exiftool's start-up is most of the time.
    QStringList tagging;
    for (int exif = 1; exif <= 8; ++exif) {
        const QString tagged = path(QStringLiteral("tagged%1.jpg").arg(exif));
        ASSERT_TRUE(QFile::copy(path("source.jpg"), tagged));
        // Separates one file's command from the next, so it is left out before the first.
        if (exif > 1)
            tagging << "-execute";
        // With -n the orientation is written as the plain number, and -overwrite_original keeps
        // backup copies from piling up beside the files.
        tagging << QStringLiteral("-Orientation=%1").arg(exif) << "-n" << "-overwrite_original" << tagged;
    }
    ASSERT_NO_FATAL_FAILURE(run("exiftool", tagging));
    // With -format, mogrify writes a new file beside each input: tagged6.jpg stays as it is and
    // tagged6.png is its upright version.
    QStringList uprighting{"-auto-orient", "-format", "png"};
    for (int exif = 1; exif <= 8; ++exif)
        uprighting << path(QStringLiteral("tagged%1.jpg").arg(exif));
    ASSERT_NO_FATAL_FAILURE(run("mogrify", uprighting));

    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE(exif);
        const QString tagged = path(QStringLiteral("tagged%1.jpg").arg(exif));
        const QString upright = path(QStringLiteral("tagged%1.png").arg(exif));
        const Image image = Image::imageWithContentsOfFile(tagged);
        ASSERT_FALSE(image.isNull());
        // Loading must leave the pixels unturned for all eight tags; the turn shows only in the
        // tag and in size(), checked below.
        EXPECT_EQ(image.bitmap().size(), QSize(40, 30)) << "the bitmap as stored";
        const QImage ours = UKImage::rotate(image, image.imageOrientation()).bitmap();
        const QImage theirs(upright);
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_EQ(image.size(), QSizeF(ours.size())) << "the image's size is its upright size";

        int differing = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                const QColor a = ours.pixelColor(x, y), b = theirs.pixelColor(x, y);
                // The largest difference of the three channels decides. Up to 8 is accepted,
                // because two JPEG decoders may round differently.
                const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
                if (d > 8)
                    ++differing;
            }
        }
        // One percent of 1200 pixels allows 12 to differ. A wrong turn or mirror would misplace
        // whole quadrants of 300 pixels, far above that.
        EXPECT_LE(differing, ours.width() * ours.height() / 100);
    }
}

TEST(ImageHelpersTest, CroppingTakesWholePixelsOfTheBitmap)
{
    const QImage source = numberedBitmap(100, 100);
    // The orientation tag is not applied to the rectangle.
    const Image image(source, ImageOrientation::Right);

    const auto inner = UKImage::imageByCropping(image, QRectF(10, 20, 30, 40));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->bitmap().size(), QSize(30, 40));
    EXPECT_EQ(inner->bitmap().pixel(0, 0), source.pixel(10, 20));
    // The last pixel of the 30 x 40 cut: 10 + 29 = 39 across and 20 + 39 = 59 down.
    EXPECT_EQ(inner->bitmap().pixel(29, 39), source.pixel(39, 59));
    EXPECT_EQ(inner->imageOrientation(), ImageOrientation::Up);

    // The rectangle is made positive, widened to whole pixels and cut to the bitmap. For 10.5,
    // 20.2 with size 5.1 the far corner is 15.6, 25.3, so the cut runs from 10, 20 to 16, 26 and
    // is 6 x 6. A size of -5 from 15, 25 covers 10, 20 to 15, 25.
    const struct {
        QRectF rect;
        QRect expected; // in the source; empty when none
    } cases[] = {
        {{90, 90, 50, 50}, {90, 90, 10, 10}},
        {{200, 200, 10, 10}, {}},
        {{100, 0, 10, 10}, {}},          // touches the right edge only
        {{10.5, 20.2, 5.1, 5.1}, {10, 20, 6, 6}}, // rounded outward
        {{-5, -5, 10, 10}, {0, 0, 5, 5}},
        {{15, 25, -5, -5}, {10, 20, 5, 5}}, // a negative size counts from the other corner
        {{10, 10, 0, 10}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x"
                                          << c.rect.height());
        const auto out = UKImage::imageByCropping(image, c.rect);
        // Nothing left to cut means no result at all, not an image of size zero.
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bitmap(), source.copy(c.expected));
    }
}

TEST(ImageHelpersTest, SwapWidthAndHeightKeepsTheOrigin)
{
    EXPECT_EQ(UKImage::swapWidthAndHeight(QRectF(1.5, 2, 30, 40.25)), QRectF(1.5, 2, 40.25, 30));
}

TEST(ImageHelpersTest, RatioFitsTheImageIntoTheAreaLessTenPoints)
{
    // The ratio is the smaller of (area width - 10) / image width and (area height - 10) / image
    // height, at most 1. For 1000 x 500 in 510 x 810 that is the smaller of 0.5 and 1.6. An area
    // narrower than ten points gives a negative ratio: (5 - 10) / 100 = -0.05.
    const struct {
        QSize bitmap;
        ImageOrientation orientation;
        QSizeF area;
        float expected;
    } cases[] = {
        {{100, 50}, ImageOrientation::Up, {510, 110}, 1.0f}, // ratios 5 and 2, capped
        {{1000, 500}, ImageOrientation::Up, {510, 810}, 0.5f},
        {{2000, 1500}, ImageOrientation::Up, {468, 648}, 458.0f / 2000},
        {{0, 50}, ImageOrientation::Up, {510, 110}, 0.0f},
        {{100, 50}, ImageOrientation::Up, {5, 110}, -0.05f}, // no lower bound
        // The size in points, as the image is seen: turned a quarter, 500 x 1000.
        {{1000, 500}, ImageOrientation::Right, {510, 810}, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bitmap.width() << "x" << c.bitmap.height());
        QImage bitmap(c.bitmap, QImage::Format_ARGB32);
        // A size with a zero side becomes a null image, for which the answer must be 0 and not the
        // result of a division by zero.
        const Image image = c.bitmap.isEmpty() ? Image() : Image(bitmap, c.orientation);
        EXPECT_FLOAT_EQ(Operations::getRatioForImageSize(image, c.area), c.expected);
    }
    EXPECT_NEAR(Operations::getRatioForImageSize(Image(QImage(2000, 1500, QImage::Format_RGB32)), {468, 648}), 0.229f,
                1e-6f);
}

TEST(ImageHelpersTest, ScreenPictureShowsTheVisibleWindowsWhereTheyStand)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect bounds = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();

    const auto isTransparent = [](const QImage& picture) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) != 0)
                    return false;
        return true;
    };

    // Stands inside the screen but is never shown, so it must leave no trace in the picture.
    QWidget hidden;
    hidden.setGeometry(bounds.x() + 10, bounds.y() + 10, 50, 50);
    hidden.setAutoFillBackground(true);
    const Image empty = Operations::imageWithScreenContents();
    EXPECT_EQ(empty.size(), QSizeF(bounds.size()));
    EXPECT_EQ(empty.bitmap().size(), (QSizeF(bounds.size()) * ratio).toSize());
    EXPECT_TRUE(isTransparent(empty.bitmap())) << "no window shown";

    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 60));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setGeometry(bounds.x() + 100, bounds.y() + 50, 40, 30);
    window.show();
    QCoreApplication::processEvents();
    // The probes below count from this position, so a window placed elsewhere ends the test here
    // instead of giving misleading colours.
    ASSERT_EQ(window.geometry().topLeft(), bounds.topLeft() + QPoint(100, 50));

    const QImage picture = Operations::imageWithScreenContents().bitmap();
    // Takes points from the screen's corner and turns them into bitmap pixels. The window covers
    // 100 to 139 across and 50 to 79 down, so the probes at 99, 140 and 80 fall just outside it.
    const auto at = [&](int x, int y) { return picture.pixelColor(QPointF(QPointF(x, y) * ratio).toPoint()); };
    EXPECT_EQ(at(100, 50), QColor(200, 30, 60));
    EXPECT_EQ(at(139, 79), QColor(200, 30, 60));
    EXPECT_EQ(at(99, 50).alpha(), 0);
    EXPECT_EQ(at(140, 79).alpha(), 0);
    EXPECT_EQ(at(120, 80).alpha(), 0);
}

TEST(ImageHelpersTest, FileTypeIconsComeFromTheProgramsImages)
{
    // Upper case on purpose: the extension has to be found whatever its case.
    const Image jpg = MyStringsExp::getImageForExt(QStringLiteral("JPG"));
    ASSERT_FALSE(jpg.isNull());
    EXPECT_EQ(jpg.bitmap(), Operations::iphoneIpadImageNamed(QStringLiteral("image")).bitmap());
    const Image unknown = MyStringsExp::getImageForExt(QStringLiteral("xyz"));
    ASSERT_FALSE(unknown.isNull());
    EXPECT_EQ(unknown.bitmap(), Operations::iphoneIpadImageNamed(QStringLiteral("generic_large")).bitmap());
    EXPECT_NE(unknown.bitmap(), jpg.bitmap());

    // Every icon the table can name is there, each its own picture.
    const char* const exts[] = {"png", "chm", "epub", "pdf", "mp3", "mov", "txt", "doc", "html", "java", "css", "xml",
                                "c", "cpp", "m", "h", "xls", "ppt", "zip", "cbz", "rar", "cbr", "bin"};
    QList<QImage> seen;
    for (const char* ext : exts) {
        SCOPED_TRACE(ext);
        const Image icon = MyStringsExp::getImageForExt(QString::fromLatin1(ext));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSizeF(64, 64));
        // QImage compares by content, so two extensions given the same picture are caught even
        // when they are separate images.
        EXPECT_FALSE(seen.contains(icon.bitmap()));
        seen.append(icon.bitmap());
    }
}

} // namespace
