/*
 * Each helper here runs ffprobe or ffmpeg as a separate process through output() and turns the
 * text or bytes it prints into values a test can compare. probe() parses key=value lines, decode()
 * hands raw PCM to samplesOf(), and meanVolume() searches the log. No exit code is looked at, so a
 * tool that prints nothing shows up as nullopt or as an empty vector.
 */
#pragma once
// What ffmpeg reads of a recording: the stream's codec, rate, channels and length, its samples
// decoded back to 16-bit PCM, and the loudness volumedetect measures.
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <optional>
#include <vector>

namespace cafchecks {

struct Probe {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
};

inline QByteArray output(const QString& program, const QStringList& arguments, bool mergeErrors = false)
{
    QProcess process;
    // ffmpeg logs to standard error, so a caller that wants its log has to ask for the merge; PCM
    // output must stay unmixed.
    if (mergeErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

inline std::optional<Probe> probe(const QString& path)
{
    const QStringList lines = QString::fromUtf8(output("ffprobe", {"-v", "error", "-show_entries",
                                                                  "stream=codec_name,sample_rate,channels,duration",
                                                                  "-of", "default=noprint_wrappers=1", path}))
                                  .split('\n', Qt::SkipEmptyParts);
    Probe found;
    for (const QString& line : lines) {
        // The value is everything after the first '=', so one that contains '=' itself stays
        // whole.
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "codec_name")
            found.codec = value;
        else if (key == "sample_rate")
            found.sampleRate = value.toInt();
        else if (key == "channels")
            found.channels = value.toInt();
        else if (key == "duration")
            found.duration = value.toDouble();
    }
    // Without a codec name no stream was read, and the zeros left in the other fields mean
    // nothing.
    if (found.codec.isEmpty())
        return std::nullopt;
    return found;
}

// Little-endian 16-bit samples.
inline std::vector<qint16> samplesOf(const QByteArray& bytes)
{
    // Halving the size drops an odd last byte.
    std::vector<qint16> samples(size_t(bytes.size() / 2));
    // The bytes pass through quint8 so that a low byte of 0x80 or more isn't sign-extended over
    // the high one: 0x80, 0xFF gives 0xFF80, which is -128.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(quint8(bytes[qsizetype(2 * i)]) | quint8(bytes[qsizetype(2 * i + 1)]) << 8);
    return samples;
}

// The file's audio as mono 16-bit samples at 44,100 Hz.
inline std::vector<qint16> decode(const QString& path)
{
    return samplesOf(output("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar",
                                       "44100", "-"}));
}

// volumedetect's mean volume of the file, in dB.
inline std::optional<double> meanVolume(const QString& path)
{
    // volumedetect logs its result at info level, so the log level isn't lowered here as it is in
    // decode().
    const QString log = QString::fromUtf8(output(
        "ffmpeg", {"-nostdin", "-hide_banner", "-i", path, "-af", "volumedetect", "-f", "null", "-"}, true));
    const QRegularExpressionMatch match = QRegularExpression("mean_volume: (-?[0-9.]+|-inf) dB").match(log);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) == "-inf" ? -INFINITY : match.captured(1).toDouble();
}

} // namespace cafchecks
