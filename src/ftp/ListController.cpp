/*
 * Fills in the FTP parts of the shared remote browser: the base class builds the rows and runs the
 * operations, and this class supplies the title, the sheet, the details screen, the folder picker
 * and the failure alerts. The backend factory is settled at construction, before the base sees it.
 * A row is first built by the base and then has its size line rewritten by the FTP rules.
 */
#include "ftp/ListController.h"

#include "app/TessadriveAlert.h"
#include "core/Entities.h"
#include "ftp/FtpBackend.h"
#include "ftp/FtpDetailsViewController.h"
#include "ftp/FtpMoveToFolderViewController.h"
#include "ftp/FtpRules.h"
#include "platform/ui/Label.h"
#include "platform/foundation/Localization.h"

namespace {

// The encoding an account without one reads its server's names in: Mac OS Roman, which the
// listing takes as UTF-8.
constexpr qint64 kDefaultEncoding = 30;

constexpr int kFilesSection = 1;

// A factory that is set wins; an empty one is replaced by one that reads login, password and
// encoding from the account each time it is called. An account without an encoding gives 30, while
// a stored 0 stays 0.
RemoteListViewController::BackendFactory orFtp(RemoteListViewController::BackendFactory backend)
{
    if (backend)
        return backend;
    return [](const Accounts& account) -> std::unique_ptr<remote::Backend> {
        return std::make_unique<FtpBackend>(FtpAccount{account.login(), account.password(),
                                                       quint32(account.encoding().value_or(kDefaultEncoding))});
    };
}

} // namespace

ListController::ListController(StoreContextSource context, BackendFactory backend)
    : RemoteListViewController(std::move(context), orFtp(std::move(backend)))
{
}

ListController::~ListController() = default;

QString ListController::screenTitle(const Accounts&) const { return foundation::localizedString(QStringLiteral("FTP")); }

ui::TableViewCell* ListController::tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    ui::TableViewCell* cell = RemoteListViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    // The empty list in the other branch makes the whole conditional a value, and the reference
    // keeps that value alive to the end of the method.
    const QList<remote::Entry>& files = model() ? model()->listEntries() : QList<remote::Entry>();
    auto* row = qobject_cast<DropBoxTableViewCell*>(cell);
    // The cast is null for a cell of another class, and the bounds keep a row the model does not
    // hold from being read.
    if (row && indexPath.section == kFilesSection && indexPath.row >= 0 && indexPath.row < files.size())
        row->m_lbSize()->setText(ftp::rowSizeText(files.at(indexPath.row)));
    return cell;
}

bool ListController::handleFailure(remote::RemoteBrowserModel::Operation operation, const QString& reason)
{
    using Operation = remote::RemoteBrowserModel::Operation;
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    // There is no default branch, so a compiler that checks enum switches can point out an
    // operation added later.
    switch (operation) {
    case Operation::MakeFolder:
    case Operation::Delete:
    case Operation::Move:
    case Operation::Rename:
        alert.alertWithTitle(QStringLiteral("Tessadrive"),
                             foundation::filledFormat(foundation::localizedString(QStringLiteral("Error! %@ %@")), {reason, QString()}));
        return true;
    case Operation::List:
    case Operation::Upload:
    case Operation::Download:
    case Operation::Preview:
    case Operation::Print:
        break;
    }
    alert.alertWithMessage(reason);
    return true;
}

ui::ViewController* ListController::makeActionsSheet(bool isSelected, bool isUploadAvailable)
{
    // The sheet's taps come back through the FtpActionsDelegate overrides, which forward to the
    // base's actions.
    auto* sheet = new FtpActionsViewController;
    sheet->setDelegate(this);
    sheet->setIsSelected(isSelected);
    sheet->setIsUploadAvailable(isUploadAvailable);
    return sheet;
}

WebDavDetailsViewController* ListController::makeDetails() { return new FtpDetailsViewController; }

WebDavMoveToFolderViewController* ListController::makeFolderPickerFor(std::unique_ptr<remote::Backend> backend)
{
    return new FtpMoveToFolderViewController(std::move(backend));
}
