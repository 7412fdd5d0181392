/*
 * Brings files into the library folder together with their records, and renames, refiles, replaces
 * and deletes them. Adds that copy or generate bytes go through addWrittenFile: it picks a free
 * second as the file's name, fills a hidden temporary file, renames that into place, then inserts
 * and saves the record. Files that already exist on disk and may be taken over go through
 * moveIntoPlace instead, which copies bytes just when the source lies on another disk. The order
 * of file work and saving is chosen per task: adds place the file first, while the import batch
 * and deletes save the records first. File errors come back as sentences for the user, whereas
 * store errors end the process. The one piece of shared state is the step observer.
 */
#include "core/LibraryCopies.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "platform/foundation/DirectoryListing.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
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

// What an add writes before its file has a library name: hidden, so that the import scan never
// takes a half-written file for a document, and removed at the next start when a crash left it.
const QLatin1String kTemporaryPrefix(".copy-");

// Up to `length` bytes from `offset`: the count read, 0 at the end of the source.
using ChunkReader = std::function<std::expected<qint64, QString>(char* buffer, qint64 offset, qint64 length)>;

// Null until setLibraryStepObserver installs a function. It is a plain global without a lock, so
// it has to be set before the work it is meant to watch begins.
LibraryStepObserver g_stepObserver = nullptr;

void reached(LibraryStep step)
{
    if (g_stepObserver)
        g_stepObserver(step);
}

LibraryCopyError failure(const char* english, const QString& detail = QString())
{
    // The English sentence doubles as the lookup key for the translation, so rewording it at a
    // call site needs the matching entry reworded too. The detail is appended untranslated.
    QString message = foundation::localizedString(english);
    if (!detail.isEmpty())
        message += QLatin1Char(' ') + detail;
    return {message};
}

// strerror answers in the encoding of the current locale, hence the conversion from local 8-bit
// text.
QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Moves `from` to `to` unless something is already at `to`; never replaces it.
bool moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The check for an existing target and the rename are one step in the kernel, so no other
    // process can slip a file in between, as it could after a separate exists test. On failure
    // errno is left for the callers, which read it to choose their next step.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call.
    // Other errors, such as EEXIST for a taken name or EXDEV for another disk, are real answers
    // and go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename still refuse a hard link onto an existing name.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// Writes a new file at `target` through `write`. The bytes go to a temporary file of the same
// folder first, so that `target` appears only once it holds all of them.
std::expected<void, LibraryCopyError> writeThroughTemporary(const QString& target, const DocumentWriter& write)
{
    const QString folder = QFileInfo(target).absolutePath();
    QDir().mkpath(folder);
    // The temporary file shares the folder of the target because a rename works only within one
    // file system.
    QTemporaryFile temporary(folder + QLatin1Char('/') + kTemporaryPrefix + QStringLiteral("XXXXXX"));
    // Removal is left to the guard below, which goes by path and is switched off once the file has
    // its library name.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return std::unexpected(failure("The library folder cannot be written:", temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    // Deletes the temporary file on every early return of the function. It stays armed until the
    // rename has succeeded, so a return added in between needs no clean-up of its own.
    struct RemoveUnlessKept {
        QString path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            if (!keep)
                QFile::remove(path);
        }
    } cleanup{temporaryPath};

    // The writer's error is already a sentence for the user, so it is passed on without a prefix.
    if (auto written = write(temporary); !written)
        return std::unexpected(LibraryCopyError{written.error()});
    // Writes are buffered, so a full disk may show up only at the flush or the close. Both are
    // checked before the rename, or a truncated file could get a library name.
    if (!temporary.flush())
        return std::unexpected(failure("The copy could not be written:", temporary.errorString()));
    temporary.close();
    if (temporary.error() != QFileDevice::NoError)
        return std::unexpected(failure("The copy could not be written:", temporary.errorString()));
    reached(LibraryStep::TemporaryWritten);
    if (!moveWithoutReplacing(temporaryPath, target)) {
        // errno is saved before the message is built, since the calls that look up and convert
        // text may overwrite it.
        const int error = errno;
        return std::unexpected(failure("The copy could not be put in the library:", errnoText(error)));
    }
    cleanup.keep = true;
    return {};
}

// Copies exactly `size` bytes from `read` into the device.
DocumentWriter chunkWriter(qint64 size, const ChunkReader& read)
{
    // The reader is captured by value, so the writer can outlive the arguments it was made from.
    // With fileReader, that copy also keeps the source file open.
    return [size, read](QIODevice& file) -> std::expected<void, QString> {
        // The buffer is no larger than the source needs: 3,000 bytes for a source of 3,000, 1 MiB
        // for one of 5 MiB. An empty source gets one byte and the loop below does not run.
        QByteArray buffer(int(std::min(kChunkSize, std::max<qint64>(size, 1))), Qt::Uninitialized);
        qint64 copied = 0;
        while (copied < size) {
            // The last piece is cut to what is left. With 2,500,000 bytes the requests are
            // 1,048,576, 1,048,576 and 402,848. A reader may give less than asked; the next
            // request then starts where it stopped.
            const qint64 want = std::min<qint64>(buffer.size(), size - copied);
            const auto got = read(buffer.data(), copied, want);
            if (!got)
                return std::unexpected(failure("The original could not be read:", got.error()).message);
            // Zero before `size` is reached means the source has become shorter since it was
            // measured. Leaving the loop lets the length check below report it instead of asking
            // forever.
            if (*got <= 0)
                break;
            if (file.write(buffer.constData(), *got) != *got)
                return std::unexpected(failure("The copy could not be written:", file.errorString()).message);
            copied += *got;
        }
        // A short copy is an error, not a shorter document: with a size of 100 and a reader that
        // ends after 60, the message names 60 of 100. A source that has grown meanwhile is cut at
        // the size measured at the start.
        if (copied != size)
            return std::unexpected(foundation::localizedString("The original ended early: %1 of %2 bytes could be read.")
                                       .arg(QString::number(copied), QString::number(size)));
        return {};
    };
}

// A reader of the whole of one file, chunk by chunk.
std::expected<ChunkReader, LibraryCopyError> fileReader(const QString& path, qint64* size)
{
    // std::function must be copyable and QFile is not, so the copies of the reader share one open
    // file, which closes with the last of them. They share its position as well, which is why each
    // read seeks first.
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

// Moves a file of the caller's to `target`, never over another file. Between two disks a
// rename cannot work: the bytes are copied through a temporary file and the original removed.
std::expected<void, LibraryCopyError> moveIntoPlace(const QString& source, const QString& target)
{
    // The result is not looked at here: if the folder cannot be made, the move below fails and
    // reports the reason.
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (moveWithoutReplacing(source, target))
        return {};
    const int error = errno;
    // Only "different file system" leads on to copying. For any other error, such as a taken name,
    // a copy would not help.
    if (error != EXDEV)
        return std::unexpected(failure("The file could not be put in the library:", errnoText(error)));
    qint64 size = 0;
    const auto read = fileReader(source, &size);
    if (!read)
        return std::unexpected(read.error());
    if (auto written = writeThroughTemporary(target, chunkWriter(size, *read)); !written)
        return written;
    // The original goes last, after the copy is whole under its library name, so a failure before
    // this point leaves the caller's file untouched.
    QFile::remove(source);
    return {};
}

// Reads the names already taken in the library. exitForStoreError must not return, because the
// value is moved out of the result right after it.
LibraryNames loadNames(store::ManagedObjectContext& context)
{
    auto names = LibraryNames::load(context);
    if (!names)
        exitForStoreError(names.error());
    return std::move(*names);
}

// The file is in place under the name of `created`: its record follows, first in the custom
// order. Not saved.
Attachment* insertRecord(store::ManagedObjectContext& context, const QString& name, const QString& ext,
                         const QDateTime& created, bool checked, Folder* folder)
{
    // Reported before the record exists, so that a test can stop the process with a file in place
    // that no record names.
    reached(LibraryStep::FileInPlace);
    auto* record = context.insertNewObject<Attachment>();
    record->setChecked(checked);
    record->setName(name);
    record->setOrderedBy(0);
    record->setCreated(created);
    record->setExt(ext);
    // Without a folder the relation is left unset, which puts the document in the root.
    if (folder)
        folder->addAttachmentsObject(record);
    return record;
}

// What addWrittenFile must know about a record before its creation time is settled. The name is a
// function because that time may change with each attempt, and some names are made from it.
struct NewRecord {
    QString ext;
    std::function<QString(const QDateTime&)> name;
    Folder* folder = nullptr;
    bool checked = false;
    std::optional<qint64> encoding;
};

// A file named by a second of its own is written, then its record inserted and saved. Another
// writer may take that name in the meantime: the next free second is tried then.
std::expected<Attachment*, LibraryCopyError> addWrittenFile(store::ManagedObjectContext& context, const NewRecord& made,
                                                            const DocumentWriter& write)
{
    LibraryNames names = loadNames(context);
    constexpr int kAttempts = 8;
    std::expected<void, LibraryCopyError> written;
    QDateTime created;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The first attempt asks for the current second. A retry starts from the second that was
        // just refused, so it relies on `names` not handing the same one out twice.
        created = names.allocateOwnSecond(made.ext, created.isValid() ? created : QDateTime::currentDateTimeUtc());
        const QString target = MyStringsExp::getFilePathForCreated(created, made.ext);
        written = writeThroughTemporary(target, write);
        // A failure while something exists at the target is taken as a lost race for the name and
        // is worth another second. Any other failure, such as an unreadable source, would repeat
        // itself and ends the loop. After eight attempts the last error is reported. Since a retry
        // calls `write` again with a new empty file, a writer must be able to start over;
        // chunkWriter does, as its offset is local to the call.
        if (written || !QFileInfo::exists(target))
            break;
    }
    if (!written)
        return std::unexpected(written.error());
    Attachment* record = insertRecord(context, made.name(created), made.ext, created, made.checked, made.folder);
    if (made.encoding)
        record->setEncoding(made.encoding);
    saveOrExit(context);
    return record;
}

// Joins a name that is fixed beforehand and a source read in chunks to addWrittenFile. The name
// function ignores the date it is given, so a retry with another second keeps the name.
std::expected<Attachment*, LibraryCopyError> copyIntoLibrary(store::ManagedObjectContext& context, const QString& name,
                                                             const QString& ext, qint64 size, const ChunkReader& read,
                                                             Folder* folder, bool checked = false,
                                                             std::optional<qint64> encoding = std::nullopt)
{
    return addWrittenFile(context, {ext, [name](const QDateTime&) { return name; }, folder, checked, encoding},
                          chunkWriter(size, read));
}

} // namespace

std::expected<Attachment*, LibraryCopyError> copyAssetToLibrary(store::ManagedObjectContext& context,
                                                                const media::Asset& asset, Folder* folder)
{
    const media::AssetRepresentation representation = asset.defaultRepresentation();
    const std::optional<QString> extension = media::assetURLExtension(asset);
    // Checked before anything is written, as the extension is part of the library file's name.
    if (!extension)
        return std::unexpected(failure("The photo's address does not name its file type."));
    const QString ext = extension->toLower();
    // The reader borrows `representation` by reference. That holds because the copy runs to its
    // end inside this call; a copy finished later would need its own.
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
    // Both are needed: the URL gives the extension, the path gives the bytes.
    if (url.isEmpty() || path.isEmpty())
        return std::unexpected(failure("This item has no file that can be copied."));
    // Taken from the asset URL rather than from the local file. Only the last suffix counts and a
    // query is not part of the path, so a URL ending in "song.M4A?id=1" gives "m4a".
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
            // Cannot go negative, because chunkWriter asks only for offsets below the size it was
            // given, which is the size of these same bytes.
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
    // A batch of one ends with exactly one entry, either in `failed` or in `made`, so taking the
    // first of `made` below is valid once `failed` is empty.
    if (!added.failed.isEmpty())
        return std::unexpected(added.failed.first().second);
    return added.made.first();
}

FilesAdded moveFilesIntoLibrary(store::ManagedObjectContext& context, const QList<FileToAdd>& files, Folder* folder,
                                const QDateTime& start)
{
    // One set of names serves the whole batch, so that the files are kept apart from each other as
    // well as from the documents already there.
    LibraryNames names = loadNames(context);
    FilesAdded added;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileToAdd& file = files[i];
        if (!QFileInfo::exists(file.path)) {
            added.failed.append({file.path, failure("The file to add is missing.")});
            continue;
        }
        // Seconds follow the list order: with a start of 10:00:00 the third file asks for
        // 10:00:02, and gets a later one when that is taken. The index also counts files that
        // failed, so their seconds are simply passed over.
        const QDateTime created = names.allocateOwnSecond(file.ext, start.addSecs(i));
        // The move comes before the record, so a file that cannot be moved has no record to take
        // back.
        if (auto moved = moveIntoPlace(file.path, MyStringsExp::getFilePathForCreated(created, file.ext)); !moved) {
            added.failed.append({file.path, moved.error()});
            continue;
        }
        added.made.append(insertRecord(context, file.name, file.ext, created, false, folder));
    }
    // With nothing added there is nothing to save, and other pending changes in the context stay
    // as they are.
    if (!added.made.isEmpty())
        saveOrExit(context);
    return added;
}

std::expected<Attachment*, LibraryCopyError> copyFileIntoLibrary(store::ManagedObjectContext& context, const QString& path,
                                                                 const QString& name, const QString& ext, Folder* folder)
{
    qint64 size = 0;
    const auto read = fileReader(path, &size);
    if (!read)
        return std::unexpected(read.error());
    return copyIntoLibrary(context, name, ext, size, *read, folder);
}

// `write` may be called several times, each time with a new empty file, when another writer takes
// the chosen name. It must produce the whole content on every call.
std::expected<Attachment*, LibraryCopyError> writeNewDocument(store::ManagedObjectContext& context,
                                                              const WrittenDocument& document, const DocumentWriter& write)
{
    return addWrittenFile(context, {document.ext, document.name, document.folder, false, std::nullopt}, write);
}

std::expected<Attachment*, LibraryCopyError> adoptReceivedFile(store::ManagedObjectContext& context, const ReceivedFile& file)
{
    const QString fileName = QFileInfo(file.path).fileName();
    // The paths are compared as text, so the receiver must have built its path with
    // getFilePathForCreated from the same time and extension; another spelling of the same place
    // is refused. A refused file is deleted, because the caller has handed it over.
    if (!QFileInfo(file.path).isFile() || file.path != MyStringsExp::getFilePathForCreated(file.created, file.ext)) {
        QFile::remove(file.path);
        return std::unexpected(failure("The received file is not where the library keeps its files."));
    }
    // The receiver looked only for a file in the way; a document of another type, or a record
    // whose file is missing, may hold the same second.
    auto records = LibraryNames::recordNames(context);
    if (!records)
        exitForStoreError(records.error());
    // The received file is left out of the taken names. Otherwise it would block its own second
    // and be moved to another one every time.
    QStringList entries;
    if (const auto listing = foundation::listDirectory(foundation::documentsDirectory()))
        for (const foundation::DirectoryEntry& entry : listing->entries)
            if (entry.name != fileName)
                entries << entry.name;
    LibraryNames names = LibraryNames::fromRecordNames(records->names, entries);
    const QDateTime created = names.allocateOwnSecond(file.ext, file.created);
    // An unchanged second means the file already has its final name and just needs its record.
    if (created != file.created) {
        if (auto moved = moveIntoPlace(file.path, MyStringsExp::getFilePathForCreated(created, file.ext)); !moved) {
            QFile::remove(file.path);
            return std::unexpected(moved.error());
        }
    }
    Attachment* record = insertRecord(context, file.name, file.ext, created, true, nullptr);
    saveOrExit(context);
    return record;
}

FilesAdded importFilesIntoLibrary(store::ManagedObjectContext& context, LibraryNames& names, const QList<FileToAdd>& files,
                                  const QDateTime& start)
{
    // Record i belongs to file i. The first loop skips no file, not even a missing one, because
    // the second loop pairs the two lists by index.
    QList<Attachment*> records;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileToAdd& file = files[i];
        auto* record = context.insertNewObject<Attachment>();
        record->setChecked(false);
        record->setName(file.name);
        record->setOrderedBy(0);
        record->setExt(file.ext);
        record->setCreated(names.allocateOwnSecond(file.ext, start.addSecs(i)));
        records.append(record);
    }
    FilesAdded added;
    if (records.isEmpty())
        return added;
    // One transaction for the batch, then the moves.
    saveOrExit(context);
    reached(LibraryStep::RecordsSaved);
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The target is worked out from the saved record, so file and record agree on the name
        // even where allocateOwnSecond chose a later second than the one asked for.
        if (auto moved = moveIntoPlace(files[i].path, MyStringsExp::getFilePathForAttachment(*records[i])); !moved) {
            // A record without its file would be shown forever and the file imported again at
            // every activation: the record goes.
            added.failed.append({files[i].path, moved.error()});
            // The deletion takes effect in the store with the save after the loop. The entry stays
            // in `records`, so the indexes of the later files do not shift.
            context.deleteObject(records[i]);
            continue;
        }
        reached(LibraryStep::FileMoved);
        added.made.append(records[i]);
    }
    // A second save is needed only to take back the records of files that could not be moved.
    if (!added.failed.isEmpty())
        saveOrExit(context);
    return added;
}

// Uses the same move as the import, so it answers false and leaves the file at `path` when
// something already holds the record's file name.
bool giveFileBackToRecord(const Attachment& record, const QString& path)
{
    return bool(moveIntoPlace(path, MyStringsExp::getFilePathForAttachment(record)));
}

std::expected<void, LibraryCopyError> replaceLibraryFile(const QString& path, const FileWriter& write)
{
    const QFileInfo target(path);
    // The extension stays: writers that pick their format by the name see the document's own.
    QTemporaryFile temporary(target.absolutePath() + QLatin1Char('/') + kTemporaryPrefix + QStringLiteral("XXXXXX.") +
                             target.suffix());
    // Opening creates the file and so reserves a unique name. Auto-removal stays on here, unlike
    // in writeThroughTemporary, and cleans up on every early return.
    if (!temporary.open())
        return std::unexpected(failure("The library folder cannot be written:", temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    // Closed because the writer gets a path, not a device, and opens the file itself. The steps
    // after this go by path as well.
    temporary.close();
    if (auto written = write(temporaryPath); !written)
        return std::unexpected(LibraryCopyError{written.error()});
    // A writer that reports success but leaves an empty file, or none at all, must not wipe out
    // the original. The size is 0 in both cases.
    if (QFileInfo(temporaryPath).size() <= 0)
        return std::unexpected(failure("Nothing was written."));
    // A plain rename, since replacing is the aim here. It swaps the file in one step, so a reader
    // opening `path` finds either the old content or the new.
    if (::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        return std::unexpected(failure("The file could not be replaced:", errnoText(error)));
    }
    // The hidden name is gone after the rename, so there is nothing left for the destructor to
    // remove.
    temporary.setAutoRemove(false);
    return {};
}

// Goes by the name prefix alone and cannot tell a leftover from the temporary file of an add in
// progress, which it would delete too. That is why it must run before the first add.
void removeInterruptedWrites()
{
    // At every start, before the first frame: a library of 100,000 files is passed over by name.
    const auto listing = foundation::listDirectory(foundation::documentsDirectory(),
                                                   std::string_view(kTemporaryPrefix.data(), kTemporaryPrefix.size()));
    // Without a listing nothing is removed; the leftovers are hidden and can wait for the next
    // start.
    if (!listing)
        return;
    for (const foundation::DirectoryEntry& entry : listing->entries)
        if (entry.type == foundation::DirectoryEntry::Type::File)
            QFile::remove(foundation::documentsDirectory() + QLatin1Char('/') + entry.name);
}

QStringList deleteDocuments(store::ManagedObjectContext& context, const QList<Attachment*>& documents,
                            const std::function<void()>& beforeSave)
{
    // The paths are gathered before the deletion because they are worked out from the records,
    // which are no longer there to ask once the save is done.
    QStringList paths;
    for (Attachment* document : documents) {
        paths << MyStringsExp::getFilePathForAttachment(*document);
        if (Folder* folder = document->folder())
            folder->removeAttachmentsObject(document);
        context.deleteObject(document);
    }
    // Runs before the save so that the caller's own changes are stored together with the deletion,
    // or not at all.
    if (beforeSave)
        beforeSave();
    // The file goes once the store no longer names it: a failed save ends the process with both
    // in place, and a crash after it leaves a file the import scan takes in.
    saveOrExit(context);
    reached(LibraryStep::RecordsSaved);
    QStringList kept;
    for (const QString& path : std::as_const(paths)) {
        // A file that is already missing counts as removed, so a record without a file can be
        // deleted without an error.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            std::fprintf(stderr, "tessadrive: cannot remove %s\n", qPrintable(path));
            kept << path;
        }
    }
    return kept;
}

std::optional<LibraryCopyError> deleteDocument(store::ManagedObjectContext& context, Attachment* document)
{
    const QStringList kept = deleteDocuments(context, {document});
    if (kept.isEmpty())
        return std::nullopt;
    // An error here does not mean that the document is still there: its record is gone and saved,
    // and only the file stayed behind.
    return failure("The document is deleted, but its file could not be removed:", kept.first());
}

// Passing nullptr turns the reports off again.
void setLibraryStepObserver(LibraryStepObserver observer) { g_stepObserver = observer; }

TypedFileName typedFileName(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to an earlier part of the text: in "v1.2/notes" the dot
    // is at 2 and the slash at 4, so there is no extension. Without a slash its index is -1 and
    // any dot passes.
    if (dot < 0 || dot < slash)
        return {text, QString()};
    // "Report.PDF" gives "Report" and "pdf", "a.tar.gz" gives "a.tar" and "gz". A text that starts
    // with its only dot, like ".txt", gives an empty name.
    return {text.left(dot), text.mid(dot + 1).toLower()};
}

std::expected<bool, LibraryCopyError> renameAttachment(store::ManagedObjectContext& context, Attachment& document,
                                                       const QString& text)
{
    const TypedFileName typed = typedFileName(text);
    // The typed extension is already in lower case, so typing "Report.PDF" for a document stored
    // as "Report" and "pdf" changes nothing and saves nothing.
    if (typed.name == document.name() && typed.ext == document.ext())
        return false;
    if (typed.ext != document.ext()) {
        const QString from = MyStringsExp::getFilePathForAttachment(document);
        // The creation time stays, so the new path differs from the old one in its extension
        // alone.
        const QString to = MyStringsExp::getFilePathForCreated(document.created(), typed.ext);
        // The record names its file by its extension. The file takes its new name beside the
        // old one until the record is saved: a crash in between leaves a spare file, never a
        // record whose file is gone.
        bool linked = false;
        // A document whose file is missing can still be renamed; then only its record changes.
        if (QFileInfo::exists(from)) {
            const QByteArray source = QFile::encodeName(from);
            const QByteArray target = QFile::encodeName(to);
            linked = ::link(source.constData(), target.constData()) == 0;
            // EEXIST means another file holds the new name, and the rename stops there. Any other
            // failure is taken as a file system without hard links, and the file is moved instead.
            // `linked` then stays false, as there is no old name to remove later. In both cases
            // errno is from the call that failed last.
            if (!linked && (errno == EEXIST || !moveWithoutReplacing(from, to))) {
                const int error = errno;
                return std::unexpected(failure("The file could not be renamed:", errnoText(error)));
            }
            reached(LibraryStep::FileInPlace);
        }
        document.setExt(typed.ext);
        document.setName(typed.name);
        saveOrExit(context);
        reached(LibraryStep::RecordsSaved);
        // The old name goes only after the save. Until then both names lead to the same file, so
        // the record finds it whichever extension the store holds.
        if (linked)
            ::unlink(QFile::encodeName(from).constData());
        return true;
    }
    // The path depends on the creation time and the extension, not on the name, so the file is not
    // touched here.
    document.setName(typed.name);
    saveOrExit(context);
    return true;
}

void moveDocumentToFolder(Attachment* document, Folder* target)
{
    // The old folder lets go of the document before the new one takes it, so it is not listed in
    // both. For the root there is no list to join, and the setFolder call at the end records the
    // null folder.
    if (Folder* old = document->folder())
        old->removeAttachmentsObject(document);
    if (target)
        target->addAttachmentsObject(document);
    document->setFolder(target);
}
