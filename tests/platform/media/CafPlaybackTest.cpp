// Recordings in CAF of IMA 4:1 sound, handed to playback as WAV: the decoding beside ffmpeg's
// own of the same file, and what playback is given for a recording and for anything else.
#include "platform/media/CafPlayback.h"

#include "platform/foundation/Paths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(CafPlayback, ARecordingDecodesAsFfmpegDecodesItAndPlaysAsWav)
{
    QTemporaryDir work;
    const QString caf = work.path() + "/take.caf";
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=523:duration=1.5", "-ac", QString::number(channels), "-ar", "44100",
                                   "-c:a", "adpcm_ima_qt", caf}));
        QByteArray reference;
        ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", caf, "-f", "s16le", "-"}, &reference));
        const std::optional<media::DecodedSound> sound = media::decodeImaCaf(bytesOf(caf));
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->sampleRate, 44100);
        EXPECT_EQ(sound->channels, channels);
        // ffmpeg leaves out the padding of the last packet; everything before it is the same.
        ASSERT_GE(sound->samples.size(), reference.size());
        qsizetype firstDifference = -1;
        for (qsizetype i = 0; i < reference.size() && firstDifference < 0; ++i)
            if (sound->samples[i] != reference[i])
                firstDifference = i;
        EXPECT_EQ(firstDifference, -1) << "of " << reference.size() << " bytes";
        EXPECT_LT(sound->samples.size() - reference.size(), 64 * 2 * channels);
    }

    const QUrl played = media::playableSource(QUrl::fromLocalFile(caf));
    ASSERT_TRUE(played.isLocalFile());
    EXPECT_TRUE(played.toLocalFile().endsWith(".wav"));
    EXPECT_TRUE(played.toLocalFile().startsWith(foundation::temporaryDirectory()));
    QByteArray probed;
    ASSERT_TRUE(run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                                "csv=p=0", played.toLocalFile()},
                    &probed));
    EXPECT_EQ(probed.trimmed(), "pcm_s16le,44100,2");

    // Anything else goes as it is: another kind, a CAF of other sound, an address elsewhere.
    const QString wav = work.path() + "/plain.caf";
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2",
                               "-c:a", "pcm_s16be", wav}));
    for (const QUrl& url : {QUrl::fromLocalFile(work.path() + "/song.mp3"), QUrl::fromLocalFile(wav),
                            QUrl("http://127.0.0.1:1/take.caf")})
        EXPECT_EQ(media::playableSource(url), url) << url.toString().toStdString();
    EXPECT_FALSE(media::decodeImaCaf("caff but cut"));
}
