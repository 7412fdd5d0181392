#include "formats/PalmConvert.h"

#include "formats/PalmDoc.h"
#include "formats/PluckerDB.h"
#include "formats/PluckerHTML.h"
#include "platform/foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace formats::palm {
namespace {

constexpr std::size_t kTypeOffset = 60;

// Type and creator as the message quotes them: up to 8 bytes, ended early by a NUL, and only
// printable ones, so a damaged header cannot put control bytes on the page.
QString typeAndCreator(const ByteReader& file)
{
    QString out;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto c = file.u8At(kTypeOffset + i);
        if (!c || *c == 0)
            break;
        out += *c >= 0x20 && *c < 0x7F ? QChar(*c) : QChar(u'?');
    }
    return out;
}

bool hasBytesAt(const ByteReader& file, std::size_t offset, QByteArrayView expected)
{
    const auto found = file.sliceAt(offset, std::size_t(expected.size()));
    return found && QByteArrayView(found->data(), qsizetype(found->size())) == expected;
}

std::expected<void, PalmError> emptyFolder(const QString& path)
{
    QDir folder(path);
    if ((folder.exists() && !folder.removeRecursively()) || !QDir().mkpath(path))
        return std::unexpected(PalmError{QStringLiteral("The folder %1 cannot be made").arg(path)});
    return {};
}

// The book is already in memory from the type check: its records are read from there.
std::expected<PalmDatabase, PalmError> pluckerBook(const QString& path, const QByteArray& data)
{
    const QString images = pluckerImageFolder(path);
    if (auto made = emptyFolder(images); !made)
        return std::unexpected(made.error());
    auto document = plkr_OpenDoc(memoryAccess(data));
    if (!document)
        return std::unexpected(document.error());
    return PalmDatabase{QStringLiteral("htm"), QStringLiteral("STRING"), {},
                        HTMLFromPluckerDocument(**document, images), images};
}

PalmDatabase palmDocBook(Bytes file)
{
    auto text = decodePalmDoc(file);
    return {QStringLiteral("txt"), QStringLiteral("DATA"), text ? std::move(*text) : text.error().message.toUtf8(),
            {}, {}};
}

} // namespace

QString pluckerImageFolder(const QString& path)
{
    const QByteArray name = foundation::canonicalAbsolutePath(path).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex();
    return QDir(foundation::cachesDirectory()).filePath(QStringLiteral("plucker/") + QString::fromLatin1(hash));
}

std::expected<PalmDatabase, PalmError> ReadPDBFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(PalmError{QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString())});
    const QByteArray data = file.readAll();
    file.close();
    const ByteReader reader(data);
    const bool hasType = reader.size() >= kTypeOffset + 8;
    if (hasType && hasBytesAt(reader, kTypeOffset, "DataPlkr"))
        return pluckerBook(path, data);
    if (hasType && hasBytesAt(reader, kTypeOffset, "TEXt"))
        return palmDocBook(reader.bytes());
    return PalmDatabase{QStringLiteral("txt"), QStringLiteral("STRING"), {},
                        QStringLiteral("Got unknown PDB magic of %1\n").arg(typeAndCreator(reader)), {}};
}

} // namespace formats::palm
