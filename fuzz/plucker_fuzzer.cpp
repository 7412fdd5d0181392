// libFuzzer target over Plucker books: each input is a whole database, opened from memory and
// converted to HTML, its images written into one scratch folder.
#include "readers/palm/PluckerDB.h"
#include "readers/palm/PluckerHTML.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir images;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = readers::palm::plkr_OpenDoc(readers::palm::memoryAccess(bytes));
    if (document)
        (void)readers::palm::HTMLFromPluckerDocument(**document, images.path());
    return 0;
}
