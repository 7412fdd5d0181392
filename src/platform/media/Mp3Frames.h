#pragma once
// The length of MPEG audio held in memory, read from its frame headers alone: no decoder runs,
// so a player knows how long a sound lasts before (or without) playing it.
#include "platform/media/Error.h"

#include <QByteArrayView>
#include <QtGlobal>
#include <expected>

namespace media {

// Milliseconds of audio in `data`: MPEG-1, 2 and 2.5 frames of layers I to III after any
// ID3v2 tags; the frame count of a Xing or Info header wins over counting frames. Fails when
// the bytes hold no frame (text, an error page, nothing, a cut-off first frame).
[[nodiscard]] std::expected<qint64, Error> mp3Duration(QByteArrayView data);

} // namespace media
