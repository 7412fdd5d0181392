// libFuzzer target over Plucker books: each input is a whole database, opened from memory and
// converted to HTML, its images written into one scratch folder.
#include "formats/PluckerDB.h"
#include "formats/PluckerHTML.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir images;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = formats::palm::plkr_OpenDoc(formats::palm::memoryAccess(bytes));
    if (document)
        (void)formats::palm::HTMLFromPluckerDocument(**document, images.path());
    return 0;
}
