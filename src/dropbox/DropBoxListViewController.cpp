/*
 * Adapts the general remote browser to Dropbox: it supplies the Dropbox screens, signs in before
 * the first listing and words the failures. Nearly all of it depends on service(), which gives the
 * backend as a DropboxService or null. startFirstListing() shows the busy alert and signs in, and
 * the answer either starts listDir() or ends in an alert. Previews go to a web screen through an
 * address signed by the same service.
 */
#include "dropbox/DropBoxListViewController.h"

#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "dropbox/DropboxBackend.h"
#include "dropbox/DropboxDetailsViewController.h"
#include "dropbox/DropBoxMoveToFolderViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QTimer>

using foundation::filledFormat;
using foundation::localizedString;
using remote::RemoteBrowserModel;

namespace {

// Lower case, so that Report.PDF and report.pdf are looked up alike.
QString extensionOf(const remote::Entry& entry) { return entry.extension().toLower(); }

} // namespace

DropBoxListViewController::DropBoxListViewController(StoreContextSource context, BackendFactory backend)
    : RemoteListViewController(std::move(context), std::move(backend))
{
}

DropBoxListViewController::~DropBoxListViewController() = default;

QString DropBoxListViewController::getCurrentDropBoxAddress() const
{
    const Accounts* current = account();
    return current ? current->address() : QString();
}

QString DropBoxListViewController::screenTitle(const Accounts&) const
{
    return localizedString(QStringLiteral("Dropbox"));
}

ui::ViewController* DropBoxListViewController::makeActionsSheet(bool isSelected, bool isUploadAvailable)
{
    auto* sheet = new DropboxActionsViewController;
    sheet->setDelegate(this);
    sheet->setIsSelected(isSelected);
    sheet->setIsUploadAvailable(isUploadAvailable);
    return sheet;
}

WebDavDetailsViewController* DropBoxListViewController::makeDetails() { return new DropboxDetailsViewController; }

// The backend passed in is used only when service() is null; otherwise the assignment below
// destroys it and the shared session takes its place.
WebDavMoveToFolderViewController* DropBoxListViewController::makeFolderPickerFor(std::unique_ptr<remote::Backend> backend)
{
    // The picker lists on the browser's session, which is signed in; a backend made afresh is
    // not.
    if (DropboxService* signedIn = service())
        backend = signedIn->sharingSession();
    return new DropBoxMoveToFolderViewController(std::move(backend));
}

// Null when there is no backend or it is of another type, so callers test the result before using
// it.
DropboxService* DropBoxListViewController::service() const { return dynamic_cast<DropboxService*>(backend()); }

void DropBoxListViewController::startFirstListing()
{
    DropboxService* signingIn = service();
    // With another kind of backend there is nothing to sign in to, and the general first listing
    // runs.
    if (!signingIn) {
        RemoteListViewController::startFirstListing();
        return;
    }
    showBusy("Getting Folders list");
    // Every opening signs in afresh; the busy alert stays up until the listing arrives.
    m_signIn = signingIn->signIn([this](remote::Result<void> result) {
        // The request is still calling this function, so destroying it here could destroy the
        // running callback. It moves into a timer's closure instead and is released once control
        // is back in the event loop; m_signIn is left empty.
        QTimer::singleShot(0, this, [request = std::shared_ptr<remote::Request>(std::move(m_signIn))] {});
        if (!result) {
            TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
            // No listing follows a failed sign-in, so the busy alert has to be taken down here,
            // before the error is shown.
            alert.hideBusyAlertMessage();
            // The service is looked up again because this runs later than the call that started
            // the sign-in; 0 stands in when there is none.
            const int code = service() ? service()->lastFailureCode() : 0;
            alert.alertWithMessage(
                filledFormat(localizedString(QStringLiteral("Login failed %d %@")), {QString::number(code), result.error().text}));
            return;
        }
        listDir();
    });
}

// Each operation gets its own wording, then one alert and a true result. Only listing and making a
// folder show the service's code: code 409 with reason "conflict" reads "Failed 409 conflict".
bool DropBoxListViewController::handleFailure(RemoteBrowserModel::Operation operation, const QString& reason)
{
    const int code = service() ? service()->lastFailureCode() : 0;
    // The service's own texts, shown as they stand.
    QString message;
    // There is no default case: an operation added to the enum without a case here would show an
    // empty alert.
    switch (operation) {
    case RemoteBrowserModel::Operation::List:
    case RemoteBrowserModel::Operation::MakeFolder:
        message = filledFormat(QStringLiteral("Failed %d %@"), {QString::number(code), reason});
        break;
    case RemoteBrowserModel::Operation::Delete: message = filledFormat(QStringLiteral("Failed %@"), {reason}); break;
    case RemoteBrowserModel::Operation::Move:
    case RemoteBrowserModel::Operation::Rename: message = filledFormat(QStringLiteral("Move Failed %@"), {reason}); break;
    case RemoteBrowserModel::Operation::Upload: message = filledFormat(QStringLiteral("Upload Failed %@"), {reason}); break;
    case RemoteBrowserModel::Operation::Download:
    case RemoteBrowserModel::Operation::Preview:
    case RemoteBrowserModel::Operation::Print: message = filledFormat(QStringLiteral("Download Failed %@"), {reason}); break;
    }
    TessadriveAlert::sharedTessadriveAlert().alertWithMessage(message);
    return true;
}

void DropBoxListViewController::previewDocument(const remote::Entry& entry)
{
    const QString ext = extensionOf(entry);
    // Playable types are sent to the general browser first, so a type that can be both played and
    // previewed does not reach the web screen.
    if (MyStringsExp::canPlayExt(ext)) {
        RemoteListViewController::previewDocument(entry);
        return;
    }
    DropboxService* signedIn = service();
    ui::NavigationController* navigation = navigationController();
    // Without a previewable type, a Dropbox session, a navigation controller and a model, the call
    // does nothing and shows no message. The model is needed to turn the entry into the address
    // that gets signed.
    if (!MyStringsExp::canPreviewExt(ext) || !signedIn || !navigation || !model())
        return;
    // The previewer loads the signed address itself; its address field leaves the signature out.
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    ui::URLRequest page;
    page.url = signedIn->previewURL(model()->addressOf(entry));
    request.urlRequest = page;
    openScreen(*navigation, request);
}
