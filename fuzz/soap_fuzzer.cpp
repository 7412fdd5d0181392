// libFuzzer target over the 4shared reply readers: the input is a reply body as the service (or
// anything pretending to be it) sends it. Every reader runs over whatever the reply gives, and a
// list never holds more entries than the reply has items.
#include "fourshared/Soap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    using namespace fourshared;
    if (const std::optional<SoapNode> response = Soap::soapResponseFromData(reply))
        (void)response->localName();
    const std::optional<SoapNode> found = Soap::soapReturnFromData(reply);
    if (!found)
        return 0;
    (void)found->stringValue();
    (void)Soap::boolValue(*found);
    (void)Soap::unsignedIntegerValue(*found);
    if (const std::optional<File> file = SharedSoap::fileValue(*found))
        (void)file->date();
    const QList<SoapNode> items = found->children("item");
    if (const std::optional<QList<File>> files = SharedSoap::filesValue(*found)) {
        if (files->size() > items.size() || items.isEmpty())
            std::abort();
        for (const File& file : *files)
            if (file.size() < 0)
                std::abort();
    } else if (!items.isEmpty()) {
        std::abort();
    }
    return 0;
}
