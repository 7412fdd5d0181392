// 75-point thumbnails of 1,000 camera-size JPEGs through the serial queue, against two tools
// that decode only what a thumbnail needs: ImageMagick told the target size up front
// (`-define jpeg:size=75x75`, so the JPEG decoder shrinks while it reads) and libvips'
// vipsthumbnail, which does so by itself; and the longest the main thread went without turning
// its event loop meanwhile. Plain `mogrify -thumbnail` decodes every pixel and is no fair anchor.
#include "BenchSupport.h"
#include "core/ThumbnailCaches.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kSide = int(kUrlThumbnailSide);

// One pass of our queue over every file, from caches that have seen none of them.
void ourThumbnails(const QStringList& paths, qint64& longestStallMs)
{
    ThumbnailCaches caches;
    QObject target;
    int done = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestStallMs = std::max(longestStallMs, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(5);
    for (const QString& path : paths)
        caches.operationQueue().addOperation(std::make_shared<ImageFileLoadingOperation>(
            path, &target, [&done](const ImageLoadingResult&) { ++done; }, kUrlThumbnailSide));
    while (done < paths.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        std::fprintf(stderr, "thumbnail_bench: %s failed\n", qPrintable(program));
}

} // namespace

int main(int argc, char** argv)
{
    bench::LoadReport load;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    const QString first = dir.path() + "/photo-0000.jpg";
    // A 12-megapixel picture with detail, as a camera makes them.
    if (QProcess::execute("convert", {"-size", "4000x3000", "plasma:", "-quality", "90", first}) != 0) {
        std::fputs("thumbnail_bench: ImageMagick's convert is needed\n", stderr);
        return 1;
    }
    QStringList paths{first};
    for (int i = 1; i < files; ++i) {
        const QString path = dir.path() + QString("/photo-%1.jpg").arg(i, 4, 10, QChar('0'));
        QFile::copy(first, path);
        paths << path;
    }
    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
    const QString size = QStringLiteral("%1x%1").arg(kSide);

    qint64 longestStallMs = 0;
    const std::vector<double> ms = bench::alternateMillis(
        QStringLiteral("%1 thumbnails").arg(files),
        {{QStringLiteral("ours"), [&] { ourThumbnails(paths, longestStallMs); }},
         {QStringLiteral("ImageMagick, shrink on load"),
          [&] { runTool("mogrify", QStringList{"-path", out, "-define", "jpeg:size=" + size, "-thumbnail", size} + paths); }},
         {QStringLiteral("vipsthumbnail"), [&] {
              runTool("vipsthumbnail", QStringList{"-s", QString::number(kSide), "-o", out + "/%s.jpg"} + paths);
          }}});
    const double ours = ms[0], magick = ms[1], vips = ms[2];
    std::printf("%d thumbnails (medians): ours %.0f ms, ImageMagick with jpeg:size %.0f ms (ratio %.2f), "
                "vipsthumbnail %.0f ms (ratio %.2f); longest main-thread stall %lld ms\n",
                files, ours, magick, ours / magick, vips, ours / vips, static_cast<long long>(longestStallMs));
    return 0;
}
