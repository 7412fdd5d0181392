// libFuzzer target over the help-file metadata reader. An input is the three inner files the
// metadata comes from, packed as: one byte of flags (bit 0 /#WINDOWS present, bit 1 /#STRINGS,
// bit 2 /#SYSTEM, bit 3 every other path exists), the lengths of /#WINDOWS and /#STRINGS as two
// little-endian 16-bit numbers, their bytes, then /#SYSTEM to the end. Counts, offsets and
// lengths of any value must end in fields left unknown, never in a read outside the bytes.
#include "formats/ChmMetadata.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t windowsLength = std::min<std::size_t>(data[1] | data[2] << 8, size - 5);
    const std::size_t stringsLength = std::min<std::size_t>(data[3] | data[4] << 8, size - 5 - windowsLength);
    const auto* bytes = reinterpret_cast<const char*>(data + 5);
    // Copies, so that the sanitizer sees each inner file end where the document's buffer would.
    const QByteArray windows(bytes, qsizetype(windowsLength));
    const QByteArray strings(bytes + windowsLength, qsizetype(stringsLength));
    const QByteArray system(bytes + windowsLength + stringsLength, qsizetype(size - 5 - windowsLength - stringsLength));
    const auto content = [&](const QString& path) -> std::optional<QByteArray> {
        if (path == QLatin1String("/#WINDOWS"))
            return flags & 1 ? std::optional(windows) : std::nullopt;
        if (path == QLatin1String("/#STRINGS"))
            return flags & 2 ? std::optional(strings) : std::nullopt;
        if (path == QLatin1String("/#SYSTEM"))
            return flags & 4 ? std::optional(system) : std::nullopt;
        return std::nullopt;
    };
    (void)chm::readMetadata(content, [flags](const QString&) { return (flags & 8) != 0; },
                            QStringLiteral("iso-8859-1"));
    return 0;
}
