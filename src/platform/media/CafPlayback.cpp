/*
 * Turns a local CAF file of IMA ADPCM sound into a WAV in the temporary directory and returns the
 * URL to play. playableSource reads the file, decodeImaCaf walks its chunks and unpacks the
 * packets to 16-bit samples, and wav puts a RIFF header before them. Each step that fails gives
 * back the URL it was called with, so a caller always has something to hand on. Decoder state
 * lives in one decodeImaCaf call, one ChannelState for each channel.
 */
#include "platform/media/CafPlayback.h"

#include "platform/foundation/Paths.h"
#include "platform/media/ImaAdpcm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace media {

namespace {

constexpr int kPacketBytes = 34;
constexpr int kPacketFrames = 64;


// Where a channel's decoding stands between its packets.
struct ChannelState {
    int predictor = 0;
    int index = 0;
};

// One channel's packet: a two-byte head (the predictor's upper nine bits, the step index) and
// 32 bytes of nibbles, the low one first. The head only rounds where the last packet ended:
// while it agrees with that (the same index, the predictor within its rounding), the decoding
// goes on from the exact value, as the encoder did.
void decodePacket(const uchar* packet, qint16* out, int stride, ChannelState& state)
{
    // Big-endian head: the mask 0xff80 keeps the nine predictor bits, the low seven are the step
    // index. Seven bits reach 127, past the last step at 88, hence the clamp.
    const quint16 head = quint16(packet[0] << 8 | packet[1]);
    const int headPredictor = qint16(head & 0xff80);
    const int headIndex = std::clamp(int(head & 0x7f), 0, 88);
    // Dropping seven bits moves a value by at most 127 (0x7f). With the same index, a running
    // predictor of 1000 and a head of 896 agree, and 1000 is kept; a head of 768 is 232 away and
    // replaces it.
    if (headIndex != state.index || std::abs(headPredictor - state.predictor) > 0x7f) {
        state.predictor = headPredictor;
        state.index = headIndex;
    }
    int predictor = state.predictor;
    int index = state.index;
    for (int i = 0; i < kPacketFrames; ++i) {
        const uchar byte = packet[2 + i / 2];
        const int nibble = i % 2 ? byte >> 4 : byte & 0x0f;
        const int step = kImaStepSizes[size_t(index)];
        // The three low bits add the step, its half and its quarter to a base of an eighth; bit 8
        // is the sign. With step 16, nibble 5 gives 2 + 16 + 4 = 22, and nibble 13 gives -22.
        int diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        predictor = std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
        // The index moves after the sample is made, so this nibble sets the step for the next one.
        // The clamp keeps it inside the step table.
        index = std::clamp(index + kImaIndexSteps[size_t(nibble)], 0, 88);
        // The stride leaves room for the other channels: in stereo, one channel fills the even
        // places and the other the odd ones.
        out[i * stride] = qint16(predictor);
    }
    state.predictor = predictor;
    state.index = index;
}

QByteArray wav(const DecodedSound& sound)
{
    QByteArray out;
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's head make 36, plus the samples.
    u32(quint32(36 + sound.samples.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(sound.channels));
    u32(quint32(sound.sampleRate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    u32(quint32(sound.sampleRate * sound.channels * 2));
    u16(quint16(sound.channels * 2));
    u16(16);
    out.append("data");
    u32(quint32(sound.samples.size()));
    out.append(sound.samples);
    return out;
}

} // namespace

std::optional<DecodedSound> decodeImaCaf(const QByteArray& caf)
{
    if (caf.size() < 8 || !caf.startsWith("caff"))
        return std::nullopt;
    DecodedSound sound;
    const uchar* bytes = reinterpret_cast<const uchar*>(caf.constData());
    qint64 at = 8;
    // A chunk head is 12 bytes, a four-letter type and a signed 64-bit size. The position moves on
    // by at least that much each round, so even chunks of size 0 cannot stall the loop.
    while (at + 12 <= caf.size()) {
        const QByteArray type = caf.mid(at, 4);
        const qint64 declared = qFromBigEndian<qint64>(bytes + at + 4);
        at += 12;
        // A recording cut short says "to the end of the file" for its data.
        const qint64 size = declared < 0 ? caf.size() - at : std::min<qint64>(declared, caf.size() - at);
        if (type == "desc" && size >= 32) {
            // The rate is a big-endian double: its bytes are swapped as an integer, then copied
            // over as bits, not converted as a number.
            quint64 rateBits = qFromBigEndian<quint64>(bytes + at);
            double rate = 0;
            std::memcpy(&rate, &rateBits, sizeof rate);
            const QByteArray format = caf.mid(at + 8, 4);
            const quint32 packetBytes = qFromBigEndian<quint32>(bytes + at + 16);
            const quint32 packetFrames = qFromBigEndian<quint32>(bytes + at + 20);
            const quint32 channels = qFromBigEndian<quint32>(bytes + at + 24);
            // Once these checks pass, the packet arithmetic below can rely on 1 to 8 channels and
            // 34 bytes for each. The rate test is written as a negation so that a NaN is refused
            // too.
            if (format != "ima4" || packetFrames != kPacketFrames || channels < 1 || channels > 8 ||
                packetBytes != kPacketBytes * channels || !(rate > 0 && rate < 1e6))
                return std::nullopt;
            sound.sampleRate = int(rate);
            sound.channels = int(channels);
        } else if (type == "data" && sound.channels > 0 && size >= 4) {
            const qint64 packetBytes = qint64(kPacketBytes) * sound.channels;
            // Whole packets count and a partial one at the end is dropped: 100 bytes of mono hold
            // (100 - 4) / 34 = 2 packets, which become 128 samples.
            const qint64 packets = (size - 4) / packetBytes;
            sound.samples.resize(packets * kPacketFrames * sound.channels * 2);
            auto* out = reinterpret_cast<qint16*>(sound.samples.data());
            std::vector<ChannelState> states(size_t(sound.channels));
            for (qint64 p = 0; p < packets; ++p)
                for (int c = 0; c < sound.channels; ++c)
                    decodePacket(bytes + at + 4 + p * packetBytes + c * kPacketBytes,
                                 out + p * kPacketFrames * sound.channels + c, sound.channels, states[size_t(c)]);
            // decodePacket writes in the machine's own byte order, while DecodedSound promises
            // little-endian.
            for (qint64 i = 0; i < qint64(sound.samples.size() / 2); ++i)
                out[i] = qToLittleEndian(out[i]);
            return sound.samples.isEmpty() ? std::nullopt : std::optional(sound);
        }
        at += size;
    }
    return std::nullopt;
}

QUrl playableSource(const QUrl& url)
{
    if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String("caf"), Qt::CaseInsensitive) != 0)
        return url;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return url;
    const std::optional<DecodedSound> sound = decodeImaCaf(file.readAll());
    if (!sound)
        return url;
    QDir().mkpath(foundation::temporaryDirectory());
    const QString path = foundation::temporaryDirectory() + QStringLiteral("/playback-") +
                         QFileInfo(file.fileName()).completeBaseName() + QStringLiteral(".wav");
    // QSaveFile puts the bytes under the final name at commit(), so a write that fails leaves no
    // half-written WAV there.
    QSaveFile out(path);
    const QByteArray bytes = wav(*sound);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return url;
    return QUrl::fromLocalFile(path);
}

} // namespace media
