// The image editor's ways out for a picture, over a real store: Save in place by the document's
// own kind (written beside it and renamed over it, so a failed write keeps everything), the
// question before a multi-page file would lose pages, Save As in each format and from every
// page of a TIFF, the records made only once their files are whole, the thumbnails, and the
// hand-off of the selection for text recognition.
#include "imaging/CropViewController.h"

#include "app/ScreenRequest.h"
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "imaging/MagickWand.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using imaging::ImageAction;

namespace {

QString output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The picture in a format, the ones Qt cannot write made by ImageMagick from a PNG.
QByteArray encoded(const QImage& image, const char* format)
{
    QTemporaryDir work;
    const QString png = work.path() + "/picture.png";
    image.save(png, "PNG");
    const QString target = work.path() + "/picture." + QString::fromLatin1(format).toLower();
    QProcess convert;
    convert.start("convert", {png, QString::fromLatin1(format) + ":" + target});
    convert.waitForFinished(60000);
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 120));
    return image;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CropSavingTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        imaging::openImageLibrary();
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
        doneObserver = foundation::NotificationCenter::defaultCenter().addObserver(
            actionDoneNotification.name, [this](const foundation::Notification&) { ++done; });
    }
    void TearDown() override
    {
        setScreenRequestObserverForTesting({});
        doneObserver.reset();
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    Attachment* document(const QString& name, const QString& ext, const QByteArray& bytes, Folder* folder = nullptr)
    {
        Attachment* made = librarytest::makeDocument(*context, names, name, ext, folder, bytes);
        EXPECT_TRUE(context->save());
        return made;
    }
    CropViewController* open(Attachment* attachment, std::optional<media::Asset> asset = std::nullopt)
    {
        auto* editor = new CropViewController;
        editor->setAttachment(attachment);
        editor->setPhotoEntry(asset);
        editor->setFolder(attachment ? attachment->folder() : nullptr);
        if (const auto loaded = editor->loadImageToImageView(); !loaded) {
            ADD_FAILURE() << loaded.error().toStdString();
            delete editor;
            return nullptr;
        }
        nav->pushViewController(editor, false);
        testsupport::processEvents();
        return editor;
    }
    bool finished(QPointer<CropViewController> editor)
    {
        return testsupport::waitUntil([&] { return editor.isNull() || !editor->isProcessing(); }, std::chrono::seconds(60));
    }
    QList<Attachment*> documentsNamed(const QString& prefix)
    {
        QList<Attachment*> found;
        for (Attachment* a : librarytest::allDocuments(*context))
            if (a->name().startsWith(prefix))
                found << a;
        std::sort(found.begin(), found.end(), [](Attachment* a, Attachment* b) { return a->name() < b->name(); });
        return found;
    }

    LibraryNames names = LibraryNames::fromRecords({}, {});
    QList<ScreenRequest> requests;
    foundation::ObserverToken doneObserver;
    int done = 0;
};

} // namespace

// Each kind is written as itself: a JPEG at quality 80, a PNG as PNG, the others by the image
// library under their own extension; the record's thumbnail is renewed and the editor leaves.
TEST_F(CropSavingTest, SaveWritesEachKindAsItselfAndLeavesForTheRoot)
{
    const struct {
        const char* ext;
        const char* writtenAs;
        const char* format;
    } kinds[] = {{"jpg", "JPEG", "JPEG"}, {"png", "PNG", "PNG"}, {"gif", "GIF", "GIF"},
                 {"tif", "TIFF", "TIFF"}, {"bmp", "BMP", "BMP"},  {"jpeg", "JPEG", "JPEG"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.ext);
        Attachment* saved = document("photo", kind.ext, encoded(pattern(160, 120), kind.format));
        const QString path = MyStringsExp::getFilePathForAttachment(*saved);
        QPointer<CropViewController> editor = open(saved);
        ASSERT_TRUE(editor);
        editor->actionSelected(ImageAction::Save, nullptr);
        ASSERT_TRUE(finished(editor));
        EXPECT_TRUE(librarytest::takeAlertTexts().isEmpty());
        EXPECT_EQ(nav->topViewController(), list) << "back at the root";
        EXPECT_EQ(output("identify", {"-format", "%m %wx%h\n", path}).section('\n', 0, 0), QString(kind.writtenAs) + " 160x120");
        if (QString(kind.ext) == "jpg")
            EXPECT_EQ(output("identify", {"-format", "%Q", path}), "80");
        EXPECT_EQ(saved->thumbnailImage().size(), QSizeF(80, 60));
        EXPECT_TRUE(QDir(foundation::documentsDirectory()).entryList({".copy-*"}, QDir::Hidden | QDir::Files).isEmpty());
    }
}

// A library folder where nothing can be written, whoever runs the test: the documents move
// aside and the folder's name points at a place of the system that takes no files.
class UnwritableLibrary {
public:
    UnwritableLibrary()
        : m_documents(foundation::documentsDirectory())
    {
        m_ok = QDir().rename(m_documents, m_documents + ".aside") && QFile::link("/proc/self/fdinfo", m_documents);
    }
    ~UnwritableLibrary()
    {
        QFile::remove(m_documents);
        QDir().rename(m_documents + ".aside", m_documents);
    }
    bool ok() const { return m_ok; }

private:
    QString m_documents;
    bool m_ok = false;
};

// A write that cannot finish keeps the document, its thumbnail and its record as they were, and
// says so; a Save As that cannot finish leaves neither a record nor a file.
TEST_F(CropSavingTest, AFailedSaveKeepsTheDocumentAndSaysSo)
{
    Attachment* saved = document("keep", "png", encoded(pattern(60, 40), "PNG"));
    const QString path = MyStringsExp::getFilePathForAttachment(*saved);
    const QByteArray before = fileBytes(path);
    CropViewController* editor = open(saved);
    ASSERT_NE(editor, nullptr);
    {
        UnwritableLibrary unwritable;
        ASSERT_TRUE(unwritable.ok());
        editor->actionSelected(ImageAction::Save, nullptr);
        EXPECT_TRUE(finished(editor));
    }
    QStringList told = librarytest::takeAlertTexts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Image Error|")) << told.first().toStdString();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(saved->thumbnailImage().isNull());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(nav->topViewController(), editor) << "the editor stays with its picture";

    // A kind the image library may not write fails the same way.
    Attachment* odd = document("odd", "pcx", encoded(pattern(30, 20), "PNG"));
    const QByteArray oddBefore = fileBytes(MyStringsExp::getFilePathForAttachment(*odd));
    nav->popToRootViewControllerAnimated(false);
    editor = open(odd);
    ASSERT_NE(editor, nullptr);
    editor->actionSelected(ImageAction::Save, nullptr);
    EXPECT_TRUE(finished(editor));
    EXPECT_EQ(librarytest::takeAlertTexts().size(), 1);
    EXPECT_EQ(fileBytes(MyStringsExp::getFilePathForAttachment(*odd)), oddBefore);

    const qsizetype documentsBefore = librarytest::allDocuments(*context).size();
    const QStringList filesBefore = QDir(foundation::documentsDirectory()).entryList(QDir::Files | QDir::Hidden);
    {
        UnwritableLibrary unwritable;
        ASSERT_TRUE(unwritable.ok());
        editor->saveImageAs(false, "Nowhere", 0, 0.8f);
        EXPECT_TRUE(finished(editor));
    }
    EXPECT_EQ(librarytest::takeAlertTexts().size(), 1);
    EXPECT_EQ(librarytest::allDocuments(*context).size(), documentsBefore);
    EXPECT_EQ(QDir(foundation::documentsDirectory()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_EQ(done, 0);
}

// A file of several pages is asked about before Save would keep only the one shown.
TEST_F(CropSavingTest, SavingAMultiPageFileAsksFirst)
{
    QTemporaryDir work;
    const QString first = work.path() + "/a.tif";
    const QString second = work.path() + "/b.tif";
    for (const auto& [path, picture] : {std::pair{first, pattern(40, 30)}, std::pair{second, pattern(30, 40)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded(picture, "TIFF"));
    }
    ASSERT_EQ(output("tiffcp", {first, second, work.path() + "/two.tif"}).left(7), "") << "tiffcp";
    Attachment* scan = document("Scan", "tif", fileBytes(work.path() + "/two.tif"));
    const QString path = MyStringsExp::getFilePathForAttachment(*scan);
    const QByteArray before = fileBytes(path);
    CropViewController* editor = open(scan);
    ASSERT_NE(editor, nullptr);
    editor->actionSelected(ImageAction::Save, nullptr);
    const QList<ui::AlertView*> shown = librarytest::alertsOnScreen();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0]->message().contains("2 pages")) << shown[0]->message().toStdString();
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(shown[0]->cancelButtonIndex()), "No");
    shown[0]->dismissWithClickedButtonIndex(shown[0]->cancelButtonIndex(), false);
    testsupport::processEvents();
    EXPECT_FALSE(editor->isProcessing());
    EXPECT_EQ(fileBytes(path), before) << "No keeps every page";
    EXPECT_EQ(output("tiffinfo", {path}).count("Image Width"), 2);
}

// Save As: the format's extension, the JPEG quality as chosen, the thumbnail, the folder of the
// edited document, the name as typed whatever it holds, the file only in the library.
TEST_F(CropSavingTest, SaveAsMakesADocumentOfTheChosenFormat)
{
    Folder* trips = librarytest::makeFolder(*context, "Trips");
    Attachment* photo = document("Receipt", "png", encoded(pattern(60, 80), "PNG"), trips);
    CropViewController* editor = open(photo);
    ASSERT_NE(editor, nullptr);
    const struct {
        int format;
        const char* name;
        const char* ext;
        const char* writtenAs;
    } cases[] = {{0, "Receipt copy", "jpg", "JPEG"}, {1, "as png", "png", "PNG"}, {2, "../x", "gif", "GIF"},
                 {3, "a/b", "tif", "TIFF"},          {9, "%d[0]", "bmp", "BMP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int doneBefore = done;
        editor->saveImageAs(false, c.name, c.format, 0.5f);
        ASSERT_TRUE(finished(editor));
        EXPECT_EQ(librarytest::takeAlertTexts().join("\n").toStdString(), "");
        EXPECT_EQ(done, doneBefore + 1);
        const QList<Attachment*> made = documentsNamed(c.name);
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0]->name(), c.name);
        EXPECT_EQ(made[0]->ext(), c.ext);
        EXPECT_EQ(made[0]->folder(), trips);
        EXPECT_FALSE(made[0]->checked());
        EXPECT_EQ(made[0]->thumbnailImage().size(), QSizeF(60, 80));
        const QString path = MyStringsExp::getFilePathForAttachment(*made[0]);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(foundation::documentsDirectory() + "/x").absolutePath());
        EXPECT_EQ(output("identify", {"-format", "%m\n", path}).section('\n', 0, 0), c.writtenAs);
        if (c.format == 0)
            EXPECT_EQ(output("identify", {"-format", "%Q", path}), "50");
    }
    EXPECT_FALSE(QFileInfo::exists(foundation::documentsDirectory() + "/../x.gif"));
}

// Every page of a TIFF becomes a document of its own, named by its number; one page keeps the
// name alone; the source keeps its pages.
TEST_F(CropSavingTest, SaveAsOfATiffMakesADocumentOfEachPage)
{
    QTemporaryDir work;
    QStringList pages;
    for (int i = 0; i < 3; ++i) {
        pages << work.path() + QStringLiteral("/p%1.tif").arg(i);
        QFile file(pages.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded(pattern(40 + 10 * i, 30), "TIFF"));
    }
    ASSERT_TRUE(output("tiffcp", pages + QStringList{work.path() + "/three.tif"}).isEmpty());
    Folder* scans = librarytest::makeFolder(*context, "Scans");
    Attachment* scan = document("Scan", "tif", fileBytes(work.path() + "/three.tif"), scans);
    CropViewController* editor = open(scan);
    ASSERT_NE(editor, nullptr);
    editor->saveImageAs(false, "Scan copy", 0, 0.8f);
    ASSERT_TRUE(finished(editor));
    EXPECT_TRUE(librarytest::takeAlertTexts().isEmpty());
    const QList<Attachment*> made = documentsNamed("Scan copy");
    ASSERT_EQ(made.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[i]->name(), QStringLiteral("Scan copy-%1").arg(i));
        EXPECT_EQ(made[i]->ext(), "jpg");
        EXPECT_EQ(made[i]->folder(), scans);
        EXPECT_EQ(output("identify", {"-format", "%m %w", MyStringsExp::getFilePathForAttachment(*made[i])}),
                  QStringLiteral("JPEG %1").arg(40 + 10 * i));
    }
    EXPECT_EQ(output("tiffinfo", {MyStringsExp::getFilePathForAttachment(*scan)}).count("Image Width"), 3);

    Attachment* single = document("Single", "tiff", fileBytes(pages[0]));
    nav->popToRootViewControllerAnimated(false);
    editor = open(single);
    ASSERT_NE(editor, nullptr);
    editor->saveImageAs(false, "One page", 1, 0.8f);
    ASSERT_TRUE(finished(editor));
    ASSERT_EQ(documentsNamed("One page").size(), 1);
    EXPECT_EQ(documentsNamed("One page")[0]->ext(), "png");
}

// The thumbnail's longer side is 80 points.
TEST_F(CropSavingTest, ThumbnailsKeepTheirProportions)
{
    const struct {
        QSize picture;
        QSizeF thumbnail;
    } cases[] = {{{1600, 1200}, {80, 60}}, {{600, 800}, {60, 80}}, {{500, 500}, {80, 80}}};
    for (const auto& c : cases)
        EXPECT_EQ(CropViewController::thumbnailFor(graphics::Image(pattern(c.picture.width(), c.picture.height()))).size(),
                  c.thumbnail);
}

// The selection for text recognition: the crop as a JPEG work file, replaced by the next one,
// and the Google Docs browser asked for in its OCR mode on the chosen account.
TEST_F(CropSavingTest, TheSelectionGoesToTextRecognitionAsTheWorkFile)
{
    auto* account = context->insertNewObject<Accounts>();
    account->setServiceName("Google Docs");
    account->setLogin("me@example.test");
    ASSERT_TRUE(context->save());
    Attachment* page = document("Letter", "png", encoded(pattern(200, 150), "PNG"));
    CropViewController* editor = open(page);
    ASSERT_NE(editor, nullptr);
    for (const int inset : {0, 30}) {
        SCOPED_TRACE(inset);
        if (inset)
            ASSERT_TRUE(editor->selection().isRectangle());
        requests.clear();
        editor->actionSelected(ImageAction::CropAndOCR, account);
        testsupport::processEvents();
        EXPECT_EQ(librarytest::alertTitles().join("\n").toStdString(), "");
        const QImage sent(MyStringsExp::tempOCRImagePath());
        EXPECT_EQ(sent.size(), editor->cropRect().size().toSize());
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].screen, LibraryScreen::ImportGoogleDocsViewController);
        EXPECT_TRUE(requests[0].biIsOCR);
        EXPECT_FALSE(requests[0].biIsUploadOnly);
        EXPECT_EQ(requests[0].account, account);
        EXPECT_EQ(requests[0].attachment, page);
        librarytest::takeAlertTexts(); // the browser is not there in this test's program
        // A smaller selection for the second hand-off.
        if (!inset)
            editor->dragViewMoved(editor->selPict00()->startLocation() + QPointF(30, 30), *editor->selPict00());
    }
}
