// 100,000 documents in a store file: our fetch of all of them by date, newest first, and our
// like[cd] "*abc*" search over name or extension, each against the same query on the same file
// through SQLite's C API in this process and through the sqlite3 command. Median of three runs
// each; the ratios are ours over theirs. Then the first screen's 100 newest rows, and the heap a
// record kept in memory costs once all 100,000 are fetched.
#include "BenchSupport.h"
#include "core/Entities.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <random>

using bench::alternateMillis;
using bench::peerSide;
using bench::sqliteApiSide;
using bench::randomWord;
using bench::sqlite3Output;

namespace {

// Sets the size of the filled store. The headings and counts printed later come from the results,
// not from this number.
constexpr int kRecords = 100000;

// The columns our fetch reads: every one but the thumbnail, which is read on demand.
const char kColumns[] = "_pk,name,ext,created,orderedBy,checked,encoding,x,y,enhanced,grayscale,width,height,"
                        "zoom,angle,folder";

} // namespace

// Fills one store file, then measures the full fetch, the search, the 100 newest and the heap, in
// that order, on the same open store. The exit status tells only whether the store could be opened
// and filled; the ratios are printed and do not affect it.
int main(int argc, char** argv)
{
    bench::LoadReport load;
    QCoreApplication app(argc, argv);
    qputenv("TESSADRIVE_KEYCHAIN", "file");
    QTemporaryDir dir;
    qputenv("TESSADRIVE_HOME", dir.path().toUtf8());
    const QString file = dir.filePath(QString::fromLatin1(kStoreFileName));

    // Every context below is built on this one store, so it must outlive them. It is declared
    // after the temporary folder and so is destroyed before the folder is removed.
    auto store = store::PersistentStore::open(tessadriveManagedObjectModel(), file);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error().message));
        return 1;
    }
    {
        // The filling context ends with this block, so the records it inserted are no longer held
        // by it when the measurements start.
        store::ManagedObjectContext context(*store);
        // The fixed seed gives the same sequence on every run. Adding, removing or reordering a
        // draw in the loop changes all the data after it.
        std::mt19937 random(7);
        const char* extensions[] = {"pdf", "txt", "jpg", "png", "doc", "xls", "mov", "zip", "abc", "html"};
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1300000000);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) {
            auto* attachment = context.insertNewObject<Attachment>();
            // The requested length runs from 6 to 25. Every 97th name then gets a marker at a
            // random position: record 0 gets the accented one, record 97 "ABC", record 194 the
            // accented one again. The position is taken modulo the name's length, so the name must
            // not be empty.
            QString name = randomWord(random, 6 + int(random() % 20));
            // Some names hold the searched text in another case or with an accent.
            if (i % 97 == 0)
                name.insert(int(random() % name.size()), QString::fromUtf8(i % 2 ? "ABC" : "\u00E1bc"));
            attachment->setName(name);
            // One extension in ten is "abc", so about 10,000 records match the search by extension
            // alone, whatever their names.
            attachment->setExt(QString::fromLatin1(extensions[random() % 10]));
            // The dates are spread at random over 100,000,000 seconds, a little over three years,
            // so insertion order says nothing about date order and the fetch has real sorting to
            // do.
            attachment->setCreated(base.addSecs(qint64(random() % 100000000)));
            attachment->setOrderedBy(i);
            attachment->setChecked(i % 3 == 0);
        }
        if (auto saved = context.save(); !saved) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.error().message));
            return 1;
        }
        // The time covers making the random values and objects as well as the save.
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("insert and save %d records in one transaction: %.1f ms\n", kRecords, elapsed.count());
    }

    // Set by each run of our fetch and printed in the table's row; -1 there means that the last
    // fetch failed.
    qsizetype fetched = 0;
    const QString fetchSql = QStringLiteral("SELECT %1 FROM Attachment ORDER BY created DESC").arg(QLatin1String(kColumns));
    // The medians are read by position further down: 0 is ours, 1 the C API, 2 the command. The
    // sides of each call must stay in this order.
    const std::vector<double> fetch = alternateMillis(
        QStringLiteral("fetch all by date"), {{QStringLiteral("ours"),
                                               [&] {
                                                   // A new context for each run starts without the
                                                   // records of the run before, so that no run is
                                                   // answered from objects already in memory.
                                                   store::ManagedObjectContext context(*store);
                                                   // No predicate, and a descending sort on created, to
                                                   // match the ORDER BY of the SQL given to the other
                                                   // two sides.
                                                   auto all = context.executeFetchRequest(
                                                       store::FetchRequest{QStringLiteral("Attachment"), std::nullopt,
                                                                           {{QStringLiteral("created"), false}}});
                                                   fetched = all ? all->size() : -1;
                                               }},
                                              sqliteApiSide(file, fetchSql), peerSide(file, fetchSql)});

    qsizetype found = 0;
    const bench::Side searchOurs{QStringLiteral("ours"), [&] {
        store::ManagedObjectContext context(*store);
        const QString pattern = QStringLiteral("*abc*");
        // Either match is enough, and no sort is asked for, as in the SQL below.
        auto matches = context.executeFetchRequest(store::FetchRequest{
            QStringLiteral("Attachment"),
            store::Predicate::likeCD(QStringLiteral("name"), pattern) || store::Predicate::likeCD(QStringLiteral("ext"), pattern)});
        found = matches ? matches->size() : -1;
    }};
    // Runs once, outside the timed sides, to count what SQLite's LIKE matches. The process keeps
    // the output until it is read for the printed note.
    QProcess count;
    count.start(QStringLiteral("sqlite3"),
                {file, QStringLiteral("SELECT count(*) FROM Attachment WHERE name LIKE '%abc%' OR ext LIKE '%abc%'")});
    // -1 waits without a time limit; the default would give up after 30 seconds.
    count.waitForFinished(-1);
    // Only %1 is replaced here: the percent signs around abc are not followed by a digit, so they
    // reach SQLite as its wildcards.
    const QString searchSql =
        QStringLiteral("SELECT %1 FROM Attachment WHERE name LIKE '%abc%' OR ext LIKE '%abc%'").arg(QLatin1String(kColumns));
    const std::vector<double> search = alternateMillis(QStringLiteral("search \"abc\""),
                                                       {searchOurs, sqliteApiSide(file, searchSql), peerSide(file, searchSql)});

    // Both ratios divide our time by the other's, so below 1 means ours was faster: 30 ms against
    // 20 and 60 prints 1.50 and 0.50. The field widths must match those of the heading line.
    const auto row = [](const QString& what, double ours, double api, double command) {
        std::printf("%-46s %8.1f %8.1f %8.1f %11.2f %13.2f\n", qPrintable(what), ours, api, command, ours / api,
                    ours / command);
    };
    std::printf("\n%-46s %8s %8s %8s %11s %13s\n", "medians, ms", "ours", "C API", "sqlite3", "ours/C API",
                "ours/sqlite3");
    row(QStringLiteral("fetch all by created desc (%1 objects)").arg(fetched), fetch[0], fetch[1], fetch[2]);
    row(QStringLiteral("like[cd] \"*abc*\" on name or ext (%1 found)").arg(found), search[0], search[1], search[2]);
    // SQLite's LIKE ignores case for ASCII letters only, so it finds the inserted "ABC" but not
    // the accented marker. The two counts can therefore differ without either being wrong.
    std::printf("(SQLite's ASCII LIKE finds %s for \"abc\"; ours also folds case and accents beyond ASCII)\n",
                count.readAllStandardOutput().trimmed().constData());

    // Extends the full query, so columns and order stay the same and only the number of rows
    // changes.
    const QString firstSql = fetchSql + QStringLiteral(" LIMIT 100");
    const std::vector<double> first = alternateMillis(
        QStringLiteral("the 100 newest"), {{QStringLiteral("ours"),
                                            [&] {
                                                store::ManagedObjectContext context(*store);
                                                store::FetchRequest request{QStringLiteral("Attachment"), std::nullopt,
                                                                            {{QStringLiteral("created"), false}}};
                                                // The counterpart of LIMIT 100 in the SQL, so that
                                                // all three sides return the same number of rows.
                                                request.fetchLimit = 100;
                                                (void)context.executeFetchRequest(request);
                                            }},
                                           sqliteApiSide(file, firstSql), peerSide(file, firstSql)});
    row(QStringLiteral("the 100 newest by created"), first[0], first[1], first[2]);

    // What the records hold on the heap, the store's own cache and statements aside: the heap
    // after a first small fetch, then after fetching every record.
    {
        // One context serves both fetches, so what it sets up for the first is already in the
        // starting figure and is not charged to the records.
        store::ManagedObjectContext context(*store);
        store::FetchRequest request{QStringLiteral("Attachment"), std::nullopt, {{QStringLiteral("created"), false}}};
        request.fetchLimit = 1;
        (void)context.executeFetchRequest(request);
        // Counts the bytes in blocks currently allocated, not the memory the process has taken
        // from the system.
        const size_t before = mallinfo2().uordblks;
        // Zero lifts the limit of 1, so the same request now returns every record.
        request.fetchLimit = 0;
        auto all = context.executeFetchRequest(request);
        // Must be read while the context and the result list are still alive, or the records could
        // already be freed.
        const size_t after = mallinfo2().uordblks;
        // The size is the divisor below, so a failed or empty fetch prints nothing.
        if (all && !all->isEmpty())
            std::printf("heap held per record with %lld records fetched: %.0f bytes (%.2f KiB)\n", qlonglong(all->size()),
                        double(after - before) / double(all->size()), double(after - before) / double(all->size()) / 1024);
    }
    return 0;
}
