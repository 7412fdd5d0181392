#pragma once
// A written PDF read back with poppler's tools and qpdf: its pages, their sizes and texts,
// where its pictures are, and where a picture was drawn, from the page rendered at one pixel a
// point.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace pdftest {

inline QString tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString pdfInfo(const QString& path, const QString& field)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return line.match(tool("pdfinfo", {path})).captured(1).trimmed();
}

inline int pageCount(const QString& path) { return pdfInfo(path, "Pages").toInt(); }

// "612 x 792" for every page, in order.
inline QStringList pageSizes(const QString& path)
{
    const QString info = tool("pdfinfo", {"-f", "1", "-l", QString::number(pageCount(path)), path});
    const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s*([\\d.]+ x [\\d.]+)"),
                                  QRegularExpression::MultilineOption);
    QStringList sizes;
    for (auto it = size.globalMatch(info); it.hasNext();)
        sizes << it.next().captured(1);
    return sizes;
}

inline QString pageText(const QString& path, int page)
{
    return tool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", path, "-"});
}

// The page of every picture, in the order pdfimages lists them.
inline QList<int> imagePages(const QString& path)
{
    QList<int> pages;
    const QStringList lines = tool("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) // a heading and a rule first
        pages << lines[i].simplified().section(' ', 0, 0).toInt();
    return pages;
}

// The page rendered with one pixel per point.
inline QImage renderPage(const QString& path, int page)
{
    QTemporaryDir dir;
    const QString prefix = QDir(dir.path()).filePath("page");
    tool("pdftoppm", {"-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", path, prefix});
    return QImage(prefix + ".ppm");
}

// The box of the pixels within `area` that are not white: what was drawn there.
inline QRect drawnBounds(const QImage& page, const QRect& area)
{
    QRect bounds;
    const QRect inside = area.intersected(page.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

inline bool qpdfChecks(const QString& path)
{
    return tool("qpdf", {"--check", path}).contains("No syntax or stream encoding errors");
}

} // namespace pdftest
