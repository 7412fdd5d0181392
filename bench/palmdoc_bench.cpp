// A Palm DOC book turned into the previewer's page, or only decoded to its text, for
// bench/palmdoc_vs_txt2pdbdoc.sh: prints the time of reading, converting and writing.
//   palmdoc_bench page <book.pdb> <encoding number> <page file>
//   palmdoc_bench decode <book.pdb> <text file>
// Built twice: palmdoc_decode holds the decode alone and links the format readers alone, so
// that beside txt2pdbdoc it pays for no more libraries at its start than decoding needs.
#include "formats/PalmDoc.h"
#if TD_PALMDOC_PAGE
#include "preview/PreviewDocumentConversions.h"
#endif

#include <QFile>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(out.errorString()));
        return false;
    }
    return true;
}

void report(const char* what, std::chrono::steady_clock::time_point start, qsizetype bytes)
{
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s seconds %.3f bytes %lld peak_kib %ld\n", what, seconds.count(), static_cast<long long>(bytes),
                usage.ru_maxrss);
}

#if TD_PALMDOC_PAGE
// The book's page, as the previewer makes it.
int page(const QString& book, const char* encodingNumber, const QString& pagePath)
{
    bool ok = false;
    const quint32 encoding = QByteArray(encodingNumber).toUInt(&ok, 0);
    if (!ok) {
        std::fprintf(stderr, "not an encoding number: %s\n", encodingNumber);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const QByteArray page =
        preview::PreviewDocumentConversions(encoding, preview::TextPageStyle{}).HTMLFromPalmDatabase(book);
    if (!write(pagePath, page))
        return 1;
    report("page", start, page.size());
    return 0;
}
#endif

// The book's text alone, the same job as txt2pdbdoc -d.
int decode(const QString& book, const QString& textPath)
{
    const auto start = std::chrono::steady_clock::now();
    QFile in(book);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(book));
        return 1;
    }
    const auto text = formats::palm::decodePalmDoc(formats::palm::bytesOf(in.readAll()));
    if (!text) {
        std::fprintf(stderr, "%s\n", qPrintable(text.error().message));
        return 1;
    }
    if (!write(textPath, *text))
        return 1;
    report("decode", start, text->size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? argv[1] : "";
#if TD_PALMDOC_PAGE
    if (mode == "page" && argc == 5)
        return page(QString::fromLocal8Bit(argv[2]), argv[3], QString::fromLocal8Bit(argv[4]));
#endif
    if (mode == "decode" && argc == 4)
        return decode(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::fprintf(stderr, "usage: %s page <book.pdb> <encoding number> <page file>\n"
                         "       %s decode <book.pdb> <text file>\n",
                 argv[0], argv[0]);
    return 2;
}
