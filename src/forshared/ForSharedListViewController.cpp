/*
 * Fits the general remote browser to this service by overriding its hooks. Each opening resets the
 * path to the top before the base class lists it, and the details, actions and folder picker
 * screens are made here. The picker's choice returns through moveToFolder, which hands the checked
 * files to the model. Where the service's own records are needed the backend is downcast, and a
 * failed cast is tolerated.
 */
#include "forshared/ForSharedListViewController.h"

#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "core/ThumbnailCaches.h"
#include "forshared/ForSharedBackend.h"
#include "forshared/ForSharedDetailsViewController.h"
#include "forshared/ForSharedMoveToFolderViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"


using foundation::localizedString;

ForSharedListViewController::ForSharedListViewController(StoreContextSource context, BackendFactory backend)
    : RemoteListViewController(std::move(context), std::move(backend))
{
}

ForSharedListViewController::~ForSharedListViewController() = default;

QString ForSharedListViewController::screenTitle(const Accounts& account) const
{
    return localizedString(account.serviceName());
}

ui::ViewController* ForSharedListViewController::makeActionsSheet(bool isSelected, bool isUploadAvailable)
{
    auto* sheet = new WebDavActionsViewController;
    sheet->setDelegate(this);
    sheet->setIsSelected(isSelected);
    sheet->setIsUploadAvailable(isUploadAvailable);
    return sheet;
}

WebDavDetailsViewController* ForSharedListViewController::makeDetails() { return new ForSharedDetailsViewController; }

WebDavMoveToFolderViewController* ForSharedListViewController::makeFolderPickerFor(std::unique_ptr<remote::Backend> made)
{
    // The picker walks on from the folders this browser has found.
    auto* own = dynamic_cast<ForSharedBackend*>(backend());
    // Both casts must succeed; otherwise the picker simply starts without the browser's records.
    // The sharing has to come before the return below, which moves the backend away and leaves the
    // pointer empty.
    if (auto* picker = dynamic_cast<ForSharedBackend*>(made.get()); picker && own)
        picker->shareFoldersWith(*own);
    return new ForSharedMoveToFolderViewController(std::move(made));
}

void ForSharedListViewController::startFirstListing()
{
    // Every opening starts at the top: the service is walked from there.
    if (urlText())
        urlText()->setText(QStringLiteral("/"));
    // Runs after the reset, so the base class does not start from an address left in the field.
    // Without a field the reset is skipped and the listing still starts.
    RemoteListViewController::startFirstListing();
}

bool ForSharedListViewController::handleFailure(remote::RemoteBrowserModel::Operation, const QString& reason)
{
    // The backend words its failures whole, so the reason is shown unchanged whatever the
    // operation was; true reports it as handled.
    TessadriveAlert::sharedTessadriveAlert().alertWithMessage(reason);
    return true;
}

void ForSharedListViewController::closeActionsSheet()
{
    ui::NavigationController* navigation = navigationController();
    // Pops only while another screen lies on top. If the sheet has already gone, an unconditional
    // pop would take this browser off the stack instead.
    if (navigation && navigation->topViewController() != this)
        navigation->popViewControllerAnimated(true);
}

void ForSharedListViewController::webDavDownloadSelected() { downloadSelectedAction(); }

void ForSharedListViewController::webDavUploadHire() { uploadHereAction(); }

graphics::Image ForSharedListViewController::cachedImageForFile(const remote::Entry& entry)
{
    auto* service = dynamic_cast<ForSharedBackend*>(backend());
    // Null when the backend is of another kind, there is no model, or the entry's address has not
    // been listed yet. The record belongs to the backend and is only borrowed for this call.
    const fourshared::File* record = service && model() ? service->recordAt(model()->addressOf(entry)) : nullptr;
    // Any missing piece gives an empty image; past this point both pointers can be dereferenced.
    if (!record || !entry.hasThumbnail || !account())
        return {};
    return thumbnailCachesOr(m_ownThumbnails).forSharedCachedImageForFile(*record, *account());
}

void ForSharedListViewController::moveToFolder(const QString& address)
{
    // The picker is closed before anything is checked, so the alert and the busy display below
    // appear over the browser.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToViewController(this, true);
    if (!model())
        return;
    if (model()->arrayFilesToGet().isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("No Files Selected."));
        return;
    }
    // Shown before the move starts, so even an immediate answer finds it in place.
    showBusy("Moving File");
    model()->moveChecked(address);
}

