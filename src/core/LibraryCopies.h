#pragma once
// The one way documents come into the library and leave it: every screen, connector and job
// adds, deletes, renames, duplicates and files documents through these functions, never by
// inserting a record or touching a library file itself.
//
// An add is all or nothing: the bytes reach a hidden temporary file of the library folder, a
// rename gives it the name of its `created` second (one no other document holds, whatever its
// extension), then the record is inserted and saved; a failure at any step leaves neither a
// record nor a file. A delete removes the record and saves before the file goes, so a process
// stopped in between leaves a file the next import scan takes in, never a record without its
// file. A rename ends with the record and its file moved together, or with neither changed.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <expected>
#include <functional>

namespace store {
class ManagedObjectContext;
}
namespace media {
class Asset;
class MediaItem;
} // namespace media

class Attachment;
class Folder;
class LibraryNames;
class QIODevice;

struct LibraryCopyError {
    QString message; // a sentence for the user
};

// A new document in `folder` (nullptr: the root) with the bytes of the asset's default
// representation, named by the asset's date name, its extension the lower-cased text after
// "ext=" of the representation's URL.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> copyAssetToLibrary(store::ManagedObjectContext& context,
                                                                              const media::Asset& asset, Folder* folder);

// A new document in `folder` with the item's file as it is, so it plays as the item does;
// named by the item's title, its extension the lower-cased extension of the asset URL's path.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError>
copyMediaItemToLibrary(store::ManagedObjectContext& context, const media::MediaItem& item, Folder* folder);

// A new document in `folder` (nullptr: the root) whose file holds `bytes`, with `encoding`
// stored when given. Saved; on failure neither a record nor a file is left.
struct NewDocument {
    QString name;
    QString ext;
    QByteArray bytes;
    std::optional<qint64> encoding;
};
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> addNewDocument(store::ManagedObjectContext& context,
                                                                          const NewDocument& document, Folder* folder);

// A copy of `source` named `name` as typed, in the source's folder, checked as the source is,
// with a new creation time and a byte-identical file of its own. Saved.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError>
duplicateAttachment(store::ManagedObjectContext& context, const Attachment& source, const QString& name);

// A new document in `folder` whose file is `path`, moved into the library (never over another
// file). Saved; on failure neither a record nor a moved file is left.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> moveFileIntoLibrary(store::ManagedObjectContext& context,
                                                                               const QString& path, const QString& name,
                                                                               const QString& ext, Folder* folder);

// The same with `path` copied, the original left where it is.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> copyFileIntoLibrary(store::ManagedObjectContext& context,
                                                                               const QString& path, const QString& name,
                                                                               const QString& ext, Folder* folder);

// A new document in `folder` whose bytes `write` puts into the device it is given (a file not
// yet in the library's sight); an error it answers is a sentence for the user. The name is
// made from the `created` the document gets. Saved; on failure neither a record nor a file.
using DocumentWriter = std::function<std::expected<void, QString>(QIODevice& file)>;
struct WrittenDocument {
    QString ext;
    std::function<QString(const QDateTime& created)> name;
    Folder* folder = nullptr;
};
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> writeNewDocument(store::ManagedObjectContext& context,
                                                                            const WrittenDocument& document,
                                                                            const DocumentWriter& write);

// A file a receiver has already put into the library folder under a name of its own choosing
// (`created` and `ext`, as a library file is named) becomes a checked root document. When
// another document holds that second the file moves to a free one first. Saved; on failure
// the file is removed and no record is left.
struct ReceivedFile {
    QString path;
    QString name;
    QString ext;
    QDateTime created;
};
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> adoptReceivedFile(store::ManagedObjectContext& context,
                                                                             const ReceivedFile& file);

// Files moved into the library as new documents of `folder`, in the order given: the i-th takes a
// `created` of at least `start` plus i seconds. A file that cannot be moved leaves no record
// and is reported by its path; the others stay. One save for the whole batch.
struct FileToAdd {
    QString path;
    QString name;
    QString ext;
};
struct FilesAdded {
    QList<Attachment*> made;
    QList<std::pair<QString, LibraryCopyError>> failed; // the path and why
};
FilesAdded moveFilesIntoLibrary(store::ManagedObjectContext& context, const QList<FileToAdd>& files, Folder* folder,
                                const QDateTime& start);

// The import scan's batch, named from `names`: the records first, in one save, then the files
// moved to their names. A scan stopped between the two leaves records whose files still have
// their old names, which the next scan gives back (giveFileBackToRecord) rather than importing
// them twice. A file that cannot move takes its record with it and is reported.
FilesAdded importFilesIntoLibrary(store::ManagedObjectContext& context, LibraryNames& names, const QList<FileToAdd>& files,
                                  const QDateTime& start);

// A record a stopped scan saved gets its file, still under its old name at `path`.
bool giveFileBackToRecord(const Attachment& record, const QString& path);

// The library file at `path` replaced by the one `write` makes at the path it is given (a hidden
// file beside it), renamed over the original only once written whole; on any failure the
// original stays byte for byte and the hidden file goes. Touches no record: safe on a worker.
using FileWriter = std::function<std::expected<void, QString>(const QString& path)>;
[[nodiscard]] std::expected<void, LibraryCopyError> replaceLibraryFile(const QString& path, const FileWriter& write);

// Removes the hidden temporary files an add stopped in the middle left in the library folder.
// For the start of the program, before anything adds a document.
void removeInterruptedWrites();

// Deletes documents: their records go and are saved (with whatever `beforeSave` changes as
// well), then their files. A file that cannot be removed is named on the console and in the
// answer, and left for the import scan; no record ever outlives its file.
QStringList deleteDocuments(store::ManagedObjectContext& context, const QList<Attachment*>& documents,
                            const std::function<void()>& beforeSave = {});
// One document the same way; the answer is a sentence for the user when its file stayed.
std::optional<LibraryCopyError> deleteDocument(store::ManagedObjectContext& context, Attachment* document);

// The points inside an add or a delete where a crash test stops the process.
enum class LibraryStep {
    TemporaryWritten, // every byte in the hidden temporary file, not yet renamed
    FileInPlace,      // the file under its library name, the record not saved
    RecordsSaved,     // an import's records or a delete saved, the files not yet moved or removed
    FileMoved,        // one file of an import batch moved, the others not yet
};
using LibraryStepObserver = void (*)(LibraryStep step);
void setLibraryStepObserver(LibraryStepObserver observer);

// The name and extension typed as one text ("Report.pdf"): the extension is what follows the
// last dot, lower-cased as every extension of the library is; no dot, no extension.
struct TypedFileName {
    QString name;
    QString ext;
};
TypedFileName typedFileName(const QString& text);

// Renames `document` to the typed text; a new extension moves its file to the name that
// extension gives. Saved. Answers whether anything changed.
[[nodiscard]] std::expected<bool, LibraryCopyError> renameAttachment(store::ManagedObjectContext& context,
                                                                     Attachment& document, const QString& text);

// Puts a document into `target` (nullptr: the root), out of the folder it was in. Its file
// stays where it is: a library path does not depend on the folder. Not saved.
void moveDocumentToFolder(Attachment* document, Folder* target);
