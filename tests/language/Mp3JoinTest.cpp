// The joined MP3 file: its tag and index area byte for byte, its CRC against zlib, real pieces
// decoded as one stream by mpg123 and ffprobe, failures that leave no file, and the join of
// library documents into a new document.
#include "language/Mp3Join.h"

#include "app/LaunchFixture.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "support/EventLoop.h"
#include "support/Mp3Checks.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so tests that need to know whether it is there
    // ask QFile::exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The offset needs four bytes after it. The cast to quint8 keeps a byte of 0x80 or more from being
// sign-extended over the higher bytes; 00 00 01 02 gives 258.
quint32 bigEndianAt(const QByteArray& bytes, qsizetype offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes[offset + i]);
    return value;
}

// Distinct filler bytes, so a piece out of place or cut short shows.
QByteArray filler(qsizetype size, char seed)
{
    QByteArray bytes(size, '\0');
    // Steps of 7 run through all 256 byte values before they repeat, and the seed shifts the
    // start, so pieces with different seeds differ at the same position. Seed 1 gives 1, 8, 15.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// The temporary folder is removed with the fixture, so pieces and joined files do not reach the
// next test.
class Mp3JoinTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target() const { return dir.filePath(QStringLiteral("joined.mp3")); }
    QString piece(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        writeAll(path, bytes);
        return path;
    }
    // One spoken phrase as a real MP3, as the speech service would send it.
    QString spoken(const QString& name, const QString& text)
    {
        const QString mp3 = dir.filePath(name);
        EXPECT_TRUE(testsupport::makeSpokenMp3(mp3, text));
        return mp3;
    }
};

} // namespace

TEST(Mp3WrapTag, FramesSitAtTheirOffsetsAndTheCountShowsItsLastTwoDigits)
{
    const QByteArray tag = mp3WrapTag(5);
    ASSERT_EQ(tag.size(), 460);
    // The last four bytes are the ID3 size, with seven bits used in each: 3 * 128 + 66 = 450. The
    // ten header bytes are not counted in it, which makes the 460 checked above.
    EXPECT_EQ(tag.left(10), QByteArray("ID3\x03\x00\x00\x00\x00\x03\x42", 10));
    const std::pair<int, const char*> frames[] = {{10, "TRCK"},  {23, "TENC"},  {50, "WXXX"},  {92, "TCOP"},
                                                  {103, "TOPE"}, {114, "TCOM"}, {125, "COMM"}, {295, "TCON"},
                                                  {306, "TYER"}, {317, "TALB"}, {358, "TPE1"}, {394, "TIT2"}};
    // A frame is a ten-byte header and its body, so the offsets follow from the body lengths. TRCK
    // at 10 has an encoding byte and two digits, 13 bytes in all, and TENC therefore starts at 23.
    for (const auto& [offset, id] : frames)
        EXPECT_EQ(tag.mid(offset, 4), QByteArray(id)) << offset;
    // The explicit lengths are needed because the text starts with a zero byte, at which a plain C
    // string would end.
    EXPECT_EQ(tag.mid(33, 17), QByteArray("\0Mp3Wrap  v.  0.5", 17));
    EXPECT_EQ(tag.mid(23 + 8, 2), QByteArray("\x40\x00", 2)) << "TENC flags";
    EXPECT_EQ(tag.mid(125 + 10, 5), QByteArray("\0\0e \0", 5)) << "COMM language and empty description";
    EXPECT_EQ(tag.mid(358 + 10, 26), QByteArray("\0File wrapped with Mp3Wrap", 26));
    EXPECT_EQ(tag.mid(394 + 10, 38), QByteArray("\0Use Mp3Splt to obtain original tracks", 38));
    // The last frame ends at 394 + 10 + 38 = 442, and zeros fill the tag up to 460.
    EXPECT_EQ(tag.mid(442), QByteArray(18, '\0'));

    const std::pair<qsizetype, const char*> counts[] = {{0, "00"}, {5, "05"}, {12, "12"}, {123, "23"}, {255, "55"}};
    // The digits sit at 21: the frame's offset 10, its header of 10 and the encoding byte.
    for (const auto& [count, digits] : counts)
        EXPECT_EQ(mp3WrapTag(count).mid(21, 2), QByteArray(digits)) << count;
    (void)mp3WrapTag(25);
    EXPECT_EQ(mp3WrapTag(5), tag) << "a join after a larger one shows its own count";
}

TEST(Mp3FileHelpers, CharatCrcAndLength)
{
    EXPECT_EQ(charat("0.5", 0), '0');
    EXPECT_EQ(charat("0.5", 2), '5');
    // An index at or past the length answers 255 and not the terminating zero. "0.5" has three
    // characters, so 2 is the last valid index.
    EXPECT_EQ(charat("0.5", 3), 255);
    EXPECT_EQ(charat("", 0), 255);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("xx123456789", file);
    EXPECT_EQ(flength(file), 11);
    // The range runs from the first offset up to but not including the second, so 2 to 11 skips
    // "xx" and covers the nine digits. The same first and second offset, as in the next check,
    // cover nothing and give 0.
    EXPECT_EQ(c_crc(file, 2, 11), 0xCBF43926u) << "the CRC-32 check value";
    EXPECT_EQ(c_crc(file, 5, 5), 0u);
    EXPECT_FALSE(c_crc(file, 2, 12).has_value()) << "a file shorter than asked for";
    std::fclose(file);
}

TEST(Mp3FileHelpers, AFailedSeekIsAFailureNotAnEndOfTheProcess)
{
    int fds[2];
    // A pipe cannot seek, which makes the move to offset 472 fail. The write end stays open
    // meanwhile, so code that read on regardless would wait for data instead of meeting an end of
    // file.
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* in = fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    auto crc = c_crc(in, 472, 500);
    ASSERT_FALSE(crc.has_value());
    EXPECT_FALSE(crc.error().isEmpty());
    // Closing the stream also closes the descriptor it was made from, so only the write end is
    // left to close by hand.
    std::fclose(in);
    close(fds[1]);
}

TEST_F(Mp3JoinTest, SpeechPiecesAndPiecesWithoutAudioLandWhereTheIndexSaysAndTheCrcIsZlibs)
{
    struct Case {
        int pieces;
        bool audio;
        qsizetype audioStart;
        const char* digits;
    };
    // Audio starts after the 460-byte tag, 20 fixed bytes and, for each piece, 4 bytes plus the
    // name's length plus one. "Speech000.mp3" has 13 characters, so a piece takes 18: one gives
    // 460 + 20 + 18 = 498, twelve give 480 + 216 = 696.
    const Case cases[] = {{1, true, 498, "01"}, {12, true, 696, "12"}, {3, false, 0, "03"}};
    for (const Case& c : cases) {
        QList<Mp3Piece> pieces;
        QByteArray audio;
        for (int i = 0; i < c.pieces; ++i) {
            const QString name = QString::asprintf("Speech%.3d.mp3", i);
            const QByteArray bytes = filler(100 + i, char(i));
            pieces.append({c.audio ? piece(name, bytes) : QString(), name});
            if (c.audio)
                audio += bytes;
        }
        ASSERT_TRUE(mergeMp3Files(pieces, target()).has_value()) << c.pieces;
        const QByteArray joined = readAll(target());
        // A piece with an empty path takes its 4 bytes but no room for its name, although a name
        // is given. Three of them end the index at 460 + 12 + 20 = 492, and the 0 in the table of
        // cases is not used.
        const qsizetype start = c.audio ? c.audioStart : 460 + 4 * c.pieces + 20;
        // One zero byte follows the audio. Twelve pieces of 100 to 111 bytes are 1266 bytes of
        // audio, so that file has 696 + 1266 + 1 = 1963.
        EXPECT_EQ(joined.size(), start + audio.size() + 1) << c.pieces;
        EXPECT_EQ(joined.mid(21, 2), QByteArray(c.digits));
        // Bytes 460 to 467 are zero, the checksum takes 468 to 471, and the area it covers begins
        // at 472.
        EXPECT_EQ(joined.mid(460, 8), QByteArray(8, '\0'));
        EXPECT_EQ(joined.mid(472, start - 472), QByteArray(start - 472, '\0')) << c.pieces;
        EXPECT_EQ(joined.mid(start, audio.size()), audio) << c.pieces;
        EXPECT_EQ(joined.back(), '\0');
        EXPECT_EQ(bigEndianAt(joined, 468), testsupport::zlibCrcFrom472(joined)) << c.pieces;
    }
}

TEST_F(Mp3JoinTest, DocumentNamesCountTheirCharactersInTheIndex)
{
    // "a.mp3" and "bb.mp3": 13 bytes of names, an index of 41, audio from 501.
    const QByteArray first = filler(1000, 1);
    const QByteArray second = filler(2000, 2);
    ASSERT_TRUE(mergeMp3Files({{piece("1", first), "a.mp3"}, {piece("2", second), "bb.mp3"}}, target()).has_value());
    const QByteArray joined = readAll(target());
    // That is 501 bytes before the audio, 3000 of audio and the closing zero byte.
    ASSERT_EQ(joined.size(), 3502);
    EXPECT_EQ(joined.mid(501, 1000), first);
    EXPECT_EQ(joined.mid(1501, 2000), second);
    EXPECT_EQ(joined.mid(21, 2), QByteArray("02"));

    // Three characters of two bytes each count three, as in the library's names.
    ASSERT_TRUE(mergeMp3Files({{piece("3", first), QStringLiteral("äöü.mp3")}}, target()).has_value());
    // The name has seven characters and counts eight with its extra one, so audio starts at 492.
    // Counting the UTF-8 bytes would move it to 495.
    EXPECT_EQ(readAll(target()).mid(460 + 4 + 8 + 20, 1000), first);
}

TEST_F(Mp3JoinTest, RealPiecesPlayAsOneStreamOverTheirSummedDuration)
{
    const QList<Mp3Piece> pieces = {{spoken("a.mp3", "The first piece of speech."), "a.mp3"},
                                    {spoken("b.mp3", "A second piece, a little longer than the first one."), "b.mp3"},
                                    {spoken("c.mp3", "And the third."), "c.mp3"}};
    double sum = 0;
    for (const Mp3Piece& p : pieces)
        sum += testsupport::ffprobeDuration(p.path);
    // Keeps the tolerance of 0.3 seconds below a tenth of the whole, and stops the test when the
    // durations could not be measured.
    ASSERT_GT(sum, 3.0);
    ASSERT_TRUE(mergeMp3Files(pieces, target()).has_value());

    EXPECT_EQ(testsupport::mpg123DecodeError(target()), QString());
    EXPECT_NEAR(testsupport::ffprobeDuration(target()), sum, 0.3);
}

TEST_F(Mp3JoinTest, FailuresLeaveNoFile)
{
    const QString good = piece("good.mp3", filler(5000, 3));
    // Something already stands at the target, so the check below shows that a failed join removes
    // an older file too and does not merely avoid making a new one.
    writeAll(target(), "an earlier join");

    // The readable piece comes first, so the failure belongs to the second one and the message has
    // to name that.
    auto unreadable = mergeMp3Files({{good, "good.mp3"}, {dir.filePath("gone.mp3"), "gone.mp3"}}, target());
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_TRUE(unreadable.error().message.contains("gone.mp3")) << unreadable.error().message.toStdString();
    EXPECT_FALSE(QFile::exists(target()));

    auto uncreatable = mergeMp3Files({{good, "good.mp3"}}, dir.filePath("no/such/folder/joined.mp3"));
    EXPECT_FALSE(uncreatable.has_value());

    // Pieces without a path need no files, so the limit can be tested by count alone: 256 are
    // refused and, with one taken away, 255 pass.
    QList<Mp3Piece> many(256, Mp3Piece{});
    auto tooMany = mergeMp3Files(many, target());
    ASSERT_FALSE(tooMany.has_value());
    EXPECT_EQ(tooMany.error().kind, Mp3JoinError::Kind::TooManyPieces);
    EXPECT_EQ(tooMany.error().message, QStringLiteral("Too many files to wrap!"));
    EXPECT_FALSE(QFile::exists(target()));
    many.removeLast();
    EXPECT_TRUE(mergeMp3Files(many, target()).has_value()) << "255 pieces are joined";
}

TEST_F(Mp3JoinTest, AFailedWriteLeavesNoFile)
{
    const QString good = piece("good.mp3", filler(200'000, 4));
    // Writes past 100 kB fail with EFBIG instead of raising a signal.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit goes down. The hard one stays, so the process may raise the soft limit
    // again without special rights. The piece of 200,000 bytes cannot fit under it.
    small.rlim_cur = 100'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = mergeMp3Files({{good, "good.mp3"}}, target());
    // The limit holds for the whole process, so it and the signal handler are put back before the
    // first assertion that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, Mp3JoinError::Kind::Failed);
    EXPECT_FALSE(QFile::exists(target()));
}

// Adds a running program with its store to the temporary folder, so documents can be made and
// joined as library records.
class JoinMp3DocumentsTest : public Mp3JoinTest {
protected:
    TessadriveAppDelegate app;
    store::ManagedObjectContext& context() { return *app.managedObjectContext(); }
    Attachment* document(const QString& name, const QByteArray& bytes)
    {
        auto made = addNewDocument(context(), NewDocument{name, QStringLiteral("mp3"), bytes, std::nullopt}, nullptr);
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }
    QList<Attachment*> all()
    {
        auto records = context().executeFetchRequestAs<Attachment>(store::FetchRequest{QStringLiteral("Attachment")});
        return records ? *records : QList<Attachment*>();
    }
    // Runs before the members are destroyed, so the alerts go while the program object still
    // exists, and none is left for the next test to count.
    void TearDown() override
    {
        for (ui::AlertView* alert : launchtest::alertsOnScreen())
            delete alert;
    }
};

TEST_F(JoinMp3DocumentsTest, AddsOneDocumentWithTheJoinedBytesAndItsOwnCreationTime)
{
    const QList<Attachment*> documents = {document("one", filler(700, 5)), document("two", filler(900, 6)),
                                          document("three", filler(300, 7))};
    auto* box = context().insertNewObject<Folder>();
    auto joined = joinMp3Documents(context(), documents, box);
    ASSERT_TRUE(joined.has_value()) << joined.error().message.toStdString();
    Attachment* made = *joined;
    EXPECT_EQ(made->name(), QStringLiteral("MergeMp3"));
    EXPECT_EQ(made->ext(), QStringLiteral("mp3"));
    EXPECT_EQ(made->folder(), box);
    // The three sources stay in the library and the joined document is added to them.
    EXPECT_EQ(all().size(), 4);
    for (const Attachment* source : documents)
        EXPECT_NE(made->created(), source->created()) << "each file of an extension has a second of its own";

    // Joins the sources' files again by hand and compares the bytes. The names count in the index,
    // so the document join must have used name and extension: 460 + 20 + 12 + 26 = 518 bytes, then
    // 1900 of audio and the closing zero, 2419 in all.
    ASSERT_TRUE(mergeMp3Files({{MyStringsExp::getFilePathForAttachment(*documents[0]), "one.mp3"},
                               {MyStringsExp::getFilePathForAttachment(*documents[1]), "two.mp3"},
                               {MyStringsExp::getFilePathForAttachment(*documents[2]), "three.mp3"}},
                              target())
                    .has_value());
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*made)), readAll(target()));
    EXPECT_FALSE(QFile::exists(mp3MergePath())) << "the work file was moved, not copied";
    EXPECT_TRUE(launchtest::alertsOnScreen().isEmpty());
}

TEST_F(JoinMp3DocumentsTest, AMissingFileIsToldAndAddsNothing)
{
    Attachment* one = document("one", filler(700, 5));
    Attachment* two = document("two", filler(900, 6));
    // Only the file goes; its record stays in the library, so the failure comes when the join
    // tries to read it.
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*two)));
    auto joined = joinMp3Documents(context(), {one, two}, nullptr);
    ASSERT_FALSE(joined.has_value());
    EXPECT_EQ(all().size(), 2);
    EXPECT_FALSE(QFile::exists(mp3MergePath()));
    // Events have to run before the alert is looked for on the screen.
    testsupport::processEvents();
    EXPECT_TRUE(launchtest::toldOnScreen().contains("two.mp3")) << launchtest::toldOnScreen().toStdString();
}

TEST_F(JoinMp3DocumentsTest, TooManyDocumentsAreRefusedWithTheAlert)
{
    Attachment* one = document("one", filler(10, 5));
    // One document given 256 times is enough, since the limit counts the pieces and not the
    // different documents.
    auto joined = joinMp3Documents(context(), QList<Attachment*>(256, one), nullptr);
    ASSERT_FALSE(joined.has_value());
    EXPECT_EQ(all().size(), 1);
    EXPECT_FALSE(QFile::exists(mp3MergePath()));
    testsupport::processEvents();
    QStringList titles;
    for (ui::AlertView* alert : launchtest::alertsOnScreen())
        titles.append(alert->title());
    EXPECT_EQ(titles, QStringList{QStringLiteral("Too many files to wrap!")});
}
