// libFuzzer target over the keyed-archive reader. Its input comes from another program over the
// network, so any bytes must end in a dictionary or an error, never in a read outside them; and
// what it accepts must archive and read back to the same dictionary (but for a text holding a
// NUL, which the property-list library's writer ends there).
#include "platform/foundation/KeyedArchive.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool holdsNul(const foundation::KeyedDictionary& dictionary)
{
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        if (it.key().contains(QChar(0)))
            return true;
        if (const auto* text = std::get_if<QString>(&it.value()); text && text->contains(QChar(0)))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto dictionary = foundation::unarchiveObjectWithData(bytes);
    if (!dictionary || holdsNul(*dictionary))
        return 0;
    const auto again = foundation::unarchiveObjectWithData(foundation::archivedDataWithRootObject(*dictionary));
    if (!again || *again != *dictionary)
        std::abort();
    return 0;
}
