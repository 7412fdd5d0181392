// Photos and videos from the picker as documents: the record, its name and folder, the JPEG's
// quality as ImageMagick reads it, the video's bytes, and nothing left behind when the file
// cannot be made.
#include "library/CameraCapture.h"

#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "library/LibraryFixtures.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using mediatest::run;

namespace {

// The tests hand pictures and clips to the capture functions, then check the result from three
// sides: the returned record, the fixture's lists of documents and library entries, and the bytes
// on disk. Each test takes its context and library folder from the fixture base. The identify and
// ffmpeg programs must be installed, as one judges the JPEG and the other makes the clip. The
// start time has to be read before the capture, since the shared record check uses it as a lower
// bound.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program that fails to start gives an empty string, so the caller's comparison fails instead of
// the test hanging or crashing.
QString identify(const QString& format, const QString& path)
{
    QProcess process;
    process.start("identify", {"-format", format, path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A picture with detail in it, so that the encoder's quality shows in its tables.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QLinearGradient(0, 0, width, height));
    painter.setPen(Qt::red);
    // The inset of 10 on each side leaves a 12 by 12 ellipse even in the 32 by 32 picture; a
    // picture of 20 or less would have none.
    painter.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
    return image;
}

class CameraCaptureTest : public librarytest::LibraryStoreTest {
protected:
    // Makes ten frames, one second at 10 per second. It returns a value, so it can only use
    // EXPECT, and the path comes back even when ffmpeg failed.
    QString movieFixture()
    {
        const QString path = testsupport::currentHome() + "/clip.mov";
        EXPECT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt", "yuv420p", path}));
        return path;
    }
};

// A failed ASSERT here leaves only this helper; the calling test goes on.
void expectNewDocument(Attachment* doc, const char* kind, const char* ext, Folder* folder, const QDateTime& before)
{
    EXPECT_EQ(doc->ext(), ext);
    EXPECT_FALSE(doc->checked());
    EXPECT_EQ(doc->orderedBy(), 0);
    EXPECT_EQ(doc->folder(), folder);
    ASSERT_TRUE(doc->created());
    // Whole seconds, so that a creation time stored without its fraction still passes: before at
    // 5.7 s and created at 5 s compare equal.
    EXPECT_GE(doc->created()->toSecsSinceEpoch(), before.toSecsSinceEpoch());
    // The kind, then the creation time on the 24-hour clock.
    EXPECT_EQ(doc->name(), MyStringsExp::dateAsStringForDate(*doc->created(), kind));
    // The check above uses the shared formatter and would follow any change in it; this one pins
    // the shape itself, as in New Image_2024_03_05_14h07m09s.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1_\\d{4}_\\d\\d_\\d\\d_\\d\\dh\\d\\dm\\d\\ds$").arg(kind))
                    .match(doc->name())
                    .hasMatch())
        << doc->name().toStdString();
}

TEST_F(CameraCaptureTest, PhotoBecomesASavedJpegOfQuality80AtTheRootOrInTheOpenFolder)
{
    Folder* trips = makeFolder("Trips");
    const QImage picture = photo(640, 480);
    // The cast gives both list elements one type; a bare nullptr beside a Folder pointer would not
    // compile.
    for (Folder* folder : {static_cast<Folder*>(nullptr), trips}) {
        SCOPED_TRACE(folder ? "in a folder" : "at the root");
        const QDateTime before = QDateTime::currentDateTimeUtc();
        auto made = addCapturedPhoto(*context, picture, folder);
        ASSERT_TRUE(made) << made.error().message.toStdString();
        expectNewDocument(*made, "New Image", "jpg", folder, before);
        EXPECT_FALSE(context->hasChanges()) << "saved at once";
        const QString path = MyStringsExp::getFilePathForAttachment(**made);
        EXPECT_EQ(identify("%m %Q %w %h", path), "JPEG 80 640 480") << "the full-size picture at quality 80";
    }
    // The root photo must not join the folder, so one of the two documents is here.
    EXPECT_EQ(trips->Attachments().size(), 1);
    EXPECT_EQ(documents().size(), 2);
    EXPECT_EQ(libraryEntries().size(), 2) << "no temporary file left: " << libraryEntries().join(' ').toStdString();
}

// Names carry the time only to the second, so two captures in a row normally get the same name.
// Were the second to overwrite the first, one entry would remain instead of two.
TEST_F(CameraCaptureTest, PhotosInTheSameSecondGetTwoFiles)
{
    auto first = addCapturedPhoto(*context, photo(32, 32), nullptr);
    auto second = addCapturedPhoto(*context, photo(32, 32), nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(MyStringsExp::getFilePathForAttachment(**first), MyStringsExp::getFilePathForAttachment(**second));
    EXPECT_EQ(libraryEntries().size(), 2);
}

TEST_F(CameraCaptureTest, VideoIsCopiedUnchangedAsAMovDocument)
{
    Folder* clips = makeFolder("Clips");
    const QString movie = movieFixture();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto made = addCapturedVideo(*context, movie, clips);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    expectNewDocument(*made, "New Video", "mov", clips, before);
    EXPECT_FALSE(context->hasChanges());
    const QByteArray original = readAll(movie);
    // An unreadable file also reads as empty, and two empty arrays would compare equal below.
    ASSERT_FALSE(original.isEmpty());
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(**made)), original);
    EXPECT_TRUE(QFile::exists(movie)) << "the picker's file is the picker's";
}

TEST_F(CameraCaptureTest, ACaptureWhoseFileCannotBeMadeLeavesNoRecordAndNoFile)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<std::expected<Attachment*, CameraCaptureError>(Folder*)> capture;
    };
    const QString documentsPath = foundation::documentsDirectory();
    // Nothing can be created beneath a plain file, whatever the user's permissions, so the write
    // fails even for root.
    const auto replaceLibraryFolderByAFile = [documentsPath] {
        ASSERT_TRUE(QDir(documentsPath).removeRecursively());
        QFile blocker(documentsPath);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    // Harmless after the cases that spoil nothing: removing a directory as a file fails, and
    // mkpath accepts one that exists.
    const auto restoreLibraryFolder = [documentsPath] {
        QFile::remove(documentsPath);
        QDir().mkpath(documentsPath);
    };
    const QString movie = movieFixture();
    const QList<Case> cases = {
        {"photo into a library folder that is a file", replaceLibraryFolderByAFile,
         [&](Folder* f) { return addCapturedPhoto(*context, photo(64, 64), f); }},
        {"video into a library folder that is a file", replaceLibraryFolderByAFile,
         [&](Folder* f) { return addCapturedVideo(*context, movie, f); }},
        {"photo without a picture", [] {}, [&](Folder* f) { return addCapturedPhoto(*context, QImage(), f); }},
        {"video whose file has gone", [] {},
         [&](Folder* f) { return addCapturedVideo(*context, movie + ".gone", f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder* target = makeFolder("Target");
        c.spoil();
        auto made = c.capture(target);
        // Restored before the first ASSERT, which could leave the test early with the blocking
        // file still in place.
        restoreLibraryFolder();
        ASSERT_FALSE(made);
        EXPECT_FALSE(made.error().message.isEmpty());
        EXPECT_TRUE(target->Attachments().isEmpty());
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_TRUE(libraryEntries().isEmpty()) << libraryEntries().join(' ').toStdString();
        // A record left pending in the context might not show until a save, so the documents are
        // counted again afterwards.
        ASSERT_TRUE(context->save());
        EXPECT_TRUE(documents().isEmpty()) << "nothing reaches the store on the next save either";
    }
}

} // namespace
