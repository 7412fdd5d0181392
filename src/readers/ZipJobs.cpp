/*
 * Runs ZIP work for a screen: extracting everything, extracting one entry, or packing files into a
 * new archive. Each job has a worker function that touches files and returns a plain result, and a
 * finishing function that changes the library and shows alerts. unZip, unZipEntry and zip join the
 * two around a busy alert. Extraction first weighs the declared sizes; a large archive comes back
 * as `held`, the user is asked, and on consent the same job runs again with large archives
 * allowed.
 */
#include "readers/ZipJobs.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "formats/ZipArchive.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "readers/ArchiveWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace zipjobs {

namespace {

using foundation::localizedString;

// Gathers the archive's failure texts on the worker, for one alert on the main thread.
struct CollectedFailures : ZipArchiveDelegate {
    // Filled and read on the worker within one job, then copied into the result, so no locking is
    // needed.
    QStringList lines;
    void failureText(const QString& text) override { lines << text; }
};

// A new archive is written beside the library, and moves in only once it is whole: a broken
// one never becomes a document.
QString workArchivePath() { return QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("TempZip.zip")); }

void showAlert(const QString& title, const QStringList& lines)
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, lines.join(QLatin1Char('\n')));
}

void returnToLibrary(ui::ViewController& screen)
{
    if (ui::NavigationController* navigation = screen.navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// Nothing when the files (every file, or the file entry `name`) may be extracted now; else the
// check that holds them back. The sizes come from the central directory alone, and the
// extraction stops any entry that writes more than it declared.
std::optional<archivework::SizeCheck> sizeHold(const QString& archivePath, const QString& name, bool largeAllowed)
{
    ZipArchive archive;
    if (!archive.openForReading(archivePath))
        return std::nullopt; // the extraction says why
    QList<ZipEntry> entries;
    archive.getZipFileContents(entries);
    archivework::DeclaredSize declared;
    for (const ZipEntry& entry : entries) {
        // Folders count for nothing. With a name given, just the first matching file is added, so
        // a huge neighbour does not hold back a small entry.
        if (entry.isDirectory || (!name.isNull() && entry.name != name))
            continue;
        declared.add(entry.size, entry.compressed_size);
        if (!name.isNull())
            break;
    }
    const archivework::SizeCheck check = archivework::checkDeclaredSize(declared);
    // `largeAllowed` lifts only the Ask verdict. An archive refused outright stays held even after
    // the user agreed to a large one.
    if (check.verdict == archivework::SizeVerdict::Fits || (check.verdict == archivework::SizeVerdict::Ask && largeAllowed))
        return std::nullopt;
    return check;
}

// Puts the question about a large archive; answers whether it did. `again` runs the job anew,
// with large archives allowed.
bool askedAboutSize(ui::ViewController& screen, const std::optional<archivework::SizeCheck>& held,
                    std::function<void()> again)
{
    // False for a refusal as well as for no hold, so the caller goes on to its finishing function,
    // which shows the refusal.
    if (!held || held->verdict != archivework::SizeVerdict::Ask)
        return false;
    archivework::askToExtractLarge(&screen, *held, std::move(again));
    return true;
}

void finishUnZip(const Extracted& extracted, Folder* folder)
{
    // Must come first: a held archive was not opened, and would otherwise be reported as a failure
    // with no lines.
    if (extracted.held)
        return showAlert(localizedString("Fail Extracting Zip!"), {archivework::sizeRefusal(*extracted.held)});
    QStringList lines = extracted.failures;
    // Files are imported even when the extraction was incomplete, so the good entries of a partly
    // damaged archive still arrive.
    if (store::ManagedObjectContext* context = applicationContext(); context && !extracted.files.isEmpty())
        lines += archivework::importFiles(*context, extracted.files, folder).failures;
    // The failure title is for an archive that did not open or did not extract completely. When
    // only the import had trouble, the lines appear without a title.
    if (!extracted.opened || !extracted.complete)
        showAlert(localizedString("Fail Extracting Zip!"), lines);
    else if (!lines.isEmpty())
        showAlert(QString(), lines);
}

// Answers whether the entry became a document.
bool finishUnZipEntry(const ExtractedEntry& extracted, Folder* folder)
{
    if (extracted.held) {
        showAlert(localizedString("Fail Extracting Zip!"), {archivework::sizeRefusal(*extracted.held)});
        return false;
    }
    QStringList lines = extracted.failures;
    store::ManagedObjectContext* context = applicationContext();
    if (!extracted.file.isEmpty() && context) {
        const archivework::ImportOutcome outcome = archivework::importFiles(*context, {extracted.file}, folder);
        // One file went in, so anything made means success, and unZipEntry may leave the screen.
        if (!outcome.made.isEmpty())
            return true;
        lines += outcome.failures;
    }
    // The extracted file did not become a document, so it is not left behind in the work folder.
    QFile::remove(extracted.file);
    showAlert(localizedString("Fail Extracting Zip!"), lines);
    return false;
}

void finishZip(const Compressed& compressed, const QString& work, const QString& name, Folder* folder)
{
    QStringList lines = compressed.failures;
    store::ManagedObjectContext* context = applicationContext();
    if (compressed.complete && context) {
        // On success the archive has moved out of the temporary folder and nothing remains to
        // tidy. Every other way out of this function deletes it and shows why.
        const auto made = moveFileIntoLibrary(*context, work, name, QStringLiteral("zip"), folder);
        if (made)
            return;
        lines << made.error().message;
    }
    QFile::remove(work);
    showAlert(localizedString("Fail Create Zip!"), lines);
}

} // namespace

// Plain strings that can be copied to a worker, which then has no need of the record.
ArchiveFile archiveFileOf(const Attachment& document)
{
    return {MyStringsExp::getFilePathForAttachment(document), MyStringsExp::getFileNameForAttachment(document)};
}

QString openFailure(const ArchiveFile& archive)
{
    // A trial open separates two causes: if the system can read the file, its content is at fault;
    // if not, the system's own reason is given.
    QFile file(archive.path);
    const QString why = file.open(QIODevice::ReadOnly) ? localizedString("it is damaged or not a ZIP archive")
                                                        : file.errorString();
    return localizedString("\u201c%1\u201d cannot be opened: %2").arg(archive.shownName, why);
}

// Worker side of unZip. An early return leaves `opened` unset by this function, and finishUnZip
// tells the cases apart by `held`, `opened` and `complete`.
Extracted unZipThread(const ArchiveFile& archive, const QString& password, bool largeAllowed)
{
    const QString& archivePath = archive.path;
    Extracted extracted;
    // The assignment is intended: `held` is stored and tested at once. It stands before the work
    // folder is prepared, so a held archive writes nothing.
    if ((extracted.held = sizeHold(archivePath, QString(), largeAllowed)))
        return extracted;
    const auto work = archivework::makeFreshWorkFolder();
    if (!work) {
        extracted.failures << work.error();
        return extracted;
    }
    // Declared before `zip`, which keeps a pointer to it, so that it is destroyed after it.
    CollectedFailures failures;
    ZipArchive zip(&failures);
    if (!zip.openForReading(archivePath, password)) {
        extracted.failures << openFailure(archive);
        return extracted;
    }
    extracted.opened = true;
    extracted.complete = zip.extractAll(*work, true).has_value();
    zip.closeForReading();
    extracted.failures = failures.lines;
    // Taken from the disk and not from the archive's answer, so files written before a failure are
    // found as well.
    extracted.files = archivework::filesBelow(*work);
    return extracted;
}

ExtractedEntry unZipEntryThread(const ArchiveFile& archive, const QString& password, const QString& name,
                                bool largeAllowed)
{
    const QString& archivePath = archive.path;
    ExtractedEntry extracted;
    if ((extracted.held = sizeHold(archivePath, name, largeAllowed)))
        return extracted;
    // Unlike unZipThread, this does not ask for a fresh folder; it only makes sure that the folder
    // exists.
    const QString work = archivework::workFolderPath();
    QDir().mkpath(work);
    CollectedFailures failures;
    ZipArchive zip(&failures);
    if (!zip.openForReading(archivePath, password)) {
        extracted.failures << openFailure(archive);
        return extracted;
    }
    const auto written = zip.unzipSingleFile(name, work, true);
    zip.closeForReading();
    extracted.failures = failures.lines;
    // The thrown-back error is used only if the archive reported nothing itself, so one failure
    // does not appear twice. `file` stays empty on failure, which finishUnZipEntry tests.
    if (written)
        extracted.file = *written;
    else if (extracted.failures.isEmpty())
        extracted.failures << written.error().message;
    return extracted;
}

Compressed zipThread(const QString& target, const QList<ZipSource>& sources, const QString& password)
{
    Compressed compressed;
    CollectedFailures failures;
    ZipArchive archive(&failures);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The target has a fixed name, so one left by an interrupted run is cleared before the new
    // archive is begun.
    QFile::remove(target);
    if (auto created = archive.create(target, password); !created) {
        compressed.failures << created.error().message;
        return compressed;
    }
    bool allAdded = true;
    // addFile stands before `&& allAdded` so that it runs for each source. If the second of three
    // fails, the third is still tried and its failure is reported too, while `allAdded` stays
    // false.
    for (const ZipSource& source : sources)
        allAdded = archive.addFile(source.path, source.entryName).has_value() && allAdded;
    // The archive is finished even after a failed source, and the result then counts as incomplete
    // and is deleted below.
    const auto finished = archive.finish();
    compressed.failures = failures.lines;
    if (!finished)
        compressed.failures << finished.error().message;
    compressed.complete = allAdded && finished.has_value();
    if (!compressed.complete)
        QFile::remove(target);
    return compressed;
}

// Name "report" with extension "pdf" gives "report.pdf"; without an extension there is no trailing
// dot.
QString entryNameFor(const Attachment& document)
{
    return document.ext().isEmpty() ? document.name() : document.name() + QLatin1Char('.') + document.ext();
}

// The counter is padded to three digits and not cut: 7 gives "report_007.pdf", 1234 gives
// "report_1234.pdf". It keeps documents with equal names apart. The number is filled into "_%1"
// alone, so a "%1" in the document's name is left as it is.
QString selectedEntryName(const Attachment& document, int counter)
{
    QString entry = document.name() + QStringLiteral("_%1").arg(counter, 3, 10, QLatin1Char('0'));
    return document.ext().isEmpty() ? entry : entry + QLatin1Char('.') + document.ext();
}

// Call on the main thread. `screen` and `busy` are held by reference, also by the pending
// question, so both must still exist whenever a callback runs.
void unZip(ui::ViewController& screen, archivework::BusyAlert& busy, const ArchiveFile& archive,
           const QString& password, const store::RecordRef<Folder>& folder, bool largeAllowed)
{
    busy.show(localizedString("Decompressing"));
    foundation::runInBackground(
        foundation::Receiver(&screen),
        [archive, password, largeAllowed] { return unZipThread(archive, password, largeAllowed); },
        [&screen, &busy, archive, password, folder](const Extracted& extracted) {
            // Taken down before anything else is shown, as the question, an alert or a second run
            // may follow.
            busy.dismiss();
            if (askedAboutSize(screen, extracted.held,
                               [&screen, &busy, archive, password, folder] {
                                   // Starts over from the beginning with its own busy alert. With
                                   // large archives allowed, sizeHold no longer answers Ask, so
                                   // the question is not repeated.
                                   unZip(screen, busy, archive, password, folder, true);
                               }))
                return;
            // The folder is looked up only now, since it may have changed while the worker ran.
            // The screen is left after success and failure alike.
            finishUnZip(extracted, folder.get());
            returnToLibrary(screen);
        });
}

void unZipEntry(ui::ViewController& screen, archivework::BusyAlert& busy, const ArchiveFile& archive,
                const QString& password, const QString& name, const store::RecordRef<Folder>& folder, bool largeAllowed)
{
    busy.show(localizedString("Decompressing"));
    foundation::runInBackground(
        foundation::Receiver(&screen),
        [archive, password, name, largeAllowed] { return unZipEntryThread(archive, password, name, largeAllowed); },
        [&screen, &busy, archive, password, name, folder](const ExtractedEntry& extracted) {
            busy.dismiss();
            if (askedAboutSize(screen, extracted.held,
                               [&screen, &busy, archive, password, name, folder] {
                                   unZipEntry(screen, busy, archive, password, name, folder, true);
                               }))
                return;
            // The screen stays when the entry did not become a document, so the user can pick
            // another one; unZip leaves in either case.
            if (finishUnZipEntry(extracted, folder.get()))
                returnToLibrary(screen);
        });
}

void zip(ui::ViewController& screen, archivework::BusyAlert& busy, const QList<ZipSource>& sources,
         const QString& password, const QString& name, const store::RecordRef<Folder>& folder)
{
    busy.show(localizedString("Compressing"));
    // The worker writes to this path and finishZip moves or deletes the file at the same path, so
    // both callbacks capture one value.
    const QString work = workArchivePath();
    foundation::runInBackground(
        foundation::Receiver(&screen), [work, sources, password] { return zipThread(work, sources, password); },
        [&screen, &busy, work, name, folder](const Compressed& compressed) {
            busy.dismiss();
            finishZip(compressed, work, name, folder.get());
            returnToLibrary(screen);
        });
}

} // namespace zipjobs
