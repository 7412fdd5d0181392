/*
 * Runs a web-mail page and turns taps on attachment links into downloads that end as documents in
 * the library. Every load the page wants to make passes through webViewShouldStartLoadWithRequest,
 * which either lets it go on or starts a download in its place. From there exactly one path closes
 * the download: finishDownload, failDownload or the alert's button, each calling endDownload and
 * then emitting downloadEnded. The mode and the typed name are kept in the user defaults, so they
 * outlast the screen. The bars, the page's display and the text tools are left to the shared
 * WebPageChrome.
 */
#include "browser/GMailWebViewController.h"

#include "app/FileDownload.h"
#include "app/StoreContext.h"
#include "core/LibraryCopies.h"
#include "app/TessadriveAlert.h"
#include "browser/GMailWebModel.h"
#include "browser/GoogleWebModel.h"
#include "browser/WebPageChrome.h"
#include "core/Entities.h"
#include "core/SettingsKeysBrowsing.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "preview/SelectedTextTools.h"

#include <QNetworkCookie>
#include <QStringList>

using foundation::localizedString;

namespace {

constexpr std::chrono::milliseconds kTick{500};
constexpr std::chrono::seconds kDownloadTimeout{60};
constexpr double kModeWidth = 90;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Read from the defaults at each use, so link checks and redirect checks follow the setting as it
// stands at that moment.
QString webMailHost() { return defaults().stringForKey(SettingsKeys::WebMailHost); }

} // namespace

struct GMailWebViewController::Private {
    // Not owned. The constructor puts the system clock here when it is given none, so it is not
    // null afterwards.
    foundation::Clock* clock = nullptr;
    std::unique_ptr<foundation::Timer> mTimer;
    // A reference that is set but resolves to null means the folder was deleted; one never set
    // means the library's root. finishDownload relies on the difference.
    store::RecordRef<Folder> folder;
    ui::URLRequest request;
    // The working copy of the stored mode: viewDidLoad reads it from the defaults, and
    // toogleControl changes both together.
    bool bIsPreview = false;
    browser::WebPageChrome chrome;
    QPointer<ui::TextField> instructionsText;
    QPointer<ui::Label> instructionsLabel;
    ui::BarButtonItemRef myPreviewButton, textItem, labelItem;
    // Not null while a download runs. This is what keeps a second one from starting and tells the
    // alert's button whether there is something to cancel.
    std::unique_ptr<FileDownload> download;
};

GMailWebViewController::GMailWebViewController(foundation::Clock* clock) : d(std::make_unique<Private>())
{
    d->clock = clock ? clock : &foundation::Clock::system();
}

GMailWebViewController::~GMailWebViewController()
{
    // The timer goes first, so that no tick can reach the screen while it is being taken apart.
    d->mTimer.reset();
    // The download's callbacks capture this object, so the download must not outlast it.
    if (d->download)
        endDownload();
    if (d->chrome.myWebView)
        d->chrome.myWebView->setDelegate(nullptr);
    if (d->instructionsText)
        d->instructionsText->setDelegate(nullptr);
}

Folder* GMailWebViewController::folder() const { return d->folder.get(); }
void GMailWebViewController::setFolder(Folder* folder) { d->folder.set(folder); }
const ui::URLRequest& GMailWebViewController::request() const { return d->request; }
ui::WebView* GMailWebViewController::myWebView() const { return d->chrome.myWebView; }
ui::TextField* GMailWebViewController::instructionsText() const { return d->instructionsText; }
ui::Label* GMailWebViewController::instructionsLabel() const { return d->instructionsLabel; }
ui::BarButtonItemRef GMailWebViewController::myPreviewButton() const { return d->myPreviewButton; }
ui::Toolbar* GMailWebViewController::mToolBar() const { return d->chrome.mToolBar; }
SelectedTextTools* GMailWebViewController::selectedTextTools() const { return d->chrome.tools.get(); }
bool GMailWebViewController::bIsPreview() const { return d->bIsPreview; }
bool GMailWebViewController::isDownloading() const { return d->download != nullptr; }

void GMailWebViewController::loadView()
{
    browser::WebPageChrome& chrome = d->chrome;
    // Wraps a member function as a call without arguments. The four actions are matched to the
    // bar's buttons by position, so their order matters.
    const auto action = [this](void (GMailWebViewController::*fn)()) { return [this, fn] { (this->*fn)(); }; };
    ui::View* root = chrome.build(this, {action(&GMailWebViewController::back),
                                         action(&GMailWebViewController::addBookMarkAction),
                                         action(&GMailWebViewController::bookMarkAction),
                                         action(&GMailWebViewController::translateClicked)});

    // Field and label get the same width because they take turns in the same place on the bar.
    const double width = root->bounds().width() - browser::kBackButtonWidth - kModeWidth - 40;
    auto* name = new ui::TextField(ui::RectMake(0, 0, width, 31));
    name->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    name->setReturnKeyType(ui::ReturnKeyType::Done);
    name->setAutocorrectionType(ui::TextAutocorrectionType::No);
    name->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    auto* label = new ui::Label(ui::RectMake(0, 0, width, 31));
    label->setText(localizedString("Attachment links open in the page."));
    label->setTextColor(Qt::white);
    // The title stays empty here; showMode sets it once viewDidLoad has read the stored mode.
    d->myPreviewButton = ui::BarButtonItem::withTitle(QString(), ui::BarButtonItemStyle::Bordered, this,
                                                      [this](ui::BarButtonItem&) { toogleControl(); });
    d->myPreviewButton->setWidth(kModeWidth);
    d->textItem = ui::BarButtonItem::withCustomView(name);
    d->labelItem = ui::BarButtonItem::withCustomView(label);
    d->instructionsText = name;
    d->instructionsLabel = label;
    setView(root);
}

void GMailWebViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->chrome.setUp(this, [this] { handleDoubleTap(); });
    // Kept apart from the web view's own request, so request() still gives the start address after
    // the user has moved on to other pages.
    d->request = browser::plainRequest(browser::webMailStartAddress(webMailHost()));
    // The delegate is set before the load begins, so that the first page's start, finish or
    // failure is reported too.
    d->chrome.myWebView->setDelegate(this);
    d->chrome.myWebView->loadRequest(d->request);
    d->bIsPreview = defaults().boolForKey(SettingsKeys::IsPreviewKey);
    showMode();
    d->instructionsText->setText(defaults().stringForKey(SettingsKeys::DownloadAsKey));
    d->instructionsText->setDelegate(this);
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });
}

void GMailWebViewController::showMode()
{
    // The button names the mode in force, not the one a tap leads to. In preview mode the label
    // takes the field's place, since no name is needed there.
    d->myPreviewButton->setTitle(d->bIsPreview ? localizedString("Preview") : localizedString("Download As"));
    d->instructionsText->setHidden(d->bIsPreview);
    d->instructionsLabel->setHidden(!d->bIsPreview);
    d->chrome.mNavToolBar->setItems(
        {d->chrome.mbBarButtonBack, d->myPreviewButton, d->bIsPreview ? d->labelItem : d->textItem});
}

void GMailWebViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Translate and Speak lead the tools; the others have no place on the mail pages.
    QList<ui::MenuItem> items = d->chrome.tools ? d->chrome.tools->menuItems() : QList<ui::MenuItem>();
    // mid() accepts a shorter list, so missing tools simply give an empty menu.
    d->chrome.appear(this, items.mid(0, 2));
}

void GMailWebViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // Return also stores the name, but the user may leave without pressing it, so it is stored
    // here as well.
    if (d->instructionsText)
        defaults().setString(d->instructionsText->text(), SettingsKeys::DownloadAsKey);
    d->chrome.disappear();
}

bool GMailWebViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return !defaults().boolForKey(SettingsKeys::IsScreenLocked) && TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

void GMailWebViewController::toogleControl()
{
    d->bIsPreview = !d->bIsPreview;
    // Stored at once, so the next mail page opens in the same mode.
    defaults().setBool(d->bIsPreview, SettingsKeys::IsPreviewKey);
    showMode();
}

bool GMailWebViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    defaults().setString(textField.text(), SettingsKeys::DownloadAsKey);
    return true;
}

bool GMailWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                              ui::WebViewNavigationType navigationType)
{
    // One download at a time: while one runs, the page handles its loads itself. Otherwise a
    // tapped link such as "/mail/?view=att&id=5" on the mail host is taken over in download mode,
    // and returning false keeps the page where it is.
    if (d->download || !browser::isAttachmentDownload(request.url, navigationType, d->bIsPreview, webMailHost()))
        return true;
    startDownload(request.url);
    return false;
}

void GMailWebViewController::startDownload(const QUrl& url)
{
    foundation::URLRequest fetch(url);
    fetch.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    fetch.timeoutInterval = kDownloadTimeout;
    // The signed-in session lives in the page's profile, not in the program's own client.
    QStringList cookies;
    // A request's Cookie header holds bare pairs, joined as "a=1; b=2". Attributes such as path or
    // expiry belong to the answer that set the cookie, hence NameAndValueOnly.
    for (const QNetworkCookie& cookie : d->chrome.myWebView->cookiesForURL(url))
        cookies << QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    if (!cookies.isEmpty())
        fetch.setValue(cookies.join(QStringLiteral("; ")).toLatin1(), "Cookie");
    FileDownload::Events events;
    events.finished = [this] { finishDownload(); };
    events.failed = [this](const QString& reason) {
        failDownload(localizedString("The attachment could not be downloaded."), reason);
    };
    // Judges each address the download is sent on to, so that a sign-in page is not fetched and
    // stored as the attachment.
    events.mayFollow = [](const QUrl& next) { return browser::mayFollowDownloadTo(next, webMailHost()); };
    events.cacheResponse = false;
    events.workFileStem = QStringLiteral("Attachment");
    auto download = FileDownload::start(fetch, std::move(events));
    // d->download is still null at this point, so after a failed start the next tap can try again.
    if (!download) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            QStringLiteral("Tessadrive"), localizedString("The attachment cannot be written:") + QLatin1Char(' ')
                                              + download.error());
        return;
    }
    d->download = std::move(*download);
    // Passing this object as the delegate brings the alert's button to
    // alertViewClickedButtonAtIndex, which cancels.
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessageWithProgressBar(
        withArguments("Downloading file %@", {defaults().stringForKey(SettingsKeys::DownloadAsKey)}), this);
}

void GMailWebViewController::finishDownload()
{
    FileDownload& download = *d->download;
    const QString typed = d->instructionsText->text();
    // A transfer can complete and still carry an error page: 200 to 299 pass, while 404 fails
    // here. The message is built before failDownload runs, because that ends the download which
    // the local reference points to.
    if (!browser::isAttachmentStatus(download.statusCode()))
        return failDownload(localizedString("The web-mail site did not hand over the attachment."),
                            localizedString("It answered with status %1.").arg(download.statusCode()));
    const std::expected<QString, QString> path = download.closedFile();
    if (!path)
        return failDownload(localizedString("The attachment cannot be written:"), path.error());
    // Only the last path component gives the extension, so no "/" reaches the library's path.
    const TypedFileName name = typedFileName(typed);
    Folder* target = folder();
    // Failing here keeps an attachment meant for a deleted folder from landing in the library's
    // root unnoticed.
    if (d->folder.isSet() && !target)
        return failDownload(localizedString("The folder for the attachment no longer exists."), QString());
    store::ManagedObjectContext* context = applicationContext();
    const FilesAdded added = moveFilesIntoLibrary(*context, {FileToAdd{*path, name.name, name.ext}}, target,
                                                  d->clock->now());
    // Just one file was handed over, so the first failure is the whole story.
    if (!added.failed.isEmpty())
        return failDownload(added.failed.first().second.message, QString());
    // Has to come before endDownload, while there is still a download to tell that its file has a
    // new owner.
    download.keepFile(); // it is the document's file now
    endDownload();
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(QStringLiteral("Tessadrive"),
                                                            withArguments("Attachment %@ downloaded OK", {typed}));
    emit downloadEnded();
}

// The common end of every failure after a successful start, whether the transfer broke off, the
// status was wrong, or the file could not be written or filed. The download is ended before the
// alert and the signal.
void GMailWebViewController::failDownload(const QString& description, const QString& reason)
{
    endDownload();
    alertDownloadError(description, reason);
    emit downloadEnded();
}

void GMailWebViewController::endDownload() { endBusyDownload(d->download); }

void GMailWebViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int)
{
    // A press can arrive when the download is already over; there is then nothing to cancel, and
    // the page stays.
    if (!d->download)
        return;
    endDownload();
    emit downloadEnded();
    // Cancelling leaves the web-mail page too, going back to the first screen of the stack rather
    // than the previous one.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void GMailWebViewController::webViewDidStartLoad(ui::WebView&) { d->chrome.didStartLoad(); }

void GMailWebViewController::webViewDidFinishLoad(ui::WebView&)
{
    // The chrome is updated before the signal, so a listener finds the bars already in their final
    // state.
    d->chrome.didFinishLoad();
    emit loadFinished();
}

void GMailWebViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError& error)
{
    d->chrome.didFailLoad(error);
    emit loadFailed(error.code);
}

void GMailWebViewController::back()
{
    // The pop is animated, so the screen lives on for a while; stopping the timer here keeps ticks
    // out of that time.
    d->mTimer.reset();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void GMailWebViewController::goBack() { d->chrome.goBack(); }
void GMailWebViewController::goForward() { d->chrome.goForward(); }
void GMailWebViewController::reload() { d->chrome.reload(); }
void GMailWebViewController::lockScreen() { d->chrome.lockScreen(); }

void GMailWebViewController::addBookMarkAction()
{
    // Takes the page being shown, not d->request, which stays at the start address.
    browser::addWebBookMark(browser::addressText(d->chrome.myWebView->request().url), d->clock->now());
}

// The list gets this screen as its delegate and hands the chosen address back through
// loadBookmark.
void GMailWebViewController::bookMarkAction() { browser::openWebBookmarks(*this, this); }

void GMailWebViewController::loadBookmark(const QString& url)
{
    d->chrome.myWebView->loadRequest(browser::plainRequest(browser::bookmarkAddress(url)));
}

void GMailWebViewController::translateClicked()
{
    if (d->chrome.tools)
        d->chrome.tools->pushLanguagePicker();
}

void GMailWebViewController::handleDoubleTap() { d->chrome.doubleTap(); }

void GMailWebViewController::timerFired() { d->chrome.timerFired(*this, d->instructionsText); }
