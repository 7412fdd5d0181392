#pragma once
// Base64 text of bytes and back, in the standard and the URL-safe alphabets of RFC 4648.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace Base64Additions {

// Padded with "=", no line breaks.
QString encodeBase64ForData(const QByteArray& data);
// "-" and "_" in place of "+" and "/"; the padding stays.
QString encodeWebSafeBase64ForData(const QByteArray& data);
// The standard text broken by CRLF after every 72 characters, with no break after the last.
QString encodeWrappedBase64ForData(const QByteArray& data);

// Lenient and never failing: white space and other characters outside the alphabet are
// skipped, the first "=" ends the text, missing padding is allowed (a lone final character
// gives nothing), and text holding anything outside ASCII decodes to nothing.
QByteArray decodeBase64ForString(const QString& text);
// Reads "-" and "_" as "+" and "/", then decodes as above.
QByteArray decodeWebSafeBase64ForString(const QString& text);

// The capacity the encoder requires for n input bytes: the padded text plus room for a
// two-character break after every full 72 characters.
size_t reckonedBase64Size(size_t n);

} // namespace Base64Additions

// The encoders' shared routine: writes the standard text of in[0, n) to out, wrapped as
// encodeWrappedBase64ForData when wrap is set, and stores the written length in
// *capacityInOut. Fails, writing nothing, when *capacityInOut is below the reckoned size.
// The text is not terminated.
[[nodiscard]] bool Base64EncodeData1(const uint8_t* in, size_t n, char* out, size_t* capacityInOut, bool wrap);
