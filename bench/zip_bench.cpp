// The archive object as a command, for bench/zip_vs_infozip.sh to time beside Info-ZIP:
//   zip_bench zip <archive> <folder> [password]     every file below <folder>, named relative to it
//   zip_bench unzip <archive> <folder> [password]   every entry below <folder>
#include "formats/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <cstdio>

namespace {

struct Printer : ZipArchiveDelegate {
    void failureText(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

int zipFolder(ZipArchive& archive, const QString& path, const QString& folder, const QString& password)
{
    if (!archive.create(path, password))
        return 1;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int failed = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        failed += archive.addFile(file, QDir(folder).relativeFilePath(file)).has_value() ? 0 : 1;
    }
    return archive.finish() && failed == 0 ? 0 : 1;
}

int unzipFolder(ZipArchive& archive, const QString& path, const QString& folder, const QString& password)
{
    if (auto opened = archive.openForReading(path, password); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error().message));
        return 1;
    }
    return archive.extractAll(folder, true) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != "zip" && args[1] != "unzip")) {
        std::fprintf(stderr, "usage: zip_bench zip|unzip <archive> <folder> [password]\n");
        return 2;
    }
    Printer printer;
    ZipArchive archive(&printer);
    const QString password = args.value(4);
    return args[1] == "zip" ? zipFolder(archive, args[2], args[3], password) : unzipFolder(archive, args[2], args[3], password);
}
