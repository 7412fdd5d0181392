// A 4shared folder listing as the browser takes it, for bench/fourshared_soap_vs_xmllint.sh: the
// getItems reply read into `File`s, split into folders and files and each sorted by name, as
// the browser's "Name" order does.
//   fourshared_soap <reply file> <entries>      <entries> entries expected
#include "fourshared/Soap.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>

using namespace fourshared;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: fourshared_soap <reply file> <entries>\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray reply = file.readAll();
    const std::optional<SoapNode> found = Soap::soapReturnFromData(reply);
    if (!found) {
        std::fputs("the reply does not read\n", stderr);
        return 1;
    }
    QList<File> folders;
    QList<File> files;
    for (File& entry : SharedSoap::filesValue(*found).value_or(QList<File>()))
        (entry.isDir() ? folders : files).append(std::move(entry));
    const auto byName = [](const File& a, const File& b) {
        return a.name().compare(b.name(), Qt::CaseInsensitive) < 0;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    const qsizetype expected = QByteArray(argv[2]).toLongLong();
    if (folders.size() + files.size() != expected) {
        std::fprintf(stderr, "read %lld entries, not %lld\n", qlonglong(folders.size() + files.size()),
                     qlonglong(expected));
        return 1;
    }
    return 0;
}
