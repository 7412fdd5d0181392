#include "core/LibraryCopies.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/ManagedObjectContext.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// Large files are never held in memory whole.
constexpr qint64 kChunkSize = qint64(1) << 20;

// Up to `length` bytes from `offset`: the count read, 0 at the end of the source.
using ChunkReader = std::function<std::expected<qint64, QString>(char* buffer, qint64 offset, qint64 length)>;


LibraryCopyError failure(const char* english, const QString& detail = QString())
{
    QString message = foundation::localizedString(english);
    if (!detail.isEmpty())
        message += QLatin1Char(' ') + detail;
    return {message};
}

// Moves `from` to `to` unless something is already at `to`; never replaces it.
bool moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename still refuse a hard link onto an existing name.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// Copies exactly `size` bytes into a new file at `target`. The bytes go to a temporary file of
// the same folder first, so that `target` appears only once it holds all of them.
std::expected<void, LibraryCopyError> writeNewFile(const QString& target, qint64 size, const ChunkReader& read)
{
    const QString folder = QFileInfo(target).absolutePath();
    QDir().mkpath(folder);
    QTemporaryFile temporary(folder + QStringLiteral("/.copy-XXXXXX"));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return std::unexpected(failure("The library folder cannot be written:", temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    struct RemoveUnlessKept {
        QString path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            if (!keep)
                QFile::remove(path);
        }
    } cleanup{temporaryPath};

    QByteArray buffer(int(std::min(kChunkSize, std::max<qint64>(size, 1))), Qt::Uninitialized);
    qint64 copied = 0;
    while (copied < size) {
        const qint64 want = std::min<qint64>(buffer.size(), size - copied);
        const auto got = read(buffer.data(), copied, want);
        if (!got)
            return std::unexpected(failure("The original could not be read:", got.error()));
        if (*got <= 0)
            break;
        if (temporary.write(buffer.constData(), *got) != *got)
            return std::unexpected(failure("The copy could not be written:", temporary.errorString()));
        copied += *got;
    }
    if (copied != size)
        return std::unexpected(LibraryCopyError{foundation::localizedString("The original ended early: %1 of %2 bytes could be read.")
                                                    .arg(QString::number(copied), QString::number(size))});
    if (!temporary.flush())
        return std::unexpected(failure("The copy could not be written:", temporary.errorString()));
    temporary.close();
    if (temporary.error() != QFileDevice::NoError)
        return std::unexpected(failure("The copy could not be written:", temporary.errorString()));
    if (!moveWithoutReplacing(temporaryPath, target)) {
        const int error = errno;
        return std::unexpected(
            failure("The copy could not be put in the library:", QString::fromLocal8Bit(std::strerror(error))));
    }
    cleanup.keep = true;
    return {};
}

// A reader of the whole of one file, chunk by chunk.
std::expected<ChunkReader, LibraryCopyError> fileReader(const QString& path, qint64* size)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return std::unexpected(failure("The original could not be read:", file->errorString()));
    *size = file->size();
    return [file](char* buffer, qint64 offset, qint64 length) -> std::expected<qint64, QString> {
        if (!file->seek(offset))
            return std::unexpected(file->errorString());
        const qint64 got = file->read(buffer, length);
        if (got < 0)
            return std::unexpected(file->errorString());
        return got;
    };
}

// A new document first in the custom order, named by a second no other file of its extension
// uses, at or after `notBefore`. Not saved.
Attachment* insertRecord(store::ManagedObjectContext& context, LibraryNames& names, const QString& name, const QString& ext,
                         bool checked, const QDateTime& notBefore)
{
    auto* record = context.insertNewObject<Attachment>();
    record->setChecked(checked);
    record->setName(name);
    record->setOrderedBy(0);
    record->setCreated(names.allocate(ext, notBefore));
    record->setExt(ext);
    return record;
}

LibraryNames loadNames(store::ManagedObjectContext& context)
{
    auto names = LibraryNames::load(context);
    if (!names)
        exitForStoreError(names.error());
    return std::move(*names);
}

Attachment* insertNewDocument(store::ManagedObjectContext& context, const QString& name, const QString& ext, bool checked)
{
    LibraryNames names = loadNames(context);
    return insertRecord(context, names, name, ext, checked, QDateTime::currentDateTimeUtc());
}

std::expected<Attachment*, LibraryCopyError> copyIntoLibrary(store::ManagedObjectContext& context, const QString& name,
                                                             const QString& ext, qint64 size, const ChunkReader& read,
                                                             Folder* folder, bool checked = false,
                                                             std::optional<qint64> encoding = std::nullopt)
{
    Attachment* record = insertNewDocument(context, name, ext, checked);
    if (encoding)
        record->setEncoding(encoding);
    if (auto written = writeNewFile(MyStringsExp::getFilePathForAttachment(*record), size, read); !written) {
        context.deleteObject(record);
        return std::unexpected(written.error());
    }
    if (folder)
        folder->addAttachmentsObject(record);
    saveOrExit(context);
    return record;
}

} // namespace

std::expected<Attachment*, LibraryCopyError> copyAssetToLibrary(store::ManagedObjectContext& context,
                                                                const media::Asset& asset, Folder* folder)
{
    const media::AssetRepresentation representation = asset.defaultRepresentation();
    const std::optional<QString> extension = media::assetURLExtension(asset);
    if (!extension)
        return std::unexpected(failure("The photo's address does not name its file type."));
    const QString ext = extension->toLower();
    return copyIntoLibrary(
        context, MyStringsExp::dateAsStringFor(asset), ext, representation.size(),
        [&representation](char* buffer, qint64 offset, qint64 length) -> std::expected<qint64, QString> {
            auto got = representation.getBytes(buffer, offset, length);
            if (!got)
                return std::unexpected(got.error().message);
            return *got;
        },
        folder);
}

std::expected<Attachment*, LibraryCopyError> copyMediaItemToLibrary(store::ManagedObjectContext& context,
                                                                    const media::MediaItem& item, Folder* folder)
{
    const QUrl url = item.assetURL();
    const QString path = item.filePath();
    if (url.isEmpty() || path.isEmpty())
        return std::unexpected(failure("This item has no file that can be copied."));
    const QString ext = QFileInfo(url.path()).suffix().toLower();

    qint64 size = 0;
    const auto read = fileReader(path, &size);
    if (!read)
        return std::unexpected(read.error());
    return copyIntoLibrary(context, item.title(), ext, size, *read, folder);
}

std::expected<Attachment*, LibraryCopyError> addNewDocument(store::ManagedObjectContext& context,
                                                            const NewDocument& document, Folder* folder)
{
    const QByteArray& bytes = document.bytes;
    return copyIntoLibrary(
        context, document.name, document.ext, bytes.size(),
        [&bytes](char* buffer, qint64 offset, qint64 length) -> std::expected<qint64, QString> {
            const qint64 got = std::min(length, qint64(bytes.size()) - offset);
            std::memcpy(buffer, bytes.constData() + offset, size_t(got));
            return got;
        },
        folder, false, document.encoding);
}

std::expected<Attachment*, LibraryCopyError> duplicateAttachment(store::ManagedObjectContext& context,
                                                                 const Attachment& source, const QString& name)
{
    // A copy without the bytes of its original would be a record of nothing: the source's file
    // must be there.
    qint64 size = 0;
    const auto read = fileReader(MyStringsExp::getFilePathForAttachment(source), &size);
    if (!read)
        return std::unexpected(read.error());
    return copyIntoLibrary(context, name, source.ext(), size, *read, source.folder(), source.checked());
}

std::expected<Attachment*, LibraryCopyError> moveFileIntoLibrary(store::ManagedObjectContext& context, const QString& path,
                                                                 const QString& name, const QString& ext, Folder* folder)
{
    FilesAdded added = moveFilesIntoLibrary(context, {FileToAdd{path, name, ext}}, folder, QDateTime::currentDateTimeUtc());
    if (!added.failed.isEmpty())
        return std::unexpected(added.failed.first().second);
    return added.made.first();
}

FilesAdded moveFilesIntoLibrary(store::ManagedObjectContext& context, const QList<FileToAdd>& files, Folder* folder,
                                const QDateTime& start)
{
    LibraryNames names = loadNames(context);
    FilesAdded added;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileToAdd& file = files[i];
        if (!QFileInfo::exists(file.path)) {
            added.failed.append({file.path, failure("The file to add is missing.")});
            continue;
        }
        Attachment* record = insertRecord(context, names, file.name, file.ext, false, start.addSecs(i));
        const QString target = MyStringsExp::getFilePathForAttachment(*record);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!moveWithoutReplacing(file.path, target)) {
            const int error = errno;
            context.deleteObject(record);
            added.failed.append(
                {file.path, failure("The file could not be put in the library:", QString::fromLocal8Bit(std::strerror(error)))});
            continue;
        }
        if (folder)
            folder->addAttachmentsObject(record);
        added.made.append(record);
    }
    if (!added.made.isEmpty())
        saveOrExit(context);
    return added;
}

TypedFileName typedFileName(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {text, QString()};
    return {text.left(dot), text.mid(dot + 1).toLower()};
}

std::expected<bool, LibraryCopyError> renameAttachment(store::ManagedObjectContext& context, Attachment& document,
                                                       const QString& text)
{
    const TypedFileName typed = typedFileName(text);
    if (typed.name == document.name() && typed.ext == document.ext())
        return false;
    if (typed.ext != document.ext()) {
        const QString from = MyStringsExp::getFilePathForAttachment(document);
        const QString to = MyStringsExp::getFilePathForCreated(document.created(), typed.ext);
        // The record names its file by its extension: it changes only once the file has moved.
        if (QFileInfo::exists(from) && !moveWithoutReplacing(from, to)) {
            const int error = errno;
            return std::unexpected(failure("The file could not be renamed:", QString::fromLocal8Bit(std::strerror(error))));
        }
        document.setExt(typed.ext);
    }
    document.setName(typed.name);
    saveOrExit(context);
    return true;
}

void moveDocumentToFolder(Attachment* document, Folder* target)
{
    if (Folder* old = document->folder())
        old->removeAttachmentsObject(document);
    if (target)
        target->addAttachmentsObject(document);
    document->setFolder(target);
}
