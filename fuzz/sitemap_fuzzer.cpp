// libFuzzer target over the contents and index parser. The first byte of an input picks the
// charset the sitemap is read in; the rest is the .hhc or .hhk file. Any markup must give a
// sound tree that can be walked, searched and stepped through.
#include "formats/CHMIndex.h"
#include "formats/CHMTableOfContent.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char* const charsets[] = {"", "iso_8859_1", "UTF-8", "CP1251", "CP932", "no-such-charset"};
    const QString charset = QString::fromLatin1(charsets[data[0] % std::size(charsets)]);
    const QByteArray sitemap(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const CHMTableOfContent toc(sitemap, charset);
    std::vector<LinkItem*> stack;
    for (LinkItem* page : toc.pageList()) {
        stack.clear();
        (void)toc.itemForPath(page->path(), &stack);
        (void)toc.getNextPage(page);
        (void)toc.getPrevPage(page);
    }
    (void)toc.itemForPath(QStringLiteral("/a b.htm#x"));

    const CHMIndex index(sitemap, charset);
    for (const auto& group : index.rootItems()->children())
        (void)group->uppercaseName();
    return 0;
}
