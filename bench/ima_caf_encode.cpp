// Encodes raw PCM (signed 16-bit little-endian, mono, 44,100 Hz) into an IMA 4:1 CAF file as
// the recorder does, in the pieces a capture delivers, for bench/ima_caf_vs_ffmpeg.sh.
//   ima_caf_encode <raw PCM file> <caf file>
#include "media/ImaCafWriter.h"

#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ima_caf_encode <raw PCM file> <caf file>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    ImaCafWriter writer;
    if (auto opened = writer.open(QString::fromLocal8Bit(argv[2])); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return 1;
    }
    // 50 ms pieces, as the recorder's capture buffer hands them over.
    constexpr qsizetype kPiece = ImaCafWriter::kSampleRate / 20;
    std::vector<qint16> samples(kPiece);
    while (!in.atEnd()) {
        const qint64 got = in.read(reinterpret_cast<char*>(samples.data()), kPiece * 2);
        if (got <= 0)
            break;
        for (qint64 i = 0; i < got / 2; ++i)
            samples[size_t(i)] = qFromLittleEndian(samples[size_t(i)]);
        if (auto written = writer.write(std::span<const qint16>(samples.data(), size_t(got / 2))); !written) {
            std::fprintf(stderr, "%s\n", qPrintable(written.error()));
            return 1;
        }
    }
    if (auto finished = writer.finish(); !finished) {
        std::fprintf(stderr, "%s\n", qPrintable(finished.error()));
        return 1;
    }
    return 0;
}
