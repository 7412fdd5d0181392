#include "platform/media/Mp3Frames.h"

#include <array>
#include <optional>

namespace media {

namespace {

enum class Version { Mpeg1, Mpeg2, Mpeg25 };

struct FrameHeader {
    Version version = Version::Mpeg1;
    int layer = 3;
    int sampleRate = 0;
    int samplesPerFrame = 0;
    bool mono = false;
    qsizetype length = 0; // bytes, header included
};

// kbit/s by bitrate index 1..14; index 0 (free format) and 15 are not taken.
constexpr std::array<std::array<int, 15>, 5> kBitrates{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layers II, III
}};

constexpr std::array<int, 3> kMpeg1Rates{44100, 48000, 32000};

std::optional<FrameHeader> parseHeader(QByteArrayView data, qsizetype at)
{
    if (at < 0 || data.size() - at < 4)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[at + i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (byte(1) >> 3) & 3;
    const int layerBits = (byte(1) >> 1) & 3;
    const int bitrateIndex = byte(2) >> 4;
    const int rateIndex = (byte(2) >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
        || (byte(3) & 3) == 2)
        return std::nullopt;

    FrameHeader h;
    h.version = versionBits == 3 ? Version::Mpeg1 : versionBits == 2 ? Version::Mpeg2 : Version::Mpeg25;
    h.layer = 4 - layerBits;
    const int divisor = h.version == Version::Mpeg1 ? 1 : h.version == Version::Mpeg2 ? 2 : 4;
    h.sampleRate = kMpeg1Rates[rateIndex] / divisor;
    h.mono = (byte(3) >> 6) == 3;
    const bool mpeg1 = h.version == Version::Mpeg1;
    const int table = mpeg1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    const qint64 bitrate = kBitrates[table][bitrateIndex] * 1000LL;
    const int padding = (byte(2) >> 1) & 1;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.length = (12 * bitrate / h.sampleRate + padding) * 4;
    } else {
        h.samplesPerFrame = (h.layer == 3 && !mpeg1) ? 576 : 1152;
        h.length = h.samplesPerFrame / 8 * bitrate / h.sampleRate + padding;
    }
    return h;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// A sync word alone turns up by chance in any binary data, so a frame counts as found only when
// it fits and what follows it is another frame of the same stream, a closing tag or the end.
bool isFrameAt(QByteArrayView data, qsizetype at, const FrameHeader& h)
{
    const qsizetype end = at + h.length;
    if (end > data.size())
        return false;
    if (data.size() - end < 4 || data.sliced(end).startsWith("TAG") || data.sliced(end).startsWith("APETAGEX"))
        return true;
    const auto next = parseHeader(data, end);
    return next && sameStream(*next, h);
}

qsizetype skipId3v2Tags(QByteArrayView data)
{
    qsizetype at = 0;
    while (data.size() - at >= 10 && data.sliced(at).startsWith("ID3")) {
        qint64 size = 0;
        for (int i = 6; i < 10; ++i) {
            const auto b = static_cast<unsigned char>(data[at + i]);
            if (b & 0x80)
                return at; // not a tag after all: its size is not sync-safe
            size = size << 7 | b;
        }
        const bool footer = static_cast<unsigned char>(data[at + 5]) & 0x10;
        at += 10 + size + (footer ? 10 : 0);
    }
    return qMin(at, data.size());
}

qsizetype findFrame(QByteArrayView data, qsizetype from)
{
    for (qsizetype at = from; at + 4 <= data.size(); ++at) {
        if (static_cast<unsigned char>(data[at]) != 0xFF)
            continue;
        if (const auto h = parseHeader(data, at); h && isFrameAt(data, at, *h))
            return at;
    }
    return -1;
}

quint32 bigEndian32(QByteArrayView data, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// The frame count of an encoder's Xing ("Info" for constant bitrate) header, which sits in a
// first frame that holds no audio of its own. Empty when the frame is plain audio.
struct XingHeader {
    std::optional<quint32> frames;
};

std::optional<XingHeader> readXing(QByteArrayView frame, const FrameHeader& h)
{
    const qsizetype sideInfo = h.version == Version::Mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const qsizetype at = 4 + sideInfo;
    if (h.layer != 3 || frame.size() < at + 8)
        return std::nullopt;
    const QByteArrayView tag = frame.sliced(at, 4);
    if (tag != "Xing" && tag != "Info")
        return std::nullopt;
    XingHeader xing;
    if ((bigEndian32(frame, at + 4) & 1) && frame.size() >= at + 12)
        xing.frames = bigEndian32(frame, at + 8);
    return xing;
}

} // namespace

std::expected<qint64, Error> mp3Duration(QByteArrayView data)
{
    qsizetype at = findFrame(data, skipId3v2Tags(data));
    if (at < 0)
        return std::unexpected(Error{QStringLiteral("The data holds no MPEG audio frame.")});
    const FrameHeader first = *parseHeader(data, at);
    const auto millis = [&](qint64 frames) { return frames * first.samplesPerFrame * 1000 / first.sampleRate; };

    if (const auto xing = readXing(data.sliced(at, first.length), first)) {
        if (xing->frames.value_or(0) > 0)
            return millis(*xing->frames);
        at += first.length;
    }
    // A last frame cut short still counts: decoders play it as a whole frame.
    qint64 frames = 0;
    while (at >= 0 && at < data.size()) {
        const auto h = parseHeader(data, at);
        if (h && sameStream(*h, first)) {
            ++frames;
            at += h->length;
        } else {
            at = findFrame(data, at + 1);
        }
    }
    return millis(frames);
}

} // namespace media
