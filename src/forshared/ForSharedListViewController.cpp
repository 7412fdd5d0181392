#include "forshared/ForSharedListViewController.h"

#include "app/TessadriveAlert.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "forshared/ForSharedBackend.h"
#include "forshared/ForSharedDetailsViewController.h"
#include "forshared/ForSharedMoveToFolderViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"

#include <cstdio>

using foundation::localizedString;

namespace {

constexpr int kFoldersSection = 0;

// What this version does not do yet with the account's files: said on the console only.
void comesLater(const char* what)
{
    std::fprintf(stderr, "tessadrive: %s 4shared files comes with a later version\n", what);
}

} // namespace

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
    if (auto* picker = dynamic_cast<ForSharedBackend*>(made.get()); picker && own)
        picker->shareFoldersWith(*own);
    return new ForSharedMoveToFolderViewController(std::move(made));
}

void ForSharedListViewController::startFirstListing()
{
    // Every opening starts at the top: the service is walked from there.
    if (urlText())
        urlText()->setText(QStringLiteral("/"));
    RemoteListViewController::startFirstListing();
}

bool ForSharedListViewController::handleFailure(remote::RemoteBrowserModel::Operation, const QString& reason)
{
    TessadriveAlert::sharedTessadriveAlert().alertWithMessage(reason);
    return true;
}

void ForSharedListViewController::closeActionsSheet()
{
    ui::NavigationController* navigation = navigationController();
    if (navigation && navigation->topViewController() != this)
        navigation->popViewControllerAnimated(true);
}

void ForSharedListViewController::webDavDownloadSelected()
{
    closeActionsSheet();
    if (model() && model()->arrayFilesToGet().isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("No Files Selected."));
        return;
    }
    comesLater("Downloading");
}

void ForSharedListViewController::webDavUploadHire()
{
    closeActionsSheet();
    comesLater("Uploading");
}

void ForSharedListViewController::previewDocument(const remote::Entry&) { comesLater("Previewing"); }

void ForSharedListViewController::printDocument(const remote::Entry&) { comesLater("Printing"); }

void ForSharedListViewController::downloadDocument(const remote::Entry&) { comesLater("Downloading"); }

void ForSharedListViewController::moveToFolder(const QString& address)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToViewController(this, true);
    if (!model())
        return;
    if (model()->arrayFilesToGet().isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("No Files Selected."));
        return;
    }
    showBusy("Moving File");
    model()->moveChecked(address);
}

void ForSharedListViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath)
{
    if (indexPath.section == kFoldersSection && isUploadAvailable()) {
        const QList<remote::Entry> folders = model() ? model()->dirEntries() : QList<remote::Entry>();
        if (indexPath.row >= 0 && indexPath.row < folders.size() && !folders.at(indexPath.row).isUpRow())
            comesLater("Uploading");
        return;
    }
    RemoteListViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(tableView, indexPath);
}

void ForSharedListViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), QStringLiteral("Upload Here?"))) {
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        if (buttonIndex != alertView.cancelButtonIndex())
            comesLater("Uploading");
        return;
    }
    RemoteListViewController::alertViewClickedButtonAtIndex(alertView, buttonIndex);
}
