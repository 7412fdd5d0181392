/*
 * Packs 16-bit mono samples into IMA 4:1 packets and writes them as a CAF file. open() writes the
 * header with an open-ended data size, write() gathers samples into whole packets, and finish()
 * pads the last packet, fills in the real size and closes the file. The encoder's predictor and
 * step index run on from packet to packet, so samples must be given in order.
 */
#include "media/ImaCafWriter.h"

#include "platform/media/ImaAdpcm.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

using media::kImaIndexSteps;
using media::kImaStepSizes;

void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}
void appendBigEndian64(QByteArray& out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

} // namespace

// Turns one sample into a sign bit and three magnitude bits, then moves the predictor as a decoder
// would. With predictor 0 and step 7, sample 10 sets bit 4 (3 left, step 3) and bit 2 (0 left,
// step 1), giving nibble 6 and predictor 10.
quint8 ImaEncoder::encodeSample(qint16 sample)
{
    int step = kImaStepSizes[m_stepIndex];
    int delta = sample - m_predictor;
    quint8 nibble = delta < 0 ? 8 : 0;
    delta = std::abs(delta);
    // The decoder rebuilds the difference from the nibble's bits plus an eighth of the step;
    // the encoder follows the same sum so that both predictors stay in step.
    int rebuilt = step >> 3;
    for (int bit = 4; bit > 0; bit >>= 1) {
        if (delta >= step) {
            nibble |= bit;
            delta -= step;
            rebuilt += step;
        }
        step >>= 1;
    }
    m_predictor = std::clamp(nibble & 8 ? m_predictor - rebuilt : m_predictor + rebuilt, -32768, 32767);
    // The index must stay within the 89 entries of the step table.
    m_stepIndex = std::clamp(m_stepIndex + kImaIndexSteps[nibble], 0, 88);
    return nibble;
}

void ImaEncoder::encodePacket(std::span<const qint16, kFramesPerPacket> samples, Packet& out)
{
    // The upper nine bits hold the predictor and the lower seven the step index, whose maximum of
    // 88 fits. Predictor 1000 (0x03E8) with index 20 gives 0x0394. It must be built before the
    // loop, which changes both.
    const quint16 header = quint16((quint16(m_predictor) & 0xFF80) | m_stepIndex);
    out[0] = char(header >> 8);
    out[1] = char(header & 0xFF);
    for (int i = 0; i < kFramesPerPacket; i += 2) {
        const quint8 first = encodeSample(samples[i]);
        const quint8 second = encodeSample(samples[i + 1]);
        // The earlier sample goes into the low half of the byte.
        out[2 + i / 2] = char(first | second << 4);
    }
}

ImaCafWriter::~ImaCafWriter()
{
    if (isOpen())
        (void)finish();
}

QString ImaCafWriter::failure(const QString& what) const
{
    return QStringLiteral("%1 %2: %3").arg(what, m_file.fileName(), m_file.errorString());
}

std::expected<void, QString> ImaCafWriter::open(const QString& path)
{
    if (isOpen())
        m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::unexpected(failure(QStringLiteral("Cannot write the recording")));
    // A new file starts from a fresh encoder and empty counters; leftovers of an earlier take
    // would spoil its first packet and its size.
    m_encoder = ImaEncoder();
    m_pendingCount = 0;
    m_frames = 0;
    m_packets = 0;

    QByteArray header("caff");
    header.append(char(0)).append(char(1)).append(char(0)).append(char(0)); // version 1, no flags
    header.append("desc");
    // Size of the description that follows: an 8-byte sample rate and six 4-byte fields.
    appendBigEndian64(header, 32);
    appendBigEndian64(header, std::bit_cast<quint64>(double(kSampleRate)));
    header.append("ima4");
    appendBigEndian(header, 0);                             // format flags
    appendBigEndian(header, ImaEncoder::kBytesPerPacket);   // bytes per packet
    appendBigEndian(header, ImaEncoder::kFramesPerPacket);  // frames per packet
    appendBigEndian(header, 1);                             // channels
    appendBigEndian(header, 0);                             // bits per channel: compressed
    header.append("data");
    // Remembered so that finish() can overwrite the size in place.
    m_dataSizeOffset = header.size();
    // Until the take ends the size stays "to the end of the file", which readers accept, so a
    // recording cut short by a crash still plays.
    appendBigEndian64(header, quint64(-1));
    appendBigEndian(header, 0); // edit count
    if (m_file.write(header) != header.size())
        return std::unexpected(failure(QStringLiteral("Cannot write the recording")));
    return {};
}

// Expects m_pending to be full. The pending count is cleared only after the write succeeds.
std::expected<void, QString> ImaCafWriter::writePacket()
{
    ImaEncoder::Packet packet;
    m_encoder.encodePacket(std::span<const qint16, ImaEncoder::kFramesPerPacket>(m_pending), packet);
    if (m_file.write(packet.data(), packet.size()) != qint64(packet.size()))
        return std::unexpected(failure(QStringLiteral("Cannot write the recording")));
    m_pendingCount = 0;
    ++m_packets;
    return {};
}

std::expected<void, QString> ImaCafWriter::write(std::span<const qint16> samples)
{
    if (!isOpen())
        return std::unexpected(QStringLiteral("The recording is not open."));
    m_frames += qint64(samples.size());
    while (!samples.empty()) {
        // With 64-frame packets and 60 samples pending, 100 new ones are split into 4, 64 and 32:
        // two packets are written and 32 samples wait.
        const size_t taken = std::min(samples.size(), size_t(ImaEncoder::kFramesPerPacket - m_pendingCount));
        std::copy_n(samples.begin(), taken, m_pending.begin() + m_pendingCount);
        m_pendingCount += int(taken);
        samples = samples.subspan(taken);
        if (m_pendingCount == ImaEncoder::kFramesPerPacket)
            if (auto written = writePacket(); !written)
                return written;
    }
    // Each piece goes to the file as it comes: a take cut short keeps all but its last packet.
    if (!m_file.flush())
        return std::unexpected(failure(QStringLiteral("Cannot write the recording")));
    return {};
}

std::expected<void, QString> ImaCafWriter::finish()
{
    if (!isOpen())
        return {};
    std::expected<void, QString> result;
    if (m_pendingCount > 0) {
        // A packet has a fixed length, so the rest is filled with silence. The padding isn't
        // counted in m_frames.
        std::fill(m_pending.begin() + m_pendingCount, m_pending.end(), qint16(0));
        result = writePacket();
    }
    // If the last packet failed, the open-ended size is left standing, so the data before it can
    // still be read.
    if (result) {
        char size[8];
        // The size includes the 4-byte edit count: three packets of 34 bytes give 106.
        qToBigEndian(quint64(4 + m_packets * ImaEncoder::kBytesPerPacket), size);
        if (!m_file.seek(m_dataSizeOffset) || m_file.write(size, 8) != 8 || !m_file.flush())
            result = std::unexpected(failure(QStringLiteral("Cannot finish the recording")));
    }
    // Closed after a failure too, so calling finish() again does nothing.
    m_file.close();
    return result;
}
