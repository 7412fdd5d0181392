// The ePub reader's path to its first chapter, on a book given on the command line:
//   epub_bench <book.epub>
// Times, each the median of a few runs: the extraction alone (the archive object into a
// folder of its own), the reader's open (extraction, container, package, chapter chosen), and
// the first chapter's load in a web view. The chapter load does not depend on the book's size;
// the open grows with it only as far as the extraction does.
#include "BenchSupport.h"
#include "formats/EpubBook.h"
#include "formats/ZipArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/WebView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Loads : ui::WebViewDelegate {
    QEventLoop* loop = nullptr;
    void webViewDidFinishLoad(ui::WebView&) override { loop->quit(); }
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&) override { loop->quit(); }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("TESSADRIVE_HOME", home.path().toUtf8());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: epub_bench <book.epub>\n");
        return 2;
    }
    const QString book = app.arguments().at(1);
    bench::LoadReport load;
    QDir().mkpath(foundation::temporaryDirectory());

    std::vector<double> extraction, open, reading, chapter;
    ui::WebView web(ui::RectMake(0, 0, 320, 416));
    Loads loads;
    web.setDelegate(&loads);
    for (int run = 0; run < bench::kRuns; ++run) {
        QTemporaryDir folder;
        ZipArchive zip;
        auto start = Clock::now();
        if (!zip.openForReading(book) || !zip.extractAll(folder.path(), true)) {
            std::fprintf(stderr, "cannot extract %s\n", qPrintable(book));
            return 1;
        }
        extraction.push_back(millisecondsSince(start));

        EpubBook reader;
        start = Clock::now();
        reader.open(book, 0);
        open.push_back(millisecondsSince(start));
        reading.push_back(open.back() - extraction.back());
        const std::optional<QString> first = reader.chapterPath();
        if (!first) {
            std::fprintf(stderr, "no first chapter in %s\n", qPrintable(book));
            return 1;
        }

        QEventLoop loop;
        loads.loop = &loop;
        ui::URLRequest request;
        request.url = QUrl::fromLocalFile(*first);
        start = Clock::now();
        web.loadRequest(request);
        loop.exec();
        chapter.push_back(millisecondsSince(start));
        std::printf("run %d: extraction %.1f ms, open %.1f ms, first chapter %.1f ms\n", run + 1, extraction.back(),
                    open.back(), chapter.back());
    }
    // The open's own share (container, package, chapter chosen) is what it takes beyond the
    // extraction alone; on a busy machine it is as noisy as the two times it is made of.
    std::printf("median: extraction %.1f ms, open %.1f ms (beyond the extraction %.1f ms), first chapter %.1f ms, "
                "open to first chapter shown %.1f ms\n",
                median(extraction), median(open), median(reading), median(chapter), median(open) + median(chapter));
    return 0;
}
