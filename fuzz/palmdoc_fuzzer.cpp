// libFuzzer target over the Palm DOC decoder: each input is a whole database file. A damaged
// header, record list or compressed record must end in an error or a shorter text, never in a
// read or write outside the bytes.
#include "formats/PalmDoc.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const formats::palm::Bytes bytes(data, size);
    (void)formats::palm::decodePalmDoc(bytes);
    // Records are damaged in every way a file can damage them when the input is one.
    (void)formats::palm::uncompressPalmDoc(bytes);
    return 0;
}
