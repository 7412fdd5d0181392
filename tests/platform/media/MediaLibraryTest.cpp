// The music library over tagged MP3s made by the test with ffmpeg.
#include "MediaFixtures.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaLibrary.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace media;
using mediatest::run;

namespace {

// Each test starts with a music folder of four MP3s and one text file under the test home, reached
// by the library through the kMusicFolderKey default. The tests rely on exactly these titles,
// kinds and lengths, so a file added here changes their expected counts and lists.
class MediaLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        music = testsupport::currentHome() + QStringLiteral("/Music");
        ASSERT_TRUE(QDir().mkpath(music + "/Band/First Album"));
        foundation::UserDefaults::standardUserDefaults().setString(music, kMusicFolderKey);
        // The four lengths (3, 2, 5 and 1 seconds) all differ, so a duration attached to the wrong
        // item shows up as a failure.
        ASSERT_TRUE(tone(music + "/Band/First Album/01.mp3", 3,
                         {"title=Opening", "artist=The Band", "album=First Album", "genre=Rock"}));
        ASSERT_TRUE(tone(music + "/episode.mp3", 2, {"title=Weekly News", "artist=Host", "genre=Podcast"}));
        ASSERT_TRUE(tone(music + "/chapter.mp3", 5, {"title=Chapter One", "artist=Reader", "genre=Audiobook"}));
        // With no tags at all, the item is expected to take its title from the file name, to have
        // an empty artist and album, and to count as music.
        ASSERT_TRUE(tone(music + "/untitled.mp3", 1, {}));
        // Opening for writing is enough to create the file. It must not become an item: the tests
        // still expect four.
        QFile cover(music + "/cover.txt");
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    }

    static ::testing::AssertionResult tone(const QString& path, int seconds, const QStringList& tags)
    {
        // The sound comes from ffmpeg's own sine generator, so no input file is needed. There is
        // no -y here, and with -nostdin ffmpeg cannot ask, so it fails if the path already exists;
        // callers need a fresh path.
        QStringList args{"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                         QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
        // ffmpeg takes one key=value pair per -metadata option, so the option is repeated for each
        // tag.
        for (const QString& tag : tags)
            args << "-metadata" << tag;
        args << "-c:a" << "libmp3lame" << "-b:a" << "64k" << path;
        return run("ffmpeg", args);
    }

    // Runs a new query on each call, so the answer reflects the library at that moment; the first
    // item with the title wins, and nullopt means there is none.
    std::optional<MediaItem> itemTitled(const QString& title) const
    {
        for (const MediaItem& item : MediaQuery().items()) {
            if (item.title() == title)
                return item;
        }
        return std::nullopt;
    }

    QString music;
};

TEST_F(MediaLibraryTest, ItemsCarryTheirTagsKindsAndDurations)
{
    const QList<MediaItem> items = MediaQuery().items();
    ASSERT_EQ(items.size(), 4);

    struct Expected {
        QString title;
        QString artist;
        QString album;
        qint64 type;
        double seconds;
    };
    for (const Expected& want : {Expected{"Opening", "The Band", "First Album", MPMediaTypeMusic, 3},
                                 Expected{"Weekly News", "Host", "", MPMediaTypePodcast, 2},
                                 Expected{"Chapter One", "Reader", "", MPMediaTypeAudioBook, 5},
                                 Expected{"untitled", "", "", MPMediaTypeMusic, 1}}) {
        SCOPED_TRACE(want.title.toStdString());
        const auto item = itemTitled(want.title);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyTitle).toString(), want.title);
        EXPECT_EQ(item->artist(), want.artist);
        EXPECT_EQ(item->albumTitle(), want.album);
        EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyMediaType).toLongLong(), want.type);
        // An MP3 holds whole frames plus encoder padding, so its length is rarely the exact number
        // asked for. At 44.1 kHz a frame of 1152 samples lasts about 0.026 s, so the tolerance
        // allows between five and six frames.
        EXPECT_NEAR(item->valueForProperty(MPMediaItemPropertyPlaybackDuration).toDouble(), want.seconds, 0.15);
        EXPECT_FALSE(item->lastPlayedDate());
        EXPECT_FALSE(item->valueForProperty(MPMediaItemPropertyLastPlayedDate).isValid());
        const QUrl url = item->valueForProperty(MPMediaItemPropertyAssetURL).toUrl();
        EXPECT_EQ(QFileInfo(url.path()).suffix(), "mp3");
        // The URL an item hands out must lead back to the same file when looked up.
        const auto found = MediaQuery::itemForAssetURL(url);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->filePath(), item->filePath());
    }
}

TEST_F(MediaLibraryTest, QueriesFilterByMediaTypeBits)
{
    struct Case {
        qint64 type;
        QStringList titles;
    };
    // An item matches when its type shares a bit with the filter value: podcast and audiobook
    // combined give both items, where a test for equality would give none. The last value has the
    // low eight bits cleared and must match nothing. Titles are compared unsorted, and the
    // expected order is that of the file paths: Band/First Album/01, chapter, episode, untitled.
    for (const Case& c : {Case{MPMediaTypePodcast, {"Weekly News"}},
                          Case{MPMediaTypeAudioBook | MPMediaTypePodcast, {"Chapter One", "Weekly News"}},
                          Case{MPMediaTypeAnyAudio, {"Opening", "Chapter One", "Weekly News", "untitled"}},
                          Case{~qint64(0xff), {}}}) {
        MediaQuery query;
        query.addFilterPredicate(MediaPropertyPredicate::predicateWithValue(c.type, MPMediaItemPropertyMediaType));
        QStringList titles;
        for (const MediaItem& item : query.items())
            titles << item.title();
        EXPECT_EQ(titles, c.titles) << c.type;
    }
}

TEST_F(MediaLibraryTest, AudioReadIsTheFileAndIdsLastAcrossRuns)
{
    const auto item = itemTitled("Opening");
    ASSERT_TRUE(item);
    const auto audio = item->readAudio();
    ASSERT_TRUE(audio) << audio.error().message.toStdString();
    QFile file(music + "/Band/First Album/01.mp3");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(*audio, file.readAll());

    // Stands in for a new run: the id must come out the same after the shared state is reset, not
    // merely while the first answer is remembered.
    foundation::resetSharedState();
    const auto again = itemTitled("Opening");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->persistentID(), item->persistentID());
    EXPECT_NE(again->persistentID(), itemTitled("Weekly News")->persistentID());
}

// A query reads the tags of a file again only when the file changed, and forgets files that
// went; the answers are those of a first reading.
TEST_F(MediaLibraryTest, AskingAgainSeesChangedAddedAndRemovedFiles)
{
    // This first query makes the library read all four files, so the one at the end has earlier
    // results that could be wrongly reused.
    ASSERT_EQ(MediaQuery().items().size(), 4);
    ASSERT_TRUE(QFile::remove(music + "/episode.mp3"));
    // Built outside the music folder and then moved in, because tone cannot write over an existing
    // file. QFile::rename does not overwrite either, hence the removal first. The new file has the
    // same path and the same five seconds as the old one, but other tags.
    const QString replacement = testsupport::currentHome() + "/replacement.mp3";
    ASSERT_TRUE(tone(replacement, 5, {"title=Chapter Two", "genre=Audiobook"}));
    ASSERT_TRUE(QFile::remove(music + "/chapter.mp3"));
    ASSERT_TRUE(QFile::rename(replacement, music + "/chapter.mp3"));
    ASSERT_TRUE(tone(music + "/added.mp3", 1, {"title=Added"}));
    QStringList titles;
    for (const MediaItem& item : MediaQuery().items())
        titles << item.title();
    // Order does not matter in this test. QString sorts by character code, so the lower-case
    // "untitled" comes last.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Added", "Chapter Two", "Opening", "untitled"}));
}

} // namespace
