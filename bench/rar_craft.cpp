// Writes the large RAR archives bench/rar_vs_bsdtar.sh measures (no tool in Debian writes RAR):
//   rar_craft many <archive> <files>    that many small stored files in folders of 100
//   rar_craft big <archive> <MiB>       one stored file of that size
// The archives are real RAR 5, made by the tests' archive writer; the contents are pseudo-random
// from a fixed seed, so that every run of the benchmark reads the same bytes.
#include "support/RarCraft.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// xorshift64: fast enough to fill 512 MiB in well under a second, and the same on every run.
class Noise {
public:
    QByteArray bytes(qsizetype size)
    {
        QByteArray out(size, Qt::Uninitialized);
        char* at = out.data();
        for (qsizetype done = 0; done < size; done += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(at + done, &state, size_t(std::min<qsizetype>(8, size - done)));
        }
        return out;
    }

private:
    quint64 state = 0x9E3779B97F4A7C15ull;
};

bool write(const char* path, const QByteArray& archive)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size()) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[1] : "";
    const long long count = argc == 4 ? std::atoll(argv[3]) : 0;
    if ((mode != "many" && mode != "big") || count <= 0) {
        std::fprintf(stderr, "usage: rar_craft many <archive> <files> | big <archive> <MiB>\n");
        return 2;
    }
    Noise noise;
    QList<rarcraft::Entry> entries;
    const auto add = [&entries](QByteArray name, rarcraft::Entry::Kind kind, QByteArray data) {
        rarcraft::Entry& entry = entries.emplace_back();
        entry.name = std::move(name);
        entry.kind = kind;
        entry.data = std::move(data);
    };
    if (mode == "many") {
        for (long long i = 0; i < count; ++i) {
            const QByteArray folder = QByteArray("d") + QByteArray::number(i / 100);
            if (i % 100 == 0)
                add(folder, rarcraft::Entry::Kind::Folder, {});
            // Sizes from 64 bytes to a few KiB, as a folder of notes and small pictures has.
            add(folder + "/f" + QByteArray::number(i) + ".bin", rarcraft::Entry::Kind::File, noise.bytes(64 + (i * 37) % 4000));
        }
    } else {
        add("big.bin", rarcraft::Entry::Kind::File, noise.bytes(qsizetype(count) << 20));
    }
    return write(argv[2], rarcraft::rar5(entries)) ? 0 : 1;
}
