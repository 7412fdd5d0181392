#pragma once
// The long ZIP jobs of the archive screens: extracting a whole archive into the library, and
// compressing documents into a new archive document. Each runs on a worker behind the archive
// screens' busy alert, touching files only; the library receives the results on the main
// thread, and the job ends at the library list.
#include "platform/store/RecordRef.h"
#include "readers/ArchiveWork.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Attachment;
class Folder;
namespace ui {
class ViewController;
}

namespace zipjobs {

// An archive document as the jobs read it: its library file, and the name messages give it.
struct ArchiveFile {
    QString path;
    QString shownName; // the document's name and extension as the library lists it, never the file's
};
ArchiveFile archiveFileOf(const Attachment& document);
// Why the archive cannot be opened, naming it by its shown name.
QString openFailure(const ArchiveFile& archive);

// What an extraction left in the work folder and what went wrong on the way.
struct Extracted {
    bool opened = false;
    bool complete = false; // every entry written
    // Set when nothing was extracted for the sizes the archive declares: they do not fit, or
    // they are large and were not allowed.
    std::optional<archivework::SizeCheck> held;
    QStringList failures;  // one line per failed entry, naming it
    QStringList files;     // what the work folder holds now, in the order the folder lists it
};
// Worker: every entry of the archive into a fresh work folder; `largeAllowed` once the user said
// yes to a large archive.
Extracted unZipThread(const ArchiveFile& archive, const QString& password, bool largeAllowed = false);

// What extracting one entry left in the work folder.
struct ExtractedEntry {
    QString file; // empty when nothing was written
    std::optional<archivework::SizeCheck> held;
    QStringList failures;
};
// Worker: the file entry listed as `name` into the work folder (not emptied first).
ExtractedEntry unZipEntryThread(const ArchiveFile& archive, const QString& password, const QString& name,
                                bool largeAllowed = false);

struct ZipSource {
    QString path;
    QString entryName;
};
struct Compressed {
    bool complete = false;
    QStringList failures;
};
// Worker: a new archive at `target` with one entry per source. Only an archive that holds every
// source stays at `target`.
Compressed zipThread(const QString& target, const QList<ZipSource>& sources, const QString& password);

// The entry a document is compressed under: its name, a dot and its extension.
QString entryNameFor(const Attachment& document);
// The entry of the `counter`-th checked document: "Report_001.pdf".
QString selectedEntryName(const Attachment& document, int counter);

// Main thread: the archive behind the "Decompressing" alert; the extracted files become
// documents of `folder`. What does not fit is refused, and a large archive is asked about first
// (Cancel leaves the screen as it was).
void unZip(ui::ViewController& screen, archivework::BusyAlert& busy, const ArchiveFile& archive,
           const QString& password, const store::RecordRef<Folder>& folder, bool largeAllowed = false);
// Main thread: the one entry behind the "Decompressing" alert, as a document of `folder`, with
// the same checks of its size. The screen stays when nothing was made.
void unZipEntry(ui::ViewController& screen, archivework::BusyAlert& busy, const ArchiveFile& archive,
                const QString& password, const QString& name, const store::RecordRef<Folder>& folder,
                bool largeAllowed = false);
// Main thread: the sources behind the "Compressing" alert; the archive becomes the document
// `name`.zip of `folder`.
void zip(ui::ViewController& screen, archivework::BusyAlert& busy, const QList<ZipSource>& sources,
         const QString& password, const QString& name, const store::RecordRef<Folder>& folder);

} // namespace zipjobs
