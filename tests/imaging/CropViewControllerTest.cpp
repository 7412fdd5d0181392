// The image editor's screen over a real store and photo library: what it opens and refuses,
// the zoom and handles it opens with, the double tap, the selection's handles under the
// pointer, the actions it runs behind the busy alert (the picture upright, the view and the
// handles following a change of size) and the ones that are still to come.
#include "imaging/CropViewController.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "imaging/ImageActionsTableViewController.h"
#include "imaging/MagickWand.h"
#include "imaging/SelectRectView.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

using imaging::Corner;
using imaging::ImageAction;

namespace {

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Left half red, right half blue, as stored.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class CropViewControllerTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        imaging::openImageLibrary();
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    Attachment* document(const QString& name, const QString& ext, const QByteArray& bytes)
    {
        Attachment* made = librarytest::makeDocument(*context, names, name, ext, nullptr, bytes);
        EXPECT_TRUE(context->save());
        return made;
    }
    // The editor as its openers push it; null when it refused the picture.
    CropViewController* open(Attachment* attachment, std::optional<media::Asset> asset = std::nullopt, bool ocr = false)
    {
        auto* editor = new CropViewController;
        editor->setAttachment(attachment);
        editor->setPhotoEntry(asset);
        editor->setIsOCRActions(ocr);
        refusal.clear();
        if (const auto loaded = editor->loadImageToImageView(); !loaded) {
            refusal = loaded.error();
            delete editor;
            return nullptr;
        }
        nav->pushViewController(editor, false);
        testsupport::processEvents();
        return editor;
    }
    bool finished(CropViewController* editor)
    {
        return testsupport::waitUntil([&] { return !editor->isProcessing(); }, std::chrono::seconds(60));
    }
    std::optional<media::Asset> assetNamed(const QString& name)
    {
        for (const media::Asset& asset : librarytest::savedPhotos())
            if (QFileInfo(asset.filePath()).fileName() == name)
                return asset;
        return std::nullopt;
    }
    static QStringList told() { return librarytest::takeAlertTexts(); }

    LibraryNames names = LibraryNames::fromRecords({}, {});
    QString pictures;
    QString refusal;
};

} // namespace

// What does not decode, or is no picture the editor takes, is said and never shown.
TEST_F(CropViewControllerTest, APictureThatCannotBeReadIsToldAndNotOpened)
{
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"text named .png", "just some words, not a picture"},
        {"a drawing's commands named .png", "push graphic-context\nviewbox 0 0 10 10\nimage over 0,0 10,10 '/etc/passwd'\npop graphic-context\n"},
        {"an empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open(document("bad", "png", c.bytes)), nullptr);
        EXPECT_FALSE(refusal.isEmpty());
        EXPECT_EQ(nav->topViewController(), list);
    }
    // A photo whose file went away is not edited from its thumbnail.
    ASSERT_TRUE(halves(40, 20).save(pictures + "/gone.JPG", "JPEG"));
    const std::optional<media::Asset> gone = assetNamed("gone.JPG");
    ASSERT_TRUE(gone);
    ASSERT_TRUE(QFile::remove(pictures + "/gone.JPG"));
    EXPECT_EQ(open(nullptr, gone), nullptr);
    EXPECT_FALSE(refusal.isEmpty());
}

// A small picture opens at its own size with room to zoom out to half; a large one fitted with
// 10 points to spare; the handles sit 10 points inside its corners; a double tap goes between
// the two ends of the zoom.
TEST_F(CropViewControllerTest, ThePictureOpensFittedWithTheHandlesInsideItsCorners)
{
    CropViewController* small = open(document("small", "png", pngBytes(halves(100, 60))));
    ASSERT_NE(small, nullptr);
    ui::ScrollView& scroll = *small->scrollView();
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1.0);
    EXPECT_DOUBLE_EQ(scroll.minimumZoomScale(), 0.5);
    EXPECT_DOUBLE_EQ(scroll.maximumZoomScale(), 1.0);
    EXPECT_EQ(small->selPict00()->center(), QPointF(10, 10));
    EXPECT_EQ(small->selPict11()->center(), QPointF(90, 50));
    EXPECT_EQ(small->selRect()->loc11(), QPointF(90, 50));
    EXPECT_TRUE(small->isRectangle());

    small->handleDoubleTap(ui::Point(50, 30));
    testsupport::processEvents();
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 0.5) << "at the maximum, out to the minimum";
    small->handleDoubleTap(ui::Point(20, 10));
    testsupport::processEvents();
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1.0);
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    CropViewController* large = open(document("large", "png", pngBytes(halves(2000, 1000))));
    ASSERT_NE(large, nullptr);
    const QSizeF area = large->scrollView()->bounds().size();
    const double ratio = std::min((area.width() - 10) / 2000, (area.height() - 10) / 1000);
    EXPECT_NEAR(large->scrollView()->zoomScale(), ratio, 1e-9);
    EXPECT_NEAR(large->scrollView()->minimumZoomScale(), ratio / 2, 1e-9);
    EXPECT_NEAR(large->selPict11()->center().x(), 2000 * ratio - 10, 1e-6);
}

// The handles follow the pointer as the window delivers it: a drag into the 20-point band
// before the opposite corner moves nothing, a drag back out puts the handle under the pointer.
TEST_F(CropViewControllerTest, ADraggedHandleKeepsTheRectangleAndItsBand)
{
    CropViewController* editor = open(document("drag", "png", pngBytes(halves(200, 150))));
    ASSERT_NE(editor, nullptr);
    DragView* topLeft = editor->selPict00();
    const QPoint grip = topLeft->rect().center();
    testsupport::press(topLeft, grip);
    // Past the bottom-right corner less 20: refused whole.
    testsupport::move(topLeft, grip + QPoint(185, 10));
    EXPECT_EQ(topLeft->center(), QPointF(10, 10));
    testsupport::move(topLeft, grip + QPoint(30, 20));
    testsupport::release(topLeft, grip + QPoint(30, 20));
    EXPECT_EQ(topLeft->center(), QPointF(40, 30));
    EXPECT_EQ(editor->selPict10()->center(), QPointF(190, 30)) << "the top-right keeps the top";
    EXPECT_EQ(editor->selPict01()->center(), QPointF(40, 140)) << "the bottom-left keeps the left";
    EXPECT_EQ(editor->cropRect(), QRectF(40, 30, 150, 110));

    editor->togggleRectFigureClicked();
    EXPECT_FALSE(editor->isRectangle());
    EXPECT_EQ(editor->selPict00()->center(), QPointF(40, 30)) << "the corners stay";
}

// A photo is edited as it is meant to be seen: a portrait one stored on its side opens upright
// and stays upright through the grey levels.
TEST_F(CropViewControllerTest, APortraitPhotoOpensUprightAndStaysSo)
{
    ASSERT_TRUE(halves(40, 20).save(pictures + "/portrait.JPG", "JPEG", 95));
    ASSERT_TRUE(run("exiftool", {"-q", "-overwrite_original", "-Orientation=6", "-n", pictures + "/portrait.JPG"}));
    const std::optional<media::Asset> asset = assetNamed("portrait.JPG");
    ASSERT_TRUE(asset);
    CropViewController* editor = open(nullptr, asset);
    ASSERT_NE(editor, nullptr) << refusal.toStdString();
    ASSERT_EQ(editor->image().size(), QSizeF(20, 40));
    // Turned clockwise: the stored left half, red, is now on top.
    const auto topIsRed = [](const QImage& picture) {
        return qRed(picture.pixel(10, 5)) > 200 && qBlue(picture.pixel(10, 35)) > 200;
    };
    EXPECT_TRUE(topIsRed(editor->image().bitmap()));

    editor->actionSelected(ImageAction::GreyScale, nullptr);
    ASSERT_TRUE(finished(editor));
    EXPECT_TRUE(told().isEmpty());
    const QImage grey = editor->image().bitmap();
    ASSERT_EQ(grey.size(), QSize(20, 40));
    EXPECT_GT(qGray(grey.pixel(10, 5)), qGray(grey.pixel(10, 35))) << "red is lighter than blue, and still on top";
    EXPECT_EQ(qRed(grey.pixel(10, 5)), qBlue(grey.pixel(10, 5)));
}

// After a quarter turn the view, the content and the handles describe the turned picture, so
// that what a crop would cut is what is shown.
TEST_F(CropViewControllerTest, AQuarterTurnRefitsTheViewAndTheHandles)
{
    CropViewController* editor = open(document("turn", "png", pngBytes(halves(400, 300))));
    ASSERT_NE(editor, nullptr);
    editor->actionSelected(ImageAction::RotateRight, nullptr);
    EXPECT_TRUE(editor->isProcessing());
    const QStringList busy = librarytest::alertTitles();
    EXPECT_TRUE(busy.contains("Processing")) << busy.join(", ").toStdString();
    ASSERT_TRUE(finished(editor));
    EXPECT_TRUE(told().isEmpty());
    ASSERT_EQ(editor->image().size(), QSizeF(300, 400));
    const double zoom = editor->scrollView()->zoomScale();
    EXPECT_NEAR(editor->m_imageView()->frame().width(), 300 * zoom, 1e-6);
    EXPECT_NEAR(editor->m_imageView()->frame().height(), 400 * zoom, 1e-6);
    const QRectF cut = editor->cropRect();
    EXPECT_EQ(cut.topLeft(), QPointF(0, 0));
    EXPECT_LE(cut.right(), 300);
    EXPECT_LE(cut.bottom(), 400);
    EXPECT_GT(cut.width(), 299 - 1 / zoom);
    EXPECT_GT(cut.height(), 399 - 1 / zoom);
    // The turned picture: the red left half is now the top.
    EXPECT_GT(qRed(editor->image().bitmap().pixel(150, 50)), 200);

    // A turn back and a flip keep their size and the place of the handles.
    const QPointF handle = editor->selPict11()->center();
    editor->actionSelected(ImageAction::FlipHorizontal, nullptr);
    ASSERT_TRUE(finished(editor));
    EXPECT_EQ(editor->image().size(), QSizeF(300, 400));
    EXPECT_EQ(editor->selPict11()->center(), handle);
}

// The dialogs take the action list's place, so that leaving them shows the editor; the Adjust
// dialog previews on what the screen shows; a code out of range changes nothing.
TEST_F(CropViewControllerTest, TheDialogsTakeTheListsPlace)
{
    CropViewController* editor = open(document("later", "png", pngBytes(halves(50, 40))));
    ASSERT_NE(editor, nullptr);
    const struct {
        ImageAction code;
        const char* dialog;
    } cases[] = {{ImageAction::SaveAs, "SaveAsViewController"},
                 {ImageAction::CropAndSaveAs, "SaveAsViewController"},
                 {ImageAction::Resize, "ResizeImageViewController"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        editor->actionClicked();
        testsupport::processEvents();
        ASSERT_NE(qobject_cast<ImageActionsTableViewController*>(nav->topViewController()), nullptr);
        editor->actionSelected(c.code, nullptr);
        testsupport::processEvents();
        ASSERT_EQ(nav->viewControllers().size(), 3) << "the list, the editor and the list's place taken";
        EXPECT_STREQ(nav->topViewController()->metaObject()->className(), c.dialog);
        EXPECT_EQ(nav->viewControllers().at(1), editor);
        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
    editor->adjustMenu();
    testsupport::processEvents();
    auto* adjust = qobject_cast<AdjustImageViewController*>(nav->topViewController());
    ASSERT_NE(adjust, nullptr);
    EXPECT_EQ(adjust->m_image().size(), editor->selRect()->bounds().size().toSize());
    EXPECT_FALSE(editor->selRect()->isHidden()) << "the selection shows again";
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    const QImage before = editor->image().bitmap();
    editor->actionSelected(ImageAction(30), nullptr);
    editor->actionSelected(ImageAction(0), nullptr);
    editor->modulateImage(100, 100, 100, 100, 100);
    EXPECT_FALSE(editor->isProcessing()) << "all five at 100 run nothing";
    EXPECT_EQ(editor->image().bitmap(), before);
    EXPECT_TRUE(told().isEmpty());
}
