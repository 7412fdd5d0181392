#pragma once
// The Actions screen's work on many documents at once: deleting the checked ones, checking and
// unchecking, one archive of the whole library, and copying the checked pictures into the photo
// library. The store and the screens are touched on the main thread only; archiving and decoding
// run on workers and touch files only.
#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class ManagedObjectContext;
}
namespace ui {
class ViewController;
}
class Attachment;
class Folder;

namespace BulkOperations {

// Every checked document of every folder, with its file, in one save; answers how many records
// went (a document whose file is already missing counts too). The files go once the save has
// succeeded, so no record is ever left without its file.
int deleteSelected(store::ManagedObjectContext& context);
// One document and its file, saved.
void deleteAttachment(store::ManagedObjectContext& context, Attachment* attachment);

// Checking marks the documents of `folder` (nullptr: the root's); unchecking clears every
// document of every folder. The flags reach the store with the next save.
void fetchData(store::ManagedObjectContext& context, bool check, Folder* folder);

// Worker: a new archive at `target` with each source under its entry name. An addition that
// fails leaves the others in; only an archive that could not be made or finished is removed.
struct ZipAllSource {
    QString path;
    QString entryName;
};
struct ZipAllResult {
    bool finished = false;
    QStringList failed; // the entry names that are missing from the archive
    QStringList lines;  // why, one line each
};
ZipAllResult zipAllThread(const QString& target, const QList<ZipAllSource>& sources);

// Every document of the library, by `orderedBy`, as "New Archive All.zip" in `folder`, behind
// the "Compressing" alert; then `screen` leaves.
void zipAll(ui::ViewController& screen, Folder* folder);

// The checked png, gif, jpg and jpeg documents, by `orderedBy`, into the saved-photos album,
// behind the shared "Processing" alert; then `screen` leaves. Pictures that could not be
// copied are counted and told.
void saveToPhotoLibrary(ui::ViewController& screen);

} // namespace BulkOperations
