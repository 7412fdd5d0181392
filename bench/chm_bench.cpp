// Help files of 20,000 topics compiled by chmcmd.
//   chm_bench [benchmark options]   open with metadata; open to the first page's bytes; open to
//                                   the contents, then the index, built
//   chm_bench make <file>           writes the 20,000-topic help file (for bench/chm_vs_xchm.sh)
//   chm_bench time <file>           one open as the reader makes it; prints the milliseconds to
//                                   the first page's bytes, to the contents and to the index
#include "formats/CHMDocument.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "readers/ITSSProtocol.h"
#include "support/ChmFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kTopics = 20000;
// Two names of one file: opening the other one each time makes every open a fresh one.
const QString kNames[2] = {QStringLiteral("big-a.chm"), QStringLiteral("big-b.chm")};

chm_fixture::Options bigHelp()
{
    chm_fixture::Options options;
    options.title = QStringLiteral("Twenty thousand topics");
    options.topics = kTopics;
    return options;
}

struct Timings {
    double firstPage = 0, contents = 0, index = 0;
    bool ok = false;
};

// The reader's road: the document opens, its home page is asked for over itss, then the
// contents and index arrive from the background build.
Timings openAsTheReaderDoes(const QString& fileName)
{
    Timings timings;
    bool toc = false, idx = false;
    auto& center = foundation::NotificationCenter::defaultCenter();
    QElapsedTimer clock;
    auto tocToken = center.observe(CHMDocumentTOCReady, [&] { toc = true; timings.contents = double(clock.nsecsElapsed()) / 1e6; });
    auto idxToken = center.observe(CHMDocumentIDXReady, [&] { idx = true; timings.index = double(clock.nsecsElapsed()) / 1e6; });
    clock.start();
    const auto document = CHMDocument::OpenDocument(fileName);
    const ui::Reply page = ITSSProtocol::serve(QUrl(QStringLiteral("itss://chm/") + document->homePath().value_or(QString())));
    timings.firstPage = double(clock.nsecsElapsed()) / 1e6;
    while (!toc || !idx)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timings.ok = page.errorCode == 0 && document->tocItems() && document->idxItems();
    return timings;
}

void BM_OpenWithMetadata(benchmark::State& state)
{
    for (auto _ : state) {
        const auto document = CHMDocument::initWithoutTOCWithFileName(kNames[0]);
        if (!document->homePath())
            state.SkipWithError("no home page");
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_OpenWithMetadata)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstPageContentsAndIndex(benchmark::State& state)
{
    int turn = 0;
    Timings last;
    for (auto _ : state) {
        last = openAsTheReaderDoes(kNames[turn++ % 2]);
        if (!last.ok)
            state.SkipWithError("the page, contents or index is missing");
    }
    state.counters["first_page_ms"] = last.firstPage;
    state.counters["contents_ms"] = last.contents;
    state.counters["index_ms"] = last.index;
}
BENCHMARK(BM_OpenToFirstPageContentsAndIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

bool intoLibrary(const QString& chm)
{
    foundation::createHomeLayout();
    for (const QString& name : kNames) {
        QFile::remove(foundation::documentsDirectory() + u'/' + name);
        if (!QFile::copy(chm, foundation::documentsDirectory() + u'/' + name))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("TESSADRIVE_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
        QTemporaryDir project;
        const auto built = chm_fixture::buildChm(project.path(), QStringLiteral("big"), bigHelp());
        if (!built || !QFile::copy(*built, QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "chm_bench: %s\n", built ? "cannot write the file" : qPrintable(built.error()));
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "time") == 0) {
        if (!intoLibrary(QString::fromLocal8Bit(argv[2])))
            return 1;
        const Timings t = openAsTheReaderDoes(kNames[0]);
        std::printf("%.1f %.1f %.1f\n", t.firstPage, t.contents, t.index);
        return t.ok ? 0 : 1;
    }
    QTemporaryDir project;
    const auto built = chm_fixture::buildChm(project.path(), QStringLiteral("big"), bigHelp());
    if (!built || !intoLibrary(*built)) {
        std::fprintf(stderr, "chm_bench: cannot make the help file\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
