// The library row: what each kind of item shows, the thumbnails made off the main thread and
// kept with the record, reuse across kinds, and the two buttons reaching the owner.
#include "core/ThumbnailCaches.h"
#include "library/AttachmentTableViewCell.h"

#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "library/LibraryFixtures.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AssetInternal.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <future>

namespace {

using librarytest::run;
using librarytest::savedPhotos;
using librarytest::waitFor;

// Fills library row cells with documents, folders, audio items, photos and videos, and compares
// their labels, icons and button taps with what each item should show. Records live in the context
// of a real app delegate, which also owns the queue that makes thumbnails. A test lets that queue
// finish, or blocks it with a gate, and then processes main-thread events so the pictures reach
// the cells. The files are real ones, encoded by Qt or made by the ffmpeg and convert programs,
// which must be installed.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    painter.fillRect(image.rect(), gradient);
    return image;
}

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

// Taken as a QImage so that icons are compared by their pixels; a button without an image gives a
// null one.
QImage iconOf(ui::Button* button) { return button->imageForState(ui::ControlStateNormal).bitmap(); }

// Records the taps the cell's buttons send, with the row under the touch when a table is set.
class Owner : public QObject, public AttachmentTableViewCellOwner {
public:
    // One entry per tap in the order received, such as "check 1"; the row part is left out while
    // no table is set.
    QStringList taps;
    // Not owned. A test sets it once its cells sit in a table.
    ui::TableView* table = nullptr;

    void checkButtonTapped(ui::Control& sender) override { taps << "check" + rowOf(sender); }
    void previewButtonTapped(ui::Control& sender) override { taps << "preview" + rowOf(sender); }

private:
    QString rowOf(ui::Control& sender) const
    {
        if (!table)
            return QString();
        // The row is worked out from the touch position in the table's coordinates, so the cell
        // need not know its row, which changes as cells are reused. A touch outside the rows gives
        // " none".
        const auto row = table->indexPathForRowAtPoint(sender.lastTouchLocationInView(table));
        return row ? QStringLiteral(" %1").arg(row->row) : QStringLiteral(" none");
    }
};

class AttachmentTableViewCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        delegate = std::make_unique<TessadriveAppDelegate>();
        // The tests use the context without further checks, so a store that did not open has to
        // stop them here.
        ASSERT_NE(context(), nullptr);
        // The cells are later built by name through the registry, which needs this registration
        // first.
        AttachmentTableViewCell::registerNib();
    }

    void TearDown() override
    {
        // Comes before the delegate goes: a test that stopped early may have left a job waiting on
        // the gate, and the delegate's queue could then never finish.
        openGate();
        delegate.reset();
        // Runs what is still posted to the main thread now, so that it does not surface in the
        // next test.
        testsupport::processEvents();
    }

    store::ManagedObjectContext* context() { return delegate->managedObjectContext(); }
    foundation::OperationQueue& queue() { return delegate->thumbnailCaches().operationQueue(); }

    // A document whose library file holds `bytes`; no file at all when `bytes` is null.
    Attachment* document(const QString& name, const QString& ext, const QByteArray& bytes)
    {
        auto names = LibraryNames::load(*context());
        EXPECT_TRUE(names.has_value());
        auto* attachment = context()->insertNewObject<Attachment>();
        attachment->setName(name);
        attachment->setExt(ext);
        // Name, extension and created value are set before the path is asked for below, because
        // the path is worked out from the record.
        attachment->setCreated(names->allocate(ext));
        // Null and empty differ here: an empty but non-null array still creates a file, of zero
        // bytes.
        if (!bytes.isNull()) {
            const QString path = MyStringsExp::getFilePathForAttachment(*attachment);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // Leaves the context without pending changes, so a later hasChanges() can only report what
        // happened after this point, such as a new thumbnail.
        saveOrExit(*context());
        return attachment;
    }

    // Qt writes no GIF, so ImageMagick converts that one.
    static QByteArray encoded(const QImage& image, const char* format)
    {
        // The other formats are written straight to memory; this one takes a detour through two
        // files in the test's home folder.
        if (qstrcmp(format, "GIF") == 0) {
            const QString png = testsupport::currentHome() + "/source.png";
            const QString gif = testsupport::currentHome() + "/source.gif";
            EXPECT_TRUE(image.save(png));
            EXPECT_TRUE(run("convert", {png, gif}));
            QFile file(gif);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            return file.readAll();
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return bytes;
    }

    // Lets the queue finish and its answers reach the main thread.
    void settleQueue()
    {
        // Must not be called while the gate is closed, as the wait would then never end. Waiting
        // alone is not enough either: answers posted to the main thread run only when events are
        // processed.
        queue().waitUntilAllOperationsAreFinished();
        testsupport::processEvents(5);
    }

    // Holds the serial queue until openGate(), so loads can be seen while they wait.
    void closeGate()
    {
        gate = std::make_unique<std::promise<void>>();
        // The future is shared because a shared_future can be copied together with the lambda. The
        // waiting job itself counts as one operation of the queue.
        queue().addOperation([opened = gate->get_future().share()] { opened.wait(); });
    }
    void openGate()
    {
        // Does nothing when no gate is closed, so TearDown may call it after a test already has;
        // setting the same promise twice would throw.
        if (gate)
            gate->set_value();
        gate.reset();
    }

    // Owns the context and the queue, so record pointers must not be used once it is reset.
    std::unique_ptr<TessadriveAppDelegate> delegate;
    // Set only while a gate is in place.
    std::unique_ptr<std::promise<void>> gate;
};

TEST_F(AttachmentTableViewCellTest, DocumentRowShowsNameSizeDateAndCheck)
{
    const QByteArray body(1500, 'x');
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        Attachment* report = document("Report", "pdf", body);
        report->setChecked(checked);
        AttachmentTableViewCell cell;
        cell.setAttachment(report);

        EXPECT_EQ(cell.attachment(), report);
        EXPECT_EQ(cell.labelName()->text(), "Report.pdf");
        EXPECT_EQ(cell.labelName()->textColor(), UIColor_HSVAdditions::getCurrentThemeTextColor());
        // The extension label stays blank for documents, since the name already ends in it.
        EXPECT_EQ(cell.m_lbExt()->text(), "");
        EXPECT_EQ(cell.m_lbSize()->text(), Bytes::prettyBytes(1500));
        EXPECT_EQ(cell.m_lbCreatedDate()->text(), AttachmentTableViewCell::formattedDate(*report->created()));
        EXPECT_FALSE(cell.m_lbCreatedDate()->text().isEmpty());
        EXPECT_EQ(cell.m_lbCreatedDate()->textColor(), UIColor_HSVAdditions::getCurrentThemeText1Color());
        EXPECT_EQ(iconOf(cell.m_docTypeImg()), MyStringsExp::getImageForExt("pdf").bitmap());
        const graphics::Image box = named(checked ? "checked" : "unchecked");
        // A missing image would equal the null image of an empty button, and the comparison below
        // would pass for the wrong reason.
        ASSERT_FALSE(box.isNull());
        EXPECT_EQ(iconOf(cell.checkButton()), box.bitmap());
    }
}

// The picture is made on the queue: the row first shows the type icon, then the thumbnail,
// which is stored with the record and outlives a relaunch.
TEST_F(AttachmentTableViewCellTest, ThumbnailSizesAndBoundary)
{
    struct Case {
        int w, h;
        const char* ext;
        // The padding follows the encoded picture, which still decodes, so only the size of the
        // file changes.
        qint64 padTo; // file size after trailing bytes; 0 leaves the file as encoded
        QSize thumbnail; // empty: none is made
    };
    // The longer side becomes 80 and the ratio is kept: 400x100 shrinks by 5 to 80x20, and 40x20
    // grows to 80x40. A file of 1,999,999 bytes still gets a thumbnail, one of 2,000,000 does not.
    const Case cases[] = {
        {400, 100, "png", 0, {80, 20}},
        {100, 400, "jpg", 0, {20, 80}},
        {300, 300, "bmp", 0, {80, 80}},
        {40, 20, "gif", 0, {80, 40}},
        {40, 20, "png", 1'999'999, {80, 40}},
        {40, 20, "png", 2'000'000, {}},
        {40, 20, "PNG", 0, {}}, // the list of picture extensions is matched exactly
    };
    QList<store::ObjectID> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3 %4").arg(c.w).arg(c.h).arg(c.ext).arg(c.padTo).toStdString());
        // Qt's writer is asked for "JPEG" where the extension says jpg. The upper-case "PNG" case
        // thus holds a perfectly good picture, and only its extension keeps it from getting a
        // thumbnail.
        const QString format = QString::fromLatin1(c.ext).toUpper();
        QByteArray bytes = encoded(picture(c.w, c.h), format == "JPG" ? "JPEG" : format.toLatin1().constData());
        if (c.padTo) {
            // Guards the subtraction below, which would turn negative if the picture were already
            // larger than the target size.
            ASSERT_LT(bytes.size(), c.padTo);
            bytes.append(QByteArray(c.padTo - bytes.size(), '\0'));
        }
        Attachment* attachment = document("Picture", c.ext, bytes);
        AttachmentTableViewCell cell;
        cell.setAttachment(attachment);
        // No events have been processed since the fill, so a finished thumbnail cannot have
        // reached the cell yet.
        EXPECT_EQ(iconOf(cell.m_docTypeImg()), MyStringsExp::getImageForExt(c.ext).bitmap());
        settleQueue();

        if (c.thumbnail.isEmpty()) {
            EXPECT_TRUE(attachment->thumbnailImage().isNull());
            EXPECT_EQ(iconOf(cell.m_docTypeImg()), MyStringsExp::getImageForExt(c.ext).bitmap());
            continue;
        }
        ASSERT_FALSE(attachment->thumbnailImage().isNull());
        EXPECT_EQ(attachment->thumbnailImage().size(), QSizeF(c.thumbnail));
        EXPECT_EQ(iconOf(cell.m_docTypeImg()).size(), c.thumbnail);
        // The thumbnail changes the record first and the save follows, so the test waits for it;
        // the relaunch below reads only what was stored.
        EXPECT_TRUE(waitFor([&] { return !context()->hasChanges(); })) << "saved a moment later";
        // The ID is kept and not the pointer, because the records go away with the delegate.
        made.append(attachment->objectID());
    }

    // The old delegate has to be gone before the shared state is reset and a new one opens the
    // same store. No cell is filled afterwards, so a thumbnail found there can only have been
    // loaded from the store.
    delegate.reset();
    foundation::resetSharedState();
    delegate = std::make_unique<TessadriveAppDelegate>();
    for (const store::ObjectID& id : made) {
        auto object = context()->existingObjectWithID(id);
        ASSERT_TRUE(object.has_value());
        EXPECT_FALSE(static_cast<Attachment*>(*object)->thumbnailImage().isNull());
    }
}

TEST_F(AttachmentTableViewCellTest, StoredThumbnailIsShownWhileTheFileQualifies)
{
    // Differs in size and colour from what the file would give, an 80x40 gradient, so the check
    // can tell the stored picture from a newly made one.
    QImage stored(10, 5, QImage::Format_ARGB32);
    stored.fill(Qt::green);
    for (const bool fileThere : {true, false}) {
        SCOPED_TRACE(fileThere);
        Attachment* attachment = document("Holiday", "jpg", encoded(picture(200, 100), "JPEG"));
        attachment->setThumbnailImage(graphics::Image(stored));
        saveOrExit(*context());
        if (!fileThere) {
            ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*attachment)));
        }

        AttachmentTableViewCell cell;
        cell.setAttachment(attachment);
        // Neither case queues a load: the first has its thumbnail already, and the second has no
        // file to make one from.
        EXPECT_EQ(queue().operationCount(), 0);
        const QImage shown = iconOf(cell.m_docTypeImg());
        const QImage expected = fileThere ? stored : MyStringsExp::getImageForExt("jpg").bitmap();
        // Both sides are brought to one format, since QImage treats images of different formats as
        // unequal even when they look the same.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(AttachmentTableViewCellTest, UndecodablePictureKeepsTheTypeIconAndIsTriedAgain)
{
    // Extension and size both qualify, so the load is started and fails only when the bytes are
    // decoded.
    Attachment* attachment = document("Broken", "jpg", QByteArray("not a picture at all"));
    AttachmentTableViewCell cell;
    cell.setAttachment(attachment);
    settleQueue();
    EXPECT_TRUE(attachment->thumbnailImage().isNull());
    EXPECT_EQ(iconOf(cell.m_docTypeImg()), MyStringsExp::getImageForExt("jpg").bitmap());

    QFile file(MyStringsExp::getFilePathForAttachment(*attachment));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(encoded(picture(160, 40), "JPEG"));
    // Closing writes out the buffered bytes before the cell looks at the file again.
    file.close();
    // Filling the same cell with the same record must start a new load, so an earlier failure may
    // not be remembered. The 160x40 picture then gives 80x20.
    cell.setAttachment(attachment);
    settleQueue();
    EXPECT_EQ(attachment->thumbnailImage().size(), QSizeF(80, 20));
}

// One load per record however often its rows are filled; a late picture reaches only rows
// that still show its record, and a record deleted meanwhile is left alone.
TEST_F(AttachmentTableViewCellTest, ThumbnailLoadsWhileRowsMoveOn)
{
    Attachment* photo = document("Photo", "png", encoded(picture(100, 50), "PNG"));
    Attachment* gone = document("Gone", "png", encoded(picture(100, 50), "PNG"));
    Attachment* notes = document("Notes", "txt", QByteArray("text"));
    // Closed before the first fill; otherwise a load could finish before the cells have moved on
    // and the test would prove nothing.
    closeGate();
    AttachmentTableViewCell first, second, movedOn, deleted;
    // The photo is requested four times by three cells, yet the count below allows it a single
    // load.
    first.setAttachment(photo);
    second.setAttachment(photo);
    first.setAttachment(photo);
    movedOn.setAttachment(photo);
    movedOn.setAttachment(notes);
    deleted.setAttachment(gone);
    EXPECT_EQ(queue().operationCount(), 3); // the gate, one load for each picture
    // Taken before the deletion, after which the pointer must no longer be used.
    const store::ObjectID goneID = gone->objectID();
    context()->deleteObject(gone);
    saveOrExit(*context());

    openGate();
    ASSERT_TRUE(waitFor([&] { return !photo->thumbnailImage().isNull(); }));
    // The wait above ends with the photo. This one also lets the deleted record's answer arrive,
    // so the checks below see whatever it might have changed.
    settleQueue();
    EXPECT_EQ(iconOf(first.m_docTypeImg()).size(), QSize(80, 40));
    EXPECT_EQ(iconOf(second.m_docTypeImg()).size(), QSize(80, 40));
    EXPECT_EQ(iconOf(movedOn.m_docTypeImg()), MyStringsExp::getImageForExt("txt").bitmap());
    EXPECT_EQ(iconOf(deleted.m_docTypeImg()), MyStringsExp::getImageForExt("png").bitmap());
    // The late thumbnail must not bring the deleted record back.
    EXPECT_FALSE(context()->existingObjectWithID(goneID).has_value());
    EXPECT_TRUE(waitFor([&] { return !context()->hasChanges(); }));
}

TEST_F(AttachmentTableViewCellTest, FolderRowCountsItsDocuments)
{
    // Zero is a case of its own: an empty folder still shows its count, as "Work (0)".
    for (const int count : {3, 0}) {
        SCOPED_TRACE(count);
        auto* work = context()->insertNewObject<Folder>();
        work->setName("Work");
        work->setCreated(QDateTime(QDate(2020, 5, 6), QTime(7, 8)));
        for (int i = 0; i < count; ++i)
            work->addAttachmentsObject(document("Doc", "txt", "x"));
        saveOrExit(*context());

        AttachmentTableViewCell cell;
        cell.setFolder(work);
        EXPECT_EQ(cell.folder(), work);
        EXPECT_EQ(cell.labelName()->text(), QStringLiteral("Work (%1)").arg(count));
        EXPECT_EQ(cell.labelName()->font(), ui::boldSystemFontOfSize(18));
        EXPECT_EQ(cell.m_lbExt()->text(), "");
        EXPECT_EQ(cell.m_lbSize()->text(), "");
        EXPECT_EQ(cell.m_lbCreatedDate()->text(), AttachmentTableViewCell::formattedDate(*work->created()));
        ASSERT_FALSE(named("folder").isNull());
        EXPECT_EQ(iconOf(cell.m_docTypeImg()), named("folder").bitmap());
        auto* accessory = qobject_cast<ui::ImageView*>(cell.accessoryView());
        ASSERT_NE(accessory, nullptr);
        ASSERT_FALSE(named("myAccessory").isNull());
        EXPECT_EQ(accessory->image().bitmap(), named("myAccessory").bitmap());
    }
}

TEST_F(AttachmentTableViewCellTest, PlayingTimesAndMediaKinds)
{
    // Hours appear only when there are any, and are not padded: 3725 s is 1 h 2 min 5 s, hence
    // "1:02:05", while 65 s gives "01:05". Fractions are cut and not rounded, so 59.9 stays at
    // "00:59".
    const std::pair<double, const char*> times[] = {
        {3725, "1:02:05"}, {65, "01:05"}, {0, "00:00"}, {59.9, "00:59"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(AttachmentTableViewCell::playingTimeText(seconds), text) << seconds;

    // Types are matched as whole values and not bit by bit: 3 combines the bits of 1 and 2, yet it
    // is "Generic" and neither "Music" nor "Podcast".
    const std::pair<qint64, const char*> kinds[] = {
        {1, "Music"}, {2, "Podcast"}, {4, "Book"}, {255, "Audio"}, {8, "Generic"}, {3, "Generic"}};
    for (const auto& [type, text] : kinds)
        EXPECT_EQ(AttachmentTableViewCell::mediaKindText(type), text) << type;
}

TEST_F(AttachmentTableViewCellTest, MediaRowShowsTitleKindAndLength)
{
    const QString music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
    ASSERT_FALSE(music.isEmpty());
    // A two-second tone with tags. The row's title and its kind come from the title and genre
    // tags, and its length from the sound itself.
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                               "-metadata", "title=Weekly News", "-metadata", "genre=Podcast", "-c:a", "libmp3lame",
                               "-b:a", "64k", music + "/episode.mp3"}));
    const QList<media::MediaItem> items = media::MediaQuery().items();
    ASSERT_EQ(items.size(), 1);

    AttachmentTableViewCell cell;
    // Plays the part of text left by an earlier item. On a fresh cell the empty date below would
    // also pass if setMediaItem never touched the label.
    cell.m_lbCreatedDate()->setText("stale");
    cell.setMediaItem(items[0]);
    ASSERT_TRUE(cell.mediaItem().has_value());
    EXPECT_EQ(cell.labelName()->text(), "Weekly News");
    EXPECT_EQ(cell.m_lbExt()->text(), "Podcast");
    EXPECT_EQ(cell.m_lbSize()->text(), "00:02");
    EXPECT_EQ(cell.m_lbCreatedDate()->text(), ""); // never played
    EXPECT_EQ(iconOf(cell.m_docTypeImg()), named("Audio").bitmap());
}

// Adds a pictures folder that the photo library scans. A test puts its files there first and calls
// savedPhotos() afterwards, as the list it returns holds what was found at that time.
class AssetRowTest : public AttachmentTableViewCellTest {
protected:
    void SetUp() override
    {
        AttachmentTableViewCellTest::SetUp();
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
    }

    // Looks up by file name so that tests need not rely on the order of the scan. The pointer
    // leads into the given list and is valid only as long as that list; null means the file was
    // not found.
    static const media::Asset* assetFile(const QList<media::Asset>& assets, const QString& file)
    {
        for (const media::Asset& asset : assets) {
            if (asset.defaultRepresentation().filename() == file)
                return &asset;
        }
        return nullptr;
    }

    QString pictures;
};

// Sizes are 64-bit: a 5 GiB video must not show as 1 GiB.
TEST_F(AssetRowTest, PhotoAndVideoRowsNameTheirKindAndExtension)
{
    ASSERT_TRUE(picture(120, 90).save(pictures + "/camera.JPG"));
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt", "yuv420p", pictures + "/clip.mov"}));
    QFile huge(pictures + "/huge.mp4");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Sets the length without writing any content. The LL matters, since 5 shifted by 30 does not
    // fit a 32-bit int.
    ASSERT_TRUE(huge.resize(5LL << 30));
    huge.close();
    const QList<media::Asset> assets = savedPhotos();

    struct Case {
        const char* file;
        const char* name;
    };
    // Rows name the kind and not the file, and the extension is put in lower case: camera.JPG
    // becomes "Photo.jpg".
    for (const Case& c : {Case{"camera.JPG", "Photo.jpg"}, Case{"clip.mov", "Video.mov"}, Case{"huge.mp4", "Video.mp4"}}) {
        SCOPED_TRACE(c.file);
        const media::Asset* asset = assetFile(assets, c.file);
        ASSERT_NE(asset, nullptr);
        AttachmentTableViewCell cell;
        cell.setAsset(*asset);
        ASSERT_TRUE(cell.asset().has_value());
        EXPECT_EQ(cell.labelName()->text(), c.name);
        EXPECT_EQ(cell.labelName()->font(), ui::boldSystemFontOfSize(18));
        EXPECT_EQ(cell.m_lbExt()->text(), "");
        EXPECT_EQ(cell.m_lbSize()->text(), Bytes::prettyBytes(QFileInfo(pictures + "/" + c.file).size()));
        EXPECT_EQ(cell.m_lbCreatedDate()->text(), AttachmentTableViewCell::formattedDate(asset->date()));
        // The picture is made off the main thread; the row shows it once it is there.
        EXPECT_TRUE(waitFor([&] { return iconOf(cell.m_docTypeImg()) == asset->thumbnail(); }));
        // A second cell for the same asset must show the picture straight after the fill, with no
        // wait and no events in between.
        AttachmentTableViewCell again;
        again.setAsset(*asset);
        EXPECT_EQ(iconOf(again.m_docTypeImg()), asset->thumbnail()) << "made once, shown at once after that";
    }
    AttachmentTableViewCell cell;
    cell.setAsset(*assetFile(assets, "huge.mp4"));
    EXPECT_EQ(cell.m_lbSize()->text(), "5.00 GB");
}

// Whatever a row showed before, a new fill leaves nothing of it behind.
TEST_F(AssetRowTest, ReusedCellKeepsNothingOfItsEarlierItem)
{
    ASSERT_TRUE(picture(120, 90).save(pictures + "/camera.jpg"));
    const QList<media::Asset> assets = savedPhotos();
    ASSERT_EQ(assets.size(), 1);
    // Extension, date and size are left unset, so the row has nothing to put into those labels and
    // must clear them.
    media::detail::AssetRecord bare;
    bare.path = pictures + "/camera.jpg";
    bare.identifier = "0000";
    bare.type = media::AssetType::Photo;
    const media::Asset withoutExtension(std::make_shared<const media::detail::AssetRecord>(bare));

    AttachmentTableViewCell cell;
    cell.setAsset(assets[0]);
    // Makes sure the first fill did write a size; otherwise finding the label empty later would
    // say nothing about clearing.
    ASSERT_FALSE(cell.m_lbSize()->text().isEmpty());
    cell.setAsset(withoutExtension);
    // Without an extension the dot goes too.
    EXPECT_EQ(cell.labelName()->text(), "Photo");
    EXPECT_EQ(cell.m_lbSize()->text(), "");
    EXPECT_EQ(cell.m_lbCreatedDate()->text(), "");
    EXPECT_EQ(iconOf(cell.m_docTypeImg()), MyStringsExp::getImageForExt(QString()).bitmap());

    auto* folder = context()->insertNewObject<Folder>();
    folder->setName("Work");
    Attachment* checked = document("Report", "pdf", "x");
    checked->setChecked(true);
    saveOrExit(*context());
    cell.setAttachment(checked);
    cell.setFolder(folder);
    // A folder has no check box, so the picture set for the checked document just before must be
    // gone.
    EXPECT_TRUE(iconOf(cell.checkButton()).isNull());
    ASSERT_NE(cell.accessoryView(), nullptr);

    // Going back from folder to document has to undo the folder's accessory and bold font as well
    // as bring the check box back.
    cell.setAttachment(checked);
    EXPECT_EQ(cell.accessoryView(), nullptr);
    EXPECT_NE(cell.labelName()->font(), ui::boldSystemFontOfSize(18));
    EXPECT_EQ(iconOf(cell.checkButton()), named("checked").bitmap());

    // The same test for the step from folder to photo, which is filled by a different method and
    // so must clear the accessory itself.
    cell.setFolder(folder);
    cell.setAsset(assets[0]);
    EXPECT_EQ(cell.accessoryView(), nullptr);
}

// A list of rows built from the registered builder: each button reports to the owner, which
// finds its row from the touch; the row fits a 320-point table, also while it edits.
class CellTable : public ui::TableViewDataSource {
public:
    // Keeps a reference to the owner and plain pointers to the records, so both must outlive the
    // model.
    explicit CellTable(Owner& owner, QList<Attachment*> rows)
        : m_owner(owner)
        , m_rows(std::move(rows))
    {
    }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(m_rows.size()); }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override
    {
        // A used cell is asked for first, and a new one is built only when none is free. The cast
        // holds because every cell under this identifier comes from loadFromNib.
        auto* cell = static_cast<AttachmentTableViewCell*>(
            table.dequeueReusableCellWithIdentifier(QStringLiteral("CheckListCellIdentifier")));
        if (!cell)
            cell = AttachmentTableViewCell::loadFromNib(&m_owner, QStringLiteral("CheckListCellIdentifier"));
        // Done for new and reused cells alike, so what a row shows depends on its record alone.
        cell->setAttachment(m_rows[p.row]);
        return cell;
    }
    // Editing and moving are allowed for every row, so the edit mode tested below applies to the
    // row being measured.
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    bool tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }

private:
    Owner& m_owner;
    QList<Attachment*> m_rows;
};

TEST_F(AttachmentTableViewCellTest, ButtonsReachTheOwnerWithTheirRow)
{
    Owner owner;
    // Goes through the registry by name, with the owner passed along; the unique_ptr takes over
    // the cell it returns.
    std::unique_ptr<ui::TableViewCell> registered(ui::CellNibRegistry::loadCell(AttachmentTableViewCell::kNibName, &owner));
    auto* cell = qobject_cast<AttachmentTableViewCell*>(registered.get());
    ASSERT_NE(cell, nullptr);
    testsupport::tap(cell->checkButton());
    testsupport::tap(cell->m_docTypeImg());
    // No table is set on the owner yet, so the entries carry no row.
    EXPECT_EQ(owner.taps, QStringList({"check", "preview"}));

    // An owner that is not a row owner gets nothing and nothing breaks.
    QObject plain;
    std::unique_ptr<AttachmentTableViewCell> unowned(AttachmentTableViewCell::loadFromNib(&plain, "PhotoCell"));
    EXPECT_EQ(unowned->reuseIdentifier(), "PhotoCell");
    testsupport::tap(unowned->checkButton());

    owner.taps.clear();
    QList<Attachment*> rows;
    for (const char* name : {"One", "Two", "Three"})
        rows << document(name, "txt", "x");
    CellTable model(owner, rows);
    ui::TableView table(ui::Rect(0, 0, 320, 400));
    // From here on each tap is recorded together with its row.
    owner.table = &table;
    table.setDataSource(&model);
    table.show();
    table.reloadData();
    // The rows need their layout before frames are read and touches are placed.
    testsupport::processEvents();

    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        // Not animated, so the frames have their final values once the events are processed.
        table.setEditing(editing, false);
        testsupport::processEvents();
        // The middle row, because row 0 could also come out of a lookup that always answers with
        // the first.
        auto* row = static_cast<AttachmentTableViewCell*>(table.cellForRowAtIndexPath({0, 1}));
        ASSERT_NE(row, nullptr);
        const ui::View* content = row->contentView();
        const ui::Rect icon = row->m_docTypeImg()->frame();
        const ui::Rect check = row->checkButton()->frame();
        // Each text line has to fit between the icon on its left and the check button on its
        // right, and stay wide enough to be read.
        for (const ui::View* line : {static_cast<ui::View*>(row->labelName()), static_cast<ui::View*>(row->m_lbSize()),
                                     static_cast<ui::View*>(row->m_lbCreatedDate())}) {
            EXPECT_GE(line->frame().left(), icon.right());
            EXPECT_LE(line->frame().right(), check.left());
            EXPECT_GT(line->frame().width(), 60);
        }
        EXPECT_GE(icon.left(), 0);
        EXPECT_LE(check.right(), content->bounds().width());
        // Measured in the cell's own coordinates, unlike the check above it, so that the content
        // as a whole stays inside the row.
        EXPECT_LE(content->frame().right(), row->bounds().width());
        // Name, size and date are stacked from top to bottom without overlap, and the last one
        // ends inside the content.
        EXPECT_LE(row->labelName()->frame().bottom(), row->m_lbSize()->frame().top());
        EXPECT_LE(row->m_lbSize()->frame().bottom(), row->m_lbCreatedDate()->frame().top());
        EXPECT_LE(row->m_lbCreatedDate()->frame().bottom(), content->bounds().height());

        owner.taps.clear();
        testsupport::tap(row->checkButton());
        testsupport::tap(row->m_docTypeImg());
        // Both buttons must report row 1 in either mode, although editing may shift them within
        // the row.
        EXPECT_EQ(owner.taps, QStringList({"check 1", "preview 1"}));
    }
    // The table is detached from its model before the locals are destroyed, so it has nothing left
    // to ask on its way out.
    table.setDataSource(nullptr);
}

} // namespace
