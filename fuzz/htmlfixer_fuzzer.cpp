// libFuzzer target over the clean-up of converted pages: each input is a page (UTF-8), its first
// byte choosing whether only the images are handled. The folder beside the page holds two small
// images, so image tags that name them take the path that reads a picture.
#include "formats/HTMLFixer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString g_book;

void makeFolder()
{
    static int argc = 1;
    static char name[] = "htmlfixer_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    QImage wide(500, 300, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    if (!wide.save(folder.filePath("r1.png")) || !small.save(folder.filePath("my pic.png")))
        std::abort();
    g_book = folder.filePath("book.pdb");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (makeFolder(), true);
    (void)ready;
    if (size == 0)
        return 0;
    QString page = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    formats::palm::HTMLFixer::fixHTMLString(page, g_book, data[0] & 1);
    return 0;
}
