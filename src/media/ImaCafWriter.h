#pragma once
// Recordings are kept as the phone keeps them: IMA 4:1 ADPCM in packets of 64 samples (34 bytes
// a channel), mono at 44,100 Hz, in a Core Audio Format file. Qt's own recorder writes neither
// the container nor the codec, so the recorder encodes what it captures here.
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <array>
#include <expected>
#include <span>

// One channel's IMA ADPCM state, carried from packet to packet as a continuous stream.
class ImaEncoder {
public:
    static constexpr int kFramesPerPacket = 64;
    static constexpr int kBytesPerPacket = 34;
    using Packet = std::array<char, kBytesPerPacket>;

    // The 64 samples of `samples` as one packet: a big-endian header of the predictor's top
    // nine bits and the step index, then the nibbles, the earlier sample in the low half.
    void encodePacket(std::span<const qint16, kFramesPerPacket> samples, Packet& out);

private:
    quint8 encodeSample(qint16 sample);

    int m_predictor = 0;
    int m_stepIndex = 0;
};

class ImaCafWriter {
public:
    static constexpr int kSampleRate = 44100;

    ImaCafWriter() = default;
    ~ImaCafWriter();
    ImaCafWriter(const ImaCafWriter&) = delete;
    ImaCafWriter& operator=(const ImaCafWriter&) = delete;

    // Starts a new file at `path`, replacing what was there, with its header written.
    [[nodiscard]] std::expected<void, QString> open(const QString& path);
    // Signed 16-bit mono samples, at any count: what does not fill a packet waits for the next.
    [[nodiscard]] std::expected<void, QString> write(std::span<const qint16> samples);
    // Pads the last packet with silence, writes the data chunk's size and closes the file.
    [[nodiscard]] std::expected<void, QString> finish();

    bool isOpen() const { return m_file.isOpen(); }
    // The samples written so far, waiting ones included.
    qint64 frames() const { return m_frames; }

private:
    [[nodiscard]] std::expected<void, QString> writePacket();
    QString failure(const QString& what) const;

    QFile m_file;
    ImaEncoder m_encoder;
    std::array<qint16, ImaEncoder::kFramesPerPacket> m_pending{};
    int m_pendingCount = 0;
    qint64 m_frames = 0;
    qint64 m_packets = 0;
    qint64 m_dataSizeOffset = 0;
};
