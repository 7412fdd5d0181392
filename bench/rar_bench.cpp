// The RAR reader on the command line, for bench/rar_vs_bsdtar.sh:
//   rar_bench list <archive>
//   rar_bench extract-all <archive> <folder> [times]   (the folder is emptied before each pass)
//   rar_bench cat <archive> <entry>
#include "formats/RarArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// An archive that cannot be listed gives the reason on stderr and 1. An archive with no entries
// prints nothing and gives 0.
int list(const QString& archive)
{
    const auto entries = rar::listEntries(archive);
    if (!entries) {
        std::fprintf(stderr, "%s\n", qPrintable(entries.error().message));
        return 1;
    }
    QTextStream out(stdout);
    // The folder test comes before the link test, so an entry that is both prints "d".
    for (const rar::Entry& e : *entries)
        out << (e.isFolder() ? 'd' : e.isLink ? 'l' : '-') << ' ' << e.unpackedSize << ' ' << e.packedSize << ' '
            << e.time.toString(Qt::ISODate) << ' ' << e.name << '\n';
    return 0;
}

// Only an extraction that fails as a whole ends the passes and gives 1. Failures of single entries
// go to stderr while the passes go on and the result stays 0.
int extractAll(const QString& archive, const QString& folder, int times)
{
    for (int i = 0; i < times; ++i) {
        // This removes the folder itself along with its contents, so it has to be made again
        // before each pass.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const auto extracted = rar::extractAll(archive, folder);
        if (!extracted) {
            std::fprintf(stderr, "%s\n", qPrintable(extracted.error().message));
            return 1;
        }
        for (const QString& failure : extracted->failures)
            std::fprintf(stderr, "%s\n", qPrintable(failure));
    }
    return 0;
}

// The entry goes through a real file in a temporary folder, which is deleted on return, so the
// bytes must be copied to stdout before that.
int cat(const QString& archive, const QString& name)
{
    const QTemporaryDir folder;
    const auto extracted = rar::extractEntry(archive, name, folder.path());
    if (!extracted) {
        std::fprintf(stderr, "%s\n", qPrintable(extracted.error().message));
        return 1;
    }
    QFile file(*extracted);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Reads at most 1 MiB at a time, so a large entry is never held whole in memory. An empty
    // chunk ends the loop.
    for (QByteArray chunk; !(chunk = file.read(1 << 20)).isEmpty();)
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // sets the locale libarchive converts names with
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("list"))
        return list(args[2]);
    if (args.size() >= 4 && args[1] == QLatin1String("extract-all"))
        return extractAll(args[2], args[3], args.size() >= 5 ? args[4].toInt() : 1);
    if (args.size() >= 4 && args[1] == QLatin1String("cat"))
        return cat(args[2], args[3]);
    std::fprintf(stderr, "usage: rar_bench list <archive> | extract-all <archive> <folder> [times] | cat <archive> <entry>\n");
    return 2;
}
