#pragma once
// Copies of photo-library items, music items and documents into the library as new documents,
// and renames of documents. A copy is all or nothing: it ends with a saved document whose file
// holds every byte of the original, or with an error and neither a record nor a file; a rename
// ends with the record and its file moved together, or with neither changed.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <expected>

namespace store {
class ManagedObjectContext;
}
namespace media {
class Asset;
class MediaItem;
} // namespace media

class Attachment;
class Folder;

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
