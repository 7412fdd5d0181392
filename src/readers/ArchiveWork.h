#pragma once
// What the archive jobs share: the one work folder they extract into, the confinement of an
// entry's stored name to that folder (ArchiveWorkNames.h), the check of what an archive declares
// it expands to against the free space, their own modal busy alert, and the import of what a
// job left in the work folder as new documents of the library.
//
// A job extracts on a worker, touching only files; the import runs on the main thread. The busy
// alert is modal, so two jobs never share the work folder at once.
#include "formats/ArchiveWorkNames.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

namespace store {
class ManagedObjectContext;
}
namespace ui {
class AlertView;
class AlertViewDelegate;
class TableView;
class TableViewCell;
} // namespace ui
class Attachment;
class Folder;

namespace archivework {

// "TempUnZip" in the temporary directory.
QString workFolderPath();
// Removes the work folder and makes it again, empty; answers its path or why it cannot be made.
[[nodiscard]] std::expected<QString, QString> makeFreshWorkFolder();

// Every file below `folder`, in the order the file system lists them, folders left out.
QStringList filesBelow(const QString& folder);

// The document name and extension of a file name: the extension is what follows the last dot,
// lower-cased; a name whose only dot leads it (".profile") has no extension.
struct DocumentName {
    QString name;
    QString ext;
};
DocumentName documentNameForFile(const QString& fileName);

struct ImportOutcome {
    QList<Attachment*> made;
    QStringList failures; // one line for the user per file that did not become a document
};

// Main thread: each file becomes a document of `folder` (nullptr: the root), the i-th with
// `created` at least now plus i seconds and never on a second another document's file uses; the
// file moves into the library. A file that cannot be moved leaves no record behind and is
// reported. One save for the whole batch.
ImportOutcome importFiles(store::ManagedObjectContext& context, const QStringList& files, Folder* folder);

// What an archive says its files take once extracted, and take in the archive.
struct DeclaredSize {
    quint64 unpacked = 0;
    quint64 packed = 0;
    // Saturates: a hostile listing must not add up to a small total.
    void add(quint64 unpackedBytes, quint64 packedBytes);
};

enum class SizeVerdict { Fits, Ask, DoesNotFit };

// Whether files that declare `declared` may be extracted where `available` bytes are free: not
// when they do not fit; only after asking when they are large (over 1 GiB) or expand far
// beyond what they take in the archive (200 times, from 16 MiB on), as archives made to fill a
// disk do. Small files that pack well are no threat and are never asked about.
SizeVerdict judgeDeclaredSize(const DeclaredSize& declared, qint64 available);

struct SizeCheck {
    SizeVerdict verdict = SizeVerdict::Fits;
    DeclaredSize declared;
    qint64 available = 0;
};
// Any thread: the verdict for extracting into the work folder and moving into the library,
// against the smaller free space of the two (they may lie on different disks).
SizeCheck checkDeclaredSize(const DeclaredSize& declared);
// "It expands to 1.5 GB, but only 800.00 MB are free."
QString sizeRefusal(const SizeCheck& check);
// Main thread: asks with the sizes whether to go on, "Cancel" or "Extract"; `extract` runs on
// "Extract" while `owner` lives.
void askToExtractLarge(QObject* owner, const SizeCheck& check, std::function<void()> extract);

// The archive screens' own busy alert: `title` over "Please wait..." with a large spinner and
// no buttons. It is not the shared tracked alert, so it never holds up that one.
class BusyAlert {
public:
    void show(const QString& title);
    void dismiss();
    bool isShowing() const { return !m_alert.isNull(); }

private:
    QPointer<ui::AlertView> m_alert;
};

// One entry as the contents screens show it: a "FolderCell" row of subtitle style with the
// name and its folder path; a folder's detail is its date, a file's its unpacked and packed
// sizes and its date, under the icon of its type.
struct EntryRow {
    QString name;
    bool isFolder = false;
    qint64 size = 0;
    qint64 packedSize = 0;
    QDateTime time;
};
ui::TableViewCell* entryCell(ui::TableView& tableView, const EntryRow& row);
QString entryDetail(const EntryRow& row);

// "Extract file?" with "NO" and "YES", carrying the row as its tag.
void askToExtract(ui::AlertViewDelegate* delegate, int row);

} // namespace archivework
