// The writers beside ImageMagick's identify and convert, and the TIFF page split on multi-page
// files made by libtiff's tiffcp and checked with tiffinfo.
#include "ImagingFixtures.h"

#include "imaging/ImageWriting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace imaging;
using namespace imagingtest;

namespace {

// Runs writeImage, writeTiffPages and pageCount on pictures and TIFFs made on the spot, then
// examines the result on disk with identify, tiffinfo or Qt. Fixtures come from convert and
// tiffcp, and path() puts them in the temporary folder of the running test. Page splits write into
// a folder from workFolder, so that entries() shows what a call left behind. multiPageTiff and
// identify give back an empty string when a tool fails, after tool() has recorded the failure, so
// an empty name means the fixture was not made.
class ImageWritingTest : public ImagingTest {
protected:
    // identify's account of a file ("%m %wx%h %Q" unless told), one line per picture in it.
    QString identify(const QString& file, const QString& format = QStringLiteral("%m %wx%h %Q\\n")) const
    {
        QByteArray output;
        if (!tool(QStringLiteral("identify"), {QStringLiteral("-format"), format, file}, &output))
            return {};
        // The default format ends in a backslash and an n that identify itself turns into a line
        // break. Trimming drops the last one; breaks between the pictures of a multi-page file
        // stay.
        return QString::fromUtf8(output).trimmed();
    }

    // A TIFF of pages of the given sizes, each a picture of its own, joined by tiffcp.
    QString multiPageTiff(const QString& name, const QList<QSize>& sizes, const QStringList& tiffcpOptions = {}) const
    {
        QStringList pages;
        for (int i = 0; i < sizes.size(); ++i) {
            // The parts stay in the test's folder beside the joined file, as
            // "three.tif-part-0.tif" and so on. Tests that list that folder must filter for names
            // that do not match these.
            const QString page = path(QStringLiteral("%1-part-%2.tif").arg(name).arg(i));
            if (!tool(QStringLiteral("convert"), {QStringLiteral("-size"),
                                                  QStringLiteral("%1x%2").arg(sizes[i].width()).arg(sizes[i].height()),
                                                  QStringLiteral("plasma:fractal"), QStringLiteral("-depth"), QStringLiteral("8"), page}))
                return {};
            pages << page;
        }
        const QString tiff = path(name);
        // tiffcp takes its options first, then the inputs, then the output. The order of the
        // inputs becomes the order of the directories, so page i has sizes[i].
        if (!tool(QStringLiteral("tiffcp"), QStringList(tiffcpOptions) << pages << tiff))
            return {};
        return tiff;
    }

    // Counts the heading tiffinfo prints for each directory, as a page count independent of
    // pageCount. The exit code is ignored: a run that prints nothing gives 0, which then fails the
    // comparison.
    int tiffDirectories(const QString& tiff) const
    {
        QByteArray output;
        exitCode(QStringLiteral("tiffinfo"), {tiff}, &output);
        return int(output.count("TIFF Directory at offset"));
    }

    // A file that cannot be opened gives an empty array, which no real digest equals, since those
    // are 32 bytes long.
    static QByteArray digest(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }

    // An empty work folder of the test's own.
    QString workFolder(const QString& name) const
    {
        const QString folder = path(name);
        // mkpath also succeeds on a folder that exists and does not clear it. The folder is empty
        // only if the name is new to the test or earlier calls left nothing in it.
        QDir().mkpath(folder);
        return folder;
    }

    static QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

TEST_F(ImageWritingTest, WritesEachFormatByItsName)
{
    const QImage picture = rose();
    // lossless marks the formats whose samples must come back unchanged. GIF is not among them
    // because its palette holds at most 256 colours, nor is JPEG.
    struct Case {
        const char* format;
        const char* magick;
        double quality;
        bool lossless;
    };
    // The upper-case JPG shows that the case of the format name does not matter. The quality of
    // 55.9 shows that a fraction is cut off and not rounded: the file must report 55, where
    // rounding would give 56.
    for (const Case& c : {Case{"gif", "GIF", 100, false}, Case{"tif", "TIFF", 100, true}, Case{"tiff", "TIFF", 100, true},
                          Case{"bmp", "BMP", 100, true}, Case{"jpeg", "JPEG", 55.9, false}, Case{"JPG", "JPEG", 100, false},
                          Case{"png", "PNG", 100, true}}) {
        SCOPED_TRACE(c.format);
        const QString file = path(QStringLiteral("written.%1").arg(QLatin1String(c.format)));
        const auto written = writeImage(picture, file, QString::fromLatin1(c.format), c.quality);
        ASSERT_TRUE(written.has_value()) << qPrintable(written.error().description);
        EXPECT_TRUE(identify(file).startsWith(QStringLiteral("%1 280x184").arg(QLatin1String(c.magick)))) << qPrintable(identify(file));
        // Wrapped in a QByteArray so that the text is compared; two const char pointers would
        // compare by address.
        if (QByteArray(c.magick) == "JPEG")
            EXPECT_EQ(identify(file, QStringLiteral("%Q")), QString::number(int(c.quality)));
        if (c.lossless)
            EXPECT_EQ(maxSampleDifference(convertPicture({file}), picture), 0);
    }
}

TEST_F(ImageWritingTest, FilesHoldStraightColoursAndAlphaOnlyWhereThePictureHasIt)
{
    // Every kind of alpha: opaque, transparent and half-transparent, premultiplied.
    QImage translucent(6, 4, QImage::Format_ARGB32_Premultiplied);
    // Alpha runs from 0 in the first column to 255 in the last, in steps of 51. Pixel (1, 0) is
    // 40, 200, 90 at alpha 51, held premultiplied as 8, 40, 18. If those were written as straight
    // colours, reading would premultiply them again and green would come back as 8, far outside
    // the tolerance below.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            translucent.setPixel(x, y, qPremultiply(qRgba(40 * x, 200 - 50 * y, 90, x * 51)));
    for (const char* format : {"tif", "png", "bmp"}) {
        SCOPED_TRACE(format);
        const QString file = path(QStringLiteral("translucent.%1").arg(QLatin1String(format)));
        ASSERT_TRUE(writeImage(translucent, file, QString::fromLatin1(format), 100).has_value());
        EXPECT_EQ(identify(file, QStringLiteral("%[channels]")), QStringLiteral("srgba"));
        // Going from premultiplied to straight and back in 8 bits rounds twice, so a sample may be
        // off by one.
        EXPECT_LE(maxSampleDifference(convertPicture({file}), translucent), 1);

        // rose() returns a premultiplied ARGB32 image whose pixels are opaque, so the image's
        // format alone suggests alpha. The writer has to go by the pixels to leave the alpha
        // channel out.
        const QString opaqueFile = path(QStringLiteral("opaque.%1").arg(QLatin1String(format)));
        ASSERT_TRUE(writeImage(rose(), opaqueFile, QString::fromLatin1(format), 100).has_value());
        EXPECT_EQ(identify(opaqueFile, QStringLiteral("%[channels]")), QStringLiteral("srgb"));
    }
}

TEST_F(ImageWritingTest, WritesToExactlyThePathGiven)
{
    // Patterns the library would read in a name it opens itself: a scene number, a scene range,
    // a format prefix.
    const QImage picture = rose();
    for (const QString& name : {QStringLiteral("scan %d.gif"), QStringLiteral("scan[0].gif"), QStringLiteral("png:scan.gif")}) {
        SCOPED_TRACE(qPrintable(name));
        const QString file = path(name);
        ASSERT_TRUE(writeImage(picture, file, QStringLiteral("gif"), 100).has_value());
        // Read by Qt: identify would take the same patterns in the name as instructions.
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(6) == "GIF89a");
        // Naming the format keeps Qt from having to work it out from the file name.
        EXPECT_EQ(QImage(file, "GIF").size(), picture.size());
    }
    // path({}) is the test's folder itself. Three entries mean that no further file appeared under
    // an expanded or shortened form of the names; the opening above proves that each literal name
    // exists.
    EXPECT_EQ(entries(path({})).filter(QStringLiteral("scan")).size(), 3);

    // A file of that name is replaced.
    const QString file = path(QStringLiteral("again.bmp"));
    ASSERT_TRUE(writeImage(picture, file, QStringLiteral("bmp"), 100).has_value());
    // scaled() ignores the aspect ratio by default, so the second picture is exactly 10 x 20 and
    // cannot be mistaken for the first, 280 x 184.
    ASSERT_TRUE(writeImage(picture.scaled(10, 20), file, QStringLiteral("bmp"), 100).has_value());
    EXPECT_EQ(identify(file, QStringLiteral("%m %wx%h")), QStringLiteral("BMP 10x20"));
}

TEST_F(ImageWritingTest, RefusedFormatsAndUnwritablePathsAreErrors)
{
    const QImage picture = rose();
    // Several of these are formats ImageMagick knows, so being known to the library is not enough
    // to be accepted. The last two are an accepted name with a path or a prefix added, which must
    // not be stripped down to "gif".
    for (const char* format : {"svg", "ps", "pdf", "mvg", "txt", "info", "miff", "nonsense", "", "../gif", "gif:x"}) {
        SCOPED_TRACE(format);
        // The extension hints at no format, so the format argument alone decides. The name is
        // shared by the rounds, and the check for the file after each one keeps a leftover from
        // reaching the next.
        const QString file = path(QStringLiteral("refused.out"));
        const auto written = writeImage(picture, file, QString::fromLatin1(format), 100);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind, ImageError::Kind::Unwritable);
        EXPECT_FALSE(QFile::exists(file));
    }
    // A missing parent folder is not created, and the second path is the test's folder itself,
    // which cannot be opened as a file. The description must name the path.
    for (const QString& file : {path(QStringLiteral("no such folder/picture.gif")), path({})}) {
        SCOPED_TRACE(qPrintable(file));
        const auto written = writeImage(picture, file, QStringLiteral("gif"), 100);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind, ImageError::Kind::Unwritable);
        EXPECT_TRUE(written.error().description.contains(file));
    }
    EXPECT_FALSE(writeImage(QImage(), path(QStringLiteral("empty.gif")), QStringLiteral("gif"), 100).has_value());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("empty.gif"))));
}

TEST_F(ImageWritingTest, EveryPageOfATiffBecomesAFileInPageOrder)
{
    // The sizes differ so that pages written in the wrong order show up in identify's dimensions.
    const QList<QSize> sizes{{60, 40}, {50, 30}, {40, 20}};
    const QString tiff = multiPageTiff(QStringLiteral("three.tif"), sizes, {QStringLiteral("-c"), QStringLiteral("lzw")});
    ASSERT_FALSE(tiff.isEmpty());
    // Taken before the first split and compared after the last, to show that splitting leaves the
    // source byte for byte as it was.
    const QByteArray before = digest(tiff);
    struct Case {
        const char* ext;
        const char* magick;
        double quality;
    };
    for (const Case& c : {Case{"jpg", "JPEG", 40.7}, Case{"png", "PNG", 100}, Case{"gif", "GIF", 100}, Case{"tif", "TIFF", 100},
                          Case{"bmp", "BMP", 100}}) {
        SCOPED_TRACE(c.ext);
        // A folder for each extension, so that the count of three entries below also rules out
        // stray files beside the pages.
        const QString folder = workFolder(QStringLiteral("work-%1").arg(QLatin1String(c.ext)));
        const auto pages = writeTiffPages(tiff, folder, QString::fromLatin1(c.ext), c.quality);
        ASSERT_TRUE(pages.has_value()) << qPrintable(pages.error().description);
        ASSERT_EQ(pages->size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Page numbers start at 0, and the returned list holds full paths in page order.
            EXPECT_EQ(pages->at(i), QDir(folder).filePath(QStringLiteral("page-%1.%2").arg(i).arg(QLatin1String(c.ext))));
            const QString expected = QStringLiteral("%1 %2x%3").arg(QLatin1String(c.magick)).arg(sizes[i].width()).arg(sizes[i].height());
            EXPECT_TRUE(identify(pages->at(i)).startsWith(expected)) << qPrintable(identify(pages->at(i)));
            // Every page at the quality asked, not the first alone.
            if (QByteArray(c.magick) == "JPEG")
                EXPECT_EQ(identify(pages->at(i), QStringLiteral("%Q")), QStringLiteral("40"));
        }
        EXPECT_EQ(entries(folder).size(), 3);
    }
    EXPECT_EQ(digest(tiff), before);
    EXPECT_EQ(tiffDirectories(tiff), 3);
    EXPECT_EQ(pageCount(tiff), 3);

    // A single page still gets its number, page-0.jpg, so callers need no special case for the
    // name.
    const QString single = multiPageTiff(QStringLiteral("one.tif"), {{30, 20}});
    ASSERT_FALSE(single.isEmpty());
    const QString folder = workFolder(QStringLiteral("work-single"));
    const auto pages = writeTiffPages(single, folder, QStringLiteral("jpg"), 80);
    ASSERT_TRUE(pages.has_value()) << qPrintable(pages.error().description);
    EXPECT_EQ(*pages, QStringList{QDir(folder).filePath(QStringLiteral("page-0.jpg"))});
    EXPECT_EQ(pageCount(single), 1);
}

TEST_F(ImageWritingTest, ADamagedTiffLeavesNoPage)
{
    const QString tiff = multiPageTiff(QStringLiteral("damaged.tif"), {{200, 150}, {200, 150}, {200, 150}}, {QStringLiteral("-c"), QStringLiteral("lzw")});
    ASSERT_FALSE(tiff.isEmpty());
    QFile file(tiff);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();

    // The last page's compressed strips made nonsense (the first two pages still decode), then
    // the file cut short so that its last directories are gone.
    QByteArray garbage;
    // The length is given because the second byte is zero; without it the QByteArray would end
    // after the first byte.
    for (int i = 0; i < 20000; ++i)
        garbage += QByteArray("\xff\x00\x13\x77", 4);
    // Three pages of equal size put the last one in about the final third. For a file of 270000
    // bytes the writing starts at 185000 and covers 54000, ending at 239000, so the length is
    // unchanged and the end of the file stays intact.
    ASSERT_TRUE(file.seek(size * 2 / 3 + 5000));
    file.write(garbage.left(size / 5));
    // Closing flushes the buffered bytes, so the splitter, which opens the file by name, sees the
    // damage.
    file.close();
    const QString truncated = path(QStringLiteral("truncated.tif"));
    ASSERT_TRUE(QFile::copy(multiPageTiff(QStringLiteral("whole.tif"), {{200, 150}, {200, 150}, {200, 150}}), truncated));
    ASSERT_TRUE(QFile::resize(truncated, QFileInfo(truncated).size() * 2 / 3));

    for (const QString& source : {tiff, truncated}) {
        SCOPED_TRACE(qPrintable(source));
        const QString folder = workFolder(QFileInfo(source).baseName() + QStringLiteral("-work"));
        const auto pages = writeTiffPages(source, folder, QStringLiteral("png"), 100);
        // The split is all or nothing: pages that decode before the damaged one must not remain in
        // the folder, nor may the call report a partial success.
        ASSERT_FALSE(pages.has_value());
        EXPECT_EQ(pages.error().kind, ImageError::Kind::NotAPicture);
        EXPECT_TRUE(entries(folder).isEmpty()) << qPrintable(entries(folder).join(QLatin1Char(' ')));
    }
}

TEST_F(ImageWritingTest, ATifOfAnotherKindIsRefusedAsNoTiff)
{
    // Files the library would otherwise hand to a drawing interpreter or to a delegate program;
    // the MVG one names a picture of ours, which it would read.
    const QString secret = path(QStringLiteral("secret.png"));
    ASSERT_TRUE(rose().save(secret));
    // The names all end in .tif, so only the content can tell these files from a real TIFF. The
    // picture named in the MVG exists and has the size of its viewbox, so an interpreted drawing
    // would succeed and leave a page behind.
    const QList<std::pair<QString, QByteArray>> impostors{
        {QStringLiteral("postscript.tif"), "%!PS-Adobe-3.0\n0 0 moveto 100 100 lineto stroke showpage\n"},
        {QStringLiteral("drawing.tif"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>"},
        {QStringLiteral("vector.tif"), "push graphic-context\nviewbox 0 0 280 184\nimage over 0,0 0,0 '" + secret.toUtf8() + "'\npop graphic-context\n"},
        {QStringLiteral("empty.tif"), ""},
    };
    for (const auto& [name, content] : impostors) {
        SCOPED_TRACE(qPrintable(name));
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString folder = workFolder(name + QStringLiteral("-work"));
        const auto pages = writeTiffPages(file.fileName(), folder, QStringLiteral("jpg"), 90);
        ASSERT_FALSE(pages.has_value());
        EXPECT_EQ(pages.error().kind, ImageError::Kind::NotAPicture);
        EXPECT_TRUE(entries(folder).isEmpty());
        // pageCount does not tell whether a file is a TIFF: the impostors with content count as
        // one page, and the empty file as none.
        EXPECT_EQ(pageCount(file.fileName()), name == QStringLiteral("empty.tif") ? 0 : 1);
    }

    // A file that is not there is Unreadable, as opposed to NotAPicture for one whose content is
    // wrong.
    const auto missing = writeTiffPages(path(QStringLiteral("missing.tif")), workFolder(QStringLiteral("missing-work")), QStringLiteral("jpg"), 90);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ImageError::Kind::Unreadable);
}

TEST_F(ImageWritingTest, PagesGoOnlyUnderFixedNamesInAnExistingFolder)
{
    // A sound TIFF, so a refusal below can only come from the extension or the folder.
    const QString tiff = multiPageTiff(QStringLiteral("two.tif"), {{30, 20}, {20, 30}});
    ASSERT_FALSE(tiff.isEmpty());
    for (const char* ext : {"../jpg", "jpg/x", "", "%d", "svg"}) {
        SCOPED_TRACE(ext);
        // The same folder serves each round, which works because every refusal must leave it
        // empty.
        const QString folder = workFolder(QStringLiteral("ext-work"));
        const auto pages = writeTiffPages(tiff, folder, QString::fromLatin1(ext), 90);
        ASSERT_FALSE(pages.has_value());
        EXPECT_EQ(pages.error().kind, ImageError::Kind::Unwritable);
        EXPECT_TRUE(entries(folder).isEmpty());
    }
    // Looks one level up for pages that an extension with a path in it might have put outside the
    // work folder. The fixture's own parts are named "-part-" and do not match.
    EXPECT_EQ(entries(path({})).filter(QStringLiteral("page-")).size(), 0);
    // The folder is deliberately not created: writeTiffPages expects an existing one and answers
    // with an error.
    const auto noFolder = writeTiffPages(tiff, path(QStringLiteral("not made")), QStringLiteral("jpg"), 90);
    ASSERT_FALSE(noFolder.has_value());
    EXPECT_EQ(noFolder.error().kind, ImageError::Kind::Unwritable);
}

TEST_F(ImageWritingTest, PageCountOfAnAnimatedGif)
{
    const QString gif = path(QStringLiteral("animated.gif"));
    ASSERT_TRUE(tool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("20x20"), QStringLiteral("xc:red"),
                                                 QStringLiteral("xc:blue"), QStringLiteral("xc:lime"), gif}));
    // The three colours become three frames, and pageCount counts them as it does TIFF pages. A
    // missing file gives 0 and not an error.
    EXPECT_EQ(pageCount(gif), 3);
    EXPECT_EQ(pageCount(path(QStringLiteral("missing.gif"))), 0);
}

} // namespace
