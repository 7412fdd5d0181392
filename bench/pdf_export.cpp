// Turns one text file into a PDF as the library's "Exp. to PDF" does, for
// bench/pdf_vs_enscript.sh, which times it beside enscript and ps2pdf.
//   pdf_export <text file> <pdf file> [landscape]
#include "core/PdfExport.h"
#include "platform/foundation/TextEncoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    // Fonts need a GUI application; offscreen keeps the bench off the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdf_export <text file> <pdf file> [landscape]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto text = foundation::decodeText(file.readAll(), foundation::UTF8StringEncoding);
    if (!text) {
        std::fprintf(stderr, "not UTF-8: %s\n", qPrintable(text.error().message));
        return 1;
    }
    const bool portrait = !(argc > 3 && QByteArray(argv[3]) == "landscape");
    const auto pages = PdfExport::writeTextPdf(*text, QString::fromLocal8Bit(argv[2]), portrait);
    if (!pages) {
        std::fprintf(stderr, "%s\n", qPrintable(pages.error()));
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%d pages in %.2f s\n", *pages, elapsed.count());
    return 0;
}
