#pragma once
// Timing shared by the benchmarks: every figure is the median of a few runs, with each run
// printed beside it and the machine's load at the start and the end, so that a figure taken on
// a busy machine shows as one; what is compared runs alternately with its peers, so that a
// change in the load falls on all of them. The benchmarks run on whatever cores they are given:
// bench/side_by_side.sh's CPUS (0,1) through taskset -c is the way the scripts pin both sides. The peers that run the same query on the same store file: the
// sqlite3 command (its time includes starting and printing every row) and SQLite's C API in
// this process (rows stepped and copied, nothing else).
#include <QFile>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace bench {

inline constexpr int kRuns = 3;

inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readLine(128).trimmed().split(' ');
    return fields.mid(0, 3).join(' ');
}

// Prints the load average where it is made and again where it goes out of scope: put one first
// thing in main.
class LoadReport {
public:
    LoadReport() { std::printf("load average at the start: %s\n", loadAverage().constData()); }
    ~LoadReport() { std::printf("load average at the end: %s\n", loadAverage().constData()); }
    LoadReport(const LoadReport&) = delete;
    LoadReport& operator=(const LoadReport&) = delete;
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// Runs `run` kRuns times, `prepare` untimed before each; prints "  <label>: a, b, c ms; median m"
// and returns the median in milliseconds. For a figure of ours alone; what is compared with a
// peer goes through alternateMillis.
inline double medianMillis(const QString& label, const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        runs.push_back(elapsed.count());
    }
    QString each;
    for (const double ms : runs)
        each += (each.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(ms, 'f', 1);
    const double middle = median(runs);
    std::printf("  %s: %s ms; median %.1f ms\n", qPrintable(label), qPrintable(each), middle);
    return middle;
}

inline double medianMillis(const QString& label, const std::function<void()>& run)
{
    return medianMillis(label, nullptr, run);
}

// One of the programs or ways compared: `prepare` runs untimed before each timed `run`.
struct Side {
    QString label;
    std::function<void()> run;
    std::function<void()> prepare = nullptr;
};

// Runs the sides in turn, ours first, kRuns rounds (ours, the peers', ours, ...), so that a change
// in the machine's load falls on every side; prints each round and the medians, and returns the
// medians in milliseconds, in the order of `sides`.
inline std::vector<double> alternateMillis(const QString& what, const std::vector<Side>& sides)
{
    static_assert(kRuns >= 3, "a median needs at least three runs");
    std::vector<std::vector<double>> runs(sides.size());
    for (int round = 1; round <= kRuns; ++round) {
        QString line;
        for (size_t i = 0; i < sides.size(); ++i) {
            if (sides[i].prepare)
                sides[i].prepare();
            const auto start = std::chrono::steady_clock::now();
            sides[i].run();
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            runs[i].push_back(elapsed.count());
            line += QStringLiteral("%1%2 %3 ms").arg(i ? QStringLiteral(", ") : QString(), sides[i].label).arg(elapsed.count(), 0, 'f', 1);
        }
        std::printf("  %s, run %d: %s\n", qPrintable(what), round, qPrintable(line));
    }
    std::vector<double> medians;
    QString line;
    for (size_t i = 0; i < sides.size(); ++i) {
        medians.push_back(median(runs[i]));
        line += QStringLiteral("%1%2 %3 ms").arg(i ? QStringLiteral(", ") : QString(), sides[i].label).arg(medians.back(), 0, 'f', 1);
    }
    std::printf("  %s, median: %s\n", qPrintable(what), qPrintable(line));
    return medians;
}

inline QString sqlite3Output(const QString& file, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The sqlite3 command running the query, its rows written to nowhere.
inline Side peerSide(const QString& file, const QString& sql)
{
    return {QStringLiteral("sqlite3 command"), [file, sql] {
                QProcess process;
                process.setStandardOutputFile(QProcess::nullDevice());
                process.start(QStringLiteral("sqlite3"), {file, sql});
                if (!process.waitForFinished(-1) || process.exitCode() != 0)
                    std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
            }};
}

// A row as the C API anchor keeps it: its text columns as strings, the others as numbers.
struct CopiedRow {
    std::array<QString, 3> texts;
    std::array<double, 16> numbers{};
};

// Steps every row of one statement and copies its columns; returns how many rows.
inline qsizetype copyRows(sqlite3* db, const QString& sql, std::vector<CopiedRow>& rows)
{
    rows.clear();
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    // The list's queries come as two statements, the folders' and the documents'.
    while (tail && *tail) {
        if (sqlite3_prepare_v2(db, tail, -1, &statement, &tail) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite3_prepare_v2: %s\n", sqlite3_errmsg(db));
            return -1;
        }
        if (!statement)
            break;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            CopiedRow& row = rows.emplace_back();
            size_t text = 0, number = 0;
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT && text < row.texts.size())
                    row.texts[text++] = QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c)), sqlite3_column_bytes(statement, c));
                else if (number < row.numbers.size())
                    row.numbers[number++] = sqlite3_column_double(statement, c);
            }
        }
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return qsizetype(rows.size());
}

// The same query through SQLite's C API in this process, on a connection opened once: every
// row stepped and its columns copied into a vector.
inline Side sqliteApiSide(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "sqlite3_open_v2: %s\n", sqlite3_errmsg(db));
    const std::shared_ptr<sqlite3> connection(db, sqlite3_close);
    const auto rows = std::make_shared<std::vector<CopiedRow>>();
    return {QStringLiteral("SQLite C API"), [connection, sql, rows] { copyRows(connection.get(), sql, *rows); }};
}

// Letters of both cases and spaces, as document names have them.
inline QString randomWord(std::mt19937& random, int length)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    QString word;
    for (int i = 0; i < length; ++i)
        word += QLatin1Char(letters[random() % (sizeof letters - 1)]);
    return word;
}

} // namespace bench
