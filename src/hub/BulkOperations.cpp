/*
 * Does the Actions screen's bulk work on store records and their files. Deleting and checking run
 * straight through; the archive and the photo copy first turn records into plain paths and names,
 * so that their workers need no record. zipAll sends those to zipAllThread and ends in
 * finishZipAll, while PhotoCopy goes round between copyNext and write until its list is used up.
 * Both then report failures in an alert and pop the screen if it still exists.
 */
#include "hub/BulkOperations.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "formats/ZipArchive.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "readers/ArchiveWork.h"
#include "readers/ZipJobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cstdio>
#include <memory>

namespace BulkOperations {
namespace {

using foundation::localizedString;

// Without a predicate the request covers every document of the library.
store::FetchRequest attachmentsByOrder(std::optional<store::Predicate> predicate)
{
    return {QString::fromLatin1(Attachment::kEntityName), std::move(predicate), {{QStringLiteral("orderedBy"), true}}};
}

store::Predicate isChecked() { return store::Predicate::equal(QStringLiteral("checked"), true); }

// "%d of %d files could not be ..." with the names beneath, or nothing when all went well.
void tellFailures(const char* format, const QStringList& failed, qsizetype total, const QStringList& lines)
{
    if (failed.isEmpty())
        return;
    QString title = localizedString(QString::fromLatin1(format));
    // Each pass fills the first "%d" still left, so the order matters: with 2 failures among 5,
    // "%d of %d" becomes "2 of %d" and then "2 of 5". A translation with fewer placeholders is
    // left as it is.
    for (const qsizetype number : {failed.size(), total}) {
        if (const qsizetype at = title.indexOf(QLatin1String("%d")); at >= 0)
            title.replace(at, 2, QString::number(number));
    }
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, lines.join(QLatin1Char('\n')));
}

void leave(const QPointer<ui::ViewController>& screen)
{
    // The guarded pointer is null once the screen has been destroyed, and then there is nothing to
    // pop.
    if (ui::NavigationController* navigation = screen ? screen->navigationController() : nullptr)
        navigation->popViewControllerAnimated(true);
}

} // namespace

int deleteSelected(store::ManagedObjectContext& context)
{
    const QList<Attachment*> checked = fetchOrExit<Attachment>(context, attachmentsByOrder(isChecked()));
    // A file that cannot go now is only a name the library will not hand out again; the user's
    // records are already right.
    deleteDocuments(context, checked);
    // Only the length of the list is used after the deletion; its pointers must not be followed
    // any more.
    return int(checked.size());
}

void deleteAttachment(store::ManagedObjectContext& context, Attachment* attachment)
{
    deleteDocuments(context, {attachment});
}

void fetchData(store::ManagedObjectContext& context, bool check, Folder* folder)
{
    // Only the records the flag is set on are read: the same outcome as reading them all.
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    // Checking reaches the documents directly in the folder, not those of its subfolders.
    request.predicate = check ? store::Predicate::equalObject(QStringLiteral("folder"), folder) : isChecked();
    for (Attachment* attachment : fetchOrExit<Attachment>(context, request))
        attachment->setChecked(check);
}

// Reports by value and shows nothing, because it runs on a worker. An early return leaves
// `finished` at its default of false, which the caller takes as total failure.
ZipAllResult zipAllThread(const QString& target, const QList<ZipAllSource>& sources)
{
    ZipAllResult result;
    ZipArchive archive;
    // The directory has to exist before the archive is created, and a file left from an earlier
    // run has to go first. Removing a file that is not there does no harm.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (auto created = archive.create(target); !created) {
        result.lines << created.error().message;
        return result;
    }
    for (const ZipAllSource& source : sources) {
        if (auto added = archive.addFile(source.path, source.entryName); !added) {
            // `failed` and `lines` grow together here, but a failed create or finish adds to
            // `lines` alone, so failed files are counted from `failed`.
            result.failed << source.entryName;
            result.lines << added.error().message;
        }
    }
    const auto finished = archive.finish();
    // An archive can finish although additions failed; the two outcomes are reported separately.
    result.finished = finished.has_value();
    if (!finished) {
        result.lines << finished.error().message;
        QFile::remove(target);
    }
    return result;
}

namespace {

// The archive is made beside the library and moves in once finished, so a broken one never
// becomes a document and the library's own files are never in it.
QString zipAllWorkPath() { return QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("TempZipAll.zip")); }

// Runs after the worker has answered. Success means that the archive was both finished and moved
// into the library; every other outcome falls through to the clean-up and the failure alert.
void finishZipAll(const ZipAllResult& result, const QString& work, qsizetype total, Folder* folder)
{
    store::ManagedObjectContext* context = applicationContext();
    QStringList lines = result.lines;
    // The context is asked for again, since it may have gone while the worker ran.
    if (result.finished && context) {
        const auto made = moveFileIntoLibrary(*context, work, QStringLiteral("New Archive All"), QStringLiteral("zip"), folder);
        if (made) {
            // Missing entries do not undo the archive: with 3 of 10 files refused, the document
            // stays and the alert names the 3.
            tellFailures("%d of %d files could not be added to the archive.", result.failed, total, result.lines);
            return;
        }
        // The reason for the failed move comes after the reasons collected by the worker.
        lines << made.error().message;
    }
    // The work file can still be here when finishing or moving failed, so it is removed before the
    // alert is shown.
    QFile::remove(work);
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString(QStringLiteral("Fail Create Zip!")),
                                                            lines.join(QLatin1Char('\n')));
}

} // namespace

void zipAll(ui::ViewController& screen, Folder* folder)
{
    store::ManagedObjectContext* context = applicationContext();
    if (!context)
        return;
    // Paths and names are copied out of the records now, and the worker gets only these strings.
    QList<ZipAllSource> sources;
    // The counter starts at 1 and goes up once for each document, in `orderedBy` order, to take
    // part in the entry name.
    int counter = 1;
    for (const Attachment* document : fetchOrExit<Attachment>(*context, attachmentsByOrder(std::nullopt)))
        sources.append({MyStringsExp::getFilePathForAttachment(*document), zipjobs::selectedEntryName(*document, counter++)});

    auto busy = std::make_shared<archivework::BusyAlert>();
    busy->show(localizedString(QStringLiteral("Compressing")));
    const QString work = zipAllWorkPath();
    // The folder is looked up again through this reference when the archive is done, instead of
    // keeping a raw pointer across the worker's run.
    const store::RecordRef<Folder> target(folder);
    QPointer<ui::ViewController> guarded(&screen);
    // Delivered even when the screen has gone meanwhile: the alert must go and the work file
    // must not stay behind.
    foundation::runInBackground(
        foundation::Receiver(QCoreApplication::instance()), [work, sources] { return zipAllThread(work, sources); },
        [busy, guarded, work, total = sources.size(), target](const ZipAllResult& result) {
            // The result is dealt with first, then the busy alert goes, and the screen is popped
            // last.
            finishZipAll(result, work, total, target.get());
            busy->dismiss();
            leave(guarded);
        });
}

namespace {

struct Picture {
    QString path;
    // Stands before the reason in the failure list.
    QString label;
};

// One picture at a time: decoded on a worker, written by the photo library, then the next, so
// that only one bitmap is held however many are checked. The photo library lives until its
// last write has answered.
class PhotoCopy : public std::enable_shared_from_this<PhotoCopy> {
public:
    PhotoCopy(QList<Picture> pictures, ui::ViewController& screen)
        : m_pictures(std::move(pictures)), m_screen(&screen), m_library(new media::AssetsLibrary)
    {
    }

    // Needs an object owned by a shared pointer, because the callbacks take shares of it. An empty
    // list goes straight to finish, which takes the busy alert down and leaves the screen.
    void copyNext()
    {
        if (m_next == m_pictures.size()) {
            finish();
            return;
        }
        // The index moves on before the work starts, so a failed picture is not tried again. With
        // two pictures it goes 0, 1, 2, and at 2 the next call finishes.
        const Picture picture = m_pictures.at(m_next++);
        // Once saveToPhotoLibrary has returned, the share held by the pending callback is what
        // keeps this object alive.
        auto self = shared_from_this();
        foundation::runInBackground(
            foundation::Receiver(m_library), [path = picture.path] { return graphics::Image::imageWithContentsOfFile(path); },
            [self, picture](const graphics::Image& image) { self->write(picture, image); });
    }

private:
    void write(const Picture& picture, const graphics::Image& image)
    {
        // A null image means that decoding failed; the picture is noted and the chain goes on,
        // since stopping here would leave the busy alert up.
        if (image.isNull()) {
            failed(picture, localizedString(QStringLiteral("The picture could not be read.")));
            copyNext();
            return;
        }
        auto self = shared_from_this();
        m_library->writeImageToSavedPhotosAlbum(image.bitmap(), image.imageOrientation(),
                                                [self, picture](const QUrl&, const std::optional<media::Error>& error) {
                                                    // An error is noted and does not end the run: both
                                                    // outcomes lead to the next picture.
                                                    if (error)
                                                        self->failed(picture, error->message);
                                                    self->copyNext();
                                                });
    }

    void failed(const Picture& picture, const QString& why)
    {
        m_failed << picture.label;
        m_lines << picture.label + QStringLiteral(": ") + why;
    }

    void finish()
    {
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        tellFailures("%d of %d files could not be copied to the photo library.", m_failed, m_pictures.size(), m_lines);
        leave(m_screen);
        // This can run inside the library's own completion callback, so the library must not be
        // deleted on the spot.
        m_library->deleteLater();
    }

    QList<Picture> m_pictures;
    qsizetype m_next = 0;
    QStringList m_failed;
    QStringList m_lines;
    // The copying goes on when the screen disappears; only the final pop is then left out.
    QPointer<ui::ViewController> m_screen;
    // Owned by hand: made in the constructor and released in finish.
    media::AssetsLibrary* m_library;
};

bool isPhotoLibraryType(const QString& ext)
{
    static const QStringList kTypes{QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg"),
                                    QStringLiteral("jpeg")};
    return kTypes.contains(ext);
}

} // namespace

void saveToPhotoLibrary(ui::ViewController& screen)
{
    store::ManagedObjectContext* context = applicationContext();
    if (!context)
        return;
    QList<Picture> pictures;
    // Checked documents of other types are left out without a message and do not count in the
    // total: 5 checked with 3 pictures gives "of 3" in a failure alert.
    for (const Attachment* document : fetchOrExit<Attachment>(*context, attachmentsByOrder(isChecked()))) {
        if (isPhotoLibraryType(document->ext()))
            pictures.append({MyStringsExp::getFilePathForAttachment(*document), zipjobs::entryNameFor(*document)});
    }
    // Must be up before the first copyNext, because finish hides it and is reached at once when
    // there are no pictures.
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString(QStringLiteral("Processing")));
    std::make_shared<PhotoCopy>(std::move(pictures), screen)->copyNext();
}

} // namespace BulkOperations
