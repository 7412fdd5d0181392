// A text file turned into the previewer's page, for bench/text_to_html_vs_iconv_sed.sh: prints
// the time of reading, decoding, converting and writing the page, and the peak memory.
//   text_to_html_bench <text file> <encoding number> <page file>
#include "preview/PreviewDocumentConversions.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <text file> <encoding number> <page file>\n", argv[0]);
        return 2;
    }
    bool ok = false;
    const quint32 encoding = QByteArray(argv[2]).toUInt(&ok, 0);
    if (!ok) {
        std::fprintf(stderr, "not an encoding number: %s\n", argv[2]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const QByteArray page = preview::PreviewDocumentConversions(encoding, preview::TextPageStyle{})
                                .HTMLFromTextFile(QString::fromLocal8Bit(argv[1]));
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[3], qPrintable(out.errorString()));
        return 1;
    }
    out.close();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds %.3f peak_kib %ld page_bytes %lld\n", seconds.count(), usage.ru_maxrss,
                static_cast<long long>(page.size()));
    return 0;
}
