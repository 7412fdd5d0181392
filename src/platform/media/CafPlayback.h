#pragma once
// Recordings are kept as CAF files of IMA 4:1 sound, which the desktop's media framework does
// not read: for playback they are handed over as a WAV decoded from them, so that a recording
// plays wherever other sound does.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace media {

// The 16-bit PCM of a CAF file of IMA 4:1 packets, with its rate and channels; none when the
// file is no such CAF or is cut short before its first packet.
struct DecodedSound {
    QByteArray samples; // interleaved, little-endian
    int sampleRate = 0;
    int channels = 0;
};
std::optional<DecodedSound> decodeImaCaf(const QByteArray& caf);

// What to hand the media framework for `url`: a local CAF of IMA 4:1 sound becomes a WAV of the
// same sound in the home's temporary folder; anything else is handed over as it is.
QUrl playableSource(const QUrl& url);

} // namespace media
