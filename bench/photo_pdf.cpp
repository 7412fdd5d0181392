// Turns one photo into a PDF as the photo-library screen's "Exp. to PDF" does, for
// bench/photo_pdf_vs_img2pdf.sh, which times it beside img2pdf and convert.
//   photo_pdf <photo> <pdf file> [landscape]
#include "media/PhotoLibEditViewController.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Drawing needs a GUI application; offscreen keeps the bench off the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: photo_pdf <photo> <pdf file> [landscape]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const bool portrait = !(argc > 3 && QByteArray(argv[3]) == "landscape");
    const auto written = PhotoLibEditViewController::imageToPdf(file.readAll(), QString::fromLocal8Bit(argv[2]), portrait);
    if (!written) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error()));
        return 1;
    }
    return 0;
}
