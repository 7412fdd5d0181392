// The PDF of the whole selection, made from the Actions screen as the user taps its rows: the
// checked images and texts, or the album's photos, become one new document; a run that makes
// no page, or cannot write, adds none and says why.
#include "ActionsFixture.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "hub/SelectionOperations.h"
#include "hub/SelectionPdf.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AssetsLibrary.h"
#include "support/PdfChecks.h"

#include <QBuffer>
#include <QProcess>

namespace {

using librarytest::alertTitles;
using librarytest::answerAlert;
using pdftest::pageText;

// Makes PDFs from checked documents or album photos and judges the finished file by its page
// sizes, texts and embedded pictures. A test creates its input, opens the Actions screen and lets
// makePdf() tap a row and wait, since records and alerts can be read only once the run is over.
// The album tests put real files into the Pictures folder first and look them up as assets. Two of
// them call the drawing or converting code directly, to feed it assets built by hand.
QByteArray encoded(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The width and height of each picture, as pdfimages lists them.
QList<QSize> imageSizes(const QString& path)
{
    QList<QSize> sizes;
    const QStringList lines = pdftest::tool("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
    // The listing opens with a line of titles and a line of dashes, so pictures start at index 2.
    // The columns run page, num, type, width, height: a line "2 0 image 100 50" gives 100 x 50
    // from columns 3 and 4.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList columns = lines[i].simplified().split(' ');
        sizes << QSize(columns.value(3).toInt(), columns.value(4).toInt());
    }
    return sizes;
}

// Leaves saving the documents to the test. makePdf() needs an open Actions screen, while
// expectNoPdfMade() opens one itself.
class SelectionPdfTest : public hubtest::ActionsScreenTest {
protected:
    // Taps the row and waits for the run to end, which leaves the Actions screen.
    void makePdf(const QString& row)
    {
        ASSERT_NO_FATAL_FAILURE(tapRow(0, row));
        ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() != actions.data(); }));
        // Events still queued when the screen left are handled here, before the caller looks at
        // alerts and documents.
        testsupport::processEvents();
    }
    QList<Attachment*> pdfsMade()
    {
        QList<Attachment*> made;
        for (Attachment* a : librarytest::allDocuments(*context))
            if (a->ext() == "pdf")
                made << a;
        return made;
    }
    // The run ends with its alert, and the library as it was.
    void expectNoPdfMade()
    {
        // Listed before the screen opens, so a file left behind at any point up to the end of the
        // run shows as a difference.
        const QStringList before = librarytest::libraryEntries();
        open();
        ASSERT_NO_FATAL_FAILURE(makePdf("Sel. to PDF(Portrait)"));
        ASSERT_EQ(alertTitles(), QStringList{"PDF not made."});
        EXPECT_TRUE(pdfsMade().isEmpty());
        EXPECT_EQ(librarytest::libraryEntries(), before);
    }
    // Where the PDF is written before it becomes a document. One test expects it gone after a good
    // run, another blocks it with a folder.
    QString workFile() const { return QDir(foundation::temporaryDirectory()).filePath("temp.pdf"); }
};

// Six documents give four pages: "notes" is checked but its type makes no page, and "unchecked" is
// not selected. The pages are the first text, the 100 x 50 picture, the 30 x 20 photo and the
// second text.
TEST_F(SelectionPdfTest, CheckedImagesAndTextsBecomeOneDocumentOfTheFolderInTheirOrder)
{
    Folder* inside = librarytest::makeFolder(*context, "Inside");
    document("first", "txt", true, inside, "the first text");
    document("picture", "png", true, inside, encoded({100, 50}, "PNG"));
    document("notes", "doc", true, inside, "not a page");
    document("unchecked", "png", false, inside, encoded({10, 10}, "PNG"));
    // The capitals are deliberate input: this photo must still become page 3, so the extension is
    // matched whatever its case.
    document("photo", "JPG", true, inside, encoded({30, 20}, "JPEG"));
    document("second", "txt", true, inside, "the second text");
    save();
    open(inside);
    ASSERT_NO_FATAL_FAILURE(makePdf("Sel. to PDF(Portrait)"));

    EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join(", ").toStdString();
    const QList<Attachment*> made = pdfsMade();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->name(), "New PDF(Portrait)");
    EXPECT_EQ(made[0]->folder(), inside);
    EXPECT_FALSE(made[0]->checked());
    const QString path = MyStringsExp::getFilePathForAttachment(*made[0]);
    // US Letter at 72 points to the inch, 8.5 x 11 inches being 612 x 792. Comparing with a list
    // of four equal entries checks the number of pages as well.
    EXPECT_EQ(pdftest::pageSizes(path), QStringList(4, "612 x 792"));
    EXPECT_TRUE(pageText(path, 1).contains("the first text"));
    EXPECT_EQ(imageSizes(path), (QList<QSize>{{100, 50}, {30, 20}}));
    EXPECT_EQ(pdftest::imagePages(path), (QList<int>{2, 3}));
    EXPECT_TRUE(pageText(path, 4).contains("the second text"));
    // The printed number counts picture pages too, or this second text would be numbered 2.
    EXPECT_TRUE(pageText(path, 4).contains("Page 4"));
    EXPECT_TRUE(pdftest::qpdfChecks(path));
    EXPECT_FALSE(QFile::exists(workFile()));
}

// Texts are read in their own encoding; one that cannot be read is left out, and the user is
// told which.
TEST_F(SelectionPdfTest, TextsAreReadInTheirEncodingAndAnUnreadableOneIsLeftOut)
{
    // The bytes E9 and E8 are é and è in Latin-1 but malformed as UTF-8 where they stand, so the
    // text comes out right only if the record's encoding is used.
    Attachment* latin = document("latin", "txt", true, nullptr, "caf\xe9 cr\xe8me");
    latin->setEncoding(foundation::ISOLatin1StringEncoding);
    // The byte FF occurs nowhere in valid UTF-8, so decoding fails at the first byte.
    document("broken", "txt", true, nullptr, "\xff\xfe\xfa not UTF-8");
    document("picture", "bmp", true, nullptr, encoded({40, 40}, "BMP"));
    save();
    open();
    ASSERT_NO_FATAL_FAILURE(makePdf("Sel. to PDF(Landscape)"));

    ASSERT_EQ(alertTitles(), QStringList{"Not every document is in the PDF."});
    const QString said = librarytest::alertsOnScreen().first()->message();
    EXPECT_TRUE(said.contains("broken.txt") && !said.contains("latin")) << said.toStdString();
    const QList<Attachment*> made = pdfsMade();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->name(), "New PDF(Landscape)");
    const QString path = MyStringsExp::getFilePathForAttachment(*made[0]);
    // Three documents are checked but two pages are made, since the unreadable text leaves no
    // blank page. The picture therefore moves up to page 2.
    EXPECT_EQ(pdftest::pageSizes(path), QStringList(2, "792 x 612"));
    EXPECT_TRUE(pageText(path, 1).contains(QString::fromUtf8("café crème")));
    EXPECT_EQ(pdftest::imagePages(path), QList<int>{2});
    ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
}

// With its only text unreadable the run has nothing to draw, so the alert is "PDF not made." and
// not the one about documents left out.
TEST_F(SelectionPdfTest, ARunThatMakesNoPageAddsNoDocumentAndSaysSo)
{
    document("broken", "txt", true, nullptr, "\xff\xfe\xfa");
    save();
    ASSERT_NO_FATAL_FAILURE(expectNoPdfMade());
    ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
}

TEST_F(SelectionPdfTest, AWorkFileThatCannotBeWrittenAddsNoDocument)
{
    document("picture", "png", true, nullptr, encoded({10, 10}, "PNG"));
    save();
    // A folder where the work file goes cannot be removed or written over.
    ASSERT_TRUE(QDir().mkpath(workFile() + "/inside"));
    ASSERT_NO_FATAL_FAILURE(expectNoPdfMade());
    EXPECT_TRUE(QFileInfo(workFile()).isDir()) << "what was there is left alone";
    ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
}

// Photos of an album on disk, found by the photo library's own scan.
class AlbumPdfTest : public SelectionPdfTest {
protected:
    void SetUp() override
    {
        SelectionPdfTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // about before going on.
        if (HasFatalFailure())
            return;
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        // With an empty path writePicture() would aim at the root of the file system.
        ASSERT_FALSE(pictures.isEmpty());
    }
    void writePicture(const QString& name, const QByteArray& bytes)
    {
        QFile file(pictures + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Call it after the files are written, as it searches the photos found on disk. ASSERT cannot
    // be used in a function that returns a value, so a missing name records a failure and an asset
    // is still returned.
    media::Asset assetNamed(const QString& name)
    {
        for (const media::Asset& asset : librarytest::savedPhotos())
            if (QFileInfo(asset.filePath()).fileName() == name)
                return asset;
        ADD_FAILURE() << name.toStdString() << " is not in the album";
        return hubtest::assetWithExt("none");
    }
    QString pictures;
};

TEST_F(AlbumPdfTest, JpegPhotosTakePagesFromTheirFullBytesAndVideosNone)
{
    writePicture("spelt.JPEG", encoded({300, 200}, "JPEG"));
    writePicture("short.png", encoded({120, 80}, "PNG"));
    QProcess ffmpeg;
    // Generates one second of test pattern at 5 frames a second, a real video for the scan to
    // find. With -nostdin ffmpeg does not read the terminal.
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5",
                            "-pix_fmt", "yuv420p", pictures + "/clip.mp4"});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    // The video stands between the photos, so the two expected pages also show that skipping it
    // does not end the run.
    const AlbumSelection selection{assetNamed("spelt.JPEG"), assetNamed("clip.mp4"), assetNamed("short.png")};
    Folder* album = librarytest::makeFolder(*context, "Kept");
    save();
    // The selection is handed over by address, so it has to live until makePdf() has seen the run
    // end.
    open(album, true, false, &selection);
    ASSERT_NO_FATAL_FAILURE(makePdf("Sel. to PDF(Landscape)"));

    EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join(", ").toStdString();
    const QList<Attachment*> made = pdfsMade();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->folder(), album);
    const QString path = MyStringsExp::getFilePathForAttachment(*made[0]);
    EXPECT_EQ(pdftest::pageSizes(path), QStringList(2, "792 x 612"));
    EXPECT_EQ(imageSizes(path), (QList<QSize>{{300, 200}, {120, 80}})) << "not the thumbnails";
}

TEST_F(AlbumPdfTest, APhotoWhoseBytesCannotBeReadIsDrawnFromItsThumbnail)
{
    writePicture("p.png", encoded({300, 200}, "PNG"));
    const media::Asset asset = assetNamed("p.png");
    QFile file(pictures + "/p.png");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(SelectionPdf::imageDataFor(asset), std::optional(file.readAll()));
    // The file has gone since the album was read: nothing can be read of it.
    auto record = std::make_shared<media::detail::AssetRecord>();
    // No file is ever written under this name, so the thumbnail set below is the one picture this
    // asset can offer.
    record->path = pictures + "/gone.png";
    record->extension = "PNG";
    record->type = media::AssetType::Photo;
    record->size = 100;
    QImage thumbnail(media::Asset::kThumbnailSide, media::Asset::kThumbnailSide, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkGreen);
    record->thumbnail->square = thumbnail;
    const media::Asset gone(record);
    EXPECT_EQ(SelectionPdf::imageDataFor(gone), std::nullopt);

    const QString path = QDir(testsupport::currentHome()).filePath("album.pdf");
    const auto drawn = SelectionPdf::drawItems(SelectionPdf::selectedPhotoItems({gone}), path, true);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().toStdString();
    EXPECT_EQ(drawn->pages, 1);
    // Thumbnails are squares of 75, so this size shows that the page holds the thumbnail and is
    // not blank.
    EXPECT_EQ(imageSizes(path), (QList<QSize>{{75, 75}}));
}

TEST_F(AlbumPdfTest, AnAlbumSelectionWithoutPhotosOfThoseTypesAddsNoDocument)
{
    const AlbumSelection selection{hubtest::assetWithExt("MOV"), hubtest::assetWithExt("TXT")};
    open(nullptr, true, false, &selection);
    // The selection is put together by hand and passed straight to the conversion, so the wait
    // that makePdf() would do is repeated below.
    ActionSelection chosen;
    chosen.screen = actions;
    chosen.isPhotoAlbum = true;
    chosen.arraySelectedPhotos = &selection;
    SelectionOperations::converToPdf(chosen, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() != actions.data(); }));
    testsupport::processEvents();
    ASSERT_EQ(alertTitles(), QStringList{"PDF not made."});
    EXPECT_TRUE(pdfsMade().isEmpty());
    ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
}

} // namespace
