#pragma once
// Text in the platform's string-encoding numbers (4 UTF-8, 1 ASCII, 10 UTF-16, 0x80000000 plus a
// Core Foundation number for the rest), converted strictly: bytes that are not valid in the
// encoding, or characters it cannot hold, fail instead of turning into replacement marks.
#include <QByteArray>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

namespace foundation {

inline constexpr quint32 ASCIIStringEncoding = 1;
inline constexpr quint32 UTF8StringEncoding = 4;
inline constexpr quint32 ISOLatin1StringEncoding = 5;
inline constexpr quint32 UnicodeStringEncoding = 10; // UTF-16 with a byte-order mark
inline constexpr quint32 WindowsCP1252StringEncoding = 12;
inline constexpr quint32 MacOSRomanStringEncoding = 30;

struct EncodingError {
    QString message;
};

// UTF-16 and UTF-32 (10, 0x8C000100) follow a leading byte-order mark and read big-endian
// without one; they are written with a mark, in the host's byte order. A UTF-8 mark is skipped.
[[nodiscard]] std::expected<QString, EncodingError> decodeText(const QByteArray& bytes, quint32 encoding);
[[nodiscard]] std::expected<QByteArray, EncodingError> encodeText(const QString& text, quint32 encoding);

// The name the user sees, e.g. "Unicode (UTF-8)"; empty for an unknown number.
QString localizedNameOfStringEncoding(quint32 encoding);
// The same name untranslated, as the fixed table of names holds it; empty for an unknown number.
QString nameOfStringEncoding(quint32 encoding);

// Known: the number has a name. Available: text can also be converted in it.
bool isKnownEncoding(quint32 encoding);
QList<quint32> knownEncodings();
bool isAvailableEncoding(quint32 encoding);
QList<quint32> availableStringEncodings();

// The charset name of an encoding as web pages and mail name it ("utf-8", "windows-1252"), empty
// when it has none; and the encoding a charset name stands for, aliases such as "CP1252" included.
QString charsetNameOfEncoding(quint32 encoding);
std::optional<quint32> encodingForCharsetName(const QString& name);

} // namespace foundation
