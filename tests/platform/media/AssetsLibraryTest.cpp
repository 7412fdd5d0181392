// The photo library over a pictures folder made by the test: a saved-photos root and three
// albums of photos (with and without EXIF dates and places) and videos.
#include "MediaFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetsLibrary.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace media;
using mediatest::run;

namespace {

// What one enumeration delivered. Groups are copied out of the callback, and end calls are counted
// apart from groups so that a missing or repeated end shows.
struct Enumeration {
    QList<AssetsGroup> groups;
    int groupCalls = 0;
    int endCalls = 0;
    QList<Error> failures;
};

// Turns the asynchronous enumeration into a plain call: it starts the scan, waits for the end call
// or a failure, and returns a copy of what was gathered. The callbacks share ownership of the
// result, so one that comes after the return still writes to live memory.
Enumeration enumerate(AssetsLibrary& library, quint32 types = ALAssetsGroupAll)
{
    auto result = std::make_shared<Enumeration>();
    library.enumerateGroupsWithTypes(
        types,
        [result](const AssetsGroup* group, bool&) {
            // A null group marks the end of the enumeration and is not an album.
            if (group) {
                ++result->groupCalls;
                result->groups.append(*group);
            } else {
                ++result->endCalls;
            }
        },
        [result](const Error& error) { result->failures.append(error); });
    EXPECT_TRUE(mediatest::waitFor([&] { return result->endCalls > 0 || !result->failures.isEmpty(); }));
    // The wait stops at the first end or failure; this extra time lets a wrong second call arrive
    // and be counted.
    mediatest::settle(100);
    return *result;
}

// The pointer leads into the groups of the given Enumeration, so the caller must keep that object
// alive, in a variable of its own. An unknown name gives null.
const AssetsGroup* groupNamed(const Enumeration& e, const QString& name)
{
    for (const AssetsGroup& group : e.groups) {
        if (group.name() == name)
            return &group;
    }
    return nullptr;
}

class AssetsLibraryTest : public ::testing::Test {
protected:
    // The files are made once and copied into each case's home (dates kept).
    static void SetUpTestSuite()
    {
        // Held by pointer so that TearDownTestSuite can delete it, which removes the folder from
        // disk at that point.
        made = new QTemporaryDir;
        ASSERT_TRUE(made->isValid());
        const QString root = made->filePath("Pictures");
        ASSERT_TRUE(QDir().mkpath(root + "/Beach"));
        ASSERT_TRUE(QDir().mkpath(root + "/City"));
        ASSERT_TRUE(QDir().mkpath(root + "/Winter"));

        // Saved photos: one camera shot with a date and a place, one plain picture, one text file.
        ASSERT_TRUE(run("convert", {"-size", "2000x1000", "gradient:red-blue", root + "/camera.jpg"}));
        // The longitude is written without a sign but with the reference W, so a reader has to
        // turn it into -2.2945.
        ASSERT_TRUE(run("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2019:07:14 09:30:00",
                                     "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945",
                                     "-GPSLongitudeRef=W", root + "/camera.jpg"}));
        ASSERT_TRUE(run("convert", {"-size", "40x30", "xc:green", root + "/plain.png"}));
        // This picture is given no camera date, so the modification time set here is the date the
        // library is expected to report.
        ASSERT_TRUE(run("touch", {"-d", "2021-03-04 05:06:07", root + "/plain.png"}));
        QFile notes(root + "/notes.txt");
        // A file that is no picture must not be counted: Saved Photos is expected to hold two
        // items although its folder holds three files.
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();

        ASSERT_TRUE(run("convert", {"-size", "64x48", "xc:yellow", root + "/Beach/sand.jpg"}));
        ASSERT_TRUE(run("convert", {"-size", "64x48", "xc:blue", root + "/Beach/sea.jpg"}));
        ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt", "yuv420p",
                                   root + "/Beach/waves.mp4"}));
        ASSERT_TRUE(run("convert", {"-size", "30x60", "xc:gray", root + "/City/tower.gif"}));
        // Winter holds a video and no photo, so its poster image and thumbnail have to come from a
        // video.
        ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt", "yuv420p",
                                   root + "/Winter/snow.mov"}));
    }

    static void TearDownTestSuite()
    {
        delete made;
        made = nullptr;
    }

    void SetUp() override
    {
        pictures = testsupport::currentHome() + QStringLiteral("/Pictures");
        // The target must not exist yet: cp would otherwise place the copy inside it, as
        // Pictures/Pictures. The -a option keeps the modification times on which the date checks
        // rest.
        ASSERT_TRUE(run("cp", {"-a", made->filePath("Pictures"), pictures}));
        // Written before a case body builds its AssetsLibrary, so the library finds the test's
        // folder and not the user's own.
        foundation::UserDefaults::standardUserDefaults().setString(pictures, kPicturesFolderKey);
    }

    static inline QTemporaryDir* made = nullptr;
    QString pictures;
};

TEST_F(AssetsLibraryTest, EnumeratesSavedPhotosThenTheAlbumsWithTheirItems)
{
    AssetsLibrary library;
    const Enumeration e = enumerate(library);
    ASSERT_TRUE(e.failures.isEmpty());
    // Four groups are the saved photos and the three albums; the null end call is not among them.
    EXPECT_EQ(e.groupCalls, 4);
    EXPECT_EQ(e.endCalls, 1);
    ASSERT_EQ(e.groups.size(), 4);
    // Of the order, only the first place is checked; the albums are looked up by name below.
    EXPECT_EQ(e.groups[0].groupType(), ALAssetsGroupSavedPhotos);

    struct Expected {
        QString name;
        int photos;
        int videos;
    };
    // The counts follow the files made in SetUpTestSuite: 2 + 0, 2 + 1, 1 + 0 and 0 + 1, seven
    // items in all. The text file appears in none of them.
    for (const Expected& want : {Expected{"Saved Photos", 2, 0}, Expected{"Beach", 2, 1}, Expected{"City", 1, 0},
                                 Expected{"Winter", 0, 1}}) {
        SCOPED_TRACE(want.name.toStdString());
        const AssetsGroup* group = groupNamed(e, want.name);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->valueForProperty(ALAssetsGroupPropertyName).toString(), want.name);
        EXPECT_EQ(group->numberOfAssets(), want.photos + want.videos);
        int photos = 0, videos = 0, delivered = 0, ends = 0;
        group->enumerateAssetsUsingBlock([&](const Asset* asset, qsizetype, bool&) {
            // As with groups, a null asset closes the enumeration, and it has to come exactly once
            // per group.
            if (!asset) {
                ++ends;
                return;
            }
            ++delivered;
            const QString type = asset->valueForProperty(ALAssetPropertyType).toString();
            // The comparison adds 1 or 0, so an item of neither type would leave both sums short
            // of the expected counts.
            photos += type == ALAssetTypePhoto;
            videos += type == ALAssetTypeVideo;
            EXPECT_FALSE(asset->thumbnail().isNull());
        });
        EXPECT_EQ(delivered, want.photos + want.videos);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(photos, want.photos);
        EXPECT_EQ(videos, want.videos);
        // The poster is a square of the thumbnail's side, whatever the shape of the item: City has
        // a 30 x 60 picture, Winter a 160 x 120 video.
        EXPECT_EQ(group->posterImage().size(), QSize(Asset::kThumbnailSide, Asset::kThumbnailSide));
    }
}

TEST_F(AssetsLibraryTest, ItemsCarryDatesPlacesUrlsAndImages)
{
    AssetsLibrary library;
    const Enumeration e = enumerate(library);
    const AssetsGroup* saved = groupNamed(e, "Saved Photos");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->numberOfAssets(), 2);
    // Oldest first: the 2019 shot before the 2021 picture.
    const Asset camera = saved->assets()[0];
    const Asset plain = saved->assets()[1];

    // The EXIF date has no time zone and is expected as local time, which is what QDateTime builds
    // from a bare date and time.
    EXPECT_EQ(camera.valueForProperty(ALAssetPropertyDate).toDateTime(),
              QDateTime(QDate(2019, 7, 14), QTime(9, 30, 0)));
    ASSERT_TRUE(camera.location());
    EXPECT_NEAR(camera.location()->latitude, 48.8584, 1e-4);
    // Negative because the file says 2.2945 degrees west.
    EXPECT_NEAR(camera.location()->longitude, -2.2945, 1e-4);
    EXPECT_EQ(plain.date(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    EXPECT_FALSE(plain.location());

    const QUrl url = camera.defaultRepresentation().url();
    EXPECT_EQ(url.scheme(), "assets-library");
    // The extension in the address is in capitals although the file is named camera.jpg, while
    // filename() below keeps the name as it is on disk.
    EXPECT_TRUE(url.toString().endsWith("&ext=JPG")) << url.toString().toStdString();
    EXPECT_EQ(QUrlQuery(url).queryItemValue("id"), camera.identifier());
    EXPECT_TRUE(plain.defaultRepresentation().url().toString().endsWith("&ext=PNG"));
    EXPECT_EQ(camera.defaultRepresentation().filename(), "camera.jpg");

    EXPECT_EQ(camera.thumbnail().size(), QSize(75, 75));
    // The long side is brought down to 1024: 2000 x 1000 times 0.512 gives 1024 x 512. The 40 x 30
    // picture below already fits and is not enlarged.
    EXPECT_EQ(camera.defaultRepresentation().fullScreenImage().size(), QSize(1024, 512));
    EXPECT_EQ(plain.defaultRepresentation().fullScreenImage().size(), QSize(40, 30));
    const Asset video = groupNamed(e, "Winter")->assets()[0];
    EXPECT_EQ(video.type(), AssetType::Video);
    // For a video the full-screen image is a still in the size of its frames.
    EXPECT_EQ(video.defaultRepresentation().fullScreenImage().size(), QSize(160, 120));
    EXPECT_TRUE(video.defaultRepresentation().url().toString().endsWith("&ext=MOV"));
}

TEST_F(AssetsLibraryTest, BytesReadInChunksEqualTheFile)
{
    AssetsLibrary library;
    const Enumeration e = enumerate(library);
    const Asset video = groupNamed(e, "Beach")->assets().last();
    const AssetRepresentation rep = video.defaultRepresentation();
    // The expected bytes come from the item's own path, so the check holds for whichever Beach
    // item is last.
    QFile file(video.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    ASSERT_EQ(rep.size(), expected.size());

    QByteArray read;
    char buffer[1000];
    // Reads until getBytes reports 0 bytes, which is the end and not an error. The offset grows by
    // the count returned, not by the buffer size, since the last chunk may be short: 2500 bytes
    // could come as 1000, 1000, 500 and then 0.
    for (qint64 offset = 0;;) {
        const auto n = rep.getBytes(buffer, offset, sizeof buffer);
        ASSERT_TRUE(n) << n.error().message.toStdString();
        if (*n == 0)
            break;
        read.append(buffer, *n);
        offset += *n;
    }
    EXPECT_EQ(read, expected);
}

TEST_F(AssetsLibraryTest, IdsAreTheSameInASecondRun)
{
    QStringList first;
    {
        AssetsLibrary library;
        // The range is a member of the returned temporary, and binding it keeps the whole
        // Enumeration alive until the loop ends.
        for (const AssetsGroup& group : enumerate(library).groups)
            for (const Asset& asset : group.assets())
                first << asset.defaultRepresentation().url().toString();
    }
    // The first library is already gone here, so the second one starts from fresh shared state, as
    // in a new run of the program.
    foundation::resetSharedState();
    AssetsLibrary again;
    QStringList second;
    for (const AssetsGroup& group : enumerate(again).groups)
        for (const Asset& asset : group.assets())
            second << asset.defaultRepresentation().url().toString();
    // Seven items: two saved photos, three from Beach and one each from City and Winter. Without
    // this count, two empty lists would pass as equal.
    EXPECT_EQ(first.size(), 7);
    EXPECT_EQ(first, second);
    // A set drops duplicates, so equal sizes mean that no two items share an address.
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), first.size());
}

TEST_F(AssetsLibraryTest, WritingAnImageAddsAFileAndPostsTheChange)
{
    AssetsLibrary library;
    int changes = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        ALAssetsLibraryChangedNotification.name, [&](const foundation::Notification& n) {
            // The notification carries no object, so observers learn that something changed but
            // not what.
            EXPECT_FALSE(n.object.isValid());
            ++changes;
        });
    // The sides differ so that the quarter turn of Right is visible: 50 x 20 has to be shown as 20
    // x 50.
    QImage image(50, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    std::optional<QUrl> written;
    library.writeImageToSavedPhotosAlbum(image, graphics::ImageOrientation::Right,
                                         [&](const QUrl& url, const std::optional<Error>& error) {
                                             EXPECT_FALSE(error);
                                             written = url;
                                         });
    // The completion and the notification are separate events; waiting for both avoids relying on
    // their order.
    ASSERT_TRUE(mediatest::waitFor([&] { return written.has_value() && changes > 0; }));
    EXPECT_TRUE(written->toString().endsWith("&ext=JPG"));
    // The folder had no numbered picture before, so the first number is taken.
    EXPECT_TRUE(QFile::exists(pictures + "/IMG_0001.JPG"));

    const Enumeration e = enumerate(library);
    const AssetsGroup* saved = groupNamed(e, "Saved Photos");
    ASSERT_EQ(saved->numberOfAssets(), 3);
    // The address given to the completion has to be the very one a later enumeration reports for
    // the new file.
    const auto it = std::ranges::find_if(saved->assets(), [&](const Asset& a) {
        return a.defaultRepresentation().url() == *written;
    });
    ASSERT_NE(it, saved->assets().end());
    // The orientation is kept in the file and applied when the picture is shown.
    EXPECT_EQ(it->defaultRepresentation().fullScreenImage().size(), QSize(20, 50));

    // A file dropped into an album by another program is announced too.
    changes = 0;
    ASSERT_TRUE(run("convert", {"-size", "10x10", "xc:white", pictures + "/City/new.png"}));
    // At least one announcement is required, not an exact number, as one new file can cause
    // several changes on disk.
    EXPECT_TRUE(mediatest::waitFor([&] { return changes > 0; }));
}

// Which corners of a picture are red, blue or neither, clockwise from the top left.
std::string corners(const QImage& image)
{
    std::string marks;
    const int w = image.width(), h = image.height();
    // Samples lie three pixels in from the edges, well inside the 8 x 8 patches, where JPEG blur
    // at the patch borders matters little. A 40 x 20 picture is read at (3,3), (36,3), (36,16) and
    // (3,16).
    for (const QPoint p : {QPoint(3, 3), QPoint(w - 4, 3), QPoint(w - 4, h - 4), QPoint(3, h - 4)}) {
        const QColor c = image.pixelColor(p);
        // The limits leave room for JPEG losses. White is high in both red and blue and so gives a
        // dot. The upright test picture reads "RB..", and turned by half it reads "..RB".
        marks += c.red() > 200 && c.blue() < 80 ? 'R' : c.blue() > 200 && c.red() < 80 ? 'B' : '.';
    }
    return marks;
}

TEST_F(AssetsLibraryTest, ASavedPhotoLooksAsItsOrientationSays)
{
    // Red at the top left and blue at the top right tell all eight ways apart.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
            // Mirrors the red patch to the right edge: x from 0 to 7 paints columns 39 down to 32.
            image.setPixel(39 - x, y, qRgb(0, 0, 255));
        }
    }
    using O = graphics::ImageOrientation;
    AssetsLibrary library;
    int n = 0;
    for (const O orientation : {O::Up, O::Down, O::Left, O::Right, O::UpMirrored, O::DownMirrored, O::LeftMirrored,
                                O::RightMirrored}) {
        SCOPED_TRACE(int(orientation));
        std::optional<QUrl> written;
        library.writeImageToSavedPhotosAlbum(image, orientation, [&](const QUrl& url, const std::optional<Error>& error) {
            EXPECT_FALSE(error);
            written = url;
        });
        // Waiting before the next write keeps the file numbers in step with n.
        ASSERT_TRUE(mediatest::waitFor([&] { return written.has_value(); }));
        // The number is padded to four digits, so the eight passes look for IMG_0001.JPG to
        // IMG_0008.JPG.
        const QString path = pictures + QStringLiteral("/IMG_%1.JPG").arg(++n, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(graphics::Image::imageWithContentsOfFile(path).imageOrientation(), orientation);
        // Any other program that honours the tag shows it the same way.
        QImageReader reader(path);
        // Without this QImageReader returns the pixels as stored and ignores the orientation tag.
        reader.setAutoTransform(true);
        EXPECT_EQ(corners(reader.read()), corners(graphics::Image(image, orientation).uprightBitmap()));
    }
}

TEST_F(AssetsLibraryTest, WritingAVideoCopiesItUnderAFreeName)
{
    AssetsLibrary library;
    std::optional<QUrl> written;
    library.writeVideoAtPathToSavedPhotosAlbum(pictures + "/Winter/snow.mov",
                                               [&](const QUrl& url, const std::optional<Error>& error) {
                                                   EXPECT_FALSE(error);
                                                   written = url;
                                               });
    ASSERT_TRUE(mediatest::waitFor([&] { return written.has_value(); }));
    EXPECT_TRUE(written->toString().endsWith("&ext=MOV"));
    // The new name takes the next free number and a capital extension. The source is opened too,
    // which shows that the video was copied and not moved.
    QFile copy(pictures + "/IMG_0001.MOV"), source(pictures + "/Winter/snow.mov");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
}

TEST_F(AssetsLibraryTest, AnUnreadableFolderCallsTheFailureBlockOnly)
{
    const QString notAFolder = testsupport::currentHome() + "/file";
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the folder chosen in SetUp, and does so before the library is built.
    foundation::UserDefaults::standardUserDefaults().setString(notAFolder, kPicturesFolderKey);
    AssetsLibrary library;
    const Enumeration e = enumerate(library);
    // The failure ends the wait inside enumerate, and its settling time gives a wrongly added end
    // call the chance to be counted below.
    EXPECT_EQ(e.failures.size(), 1);
    EXPECT_EQ(e.groupCalls, 0);
    EXPECT_EQ(e.endCalls, 0);
}

TEST_F(AssetsLibraryTest, NothingIsDeliveredOnceTheLibraryIsGone)
{
    // Declared outside the block, so a callback that came after the library's end would raise a
    // live counter and fail the check.
    int calls = 0;
    {
        AssetsLibrary library;
        library.enumerateGroupsWithTypes(ALAssetsGroupAll, [&](const AssetsGroup*, bool&) { ++calls; },
                                         [&](const Error&) { ++calls; });
    }
    // The scan has finished and its hand-overs are queued: only then can the check fail.
    QThreadPool::globalInstance()->waitForDone();
    // Runs the event loop so that whatever the finished scan has queued gets its turn before the
    // count is read.
    mediatest::settle(100);
    EXPECT_EQ(calls, 0);
}

} // namespace
