/*
 * Runs an SFTP browser screen on top of the shared remote browser. It makes the backend with a
 * password and the remembered host keys, and asks the user when either one is missing or no longer
 * fits. Both questions are answered in handleAlert, which tells them apart by title, and a useful
 * answer leads to a new listing. The typed password and the pending key live in members between
 * question and answer. A changed key also sets a flag that handleFailure uses up, so that the
 * refused connect is not reported a second time.
 */
#include "SFTP/SftpListViewController.h"

#include "SFTP/FLXSSHSession.h"
#include "SFTP/SftpBackend.h"
#include "SFTP/SftpHostFingerprints.h"
#include "SFTP/SftpMoveToFolderViewController.h"
#include "SFTP/SftpRules.h"
#include "app/TessadriveAlert.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"

#include <QTimer>

using foundation::localizedString;

namespace {

constexpr int kPasswordFieldTag = 10;
const char* const kPasswordTitle = "SFTP Password";
const char* const kKeyTitle = "Host Key Changed";

} // namespace

// The default factory captures this while the base is still being built, so the base constructor
// may only store it: makeSftpBackend reads m_fingerprints, which is set afterwards. The
// fingerprints are not owned and must outlive the screen.
SftpListViewController::SftpListViewController(StoreContextSource context, BackendFactory backend,
                                               FLXSSHHostFingerprints* fingerprints)
    : RemoteListViewController(std::move(context),
                               backend ? std::move(backend)
                                       : BackendFactory([this](const Accounts& account) { return makeSftpBackend(account); }))
    , m_fingerprints(fingerprints ? fingerprints : &sftpHostFingerprints())
{
}

SftpListViewController::~SftpListViewController() = default;

// A typed password wins even when it is empty, since the test is whether one was typed at all.
// With neither a typed one nor a record the result is empty.
QString SftpListViewController::sessionPassword() const
{
    if (m_typedPassword)
        return *m_typedPassword;
    const Accounts* record = account();
    return record ? record->password() : QString();
}

std::unique_ptr<remote::Backend> SftpListViewController::makeSftpBackend(const Accounts& account)
{
    // Without the range test the cast would wrap: 65558 would become port 22.
    const qint64 port = account.port();
    // A port no socket can have fails the connect with its cause rather than reaching another.
    SftpAccount sftp{account.login(), sessionPassword(), quint16(port > 0 && port <= 65535 ? port : 0)};
    auto backend = std::make_unique<SftpBackend>(std::move(sftp), m_fingerprints);
    backend->setHostKeyChanged(
        [this](const QString& host, quint16 hostPort, const QByteArray& remembered, const QByteArray& offered) {
            hostKeyChanged(host, hostPort, remembered, offered);
        });
    return backend;
}

QString SftpListViewController::screenTitle(const Accounts&) const { return localizedString(QStringLiteral("SFTP")); }

ui::ViewController* SftpListViewController::makeActionsSheet(bool isSelected, bool isUploadAvailable)
{
    auto* sheet = new SftpActionsViewController;
    sheet->setDelegate(this);
    sheet->setIsSelected(isSelected);
    sheet->setIsUploadAvailable(isUploadAvailable);
    return sheet;
}

// The picker takes over the backend, so its listings do not share this screen's connection.
WebDavMoveToFolderViewController* SftpListViewController::makeFolderPickerFor(std::unique_ptr<remote::Backend> backend)
{
    return new SftpMoveToFolderViewController(std::move(backend));
}

// Lists at once when a password is known, and leaves a missing record to the base class. Otherwise
// only the prompt is shown, and the first listing waits for passwordEntered.
void SftpListViewController::startFirstListing()
{
    const Accounts* record = account();
    if (!record || !sessionPassword().isEmpty()) {
        RemoteListViewController::startFirstListing();
        return;
    }
    // An account stored without a password: with none, only a server that lets anyone in
    // could be listed.
    TessadriveAlert::sharedTessadriveAlert().showPasswordAlertMessage(
        record->login(), localizedString(QString::fromLatin1(kPasswordTitle)), this,
        localizedString(QStringLiteral("OK, Keep It")));
}

bool SftpListViewController::textFieldShouldReturn(ui::TextField& textField)
{
    if (&textField == urlText())
        return RemoteListViewController::textFieldShouldReturn(textField);
    // Return in the prompt's field answers it as "OK" does.
    const QString password = textField.text();
    // The text is already copied, so hiding the alert that holds the field cannot lose it.
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    passwordEntered(password, false);
    return false;
}

void SftpListViewController::passwordEntered(const QString& password, bool keep)
{
    // Set whether or not it is kept, so backends made later by makeSftpBackend log in with it too.
    m_typedPassword = password;
    if (keep) {
        // Filed in the credential store under the record; the store file never holds it.
        Accounts* record = account();
        store::ManagedObjectContext* context = contextOf(storeContext());
        if (record && context) {
            record->setPassword(password);
            saveOrExit(*context);
        }
    }
    // The current backend took its password when it was made and has to be told of the new one. An
    // injected backend of another kind is passed over.
    if (auto* sftp = dynamic_cast<SftpBackend*>(backend()))
        sftp->setPassword(password);
    // The listing starts from the event loop, after the alert's callback has returned. With this
    // as context, the timer does not fire once the screen is gone.
    QTimer::singleShot(200, this, [this] { listWithBusyAlert(); });
}

// True means the alert was one of this screen's two questions and is dealt with.
bool SftpListViewController::handleAlert(ui::AlertView& alertView, int buttonIndex)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), QString::fromLatin1(kPasswordTitle))) {
        auto* field = qobject_cast<ui::TextField*>(alertView.viewWithTag(kPasswordFieldTag));
        const QString password = field ? field->text() : QString();
        alert.hideBusyAlertMessage();
        if (buttonIndex == alertView.cancelButtonIndex()) {
            if (ui::NavigationController* navigation = navigationController())
                navigation->popToRootViewControllerAnimated(true);
            return true;
        }
        // The second button after Cancel keeps the password: with the first other button at index
        // 1, 1 uses it for this screen only and 2 also stores it.
        passwordEntered(password, buttonIndex == alertView.firstOtherButtonIndex() + 1);
        return true;
    }
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), QString::fromLatin1(kKeyTitle))) {
        // Taking the key out of the member means that one question can be answered only once.
        // Accept must remember the key before listing again, or the new connect would meet the
        // same mismatch. Cancel keeps the old key and starts no listing.
        const std::optional<PendingKey> pending = std::exchange(m_pendingKey, std::nullopt);
        if (pending && buttonIndex != alertView.cancelButtonIndex()) {
            m_fingerprints->remember(pending->host, pending->port, pending->offered);
            listWithBusyAlert();
        }
        return true;
    }
    return false;
}

void SftpListViewController::hostKeyChanged(const QString& host, quint16 port, const QByteArray& remembered,
                                            const QByteArray& offered)
{
    // Kept until the user answers. A later change before that replaces it, so the answer applies
    // to the latest key offered.
    m_pendingKey = PendingKey{host, port, offered};
    m_keyQuestionAsked = true;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    const QString message = foundation::filledFormat(
        localizedString(QStringLiteral("The server %@ no longer shows the key it had.\nRemembered: %@\nOffered: %@\n"
                                       "Accept the new key only if you know why it changed.")),
        {host, FLXSSHHostFingerprints::text(remembered), FLXSSHHostFingerprints::text(offered)});
    auto* question = new ui::AlertView(localizedString(QString::fromLatin1(kKeyTitle)), message, this,
                                       localizedString(QStringLiteral("Cancel")),
                                       {localizedString(QStringLiteral("Accept"))});
    question->show();
}

bool SftpListViewController::handleFailure(remote::RemoteBrowserModel::Operation, const QString&)
{
    // Reading the flag clears it: the failure that follows a key question is swallowed once, and
    // the next one is reported as usual.
    return std::exchange(m_keyQuestionAsked, false);
}

void SftpListViewController::removeRecursively(const remote::Entry& entry)
{
    auto* sftp = dynamic_cast<SftpBackend*>(backend());
    remote::RemoteBrowserModel* browser = model();
    // The up row stands for the parent folder, so a recursive removal must not start from it.
    if (!sftp || !browser || !entry.isFolder() || entry.isUpRow())
        return;
    showBusy("Deleting Folder");
    m_removal = sftp->removeRecursively(browser->addressOf(entry), [this](remote::Result<void> result) {
        m_removal.reset();
        TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
        alert.hideBusyAlertMessage();
        if (!result) {
            if (!handleFailure(remote::RemoteBrowserModel::Operation::Delete, result.error().text))
                alert.alertWithMessage(
                    foundation::filledFormat(QStringLiteral("Delete File Failed. %@"), {result.error().text}));
            return;
        }
        // A new listing makes the removed folder disappear from the rows.
        QTimer::singleShot(200, this, [this] { listWithBusyAlert(); });
    });
}
