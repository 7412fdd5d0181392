// A Plucker book of the library opened in the previewer: its text and its images on the page,
// the images in the book's own folder of the cache, and a screenshot of what the user sees.
#include "preview/PreviewDocumentViewController.h"

#include "PreviewScreenFixture.h"
#include "app/Pixels.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "formats/PalmConvert.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "support/EventLoop.h"
#include "support/PalmBitmapFixture.h"
#include "support/PluckerFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>

namespace {

using namespace plucker_fixture;

// Puts a built book into the library as a record with its file, opens it in the previewer, and
// asks the page questions through JavaScript. The order is book(), open(), then evaluate(), which
// uses the screen that open() remembered.
class PluckerPreviewTest : public previewtest::StackOverStoreTest {
protected:
    Attachment* book(const QByteArray& bytes)
    {
        auto* made = context->insertNewObject<Attachment>();
        made->setName(QStringLiteral("Plucker book"));
        made->setExt(QStringLiteral("pdb"));
        made->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        EXPECT_TRUE(context->save());
        // The path is asked for after the name, extension and date are set and saved. The file
        // closes when the function returns, so the bytes are on disk before the previewer reads
        // them.
        QFile file(MyStringsExp::getFilePathForAttachment(*made));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return made;
    }

    PreviewDocumentViewController& open(Attachment* shown)
    {
        auto* screen = new PreviewDocumentViewController(&clock);
        screen->setAttachment(shown);
        int measured = 0;
        QObject::connect(screen, &PreviewDocumentViewController::pageMeasured, [&measured] { ++measured; });
        nav->pushViewController(screen, true);
        previewer = screen;
        EXPECT_TRUE(testsupport::waitUntil([&] { return measured > 0; }));
        return *screen;
    }

    // The page answers through a callback, so the event loop runs until the answer arrives. If
    // none comes, a failure is recorded and an invalid QVariant is returned, which reads as false
    // or as an empty string.
    QVariant evaluate(const QString& script)
    {
        std::optional<QVariant> answer;
        previewer->mPreviewWebView()->evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVariant());
    }

    // Follows the screen without owning it, and becomes null if the screen is deleted.
    QPointer<PreviewDocumentViewController> previewer;
    foundation::ManualClock clock;
};

// Builds a book with one text page in record 2, a small red image in record 3 and a large blue one
// in record 4, which is put together from the tiles in records 5 to 8.
QByteArray twoImageBook()
{
    QImage red(120, 80, QImage::Format_RGB32), blue(500, 300, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    blue.fill(qRgb(0, 0, 255));
    Book book;
    book.name("Garden notes").reserve(Home, 2);
    book.text(2, TextPage()
                     .add(fn(2, {1}) + "Roses & tulips" + fn(2, {0}))
                     .add("The red bed:" + fn(7) + imageOf(3))
                     .add("The blue bed:" + fn(7) + imageOf(4)),
              true);
    // At 16 bits a pixel this image has 120 x 80 x 2 = 19,200 bytes of pixels, so one record is
    // enough.
    book.image(3, testsupport::palmBitmap(red, testsupport::PalmBitmapKind{.bitsPerPixel = 16}));
    // A record holds at most 64 KB: the large image is made of four tiles, one stored compressed.
    const QImage tile = blue.copy(0, 0, 250, 150);
    for (std::uint16_t id = 5; id <= 8; ++id)
        book.image(id, testsupport::palmBitmap(tile, testsupport::PalmBitmapKind{.bitsPerPixel = 8}), id == 8);
    // Two by two tiles of 250 x 150 make up the full 500 x 300.
    book.multiImage(4, 2, 2, {5, 6, 7, 8});
    return book.bytes();
}

TEST_F(PluckerPreviewTest, ABookShowsItsTextAndImagesFromItsOwnCacheFolder)
{
    Attachment* shown = book(twoImageBook());
    const QString path = MyStringsExp::getFilePathForAttachment(*shown);
    open(shown);
    // A browser calls a broken image complete as well, so the natural width is checked too. With
    // no images at all this would be true at once; the sizes compared below catch that.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return evaluate("Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)").toBool(); }));

    // innerText is the text as rendered, so the ampersand must appear as itself and not as an
    // escape.
    const QString text = evaluate("document.body.innerText").toString();
    EXPECT_TRUE(text.contains("Roses & tulips")) << text.toStdString();
    EXPECT_TRUE(text.contains("The blue bed:"));
    // These are the sizes in the page layout: the red image keeps its 120 x 80, the blue one is
    // shown at half its 500 x 300.
    EXPECT_EQ(evaluate("Array.from(document.images).map(i => i.width + 'x' + i.height).join(' ')").toString(),
              "120x80 250x150");

    // The image files are named after their record numbers, so r4 is the joined image and not one
    // of its tiles.
    const QString images = formats::palm::pluckerImageFolder(path);
    EXPECT_TRUE(QFile::exists(images + "/r3.jpg"));
    EXPECT_TRUE(QFile::exists(images + "/r4.jpg"));
    // The folder that holds the book itself must stay free of extracted images.
    EXPECT_TRUE(QDir(QFileInfo(path).path()).entryList({"*.jpg"}, QDir::Files).isEmpty());

    // The screen as the user sees it, once the engine has painted both images.
    const auto count = [](const QImage& shot, QRgb colour) {
        // Each channel may be off by up to 39, because JPEG compression and scaling shift colours
        // slightly.
        return pixeltest::pixelsIn(shot, shot.rect(), [colour](QRgb c) {
            return std::abs(qRed(c) - qRed(colour)) < 40 && std::abs(qGreen(c) - qGreen(colour)) < 40
                && std::abs(qBlue(c) - qBlue(colour)) < 40;
        });
    };
    QImage shot;
    // The window is grabbed again until both colours show, as the engine may paint after the
    // images have loaded. At one pixel per point the images cover 9,600 and 37,500 pixels, so
    // 2,000 of each leaves room for a partly visible one.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return count(shot, qRgb(255, 0, 0)) > 2000 && count(shot, qRgb(0, 0, 255)) > 2000;
    })) << "red " << count(shot, qRgb(255, 0, 0)) << ", blue " << count(shot, qRgb(0, 0, 255));
    shot.save(QDir::currentPath() + "/screenshot-plucker-preview.png");
}

} // namespace
