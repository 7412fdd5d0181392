#pragma once
// Palm bitmaps, as image records of Palm e-books store them, turned into JPEG files the previewer
// can show.
#include "formats/ByteReader.h"

#include <QByteArray>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace formats::palm {

// The JPEG (RGB, quality 100, baseline) of one Palm bitmap: the data of an image record after its
// 8-byte record header. An error, and nothing made, for the bitmaps the format refuses.
[[nodiscard]] std::expected<QByteArray, PalmError> TranscribePalmImageToJPEG(Bytes bitmap);

// The one bitmap a multi-image record makes of its tiles: `multiImage` is the record's data after
// its 8-byte header; `tile` answers a tile record's bitmap (after its header), nothing when missing.
using TileBitmap = std::function<std::optional<QByteArray>(std::uint16_t recordId)>;
[[nodiscard]] std::expected<QByteArray, PalmError> multiImageBitmap(Bytes multiImage, const TileBitmap& tile);

} // namespace formats::palm
