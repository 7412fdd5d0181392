#include "exchange/LoadFromHttpViewController.h"

#include "app/Entities.h"
#include "app/LibraryCopies.h"
#include "app/Notifications.h"
#include "app/SettingsKeys.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "exchange/HttpAddress.h"
#include "language/browser/WebBookmarkTheme.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/NavigationController.h"

#include <QDir>
#include <QTemporaryFile>
#include <QTimer>

using foundation::localizedString;

namespace {

constexpr std::chrono::milliseconds kHandedOverDelay{100};
constexpr double kFieldTop = 64;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// The localised `format` with each "%@" in turn taking the next argument.
QString withArguments(const char* format, const QStringList& arguments)
{
    QString text = localizedString(format);
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = text.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

} // namespace

// One running download: its connection and the work file its bytes stream into.
struct LoadFromHttpViewController::Download : foundation::URLConnectionDelegate {
    LoadFromHttpViewController* screen = nullptr;
    std::unique_ptr<foundation::URLConnection> connection;
    std::unique_ptr<QTemporaryFile> file;
    foundation::URLResponse response;
    qint64 m_fileSize = -1;
    qint64 m_downloaded = 0;
    QString writeError;

    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& r) override
    {
        response = r;
        m_fileSize = r.expectedContentLength;
        m_downloaded = 0;
        file->resize(0);
        file->seek(0);
    }
    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data) override
    {
        if (writeError.isEmpty() && file->write(data) != data.size())
            writeError = file->errorString();
        m_downloaded += data.size();
        if (m_fileSize > 0)
            TessadriveAlert::sharedTessadriveAlert().updateProgress(float(double(m_downloaded) / double(m_fileSize)));
    }
    void connectionDidFinishLoading(foundation::URLConnection&) override { screen->finishDownload(); }
    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error) override
    {
        screen->failDownload(error.message, QString());
    }
};

struct LoadFromHttpViewController::Private {
    store::RecordRef<Folder> folder;
    QUrl m_url;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    ThemedScreen screen;
    ui::BarButtonItemRef downloadButton;
    QPointer<ui::TextField> instructionsText;
    std::unique_ptr<Download> download;
};

LoadFromHttpViewController::LoadFromHttpViewController()
    : d(std::make_unique<Private>())
{
}

LoadFromHttpViewController::~LoadFromHttpViewController()
{
    if (d->download)
        endDownload();
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
}

Folder* LoadFromHttpViewController::folder() const { return d->folder.get(); }
void LoadFromHttpViewController::setFolder(Folder* folder) { d->folder.set(folder); }
QUrl LoadFromHttpViewController::m_url() const { return d->m_url; }
void LoadFromHttpViewController::setM_url(const QUrl& url) { d->m_url = url; }
std::chrono::milliseconds LoadFromHttpViewController::timeoutInterval() const { return d->timeout; }
void LoadFromHttpViewController::setTimeoutInterval(std::chrono::milliseconds interval) { d->timeout = interval; }
ui::TextField* LoadFromHttpViewController::instructionsText() const { return d->instructionsText; }
ui::Label* LoadFromHttpViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef LoadFromHttpViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef LoadFromHttpViewController::downloadButton() const { return d->downloadButton; }
ui::ImageView* LoadFromHttpViewController::miv_theme() const { return d->screen.theme; }
ui::Toolbar* LoadFromHttpViewController::m_topToolBar() const { return d->screen.toolbar; }
qint64 LoadFromHttpViewController::m_fileSize() const { return d->download ? d->download->m_fileSize : -1; }
qint64 LoadFromHttpViewController::m_downloaded() const { return d->download ? d->download->m_downloaded : 0; }
bool LoadFromHttpViewController::isDownloading() const { return d->download != nullptr; }

void LoadFromHttpViewController::loadView()
{
    d->downloadButton = ui::BarButtonItem::withTitle(localizedString("Download"), ui::BarButtonItemStyle::Done, this,
                                                     [this](ui::BarButtonItem&) { save(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, d->downloadButton);
    ui::TextField* field = addNameField(*d->screen.root, this);
    field->setFrame(ui::RectMake(20, kFieldTop, d->screen.root->frame().width() - 40, 31));
    field->setKeyboardType(ui::KeyboardType::URL);
    field->setReturnKeyType(ui::ReturnKeyType::Go);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    d->instructionsText = field;
    setView(d->screen.root);
}

void LoadFromHttpViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, localizedString("Enter HTTP link"));
    if (const std::optional<QString> address = exchange::handedOverAddress(d->m_url)) {
        d->instructionsText->setText(*address);
        QTimer::singleShot(kHandedOverDelay, this, [this] { save(); });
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
    if (d->download)
        return;
    if (d->instructionsText->isEditing())
        d->instructionsText->resignFirstResponder();
    const QString text = d->instructionsText->text();
    defaults().setString(text, SettingsKeys::HttpAddressKey);

    auto download = std::make_unique<Download>();
    download->screen = this;
    QDir().mkpath(foundation::temporaryDirectory());
    download->file = std::make_unique<QTemporaryFile>(foundation::temporaryDirectory() + QStringLiteral("/Download-XXXXXX"));
    if (!download->file->open()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            QStringLiteral("Tessadrive"), withArguments("Error! %@ %@", {localizedString("The download cannot be written:"),
                                                                         download->file->errorString()}));
        return;
    }
    foundation::URLRequest fetch{QUrl(text)};
    fetch.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    fetch.timeoutInterval = d->timeout;
    download->connection = std::make_unique<foundation::URLConnection>(fetch, download.get());
    d->download = std::move(download);
    d->download->connection->start();
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessageWithProgressBar(
        withArguments("Downloading file %@", {exchange::downloadedFileName(text).name}), this);
}

void LoadFromHttpViewController::finishDownload()
{
    Download& download = *d->download;
    const int status = download.response.statusCode;
    if (!isSuccessStatus(status) && status != 0)
        return failDownload(localizedString("The server answered with status %1.").arg(status), QString());
    if (!download.writeError.isEmpty() || !download.file->flush())
        return failDownload(localizedString("The download cannot be written:"),
                            download.writeError.isEmpty() ? download.file->errorString() : download.writeError);
    download.file->close();
    const QString text = d->instructionsText->text();
    const TypedFileName name = exchange::downloadedFileName(text);
    Folder* target = folder();
    if (d->folder.isSet() && !target)
        return failDownload(localizedString("The folder for the download no longer exists."), QString());
    store::ManagedObjectContext* context = TessadriveAppDelegate::sharedDelegate()->managedObjectContext();
    const auto added = moveFileIntoLibrary(*context, download.file->fileName(), name.name, name.ext, target);
    if (!added)
        return failDownload(added.error().message, QString());
    download.file->setAutoRemove(false); // it is the document's file now
    endDownload();
    emit downloadEnded();
    foundation::NotificationCenter::defaultCenter().post(kHandlePreviewAttachmentLNotification, (*added)->objectID());
}

void LoadFromHttpViewController::failDownload(const QString& description, const QString& reason)
{
    endDownload();
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(QStringLiteral("Tessadrive"),
                                                            withArguments("Error! %@ %@", {description, reason}));
    emit downloadEnded();
}

// Whatever was received goes with the work file. The connection may be the caller: it allows its
// delegate to end it from a callback.
void LoadFromHttpViewController::endDownload()
{
    d->download->connection->cancel();
    d->download.reset();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
}

void LoadFromHttpViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int)
{
    if (!d->download)
        return;
    endDownload();
    emit downloadEnded();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void LoadFromHttpViewController::cancel()
{
    if (d->instructionsText && d->instructionsText->isEditing())
        d->instructionsText->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
