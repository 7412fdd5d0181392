/*
 * Drives a browser screen by routing each load to the web view, the movie player or an FTP fetch.
 * The first request, typed text and bookmarks become requests here; the web view then asks
 * webViewShouldStartLoadWithRequest about a navigation, and decideNavigation's answer is carried
 * out there. Files the engine or player cannot fetch themselves are copied into a temporary folder
 * and opened from it. The bars and page state sit in the chrome object, which must be built in
 * loadView before viewDidLoad attaches delegates, loads and starts the ticking.
 */
#include "browser/GoogleWebViewController.h"

#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "browser/GoogleWebModel.h"
#include "browser/WebPageChrome.h"
#include "core/BuildSettings.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "core/StoreFailure.h"
#include "ftp/FtpBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "preview/PreviewDocumentModel.h"
#include "preview/SelectedTextTools.h"
#include "preview/TranslationView.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryDir>
#include <map>
#include <vector>

using foundation::localizedString;

namespace {

// The period of the repeating timer that drives timerFired, so the chrome gets two ticks a second.
constexpr std::chrono::milliseconds kTick{500};
// How long after a navigation decision a double tap is still ignored.
constexpr std::chrono::milliseconds kIgnoreClick{1000};
// The encoding an FTP address's names are read in (the platform's number for UTF-8).
constexpr quint32 kUtf8Encoding = 4;
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// The last path component of an address as a file name that stays inside its folder.
QString localNameFor(const QUrl& url)
{
    // QUrl::fileName decodes percent escapes, so a name can bring in characters that act as
    // separators on some platforms: "a%5Cb.mp4" decodes to "a\b.mp4" and is stored as "a_b.mp4".
    QString name = url.fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // An address ending in a slash has no name, and "." or ".." would mean a folder, so "media."
    // plus the extension is used. The query is removed first because pathExtensionOf would count
    // it as part of the extension.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("media.") + browser::pathExtensionOf(QString::fromUtf8(url.toEncoded(QUrl::RemoveQuery)));
    return name;
}

} // namespace

// Members are destroyed in reverse order, so the player observations and the FTP fetch go before
// the FTP backend, and the backend goes before the temporary folder the fetch writes into.
struct GoogleWebViewController::Private {
    foundation::Clock* clock = nullptr;
    std::unique_ptr<foundation::Timer> mTimer;
    // Each navigation decision schedules its own clearing; none is withdrawn.
    std::vector<std::unique_ptr<foundation::Timer>> ignoreClickTimers;
    // What the opener asked for. Later loads from the address field or a bookmark are recorded in
    // ownRequest and leave this one alone.
    ui::URLRequest request;
    // The request this screen started last: a media address decided for it keeps its headers.
    ui::URLRequest ownRequest;

    browser::WebPageChrome chrome;
    // Turns null by itself when the view tree deletes the field, which is why the destructor can
    // test it.
    QPointer<ui::TextField> mtfHttp;
    ui::BarButtonItemRef field;

    bool isClickIgnored = false;
    // Set when the first request goes into the image page and reset just in viewDidLoad;
    // decideNavigation receives it with each navigation.
    bool isImageURL = false;

    QNetworkAccessManager* network = nullptr;
    // Created at the first fetch and shared by the FTP and the media path. QTemporaryDir deletes
    // its folder when destroyed, so the copies last as long as the screen.
    std::unique_ptr<QTemporaryDir> mediaCopies;
    // The FTP fetch in flight; destroying it drops its answer.
    std::unique_ptr<remote::Backend> ftp;
    std::unique_ptr<remote::Request> ftpFetch;
    // Keeps one observation per presented player, from play() until that player reports its end.
    std::map<media::MoviePlayer*, foundation::ObserverToken> playerObservations;
};

GoogleWebViewController::GoogleWebViewController(foundation::Clock* clock) : d(std::make_unique<Private>())
{
    d->clock = clock ? clock : &foundation::Clock::system();
}

GoogleWebViewController::~GoogleWebViewController()
{
    // The timer callbacks capture this screen, so they are stopped before anything else is taken
    // apart.
    stopTimers();
    d->playerObservations.clear();
    // The web view and the field hold this screen as their delegate and must not call it once it
    // is gone. Both pointers are null if the view was never loaded.
    if (d->chrome.myWebView)
        d->chrome.myWebView->setDelegate(nullptr);
    if (d->mtfHttp)
        d->mtfHttp->setDelegate(nullptr);
    // The indicator belongs to the application, not to this screen. With the delegate detached, no
    // finish or failure callback can arrive here to end a load still running.
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

const ui::URLRequest& GoogleWebViewController::request() const { return d->request; }
// Has to be called before the view loads: the stored request is read once, by loadFirstRequest
// from viewDidLoad.
void GoogleWebViewController::setRequest(const ui::URLRequest& request) { d->request = request; }

ui::WebView* GoogleWebViewController::myWebView() const { return d->chrome.myWebView; }
ui::TextField* GoogleWebViewController::mtfHttp() const { return d->mtfHttp; }
ui::Toolbar* GoogleWebViewController::mToolBar() const { return d->chrome.mToolBar; }
ui::Toolbar* GoogleWebViewController::mNavToolBar() const { return d->chrome.mNavToolBar; }
ui::ActivityIndicatorView* GoogleWebViewController::loadingIndicator() const { return d->chrome.loadingIndicator; }
TranslationView* GoogleWebViewController::mViewTranslation() const { return d->chrome.mViewTranslation; }
SelectedTextTools* GoogleWebViewController::selectedTextTools() const { return d->chrome.tools.get(); }
ui::BarButtonItemRef GoogleWebViewController::mbBarButtonBack() const { return d->chrome.mbBarButtonBack; }
ui::BarButtonItemRef GoogleWebViewController::backButton() const { return d->chrome.backButton; }
ui::BarButtonItemRef GoogleWebViewController::forwardButton() const { return d->chrome.forwardButton; }
ui::BarButtonItemRef GoogleWebViewController::stopReloadButton() const { return d->chrome.stopReloadButton; }
ui::BarButtonItemRef GoogleWebViewController::mBarButtonLock() const { return d->chrome.mBarButtonLock; }
bool GoogleWebViewController::isImageURL() const { return d->isImageURL; }
bool GoogleWebViewController::isClickIgnored() const { return d->isClickIgnored; }
int GoogleWebViewController::idleTicks() const { return d->chrome.idleTicks(); }
bool GoogleWebViewController::showsStop() const { return d->chrome.showsStop(); }

void GoogleWebViewController::loadView()
{
    browser::WebPageChrome& chrome = d->chrome;
    // Turns a member function into a closure bound to this screen, the form in which the chrome
    // takes its button actions.
    const auto action = [this](void (GoogleWebViewController::*fn)()) { return [this, fn] { (this->*fn)(); }; };
    ui::View* root = chrome.build(this, {action(&GoogleWebViewController::back),
                                         action(&GoogleWebViewController::addBookMarkAction),
                                         action(&GoogleWebViewController::bookMarkAction),
                                         action(&GoogleWebViewController::translateClicked)});

    // The field takes the bar's width less the back button and 30 points, since both share the
    // navigation bar.
    auto* address = new ui::TextField(ui::RectMake(0, 0, root->bounds().width() - browser::kBackButtonWidth - 30, 31));
    address->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    address->setKeyboardType(ui::KeyboardType::URL);
    address->setReturnKeyType(ui::ReturnKeyType::Go);
    address->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    address->setAutocorrectionType(ui::TextAutocorrectionType::No);
    address->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    d->field = ui::BarButtonItem::withCustomView(address);
    chrome.mNavToolBar->setItems({chrome.mbBarButtonBack, d->field});
    d->mtfHttp = address;
    setView(root);
}

void GoogleWebViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->isClickIgnored = false;
    d->isImageURL = false;
    d->chrome.setUp(this, [this] { handleDoubleTap(); });
    // Both delegates are set before the first load, so that its navigation decision and its start
    // and end already reach this screen.
    d->mtfHttp->setDelegate(this);
    d->chrome.myWebView->setDelegate(this);
    loadFirstRequest();
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });
}

void GoogleWebViewController::loadFirstRequest()
{
    const ui::URLRequest& request = d->request;
    d->mtfHttp->setText(browser::shownAddress(request.url));
    if (!browser::showsImageWrapper(request)) {
        loadOwn(request);
        return;
    }
    // Set before the page is loaded because the wrapper's own navigation may already be decided
    // with this flag. Clearing ownRequest leaves no earlier headers for a media address to be
    // matched against.
    d->isImageURL = true;
    d->ownRequest = {};
    // A page without a base has no origin of its own, and the engine lets no such page load a
    // file: a local picture (a remote browser's fetched copy) is shown from a page placed at
    // the picture's own address. A picture on the network needs no base.
    const QUrl base = request.url.isLocalFile() ? request.url : QUrl();
    d->chrome.myWebView->loadData(browser::imageWrapperPage(browser::addressText(request.url)), QStringLiteral("text/html"),
                                  QStringLiteral("utf-8"), base);
}

void GoogleWebViewController::loadOwn(const ui::URLRequest& request)
{
    // The common path for the first, typed and bookmarked addresses. The request is stored before
    // loading because the engine's question about it is answered by comparing with ownRequest.
    d->ownRequest = request;
    if (browser::isFtpAddress(request.url)) {
        fetchFtpThenShow(request.url);
        return;
    }
    d->chrome.myWebView->loadRequest(request);
}

void GoogleWebViewController::fetchFtpThenShow(const QUrl& url)
{
    // QTemporaryDir does not create missing parent folders, hence the mkpath. It replaces the
    // XXXXXX with letters that make the folder unique.
    if (!d->mediaCopies) {
        QDir().mkpath(foundation::temporaryDirectory());
        d->mediaCopies = std::make_unique<QTemporaryDir>(foundation::temporaryDirectory() + QStringLiteral("/Media-XXXXXX"));
    }
    if (!d->mediaCopies->isValid()) {
        showError(d->mediaCopies->errorString());
        return;
    }
    // The address the way the FTP backend takes it: plain text, without the credentials, which
    // the backend gets apart; names are read as UTF-8.
    QUrl plain = url;
    plain.setUserInfo(QString());
    d->ftp = std::make_unique<FtpBackend>(FtpAccount{url.userName(), url.password(), kUtf8Encoding});
    const QString copy = d->mediaCopies->filePath(localNameFor(url));
    d->chrome.loadingIndicator->startAnimating();
    d->ftpFetch = d->ftp->download(plain.toString(QUrl::FullyDecoded), copy, {}, [this, copy](remote::Result<void> done) {
        d->ftpFetch.reset();
        d->chrome.loadingIndicator->stopAnimating();
        if (!done) {
            showError(done.error().text);
            return;
        }
        // Goes straight to the web view, not through loadOwn, so ownRequest does not take on the
        // address of the local copy.
        d->chrome.myWebView->loadRequest(browser::plainRequest(QUrl::fromLocalFile(copy)));
    });
}

void GoogleWebViewController::showError(const QString& description) { d->chrome.showError(description); }

void GoogleWebViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The tools may be absent, in which case the chrome gets an empty menu list.
    d->chrome.appear(this, d->chrome.tools ? d->chrome.tools->menuItems() : QList<ui::MenuItem>());
}

void GoogleWebViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    d->chrome.disappear();
}

bool GoogleWebViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    // Read from the settings at each question, so a changed lock counts from the next rotation
    // without any state kept here.
    return !defaults().boolForKey(SettingsKeys::IsScreenLocked);
}

bool GoogleWebViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    // The running load is stopped before the text is examined, so it ends even when the text names
    // a download and the current page stays.
    d->chrome.myWebView->stopLoading();
    const browser::TypedAddress typed = browser::typedAddress(textField.text());
    if (typed.download) {
        ScreenRequest download(LibraryScreen::LoadFromHttpViewController);
        download.m_url = QUrl(*typed.download);
        // Without a navigation controller there is nowhere to push the download screen, and Return
        // then only ends editing and the running load.
        if (ui::NavigationController* navigation = navigationController())
            openScreen(*navigation, download);
        return true;
    }
    loadOwn(browser::plainRequest(typed.load));
    return true;
}

bool GoogleWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                               ui::WebViewNavigationType navigationType)
{
    // Runs for each navigation, also one that is refused or handed to the player, so the taps that
    // set it off do not count as a double tap on the page.
    ignoreClicksForAWhile();
    const browser::NavigationDecision decision = browser::decideNavigation(
        request.url, navigationType,
        {d->isImageURL, BuildSettings::dictionaryAddress(), BuildSettings::translationAddress()});
    // The pair holds the settings key first and the value second, while setString takes the value
    // first.
    if (decision.remembered)
        defaults().setString(decision.remembered->second, decision.remembered->first);
    if (decision.addressField)
        d->mtfHttp->setText(*decision.addressField);
    if (decision.play) {
        // Headers and body are used only for the address this screen itself asked for. If the
        // opener requested a clip with an authorisation header, that clip goes to fetchThenPlay; a
        // link to another clip differs in address and is played without those headers.
        const bool own = request.url == d->ownRequest.url;
        if (own && !(d->ownRequest.headers.isEmpty() && d->ownRequest.body.isEmpty()))
            fetchThenPlay(d->ownRequest);
        else
            play(request.url);
    }
    // The address is copied into the closure because the request reference need not outlive this
    // call. With the screen as context, the call is dropped if the screen is destroyed first.
    if (decision.unsupportedScheme) {
        // Not from inside the engine's own decision.
        QTimer::singleShot(0, this, [this, url = request.url] { fetchFtpThenShow(url); });
    }
    return decision.load;
}

void GoogleWebViewController::ignoreClicksForAWhile()
{
    d->isClickIgnored = true;
    // Timers that have fired are dropped at the next navigation, which keeps the list from growing
    // with each page. Navigations at 0 ms and 600 ms leave two pending timers; the one due at 1000
    // ms clears the flag, and the one due at 1600 ms finds it clear.
    std::erase_if(d->ignoreClickTimers, [](const auto& timer) { return !timer->isValid(); });
    d->ignoreClickTimers.push_back(d->clock->scheduleTimer(kIgnoreClick, false, [this] { d->isClickIgnored = false; }));
}

void GoogleWebViewController::play(const QUrl& url)
{
    auto* controller = new ui::MoviePlayerViewController(url);
    media::MoviePlayer* player = controller->moviePlayer();
    player->setFullscreen(true);
    // A finished player is only forgotten: the page under it stays as it was.
    d->playerObservations[player] = foundation::NotificationCenter::defaultCenter().observe(
        media::MPMoviePlayerPlaybackDidFinishNotification, [this, player](media::MoviePlayer* ended) {
            // The notification may concern another player, hence the comparison. The erase waits
            // for the event loop because it destroys the observation whose callback is running at
            // this moment.
            if (ended == player)
                QTimer::singleShot(0, this, [this, player] { d->playerObservations.erase(player); });
        });
    // Presented after the observer is in place, so that an early end of playback is not missed.
    ui::presentMoviePlayerViewControllerAnimated(*this, controller);
    emit mediaPresented(url);
}

// A media address the opener signed or authorised: the player asks by address alone, so the
// file is fetched here with the request's own headers and the local copy is played.
void GoogleWebViewController::fetchThenPlay(const ui::URLRequest& request)
{
    // Made on first use and owned by the screen, so its unfinished replies go away with the
    // screen.
    if (!d->network)
        d->network = new QNetworkAccessManager(this);
    QNetworkRequest fetch(request.url);
    for (const auto& [name, value] : request.headers)
        fetch.setRawHeader(name, value);
    // Keeps the answer to a signed or authorised request out of a network cache.
    fetch.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Sends the request's own method and body, so a POST stays a POST.
    QNetworkReply* reply = d->network->sendCustomRequest(fetch, request.method, request.body);
    d->chrome.loadingIndicator->startAnimating();
    // The address is copied because the request passed in is ownRequest itself, which another load
    // can replace before the answer arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url = request.url] {
        // The reply is still emitting its signal here, so its deletion is left to the event loop.
        reply->deleteLater();
        d->chrome.loadingIndicator->stopAnimating();
        // An answer without an HTTP status reads as 0 and is judged by the reply's error alone.
        // Otherwise only 200 to 299 pass: 206 is played, 304 ends in the error page.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
            showError(reply->errorString());
            return;
        }
        if (!d->mediaCopies) {
            QDir().mkpath(foundation::temporaryDirectory());
            d->mediaCopies = std::make_unique<QTemporaryDir>(foundation::temporaryDirectory() + QStringLiteral("/Media-XXXXXX"));
        }
        QFile copy(d->mediaCopies->filePath(localNameFor(url)));
        // The whole body is held in memory before it is written. A write shorter than the body
        // counts as a failure, so no cut-off file is played.
        const QByteArray bytes = reply->readAll();
        if (!d->mediaCopies->isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size()) {
            showError(copy.errorString());
            return;
        }
        // Closing flushes buffered bytes to disk before the player opens the file by its path.
        copy.close();
        play(QUrl::fromLocalFile(copy.fileName()));
    });
}

void GoogleWebViewController::webViewDidStartLoad(ui::WebView&) { d->chrome.didStartLoad(); }

void GoogleWebViewController::webViewDidFinishLoad(ui::WebView&)
{
    // The chrome is updated before the signal goes out, so listeners find the bars already in
    // their finished state.
    d->chrome.didFinishLoad();
    emit loadFinished();
}

void GoogleWebViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError& error)
{
    d->chrome.didFailLoad(error);
    emit loadFailed(error.code);
}

void GoogleWebViewController::back()
{
    // Stops the ticks before the pop, so none arrives while the screen slides away. Only
    // viewDidLoad starts the repeating timer; appearing again does not.
    stopTimers();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void GoogleWebViewController::goBack() { d->chrome.goBack(); }
void GoogleWebViewController::goForward() { d->chrome.goForward(); }
void GoogleWebViewController::reload() { d->chrome.reload(); }
void GoogleWebViewController::lockScreen() { d->chrome.lockScreen(); }

// The field never shows a password, so none is stored.
void GoogleWebViewController::addBookMarkAction() { browser::addWebBookMark(d->mtfHttp->text(), d->clock->now()); }

// This screen is passed as the delegate, and a chosen bookmark comes back through loadBookmark.
void GoogleWebViewController::bookMarkAction() { browser::openWebBookmarks(*this, this); }

void GoogleWebViewController::loadBookmark(const QString& url)
{
    const QUrl address = browser::bookmarkAddress(url);
    // The field shows the address without its password, while the load below uses the full
    // address, so a stored login still works.
    d->mtfHttp->setText(browser::shownAddress(address));
    loadOwn(browser::plainRequest(address));
}

void GoogleWebViewController::translateClicked()
{
    // Does nothing when the selected-text tools were not set up.
    if (d->chrome.tools)
        d->chrome.tools->translateClicked(d->chrome.translateButton.get());
}

void GoogleWebViewController::handleDoubleTap()
{
    // Taps soon after a navigation decision are dropped, so tapping a link twice does not also
    // trigger the chrome's double-tap action.
    if (!d->isClickIgnored)
        d->chrome.doubleTap();
}

void GoogleWebViewController::timerFired() { d->chrome.timerFired(*this, d->mtfHttp); }

void GoogleWebViewController::stopTimers()
{
    // Destroying the timer objects ends their callbacks, which point at this screen. Calling this
    // twice is harmless, as happens when back() is followed by the destructor.
    d->mTimer.reset();
    d->ignoreClickTimers.clear();
}
