// Plucker books to HTML.
//   plucker_bench [benchmark options]   a 5,000-record book without images, converted whole
//   plucker_bench corpus <folder>       writes the fuzz target's seed books into <folder>
#include "formats/PluckerHTML.h"
#include "support/PalmBitmapFixture.h"
#include "support/PluckerFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace plucker_fixture;

// Pages linked in a chain and across, with fonts, breaks and a table now and then; zlib as most
// books are made.
Book bigBook(int pages)
{
    // Page i gets record id 2 + i, so Home, reserved for id 2, leads to the first page. Tables
    // take ids from 10000 up, which stay apart from the pages' ids as long as there are fewer than
    // 9,999 pages.
    Book book;
    book.compression(Compression::ZLib).reserve(Home, 2);
    const QByteArray words = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
    for (int i = 0; i < pages; ++i) {
        const std::uint16_t id = std::uint16_t(2 + i);
        TextPage page;
        page.add(fn(2, {1}) + "Page " + QByteArray::number(i) + fn(2, {0}), 1);
        page.add(words.repeated(3) + fn(8) + words + fn(9) + fn(7) + words, 2);
        // The last page gets no links, since its "next" would name an id that has no page. The
        // remainder keeps the second link among the pages: with 4,950 pages, page 200 links to
        // 7400 % 4950 = 2450, which is id 2452.
        if (i + 1 < pages)
            page.add(linkTo(std::uint16_t(id + 1)) + "next" + linkEnd() + " " +
                     linkTo(std::uint16_t(2 + (i * 37) % pages), 1) + "across" + linkEnd());
        if (i % 100 == 0)
            page.add(tableOf(std::uint16_t(10000 + i)));
        book.text(id, page, true);
        // The condition and id must match those of the tableOf call above, or the page would refer
        // to a table the book doesn't hold.
        if (i % 100 == 0)
            book.table(std::uint16_t(10000 + i), Table().row().cell("a" + fn(8) + "b").cell("c").row().cell(words));
    }
    return book;
}

// The book is built and written once, before the timed loop, so the time covers only the
// conversion from the file on disk.
void BM_PluckerToHTML(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.pdb");
    // 4,950 text records and 50 table records.
    bigBook(4950).write(path);
    qsizetype pages = 0;
    for (auto _ : state) {
        const auto html = formats::palm::HTMLFromPluckerFile(path, dir.path());
        if (!html || html->isEmpty())
            state.SkipWithError("the conversion failed");
        // SkipWithError doesn't leave the loop body, so a failed result still gets here and must
        // not be dereferenced.
        pages = html ? html->count(QLatin1String("<title>")) : 0;
        benchmark::DoNotOptimize(html);
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PluckerToHTML)->Unit(benchmark::kMillisecond);

// Returns the exit status for main: 0 when every book is written, 1 at the first that fails, with
// those written before it left in place.
int writeCorpus(const QString& folder)
{
    QDir().mkpath(folder);
    std::vector<std::pair<const char*, Book>> books;
    Book plain;
    plain.reserve(Home, 2).text(2, TextPage().add("Hello, world"));
    books.emplace_back("plain", plain);

    Book functions;
    functions.compression(Compression::DOC).reserve(Home, 2);
    // Pages 2 and 7 name each other as next and previous part, so their ids must change together.
    // Page 2 also refers to records 3 to 6, added below, and to id 30, which no call here uses.
    functions.text(2, TextPage()
                          .add(fn(2, {1}) + "Title" + fn(2, {7}) + fn(5, {2}) + fn(6, {2, 0, 50}) + fn(7) +
                                   fn(8) + "i" + fn(9) + fn(10, {1, 2, 3}) + fn(12) + fn(14) + fn(16, {1, 0x20, 0xAC}) +
                                   "E" + fn(17) + fn(4, {1, 2}),
                               5)
                          .add(linkTo(3) + "page" + linkEnd() + linkTo(3, 1) + "para" + linkEnd() + linkTo(4) + "mail" +
                               linkEnd() + linkTo(30) + "url" + linkEnd() + imageOf(5) + tableOf(6))
                          .nextPart(7),
                  true);
    functions.text(3, TextPage().add("second").add("third"), true);
    functions.mailto(4, mailtoPayload("a@b.c", "d@e.f", "subject", "body"));
    functions.image(5, testsupport::palmBitmap(4, 3, std::vector<unsigned>(4 * 3, 7)));
    functions.table(6, Table().row().cell(fn(2, {3}) + "x" + fn(10, {0xAB, 0, 1}) + linkTo(3) + "l" + linkEnd(), 5).row().cell("y"));
    functions.text(7, TextPage().previousPart(2).add("continued"), true);
    functions.urls(20, 21, {{"http://a/", "http://b/"}, {"http://c/"}});
    books.emplace_back("functions-doc", functions);

    // Copied only once all records are in, so the two books differ in compression alone.
    Book zlib = functions;
    zlib.compression(Compression::ZLib);
    books.emplace_back("functions-zlib", zlib);

    Book meta;
    meta.reserve(Home, 2).text(2, TextPage().add("\xCF\xF0\xE8" + imageOf(8)));
    // The explicit length keeps the zero bytes of the last entry; taken as a C string, it would
    // end before its first byte.
    meta.metadata(9, Book::metadataEntry(1, 1, QByteArray("\x08\xCB", 2)) + Book::metadataEntry(5, 2, "Tale") +
                         Book::metadataEntry(4, 1, "Al") + Book::metadataEntry(6, 2, "\x01\x02\x03\x04") +
                         Book::metadataEntry(2, 2, QByteArray("\x00\x02\x00\x11", 4)),
                  5);
    meta.categories(10, {"news", "sport"});
    meta.image(11, testsupport::palmBitmap(2, 2, std::vector<unsigned>(2 * 2, 1)));
    meta.image(12, testsupport::palmBitmap(2, 2, std::vector<unsigned>(2 * 2, 200)));
    // Id 8 is the image that page 2 shows, put together from the bitmaps 11 and 12.
    meta.multiImage(8, 2, 1, {11, 12});
    books.emplace_back("metadata-multiimage", meta);

    for (const auto& [name, book] : books)
        if (!book.write(QDir(folder).filePath(QString::fromLatin1(name) + ".pdb")))
            return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the benchmark library sees the arguments, so writing the seed books runs no
    // benchmark.
    if (argc == 3 && std::strcmp(argv[1], "corpus") == 0)
        return writeCorpus(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
