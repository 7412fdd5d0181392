// 75-point thumbnails of 1,000 camera-size JPEGs through the serial queue, against ImageMagick's
// `mogrify -thumbnail 75x75` over the same files; and the longest the main thread went without
// turning its event loop meanwhile.
#include "app/ThumbnailCaches.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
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

    ThumbnailCaches caches;
    QObject target;
    int done = 0;
    qint64 longestStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceTick.restart());
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start(5);
    for (const QString& path : paths)
        caches.operationQueue().addOperation(std::make_shared<ImageFileLoadingOperation>(
            path, &target, [&done](const ImageLoadingResult&) { ++done; }, kUrlThumbnailSide));
    while (done < files)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double ours = double(timer.nsecsElapsed()) / 1e6;

    QDir().mkpath(dir.path() + "/out");
    QStringList args{"-path", dir.path() + "/out", "-thumbnail", "75x75"};
    args << paths;
    timer.restart();
    QProcess::execute("mogrify", args);
    const double magick = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%d thumbnails: ours %.0f ms, ImageMagick %.0f ms, ratio %.2f; longest main-thread stall %lld ms\n",
                files, ours, magick, ours / magick, static_cast<long long>(longestStallMs));
    return 0;
}
