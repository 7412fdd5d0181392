#pragma once
// Timing shared by the benchmarks: the best of a few runs, and the sqlite3 command as the
// peer that runs the same query on the same store file.
#include <QProcess>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace bench {

inline constexpr int kRuns = 3;

// The fastest of kRuns runs, in milliseconds; `prepare` runs before each, untimed.
inline double bestMillis(const std::function<void()>& prepare, const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

inline double bestMillis(const std::function<void()>& run)
{
    return bestMillis(nullptr, run);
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
inline double peerMillis(const QString& file, const QString& sql)
{
    return bestMillis([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("sqlite3"), {file, sql});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
    });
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
