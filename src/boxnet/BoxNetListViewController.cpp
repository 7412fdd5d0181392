/*
 * Ties the shared remote browser to a Box.net account's token and password. Each backend made
 * through the wrapped factory reports its token changes here, and they are written to the account
 * and saved. With a stored token the first listing starts at once; without one the password prompt
 * comes first, and its answer, by button or Return key, goes to both account and backend before a
 * new listing. A failure caused by a refused sign-in leads back to the same prompt.
 */
#include "boxnet/BoxNetListViewController.h"

#include "app/TessadriveAlert.h"
#include "boxnet/BoxNetBackend.h"
#include "boxnet/BoxNetDetailsViewController.h"
#include "boxnet/BoxNetMoveToFolderViewController.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"

#include <QPointer>
#include <QTimer>

using foundation::filledFormat;
using foundation::localizedString;
using remote::RemoteBrowserModel;

namespace {

constexpr int kPasswordFieldTag = 10;
const char* const kPasswordTitle = "Box.net Password";

} // namespace

// The factory is wrapped so that the token keeper is in place before the base class receives the
// backend; a token won by its very first request is then kept too.
BoxNetListViewController::BoxNetListViewController(StoreContextSource context, BackendFactory backend)
    : RemoteListViewController(std::move(context),
                               [this, backend = std::move(backend)](const Accounts& account) {
                                   std::unique_ptr<remote::Backend> made = backend(account);
                                   keepTokens(made.get());
                                   return made;
                               })
{
}

BoxNetListViewController::~BoxNetListViewController() = default;

// Null when there is no backend or it does not offer BoxNetService, as a test's own may not;
// callers must check.
BoxNetService* BoxNetListViewController::service() const { return dynamic_cast<BoxNetService*>(backend()); }

void BoxNetListViewController::keepTokens(remote::Backend* made)
{
    if (auto* boxNet = dynamic_cast<BoxNetService*>(made)) {
        // The backend's answers can arrive after this screen is gone. The guarded pointer then
        // reads null and the token is ignored.
        QPointer<BoxNetListViewController> self(this);
        boxNet->setTokenKeeper([self](const QString& token) {
            if (self)
                self->keepToken(token);
        });
    }
}

void BoxNetListViewController::keepToken(const QString& token)
{
    Accounts* record = account();
    store::ManagedObjectContext* context = contextOf(storeContext());
    // An unchanged token causes no save. An empty token is a real value here: it clears the stored
    // one.
    if (!record || !context || record->authToken() == token)
        return;
    record->setAuthToken(token);
    saveOrExit(*context);
}

QString BoxNetListViewController::screenTitle(const Accounts&) const { return localizedString(QStringLiteral("Box.net")); }

ui::ViewController* BoxNetListViewController::makeActionsSheet(bool isSelected, bool isUploadAvailable)
{
    auto* sheet = new BoxNetActionsViewController;
    sheet->setDelegate(this);
    sheet->setIsSelected(isSelected);
    sheet->setIsUploadAvailable(isUploadAvailable);
    return sheet;
}

WebDavDetailsViewController* BoxNetListViewController::makeDetails() { return new BoxNetDetailsViewController; }

WebDavMoveToFolderViewController* BoxNetListViewController::makeFolderPickerFor(std::unique_ptr<remote::Backend> backend)
{
    return new BoxNetMoveToFolderViewController(std::move(backend));
}

void BoxNetListViewController::startFirstListing()
{
    const Accounts* record = account();
    // A missing account also takes the family's path, since there is no login to prompt for.
    if (!record || !record->authToken().isEmpty()) {
        RemoteListViewController::startFirstListing();
        return;
    }
    askForPassword();
}

void BoxNetListViewController::askForPassword(const QString& why)
{
    const Accounts* record = account();
    const QString login = record ? record->login() : QString();
    // With a reason the message has two lines, the reason and then the login; without one it is
    // the login alone. The title is also how handleAlert recognises this prompt, so both must use
    // the same constant.
    TessadriveAlert::sharedTessadriveAlert().showPasswordAlertMessage(
        why.isEmpty() ? login : why + QLatin1Char('\n') + login, localizedString(QString::fromLatin1(kPasswordTitle)),
        this);
}

void BoxNetListViewController::passwordEntered(const QString& password)
{
    // In memory only: it reaches the credential store with the next save, the token's.
    if (Accounts* record = account())
        record->setPassword(password);
    if (BoxNetService* boxNet = service())
        boxNet->setPassword(password);
    // The listing starts 200 ms later, after the calling alert or text field handler has returned.
    // Passing this as the context drops the call if the screen is destroyed first.
    QTimer::singleShot(200, this, [this] { listWithBusyAlert(); });
}

bool BoxNetListViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // The address field keeps the family's handling; any other field is taken to be the prompt's.
    if (&textField == urlText())
        return RemoteListViewController::textFieldShouldReturn(textField);
    // Return in the prompt's field answers it as "OK" does.
    const QString password = textField.text();
    textField.resignFirstResponder();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    passwordEntered(password);
    return false;
}

bool BoxNetListViewController::handleAlert(ui::AlertView& alertView, int buttonIndex)
{
    // Returning false leaves alerts with another title to the caller.
    if (!MyStringsExp::isEqualToLocalizedString(alertView.title(), QString::fromLatin1(kPasswordTitle)))
        return false;
    auto* field = qobject_cast<ui::TextField*>(alertView.viewWithTag(kPasswordFieldTag));
    const QString password = field ? field->text() : QString();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // Cancel leaves the browser, as there is no password to list with. The alert still counts as
    // handled.
    if (buttonIndex == alertView.cancelButtonIndex()) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->popToRootViewControllerAnimated(true);
        return true;
    }
    passwordEntered(password);
    return true;
}

bool BoxNetListViewController::handleFailure(RemoteBrowserModel::Operation operation, const QString& reason)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    // Checked before the kind of operation, so a refused delete or upload prompts as well. The
    // password's answer starts a listing; it does not repeat the failed operation.
    if (BoxNetService* boxNet = service(); boxNet && boxNet->signInRefused()) {
        // The password was wrong or is missing: ask for it again, saying why in the same alert
        // (two alerts at once would cover each other).
        askForPassword(reason);
        return true;
    }
    // Failures of other operations go back to the caller to report.
    if (operation != RemoteBrowserModel::Operation::List)
        return false;
    alert.alertWithMessage(filledFormat(localizedString(QStringLiteral("Listing Failed. %@")), {reason}));
    return true;
}

void BoxNetListViewController::boxNetLogOut()
{
    // Clearing the stored token makes startFirstListing ask for the password the next time the
    // account is opened.
    keepToken(QString());
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
