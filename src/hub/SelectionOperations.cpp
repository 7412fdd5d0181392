/*
 * Carries out the actions that apply to a whole selection, mostly by passing them to the bulk,
 * PDF, MP3 and screen-opening code and then moving the navigation stack. Album selections go
 * through the delegate or the given list, while library selections are the checked documents in
 * the store. Mail needs a function installed beforehand by installSelectionMailer(); until then it
 * is reported as unavailable.
 */
#include "hub/SelectionOperations.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "hub/BulkOperations.h"
#include "hub/OptionsViewController.h"
#include "hub/SelectionPdf.h"
#include "language/Mp3Join.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <cstdio>

namespace SelectionOperations {
namespace {

using foundation::localizedString;

// Returns a reference to the one static pointer, so the same function serves to read it and, in
// installSelectionMailer(), to replace it.
SelectionMailer& installedMailer()
{
    static SelectionMailer mailer = nullptr;
    return mailer;
}

// Null when the selection has no screen or the screen is in no navigation stack; callers then skip
// the navigation step.
ui::NavigationController* navigationOf(const ActionSelection& selection)
{
    return selection.screen ? selection.screen->navigationController() : nullptr;
}

void open(const ActionSelection& selection, const ScreenRequest& request)
{
    if (ui::NavigationController* navigation = navigationOf(selection))
        (void)openScreen(*navigation, request);
}

} // namespace

// The user's alert names just the operation, while the missing part goes to standard error. The
// operation is put in after translation, so a translated sentence may place "%@" where its grammar
// needs it.
void reportOperationNotAvailable(const QString& operation, const QString& missing)
{
    std::fprintf(stderr, "tessadrive: %s is not available in this version: %s\n", qPrintable(operation),
                 qPrintable(missing));
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
        localizedString(QStringLiteral("Not Available Yet")),
        localizedString(QStringLiteral("%@ is not available in this version.")).replace(QLatin1String("%@"), operation));
}

// Without a delegate or a store context nothing is checked, but the screen is still left, so the
// user returns to the list either way.
void checkAll(const ActionSelection& selection)
{
    if (selection.isPhotoAlbum) {
        // The list owns the album's selection: only it can put every item of the album there.
        if (selection.delegate)
            selection.delegate->actionCheckAllMedia();
    } else if (store::ManagedObjectContext* context = applicationContext()) {
        BulkOperations::fetchData(*context, true, selection.folder);
    }
    if (ui::NavigationController* navigation = navigationOf(selection))
        navigation->popViewControllerAnimated(true);
}

void uncheckAll(const ActionSelection& selection)
{
    if (selection.isPhotoAlbum) {
        if (selection.delegate)
            selection.delegate->actionUncheckAllMedia();
    } else if (store::ManagedObjectContext* context = applicationContext()) {
        // Passes no folder, where checkAll() passes the selection's own.
        BulkOperations::fetchData(*context, false, nullptr);
    }
    if (ui::NavigationController* navigation = navigationOf(selection))
        navigation->popViewControllerAnimated(true);
}

// Ignores the selection it is given: what to delete is determined from the store's context alone.
// A count of 3 turns "%d Files Deleted!" into "3 Files Deleted!", and a count of 0 is reported in
// the same way.
void deleteSelected(const ActionSelection&)
{
    store::ManagedObjectContext* context = applicationContext();
    if (!context)
        return;
    const int deleted = BulkOperations::deleteSelected(*context);
    // The screen stays, and builds its rows again for what is left.
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
        localizedString(QStringLiteral("%d Files Deleted!")).replace(QLatin1String("%d"), QString::number(deleted)));
}

void zipSelected(const ActionSelection& selection)
{
    // With no document given, the password screen archives every checked one.
    ScreenRequest request(LibraryScreen::ZipPasswordViewController);
    // The folder travels with the request, unlike in moveSelectedToFolder(), where the target is
    // still to be picked.
    request.withFolder(selection.folder);
    open(selection, request);
}

void moveSelectedToFolder(const ActionSelection& selection)
{
    // With no item given, the folder picker moves every checked document.
    open(selection, ScreenRequest(LibraryScreen::MoveToFolderViewController));
}

void converToPdf(const ActionSelection& selection, bool portrait) { SelectionPdf::converToPdf(selection, portrait); }

void saveToPhotoLibrary(const ActionSelection& selection)
{
    // The bulk operation takes the screen by reference, so without one there is nothing to call.
    if (selection.screen)
        BulkOperations::saveToPhotoLibrary(*selection.screen);
}

void zipAll(const ActionSelection& selection)
{
    if (selection.screen)
        BulkOperations::zipAll(*selection.screen, selection.folder);
}

void mergeMp3Files(const ActionSelection& selection)
{
    store::ManagedObjectContext* context = applicationContext();
    if (!context)
        return;
    // A failure has been told in its alert and left nothing behind; either way the list shows
    // again, fetched anew.
    (void)joinMp3Documents(*context, selection.mp3FilesArray, selection.folder);
    // Goes to the root of the stack instead of one step back, whether or not the join succeeded.
    if (ui::NavigationController* navigation = navigationOf(selection))
        navigation->popToRootViewControllerAnimated(true);
}

void mailSelection(const ActionSelection& selection)
{
    if (!selection.screen)
        return;
    // Checked before the selection is looked at, so the alert appears even if an album has nothing
    // selected.
    if (!installedMailer()) {
        reportOperationNotAvailable(localizedString(QStringLiteral("Email Selected Files")),
                                    QStringLiteral("the library's mail composer"));
        return;
    }
    // An album with no selected items ends here and mails nothing; it does not fall through to the
    // checked documents.
    if (selection.isPhotoAlbum) {
        if (selection.arraySelectedPhotos && !selection.arraySelectedPhotos->isEmpty())
            installedMailer()(*selection.screen, selection.arraySelectedPhotos);
        return;
    }
    // The null album tells the mailer to use the checked documents.
    installedMailer()(*selection.screen, nullptr);
}

// One mailer serves the whole process: a later call replaces the earlier one, and nullptr makes
// mail unavailable again.
void installSelectionMailer(SelectionMailer mailer) { installedMailer() = mailer; }

} // namespace SelectionOperations
