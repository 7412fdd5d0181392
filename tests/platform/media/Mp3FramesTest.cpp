// The length of MP3 bytes from their frame headers, against ffprobe reading the same files:
// speech encoded at every sample-rate family, mono and stereo, constant and variable bitrate,
// with and without the encoder's header, and bytes that hold no audio at all.
#include "AudioFixtures.h"
#include "platform/media/Mp3Frames.h"
#include "support/TestHome.h"

#include <QProcess>
#include <gtest/gtest.h>

using media::mp3Duration;

namespace {

constexpr auto kText = "Tessadrive reads this sentence aloud, slowly, and then stops.";

// What ffprobe reads from the same file: the frames it finds times the samples in each. Its
// own duration is an estimate from the bitrate when no encoder header gives a count.
double probedMs(const QString& path, int samplesPerFrame)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                            "stream=nb_read_packets,sample_rate", "-of", "default=nw=1:nk=1", path});
    probe.waitForFinished(60000);
    const QList<QByteArray> values = probe.readAllStandardOutput().split('\n');
    if (values.size() < 2 || values[0].toInt() <= 0)
        return -1;
    return values[1].toDouble() * samplesPerFrame * 1000 / values[0].toInt();
}

QString file(const QString& name)
{
    return testsupport::currentHome() + "/" + name;
}

// Samples in one Layer III frame at `rate` Hz: 1152 for MPEG-1, 576 below 32 kHz.
int samplesPerFrame(int rate)
{
    return rate >= 32000 ? 1152 : 576;
}

double frameMs(int rate)
{
    return samplesPerFrame(rate) * 1000.0 / rate;
}

// An ID3v2.3 tag of `body` bytes (sync-safe size).
QByteArray id3Tag(const QByteArray& body)
{
    QByteArray tag("ID3\x03\x00\x00", 6);
    const auto size = body.size();
    for (int shift : {21, 14, 7, 0})
        tag += char((size >> shift) & 0x7F);
    return tag + body;
}

} // namespace

TEST(Mp3Duration, SpeechEncodedEveryWayIsAsLongAsTheDecoderSays)
{
    struct Case {
        const char* name;
        QStringList lame;
        bool stereo;
        int rate;
    };
    const QList<Case> cases{
        {"mono 22.05 kHz CBR", {}, false, 22050},
        {"mono 8 kHz CBR", {"--resample", "8"}, false, 8000},
        {"mono 11.025 kHz 32 kbit/s", {"--resample", "11.025", "-b", "32"}, false, 11025},
        {"mono 12 kHz", {"--resample", "12"}, false, 12000},
        {"mono 16 kHz VBR", {"-V", "4", "--resample", "16"}, false, 16000},
        {"mono 24 kHz ABR", {"--abr", "40", "--resample", "24"}, false, 24000},
        {"stereo 32 kHz CBR", {"--resample", "32", "-b", "64"}, true, 32000},
        {"stereo 44.1 kHz VBR", {"-V", "2", "--resample", "44.1"}, true, 44100},
        {"stereo 48 kHz CBR", {"--resample", "48"}, true, 48000},
        {"joint stereo 48 kHz VBR", {"-V", "6", "-m", "j", "--resample", "48"}, true, 48000},
        // No encoder header: every frame is counted.
        {"mono 22.05 kHz without header", {"-t"}, false, 22050},
        {"stereo 44.1 kHz VBR without header", {"-t", "-V", "3", "--resample", "44.1"}, true, 44100},
        {"with ID3 tags", {"--add-id3v2", "--tt", "Spoken", "--ta", "Tessadrive"}, false, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("speech.mp3");
        ASSERT_TRUE(mediatest::makeSpeech(path, kText, c.lame, c.stereo));
        const auto duration = mp3Duration(mediatest::readAll(path));
        ASSERT_TRUE(duration) << duration.error().message.toStdString();
        EXPECT_NEAR(double(*duration), probedMs(path, samplesPerFrame(c.rate)), frameMs(c.rate));
    }
}

TEST(Mp3Duration, LayerTwoFromTheEncoderAndHandMadeLayerOneFramesAreCounted)
{
    const QString wav = file("speech.wav");
    const QString mp2 = file("speech.mp2");
    ASSERT_TRUE(mediatest::run("espeak-ng", {"-w", wav, kText}));
    ASSERT_TRUE(mediatest::run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", wav, "-c:a", "mp2", mp2}));
    const auto layer2 = mp3Duration(mediatest::readAll(mp2));
    ASSERT_TRUE(layer2);
    EXPECT_NEAR(double(*layer2), probedMs(mp2, 1152), 1152.0 * 1000 / 22050);

    // MPEG-1 layer I, 32 kbit/s at 32 kHz: 48 bytes (12 slots of 4) hold 384 samples (12 ms).
    QByteArray frame("\xFF\xFF\x18\xC0", 4);
    frame.append(44, '\0');
    EXPECT_EQ(mp3Duration(frame.repeated(250)).value_or(-1), 3000);
}

TEST(Mp3Duration, AFrameInsideTheTagAndTrailingTagsAreNotAudio)
{
    const QString path = file("speech.mp3");
    ASSERT_TRUE(mediatest::makeSpeech(path, kText, {"-t"}));
    const QByteArray audio = mediatest::readAll(path);
    const auto plain = mp3Duration(audio);
    ASSERT_TRUE(plain);

    // A picture in the tag may hold what looks like a whole run of frames.
    const QByteArray tagged = id3Tag(audio.left(4000)) + audio + "TAG" + QByteArray(125, ' ');
    EXPECT_EQ(mp3Duration(tagged).value_or(-1), *plain);
}

TEST(Mp3Duration, BytesWithoutAFrameAreRefused)
{
    const QString path = file("speech.mp3");
    ASSERT_TRUE(mediatest::makeSpeech(path, "Hello."));
    const QByteArray mp3 = mediatest::readAll(path);
    QByteArray noise(5000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);

    const QList<std::pair<const char*, QByteArray>> cases{
        {"empty", {}},
        {"an error page", "<!DOCTYPE html><html><body><h1>403 Forbidden</h1></body></html>"},
        {"noise", noise},
        {"a tag alone", id3Tag(QByteArray(300, 'x'))},
        {"a tag longer than the data", QByteArray("ID3\x04\x00\x00\x00\x00\x7F\x7F", 10) + mp3},
        {"a sync word and no frame", QByteArray("\xFF\xFB\x90\x64", 4) + "just text after it"},
        {"the first frame cut short", mp3.left(mp3.indexOf("\xFF\xFB") + 100)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto duration = mp3Duration(bytes);
        ASSERT_FALSE(duration) << *duration;
        EXPECT_FALSE(duration.error().message.isEmpty());
    }
}

// Without an encoder header the frames that arrived are the length; with one (its place in the
// first frame differs by version and channels), its count is, as decoders report it.
TEST(Mp3Duration, CutOffAudioIsAsLongAsItsFramesOrItsEncoderHeaderSays)
{
    struct Case {
        const char* name;
        QStringList lame;
        bool stereo;
        int rate;
        bool header;
    };
    const QList<Case> cases{
        {"no header", {"-t", "-b", "32"}, false, 22050, false},
        {"MPEG-2 mono VBR", {"-V", "5", "--resample", "16"}, false, 16000, true},
        {"MPEG-2 stereo CBR", {"--resample", "24"}, true, 24000, true},
        {"MPEG-1 mono CBR", {"--resample", "48"}, false, 48000, true},
        {"MPEG-1 stereo VBR", {"-V", "2", "--resample", "44.1"}, true, 44100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("speech.mp3");
        ASSERT_TRUE(mediatest::makeSpeech(path, kText, c.lame, c.stereo));
        const QByteArray mp3 = mediatest::readAll(path);
        const QString cut = file("cut.mp3");
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(mp3.left(mp3.size() / 2 + 17));
        out.close();

        const auto whole = mp3Duration(mp3);
        const auto half = mp3Duration(mediatest::readAll(cut));
        ASSERT_TRUE(whole && half);
        if (c.header) {
            EXPECT_EQ(*half, *whole);
        } else {
            EXPECT_NEAR(double(*half), probedMs(cut, samplesPerFrame(c.rate)), frameMs(c.rate));
            EXPECT_LT(*half, *whole * 0.6);
        }
    }
}
