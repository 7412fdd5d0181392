/*
 * Runs one download at a time from an address field into a library folder. Once the view is
 * loaded, the field holds either a handed-over address, which starts by itself, or the last
 * address used. Return, the button and the timer all lead to save(), which starts a FileDownload
 * whose events come back to this object. Success, failure and the alert's button all wind up
 * through endDownload() before downloadEnded is emitted. The download pointer is the shared state:
 * while it is set, save() refuses a second start, and without it the alert's button does nothing.
 */
#include "exchange/LoadFromHttpViewController.h"

#include "app/FileDownload.h"
#include "app/StoreContext.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "browser/WebBookmarkTheme.h"
#include "core/Entities.h"
#include "core/SettingsKeysBrowsing.h"
#include "exchange/HttpAddress.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QTimer>

using foundation::localizedString;

namespace {

// Lets viewDidLoad() return to the event loop before save() runs and puts up the busy alert.
constexpr std::chrono::milliseconds kHandedOverDelay{100};
constexpr double kFieldTop = 64;
// Kept free on both sides so that the title stays centred: a 320 point wide view leaves it 320 - 2
// * 90 = 140.
constexpr double kTitleInset = 90;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Both ends count: 200 and 299 pass, 304 and 404 do not.
bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

} // namespace

struct LoadFromHttpViewController::Private {
    // A reference rather than a pointer, so that finishDownload() can tell a folder that was never
    // set from one deleted meanwhile.
    store::RecordRef<Folder> folder;
    QUrl m_url;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    foundation::Clock* clock = nullptr;
    std::function<std::optional<qint64>(const QString&)> freeSpace;
    ThemedScreen screen;
    ui::BarButtonItemRef downloadButton;
    // Turns null by itself when the field is destroyed, which the destructor and cancel() rely on.
    QPointer<ui::TextField> instructionsText;
    // Set by save() once the start has succeeded; isDownloading() is just a test of this pointer.
    std::unique_ptr<FileDownload> download;
};

LoadFromHttpViewController::LoadFromHttpViewController()
    : d(std::make_unique<Private>())
{
}

LoadFromHttpViewController::~LoadFromHttpViewController()
{
    // The download's events hold a bare `this`, so a running one is ended before the members go.
    if (d->download)
        endDownload();
    // The field may outlive the screen and would then call a dead delegate. It is null here when
    // the view was never loaded or the field is already gone.
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
}

Folder* LoadFromHttpViewController::folder() const { return d->folder.get(); }
void LoadFromHttpViewController::setFolder(Folder* folder) { d->folder.set(folder); }
QUrl LoadFromHttpViewController::m_url() const { return d->m_url; }
void LoadFromHttpViewController::setM_url(const QUrl& url) { d->m_url = url; }
std::chrono::milliseconds LoadFromHttpViewController::timeoutInterval() const { return d->timeout; }
void LoadFromHttpViewController::setTimeoutInterval(std::chrono::milliseconds interval) { d->timeout = interval; }
void LoadFromHttpViewController::setClock(foundation::Clock* clock) { d->clock = clock; }
void LoadFromHttpViewController::setFreeSpace(std::function<std::optional<qint64>(const QString&)> freeSpace)
{
    d->freeSpace = std::move(freeSpace);
}
ui::TextField* LoadFromHttpViewController::instructionsText() const { return d->instructionsText; }
ui::Label* LoadFromHttpViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef LoadFromHttpViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef LoadFromHttpViewController::downloadButton() const { return d->downloadButton; }
ui::ImageView* LoadFromHttpViewController::miv_theme() const { return d->screen.theme; }
ui::Toolbar* LoadFromHttpViewController::m_topToolBar() const { return d->screen.toolbar; }
// Without a download this gives -1, the same answer as for an unknown length, so callers need
// isDownloading() to tell the two apart.
qint64 LoadFromHttpViewController::m_fileSize() const { return d->download ? d->download->m_fileSize() : -1; }
qint64 LoadFromHttpViewController::m_downloaded() const { return d->download ? d->download->m_downloaded() : 0; }
bool LoadFromHttpViewController::isDownloading() const { return d->download != nullptr; }

void LoadFromHttpViewController::loadView()
{
    // Made before the themed screen, which takes the finished button as an argument.
    d->downloadButton = ui::BarButtonItem::withTitle(localizedString("Download"), ui::BarButtonItemStyle::Done, this,
                                                     [this](ui::BarButtonItem&) { save(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, d->downloadButton);
    // "Download" is wider than the bar's usual right button: keep the title clear of it.
    const double width = d->screen.root->frame().width();
    d->screen.title->setFrame(ui::RectMake(kTitleInset, 0, width - 2 * kTitleInset, 44));
    ui::TextField* field = addNameField(*d->screen.root, this);
    // A margin of 20 on each side: a width of 320 gives a field of 280.
    field->setFrame(ui::RectMake(20, kFieldTop, d->screen.root->frame().width() - 40, 31));
    field->setKeyboardType(ui::KeyboardType::URL);
    field->setReturnKeyType(ui::ReturnKeyType::Go);
    // Paths in an address can be case sensitive, so the keyboard must not alter what is typed; the
    // same goes for correction below.
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    d->instructionsText = field;
    setView(d->screen.root);
}

void LoadFromHttpViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString("Enter HTTP link"));
    // A handed-over address wins over the remembered one, and save() then stores it as the new
    // remembered one.
    if (const std::optional<QString> address = exchange::handedOverAddress(d->m_url)) {
        d->instructionsText->setText(*address);
        // With `this` as the context object, the timer is dropped if the screen is destroyed
        // within the delay.
        QTimer::singleShot(kHandedOverDelay, this, [this] { save(); });
        // Leaves before the field becomes first responder, so no keyboard opens for an address
        // nobody has to type.
        return;
    }
    d->instructionsText->setText(defaults().stringForKey(SettingsKeys::HttpAddressKey));
    d->instructionsText->becomeFirstResponder();
}

bool LoadFromHttpViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

bool LoadFromHttpViewController::textFieldShouldReturn(ui::TextField&)
{
    save();
    return true;
}

void LoadFromHttpViewController::save()
{
    // The button, Return and the timer can each arrive while a transfer runs; a second start would
    // replace the running download.
    if (d->download)
        return;
    if (d->instructionsText->isEditing())
        d->instructionsText->resignFirstResponder();
    const QString text = d->instructionsText->text();
    // Stored before the fetch starts, so an address that fails is offered again next time.
    defaults().setString(text, SettingsKeys::HttpAddressKey);

    foundation::URLRequest fetch{QUrl(text)};
    // A repeated download of the same address must bring the server's present content, not a
    // cached body.
    fetch.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    fetch.timeoutInterval = d->timeout;
    const QString shownName = exchange::lastPathComponent(text);
    FileDownload::Events events;
    events.finished = [this] { finishDownload(); };
    events.failed = [this](const QString& reason) { failDownload(reason, QString()); };
    // An unknown length comes as 0 or less, and the alert then keeps its first title without a
    // size.
    events.responded = [shownName](qint64 length) {
        if (length > 0)
            TessadriveAlert::sharedTessadriveAlert().updateAlertTitle(
                withArguments("Downloading file %@ (%@)", {shownName, MyStringsExp::_stringForFileSize(quint64(length))}));
    };
    events.clock = d->clock;
    events.freeSpace = d->freeSpace;
    auto download = FileDownload::start(fetch, std::move(events));
    // Nothing has been stored in the download pointer yet, so after this alert the user can simply
    // try again.
    if (!download) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            QStringLiteral("Tessadrive"),
            withArguments("Error! %@ %@", {localizedString("The download cannot be written:"), download.error()}));
        return;
    }
    // Must be set before the alert goes up: the alert's button handler ignores a tap when there is
    // no download.
    d->download = std::move(*download);
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessageWithProgressBar(
        withArguments("Downloading file %@", {shownName}), this);
}

// Turns the finished transfer into a document. Each check that fails leaves through failDownload()
// before keepFile() is reached, so the work file is given up only after the library has taken it.
void LoadFromHttpViewController::finishDownload()
{
    // Refers into the download pointer: not to be used after endDownload() or failDownload().
    FileDownload& download = *d->download;
    const int status = download.statusCode();
    // A file address has no status; a web address's error page is not the file asked for.
    if (status != 0 && !isSuccessStatus(status))
        return failDownload(localizedString("The server answered with status %1.").arg(status), QString());
    // The work file has to be closed before it is moved; an error in closing counts as a failed
    // download.
    const std::expected<QString, QString> file = download.closedFile();
    if (!file)
        return failDownload(localizedString("The download cannot be written:"), file.error());
    // Only the last dot splits: "report.v2.pdf" parts between "report.v2" and "pdf".
    const TypedFileName name = exchange::downloadedFileName(d->instructionsText->text());
    // Null has two meanings here. If no folder was set, the document goes to the library's root;
    // if one was set, it has been deleted during the transfer and the download fails instead of
    // landing in the root.
    Folder* target = folder();
    if (d->folder.isSet() && !target)
        return failDownload(localizedString("The folder for the download no longer exists."), QString());
    store::ManagedObjectContext* context = applicationContext();
    const auto added = moveFileIntoLibrary(*context, *file, name.name, name.ext, target);
    if (!added)
        return failDownload(added.error().message, QString());
    // The file now belongs to the library, so the download has to let go of it before it is ended.
    download.keepFile();
    const store::ObjectID id = (*added)->objectID();
    // Wound up before the signal and the notification, so their listeners run with the busy state
    // already over.
    endDownload();
    emit downloadEnded();
    foundation::NotificationCenter::defaultCenter().post(kHandlePreviewAttachmentLNotification, id);
}

// Ends the download first, so that the error alert does not meet the busy one. An empty reason
// means that the description says it all.
void LoadFromHttpViewController::failDownload(const QString& description, const QString& reason)
{
    endDownload();
    alertDownloadError(description, reason);
    emit downloadEnded();
}

void LoadFromHttpViewController::endDownload() { endBusyDownload(d->download); }

// The index is ignored because any button of the busy alert means cancel. A tap that arrives after
// the download has ended does nothing.
void LoadFromHttpViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int)
{
    if (!d->download)
        return;
    endDownload();
    // Emitted while the screen is still on the navigation stack; the pop follows last.
    emit downloadEnded();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// Leaves the screen without touching the download; one that still runs is ended by the destructor.
// The field is tested because the view may not have been loaded.
void LoadFromHttpViewController::cancel()
{
    if (d->instructionsText && d->instructionsText->isEditing())
        d->instructionsText->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
