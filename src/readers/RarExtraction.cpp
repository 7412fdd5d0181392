/*
 * Runs a whole-archive RAR extraction as a self-owned job. extractAllIntoLibrary creates a Job on
 * the main thread, which puts up the busy alert, and a worker then unpacks into a fresh work
 * folder using copied strings only. The result comes back to Job::finish, which imports the files,
 * takes the alert down, returns to the library list, reports failures and deletes the job.
 */
#include "readers/RarExtraction.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "formats/RarArchive.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "readers/ArchiveWork.h"

#include <QObject>
#include <QPointer>

namespace rarextraction {

namespace {

using foundation::localizedString;

void showMessage(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

// One run: it outlives the screen that started it, so the busy alert always goes and the
// files always reach the library, even when that screen has left meanwhile.
class Job : public QObject {
public:
    Job(ui::NavigationController* navigation, Folder* folder)
        : m_navigation(navigation)
        , m_folder(folder)
        , m_toRoot(folder == nullptr)
    {
        m_alert.show(localizedString("Decompressing"));
    }

    // Ends the job, and is to be called once. Files are imported even if some entries failed, and
    // both kinds of failure go into one message.
    void finish(const std::expected<rar::Extracted, rar::Error>& extracted)
    {
        QStringList failures;
        if (extracted) {
            failures = extracted->failures;
            failures += importIntoLibrary(extracted->files);
        }
        // The busy alert stays up through the import and goes before any message is shown, so the
        // two do not overlap.
        m_alert.dismiss();
        if (m_navigation)
            m_navigation->popToRootViewControllerAnimated(true);
        if (!extracted)
            showMessage(localizedString("Archive not extracted."), extracted.error().message);
        else if (!failures.isEmpty())
            showMessage(localizedString("Not every file was extracted."), failures.join(QLatin1Char('\n')));
        // The job is still running its own method here, so deletion waits for the event loop.
        deleteLater();
    }

private:
    QStringList importIntoLibrary(const QStringList& files)
    {
        store::ManagedObjectContext* context = applicationContext();
        // With nothing to import there is no line to add; the extraction has already listed what
        // failed.
        if (files.isEmpty() || !context)
            return {};
        Folder* folder = m_folder.get();
        // A folder deleted while the alert was up takes nothing: the files stay out rather than
        // land somewhere the user did not choose.
        if (!folder && !m_toRoot)
            return {localizedString("The folder of the archive is no longer in the library.")};
        return archivework::importFiles(*context, files, folder).failures;
    }

    archivework::BusyAlert m_alert;
    // Becomes null if the navigation controller is destroyed during the run; the return to the
    // list is then left out.
    QPointer<ui::NavigationController> m_navigation;
    store::RecordRef<Folder> m_folder;
    bool m_toRoot;
};

std::expected<rar::Extracted, rar::Error> extractIntoWorkFolder(const QString& archivePath, const QString& shownName)
{
    // Runs on the worker. A folder that cannot be made is reported in the same form as an
    // unreadable archive, so finish has one error path.
    const auto work = archivework::makeFreshWorkFolder();
    if (!work)
        return std::unexpected(rar::Error{work.error()});
    return rar::extractAll(archivePath, *work, shownName);
}

} // namespace

void extractAllIntoLibrary(ui::NavigationController* navigation, const Attachment& archive, Folder* folder)
{
    // No owner is needed: the job stays alive until finish deletes it. Path and shown name are
    // taken from the attachment here, so the worker does not touch the record.
    auto* job = new Job(navigation, folder);
    foundation::runInBackground(
        foundation::Receiver(job),
        [archivePath = MyStringsExp::getFilePathForAttachment(archive),
         shownName = MyStringsExp::getFileNameForAttachment(archive)] { return extractIntoWorkFolder(archivePath, shownName); },
        [job](const std::expected<rar::Extracted, rar::Error>& extracted) { job->finish(extracted); });
}

} // namespace rarextraction
