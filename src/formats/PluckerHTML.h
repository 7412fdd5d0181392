#pragma once
// A whole Plucker book as one HTML text for the previewer: every page reachable from the home
// page, once each, and its images as JPEG files "r<record id>.jpg" in a folder of the caller's.
#include "formats/ByteReader.h"

#include <QString>

#include <cstdint>
#include <expected>

namespace formats::palm {

struct PluckerDocument;

// `imageFolder` must exist; nothing is written anywhere else.
[[nodiscard]] std::expected<QString, PalmError> HTMLFromPluckerFile(const QString& databasePath,
                                                                    const QString& imageFolder);
QString HTMLFromPluckerDocument(PluckerDocument& document, const QString& imageFolder);

// The platform encoding number the book's IANA character-set number stands for (UTF-8 for any
// number it does not know).
quint32 GetNSStringEncodingForIanaMib(int mib);

} // namespace formats::palm
