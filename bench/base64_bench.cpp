// Base64 encode and decode of 64 MiB of random bytes, then the same work by ours and by
// coreutils' base64 on a file in turn, and the ratio of the two.
#include "BenchSupport.h"
#include "core/Base64Additions.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// 64 shifted left by 20 bits is 67,108,864 bytes. The size must stay a multiple of 8, because
// randomBytes() fills its buffer in whole 8-byte words and would leave a shorter tail unset.
constexpr qsizetype kSize = qsizetype(64) << 20;

// Built on the first call and then kept for the whole process, so every measurement works on the
// same bytes; the fixed seed makes them the same from one run of the program to the next.
const QByteArray& randomBytes()
{
    static const QByteArray bytes = [] {
        QByteArray b(kSize, Qt::Uninitialized);
        std::mt19937_64 random(42);
        for (qsizetype i = 0; i + 8 <= b.size(); i += 8) {
            const uint64_t v = random();
            // Copying the word with memcpy avoids writing a uint64_t through a char pointer, which
            // the aliasing rules do not allow.
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return bytes;
}

// The first call encodes all 64 MiB, so it has to happen outside anything timed: BM_Decode fetches
// the text before its loop, and main writes it to a file before the decode runs.
const QString& encodedText()
{
    static const QString text = Base64Additions::encodeBase64ForData(randomBytes());
    return text;
}

void BM_Encode(benchmark::State& state)
{
    const QByteArray& data = randomBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Additions::encodeBase64ForData(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(bench::kRuns);

// The shared routine into a buffer reused across runs: the encoding work alone, without
// making a fresh result string each time, as coreutils streams through one small buffer.
void BM_EncodeData1(benchmark::State& state)
{
    const QByteArray& data = randomBytes();
    std::vector<char> buffer(Base64Additions::reckonedBase64Size(size_t(data.size())));
    for (auto _ : state) {
        // The routine takes the capacity by pointer, so each pass hands it a fresh copy of the
        // buffer's full size.
        size_t capacity = buffer.size();
        const bool ok = Base64EncodeData1(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                                          buffer.data(), &capacity, false);
        benchmark::DoNotOptimize(ok);
        // The flag alone would not keep the buffer's contents alive; this makes the compiler treat
        // the encoded bytes as read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_EncodeData1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(bench::kRuns);

void BM_Decode(benchmark::State& state)
{
    const QString& text = encodedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Additions::decodeBase64ForString(text));
    // Counts the decoded bytes, not the characters of the text, so that the throughput compares
    // directly with the encoders'.
    state.SetBytesProcessed(state.iterations() * randomBytes().size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(bench::kRuns);

// `base64 <args>` on a file, its output thrown away.
bench::Side coreutils(const QString& label, const QStringList& args)
{
    // The arguments are captured by value because the returned Side outlives this call. Each timed
    // run includes starting the process.
    return {label, [args] {
                QProcess process;
                process.setStandardOutputFile(QProcess::nullDevice());
                process.start(QStringLiteral("base64"), args);
                // With -1 the wait has no time limit; the default would give up after 30 seconds.
                if (!process.waitForFinished(-1) || process.exitCode() != 0)
                    std::fprintf(stderr, "base64 %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
            }};
}

} // namespace

int main(int argc, char** argv)
{
    bench::LoadReport load;
    QCoreApplication app(argc, argv);
    // Ours alone first, for its throughput in detail; the ratios come from the alternating runs below.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Declared before the two files, so it is destroyed after them and removes the directory once
    // they are closed.
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("raw.bin"));
    const QString encoded = dir.filePath(QStringLiteral("encoded.txt"));
    QFile rawFile(raw), encodedFile(encoded);
    // Base64 text is plain ASCII, so toLatin1 gives one byte for each character.
    if (!rawFile.open(QIODevice::WriteOnly) || rawFile.write(randomBytes()) != kSize ||
        !encodedFile.open(QIODevice::WriteOnly) || encodedFile.write(encodedText().toLatin1()) < 0) {
        std::fprintf(stderr, "cannot write the input files\n");
        return 1;
    }
    // Closing flushes what QFile still buffers; coreutils opens these files by name and could
    // otherwise read them cut short.
    rawFile.close();
    encodedFile.close();

    const QByteArray& data = randomBytes();
    std::vector<char> buffer(Base64Additions::reckonedBase64Size(size_t(data.size())));
    // The results come back in the order of the sides, and the summary below relies on it: 0 and 1
    // are ours, 2 is coreutils. There, -w 0 turns off line wrapping, so both sides produce
    // unbroken text.
    const std::vector<double> encode = bench::alternateMillis(
        QStringLiteral("encode 64 MiB"),
        {{QStringLiteral("ours"), [&] { benchmark::DoNotOptimize(Base64Additions::encodeBase64ForData(data)); }},
         {QStringLiteral("ours (shared routine, reused buffer)"),
          [&] {
              size_t capacity = buffer.size();
              benchmark::DoNotOptimize(Base64EncodeData1(reinterpret_cast<const uint8_t*>(data.constData()),
                                                         size_t(data.size()), buffer.data(), &capacity, false));
          }},
         coreutils(QStringLiteral("coreutils"), {QStringLiteral("-w"), QStringLiteral("0"), raw})});
    // Only two sides here, so coreutils is at index 1, not 2.
    const std::vector<double> decode = bench::alternateMillis(
        QStringLiteral("decode 64 MiB"),
        {{QStringLiteral("ours"), [&] { benchmark::DoNotOptimize(Base64Additions::decodeBase64ForString(encodedText())); }},
         coreutils(QStringLiteral("coreutils"), {QStringLiteral("-d"), encoded})});
    // The ratio is our time over coreutils': 50 ms against 100 ms prints 0.50, and below 1 means
    // ours is faster.
    std::printf("encode: ours %.1f ms, coreutils %.1f ms, ratio %.2f\n", encode[0], encode[2], encode[0] / encode[2]);
    std::printf("encode (shared routine, reused buffer): ours %.1f ms, coreutils %.1f ms, ratio %.2f\n", encode[1],
                encode[2], encode[1] / encode[2]);
    std::printf("decode: ours %.1f ms, coreutils %.1f ms, ratio %.2f\n", decode[0], decode[1], decode[0] / decode[1]);
    return 0;
}
