// Copies of photos and music into the library, over picture and music folders made by the
// test: byte for byte, playable, never over another file, and nothing left behind on failure.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "library/LibraryFixtures.h"
#include "platform/foundation/Paths.h"
#include "platform/media/MediaLibrary.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using mediatest::run;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file, so a comparison of
// two results means something when one side is known to have content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Random pixels barely compress: a picture of a few megabytes spans several copy chunks.
bool writeNoiseJpeg(const QString& path, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so the file size that a test checks does
    // not vary between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        // Format_RGB32 stores a pixel as one 32-bit word, which lets a row be filled as quint32.
        // The row address is asked for again on each pass instead of being computed from the
        // width.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The top byte is forced to 0xff because this format expects it there; the random bits
        // fill red, green and blue.
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    // Quality 100 keeps the noise in the file. A lower quality would shrink it and could bring a
    // large picture under the size a test needs.
    return image.save(path, "JPEG", 100);
}

// Matches the bare file name, case included, among the saved photos and takes the first hit, so a
// test should give its pictures distinct names.
std::optional<media::Asset> assetFileNamed(const QString& name)
{
    for (const media::Asset& asset : librarytest::savedPhotos())
        if (QFileInfo(asset.filePath()).fileName() == name)
            return asset;
    return std::nullopt;
}

QString probe(const QString& path, const QString& entries)
{
    QProcess ffprobe;
    // The output format drops section wrappers and keys, leaving the bare value: asking for the
    // codec type of a song prints just "audio". Errors go to the other stream and are not
    // returned, so a failed probe gives an empty string.
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1:nk=1", path});
    ffprobe.waitForFinished(30000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

class LibraryCopiesTest : public librarytest::LibraryStoreTest {
protected:
    void SetUp() override
    {
        LibraryStoreTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be looked up here before the set-up goes on.
        if (HasFatalFailure())
            return;
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
        ASSERT_FALSE(music.isEmpty());
    }

    QString pictures;
    QString music;
};

TEST_F(LibraryCopiesTest, PhotoBecomesASavedDocumentWithTheSameBytes)
{
    ASSERT_TRUE(writeNoiseJpeg(pictures + "/Shot.JPG", 1400));
    // The bound is 2 * 1,048,576 = 2,097,152 bytes, so the copy cannot pass by handling just a
    // small first piece.
    ASSERT_GT(QFileInfo(pictures + "/Shot.JPG").size(), 2 * (1 << 20)) << "the picture should span several chunks";
    // The date is written before the asset is looked up, so the asset describes the final bytes.
    // Without -overwrite_original the tool would leave a backup of the picture in the same folder.
    ASSERT_TRUE(run("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2011:05:03 13:05:09",
                                 pictures + "/Shot.JPG"}));
    const auto asset = assetFileNamed("Shot.JPG");
    ASSERT_TRUE(asset);
    Folder* trips = makeFolder("Trips");

    // The cast gives both list elements the type Folder*; a bare nullptr would stop the compiler
    // from deducing the list's type.
    for (Folder* folder : {trips, static_cast<Folder*>(nullptr)}) {
        SCOPED_TRACE(folder ? "into a folder" : "into the root");
        auto copied = copyAssetToLibrary(*context, *asset, folder);
        ASSERT_TRUE(copied) << copied.error().message.toStdString();
        Attachment* doc = *copied;
        // The name comes from the date the picture was taken: 2011:05:03 13:05:09 becomes
        // 2011_05_03_13h05m09s behind the Photo_ prefix.
        EXPECT_EQ(doc->name(), "Photo_2011_05_03_13h05m09s");
        EXPECT_EQ(doc->ext(), "jpg");
        EXPECT_FALSE(doc->checked());
        EXPECT_EQ(doc->orderedBy(), 0);
        EXPECT_EQ(doc->folder(), folder);
        EXPECT_FALSE(context->hasChanges()) << "saved at once";
        EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*doc)), readAll(pictures + "/Shot.JPG"));
    }
    // The loop made two documents from one photo, one per destination, so the folder holds one and
    // the library holds two files.
    EXPECT_EQ(trips->Attachments().size(), 1);
    EXPECT_EQ(libraryEntries().size(), 2) << "no temporary file left: " << libraryEntries().join(' ').toStdString();
}

TEST_F(LibraryCopiesTest, CopiesInTheSameSecondNeverShareOrReplaceAFile)
{
    ASSERT_TRUE(writeNoiseJpeg(pictures + "/a.jpg", 64));
    const auto asset = assetFileNamed("a.jpg");
    ASSERT_TRUE(asset);
    // A stray file sits under the name the next copy would take if only the clock chose it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString stray = MyStringsExp::getFilePathForCreated(QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() + 1), "jpg");
    QFile strayFile(stray);
    // The open file is created and filled before the first copy starts, so the name is already
    // taken whenever a copy reaches that second.
    ASSERT_TRUE(strayFile.open(QIODevice::WriteOnly));
    strayFile.write("someone else's");
    strayFile.close();

    // Equal paths collapse in a set, so a size of three after three copies shows that no two
    // documents point at the same file.
    QSet<QString> paths;
    for (int i = 0; i < 3; ++i) {
        auto copied = copyAssetToLibrary(*context, *asset, nullptr);
        ASSERT_TRUE(copied) << copied.error().message.toStdString();
        const QString path = MyStringsExp::getFilePathForAttachment(**copied);
        EXPECT_EQ(readAll(path), readAll(asset->filePath()));
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 3);
    EXPECT_FALSE(paths.contains(stray));
    EXPECT_EQ(readAll(stray), "someone else's");
}

TEST_F(LibraryCopiesTest, AFailedPhotoCopyLeavesNoRecordAndNoFile)
{
    struct Case {
        const char* name;
        // Runs after the photo has been listed, so the asset still describes the file as it was
        // before the damage.
        std::function<void(const QString& original)> spoil;
    };
    const QList<Case> cases = {
        {"deleted after it was listed", [](const QString& original) { QFile::remove(original); }},
        {"shorter than it was listed",
         [](const QString& original) { QFile::resize(original, QFileInfo(original).size() / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's own text serves as file name, which keeps the picture of one pass apart from
        // that of the other.
        const QString original = pictures + "/" + c.name + ".jpg";
        ASSERT_TRUE(writeNoiseJpeg(original, 300));
        const auto asset = assetFileNamed(QFileInfo(original).fileName());
        ASSERT_TRUE(asset);
        c.spoil(original);

        auto copied = copyAssetToLibrary(*context, *asset, makeFolder("Target"));
        ASSERT_FALSE(copied);
        EXPECT_FALSE(copied.error().message.isEmpty());
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_TRUE(libraryEntries().isEmpty()) << libraryEntries().join(' ').toStdString();
        // A half-made record still pending in the context would be written by this save, so the
        // document count is taken again after it.
        ASSERT_TRUE(context->save());
        EXPECT_TRUE(documents().isEmpty()) << "nothing reaches the store on the next save either";
    }
}

TEST_F(LibraryCopiesTest, MusicItemIsCopiedAsThePlayableFileItIs)
{
    // Writes a one-second tone. Its title tag, not the file name tone.mp3, is what the document's
    // name is compared with further down.
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                               "-metadata", "title=Evening Tone", "-c:a", "libmp3lame", music + "/tone.mp3"}));
    const QList<media::MediaItem> items = media::MediaQuery().items();
    ASSERT_EQ(items.size(), 1);
    Folder* sounds = makeFolder("Sounds");

    auto copied = copyMediaItemToLibrary(*context, items.first(), sounds);
    ASSERT_TRUE(copied) << copied.error().message.toStdString();
    Attachment* doc = *copied;
    EXPECT_EQ(doc->name(), "Evening Tone");
    EXPECT_EQ(doc->ext(), "mp3");
    EXPECT_EQ(doc->folder(), sounds);
    EXPECT_FALSE(context->hasChanges());
    const QString path = MyStringsExp::getFilePathForAttachment(*doc);
    EXPECT_EQ(readAll(path), readAll(music + "/tone.mp3"));
    EXPECT_EQ(probe(path, "stream=codec_type"), "audio");
    // Comparing the two probed durations avoids a fixed number, since an encoded file need not
    // last exactly the second that was asked for.
    EXPECT_EQ(probe(path, "format=duration"), probe(music + "/tone.mp3", "format=duration"));

    // The item's file gone since the library was read: no document.
    ASSERT_TRUE(QFile::remove(music + "/tone.mp3"));
    // The item comes from the list read before the file was removed, so it still names a path
    // where nothing is left.
    auto failed = copyMediaItemToLibrary(*context, items.first(), sounds);
    ASSERT_FALSE(failed);
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(libraryEntries().size(), 1);
}

TEST_F(LibraryCopiesTest, DateNameOfAnAssetSaysWhetherItIsAPhotoOrAVideo)
{
    ASSERT_TRUE(writeNoiseJpeg(pictures + "/p.jpg", 16));
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc=duration=1:size=64x48:rate=5", "-pix_fmt", "yuv420p", pictures + "/v.mp4"}));
    for (const auto& [file, kind] : {std::pair{"p.jpg", "Photo"}, std::pair{"v.mp4", "Video"}}) {
        const auto asset = assetFileNamed(file);
        ASSERT_TRUE(asset) << file;
        // Both sides use the asset's own date, so the check rests on the choice between Photo and
        // Video and does not depend on the time of the run.
        EXPECT_EQ(MyStringsExp::dateAsStringFor(*asset), MyStringsExp::dateAsStringForDate(asset->date(), kind));
    }
}

} // namespace

namespace {

// A document with its file in the library folder, saved.
Attachment* savedDocument(store::ManagedObjectContext& context, const QString& name, const QString& ext,
                          const QByteArray& bytes, Folder* folder = nullptr)
{
    auto names = LibraryNames::load(context);
    // EXPECT is used because an ASSERT returns without a value and cannot stand in a function that
    // returns a pointer.
    EXPECT_TRUE(names.has_value());
    Attachment* document = librarytest::makeDocument(context, *names, name, ext, folder, bytes);
    EXPECT_TRUE(context.save());
    return document;
}

TEST_F(LibraryCopiesTest, TypedNamesSplitAtTheLastDotAndLowerCaseTheExtension)
{
    // A dot counts when it is the last one and no slash follows it: "archive.tar.gz" gives
    // "archive.tar" and "gz", while "dir.d/notes" has no extension at all.
    const struct {
        const char* text;
        const char* name;
        const char* ext;
    } cases[] = {
        {"Report.pdf", "Report", "pdf"}, {"b.TXT", "b", "txt"},         {"archive.tar.gz", "archive.tar", "gz"},
        {"Report", "Report", ""},        {"", "", ""},                   {"dir.d/notes", "dir.d/notes", ""},
    };
    for (const auto& c : cases) {
        const TypedFileName typed = typedFileName(c.text);
        EXPECT_EQ(typed.name, c.name) << c.text;
        EXPECT_EQ(typed.ext, c.ext) << c.text;
    }
}

TEST_F(LibraryCopiesTest, RenameMovesTheFileOnlyWhenTheExtensionChanges)
{
    Attachment* a = savedDocument(*context, "a", "txt", "text of a");
    const QString txtPath = MyStringsExp::getFilePathForAttachment(*a);

    // The answer false is a success that says nothing had to change. It differs from an error,
    // which would equal neither false nor true.
    EXPECT_EQ(renameAttachment(*context, *a, "a.txt"), false);
    EXPECT_EQ(renameAttachment(*context, *a, "notes.txt"), true);
    EXPECT_EQ(a->name(), "notes");
    EXPECT_TRUE(QFile::exists(txtPath));

    EXPECT_EQ(renameAttachment(*context, *a, "notes.TXT"), false) << "notes.TXT is notes.txt";
    EXPECT_EQ(renameAttachment(*context, *a, "b.MD"), true);
    EXPECT_EQ(a->name(), "b");
    EXPECT_EQ(a->ext(), "md");
    EXPECT_FALSE(QFile::exists(txtPath));
    // The path is asked for again because it depends on the extension, which is now md; the bytes
    // must have moved along with it.
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*a)), "text of a");
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LibraryCopiesTest, ARenameWhoseFileCannotMoveChangesNothing)
{
    Attachment* a = savedDocument(*context, "a", "txt", "mine");
    const QString txtPath = MyStringsExp::getFilePathForAttachment(*a);
    // Another file already holds the name the new extension gives: it is neither replaced nor
    // taken over.
    const QString pdfPath = MyStringsExp::getFilePathForCreated(a->created(), "pdf");
    // The file is placed at the path made from the document's own creation time and the new
    // extension, exactly where the rename would have to put it.
    QFile other(pdfPath);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();

    const auto renamed = renameAttachment(*context, *a, "a.pdf");
    ASSERT_FALSE(renamed.has_value());
    EXPECT_FALSE(renamed.error().message.isEmpty());
    EXPECT_EQ(a->ext(), "txt");
    EXPECT_EQ(readAll(txtPath), "mine");
    EXPECT_EQ(readAll(pdfPath), "someone else's");
}

TEST_F(LibraryCopiesTest, DuplicateIsAByteIdenticalDocumentBesideItsSource)
{
    Folder* folder = makeFolder("F");
    // The content is 3 * 1,048,576 = 3,145,728 bytes, large enough to show a copy that stops
    // early.
    Attachment* source = savedDocument(*context, "Report", "pdf", QByteArray(3 << 20, 'r'), folder);
    source->setChecked(true);

    const auto copy = duplicateAttachment(*context, *source, "Notes.txt");
    ASSERT_TRUE(copy.has_value()) << copy.error().message.toStdString();
    Attachment* c = *copy;
    // The given name is taken whole and not split at its dot, unlike a name typed for a rename;
    // the extension comes from the source document.
    EXPECT_EQ(c->name(), "Notes.txt");
    EXPECT_EQ(c->ext(), "pdf");
    EXPECT_TRUE(c->checked());
    EXPECT_EQ(c->orderedBy(), 0);
    EXPECT_EQ(c->folder(), folder);
    EXPECT_TRUE(folder->Attachments().contains(c));
    // A file's path is made from the creation time and the extension. With the same extension, an
    // equal time would lead both documents to one file.
    EXPECT_NE(c->created(), source->created());
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*c)), readAll(MyStringsExp::getFilePathForAttachment(*source)));
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(LibraryCopiesTest, ADuplicateOfAMissingFileMakesNoRecord)
{
    Attachment* source = savedDocument(*context, "gone", "pdf", "x");
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*source)));
    const auto copy = duplicateAttachment(*context, *source, "gone copy");
    ASSERT_FALSE(copy.has_value());
    // The one record left is the source, whose file the test itself removed; the failed copy added
    // neither a record nor a file.
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(libraryEntries(), QStringList());
}

} // namespace
