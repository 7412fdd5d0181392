#include "media/ImaCafWriter.h"
#include "media/CafChecks.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Signal {
    const char* name;
    const char* source; // an ffmpeg lavfi source
    // The error IMA's step adaptation allows, as a share of the signal's RMS: a square wave's
    // jumps take it several samples to follow.
    double allowedError = 0.15;
};

// Mono 16-bit samples of a lavfi source, as ffmpeg makes them.
std::vector<qint16> pcmOf(const char* source, const QString& rawPath)
{
    cafchecks::output("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-ac", "1", "-ar",
                                 "44100", "-f", "s16le", rawPath});
    QFile file(rawPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return cafchecks::samplesOf(file.readAll());
}

// The root-mean-square difference over the original's length.
double rmsError(const std::vector<qint16>& original, const std::vector<qint16>& decoded)
{
    double sum = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        const double d = double(original[i]) - (i < decoded.size() ? decoded[i] : 0);
        sum += d * d;
    }
    return original.empty() ? 0 : std::sqrt(sum / double(original.size()));
}

double rms(const std::vector<qint16>& samples) { return rmsError(samples, std::vector<qint16>(samples.size(), 0)); }

// What we write decodes with ffmpeg's own reader as closely as ffmpeg's own encoder's file of
// the same samples does; a fault in the nibble order, the header or the predictor shows as an
// error far above that.
void checkAgainstFfmpeg(const Signal& signal)
{
    SCOPED_TRACE(signal.name);
    const QString folder = testsupport::currentHome();
    const std::vector<qint16> pcm = pcmOf(signal.source, folder + "/in.raw");
    ASSERT_FALSE(pcm.empty());

    ImaCafWriter writer;
    ASSERT_TRUE(writer.open(folder + "/ours.caf"));
    // In uneven pieces, as a capture delivers them.
    for (size_t at = 0; at < pcm.size();) {
        const size_t piece = std::min<size_t>(pcm.size() - at, 37 + at % 500);
        ASSERT_TRUE(writer.write(std::span<const qint16>(pcm.data() + at, piece)));
        at += piece;
    }
    EXPECT_EQ(writer.frames(), qint64(pcm.size()));
    ASSERT_TRUE(writer.finish());

    ASSERT_TRUE(cafchecks::output("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "44100",
                                             "-ac", "1", "-i", folder + "/in.raw", "-c:a", "adpcm_ima_qt",
                                             folder + "/ffmpeg.caf"})
                    .isEmpty());

    const std::optional<cafchecks::Probe> probe = cafchecks::probe(folder + "/ours.caf");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "adpcm_ima_qt");
    EXPECT_EQ(probe->sampleRate, 44100);
    EXPECT_EQ(probe->channels, 1);
    const double packets = std::ceil(double(pcm.size()) / ImaEncoder::kFramesPerPacket);
    EXPECT_NEAR(probe->duration, packets * ImaEncoder::kFramesPerPacket / 44100.0, 0.001);

    const std::vector<qint16> ours = cafchecks::decode(folder + "/ours.caf");
    const std::vector<qint16> theirs = cafchecks::decode(folder + "/ffmpeg.caf");
    EXPECT_EQ(ours.size(), size_t(packets) * ImaEncoder::kFramesPerPacket);
    const double ourError = rmsError(pcm, ours);
    const double theirError = rmsError(pcm, theirs);
    EXPECT_LE(ourError, theirError * 1.05 + 1.0);
    EXPECT_LE(ourError, rms(pcm) * signal.allowedError + 1.0);
}

TEST(ImaCafWriter, DecodesAsCloselyAsFfmpegsOwnEncoding)
{
    const Signal cases[] = {
        {"QuietSine", "sine=frequency=440:duration=1"},
        {"LoudSine", "aevalsrc=0.95*sin(2*PI*1000*t):d=1"},
        {"Square", "aevalsrc=0.8*sgn(sin(2*PI*300*t)):d=0.5", 0.7},
        {"Chirp", "aevalsrc=0.6*sin(2*PI*(100+4000*t)*t):d=1"},
        {"Silence", "aevalsrc=0:d=0.5"},
        {"NotWholePackets", "aevalsrc=0.5*sin(2*PI*220*t):d=0.0102"},
    };
    for (const Signal& signal : cases)
        checkAgainstFfmpeg(signal);
}

// Starting again over the same path leaves only the new take, as Record after Stop does.
TEST(ImaCafWriter, OpeningAgainReplacesTheTake)
{
    const QString path = testsupport::currentHome() + "/take.caf";
    std::vector<qint16> first(44100, 1000), second(4410, -1000);
    ImaCafWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write(first));
    ASSERT_TRUE(writer.finish());
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write(second));
    ASSERT_TRUE(writer.finish());
    const std::optional<cafchecks::Probe> probe = cafchecks::probe(path);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 0.1, 0.002);
}

// A take never finished (the program stopped mid-way) still reads to its last whole packet.
TEST(ImaCafWriter, UnfinishedTakeStillReads)
{
    const QString path = testsupport::currentHome() + "/cut.caf";
    {
        ImaCafWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.write(std::vector<qint16>(64 * 100, 500)));
        ASSERT_TRUE(QFile::copy(path, path + ".copy"));
    }
    const std::optional<cafchecks::Probe> probe = cafchecks::probe(path + ".copy");
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 6400 / 44100.0, 0.002);
}

TEST(ImaCafWriter, UnwritablePathIsSaid)
{
    ImaCafWriter writer;
    const auto opened = writer.open(testsupport::currentHome() + "/no/such/folder/x.caf");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().contains("x.caf"));
}

} // namespace
