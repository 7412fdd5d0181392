/*
 * Runs a small web browser: a page between two toolbars, with an address field, bookmarks,
 * translation and media playback. The opener sets the request before the view loads, since
 * viewDidLoad wires up the views and starts that request at once. Navigations come back through
 * webViewShouldStartLoadWithRequest, where browser::decideNavigation chooses between loading,
 * playing and an error page. Meanwhile a repeating timer hides the bars of an idle screen and a
 * double tap brings them back. Timers, observers and delegates all refer to this object, so the
 * destructor detaches them before the shared state in Private goes.
 */
#include "language/browser/GoogleWebViewController.h"

#include "app/BuildSettings.h"
#include "app/Entities.h"
#include "app/MyStringsExpThemes.h"
#include "app/ScreenRequest.h"
#include "app/SettingsKeys.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "language/browser/GoogleWebModel.h"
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

// The step in which idle time is counted: two ticks make a second.
constexpr std::chrono::milliseconds kTick{500};
// How long double taps are ignored after a navigation decision, so that tapping a link does not
// also call up the bars.
constexpr std::chrono::milliseconds kIgnoreClick{1000};
constexpr double kBarHeight = 44;
constexpr double kBackWidth = 60;

graphics::Image barImage(const QString& name)
{
    return ui::barItemImage(Operations::iphoneIpadImageNamed(name).uprightBitmap());
}

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// The last path component of an address as a file name that stays inside its folder.
QString localNameFor(const QUrl& url)
{
    QString name = url.fileName();
    // Both kinds of separator become underscores, so the name cannot lead into another folder:
    // "a\b.mp3" turns into "a_b.mp3".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // An empty name and the two dot names stand for folders and cannot be opened as files, so a
    // fixed name with the address's extension replaces them. The query is removed first, because
    // pathExtensionOf would take it for part of the extension.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("media.") + browser::pathExtensionOf(QString::fromUtf8(url.toEncoded(QUrl::RemoveQuery)));
    return name;
}

} // namespace

struct GoogleWebViewController::Private {
    // Not owned: a clock passed to the constructor has to outlive this screen.
    foundation::Clock* clock = nullptr;
    // The repeating idle tick; it runs from viewDidLoad until stopTimers lets go of it.
    std::unique_ptr<foundation::Timer> mTimer;
    // Each navigation decision schedules its own clearing; none is withdrawn.
    std::vector<std::unique_ptr<foundation::Timer>> ignoreClickTimers;
    ui::URLRequest request;
    // The request this screen started last: a media address decided for it keeps its headers.
    ui::URLRequest ownRequest;

    // These views belong to the view tree. The pointers are null before loadView and turn null
    // again when the views are destroyed, which is why the destructor and the appearance methods
    // test them.
    QPointer<ui::View> mMainView;
    QPointer<ui::WebView> myWebView;
    QPointer<ui::TextField> mtfHttp;
    QPointer<ui::Toolbar> mToolBar;
    QPointer<ui::Toolbar> mNavToolBar;
    QPointer<ui::ActivityIndicatorView> loadingIndicator;
    QPointer<TranslationView> mViewTranslation;
    QPointer<TranslationTextView> mTextViewTranslation;
    std::unique_ptr<SelectedTextTools> tools;
    ui::BarButtonItemRef mbBarButtonBack, backButton, forwardButton, stopReloadButton, mBarButtonLock, add, bookMarks,
        translate, field;

    // True from a navigation decision until a clearing timer fires; handleDoubleTap does nothing
    // meanwhile.
    bool isClickIgnored = false;
    // Set when the first request is shown through the image wrapper page, so that decideNavigation
    // leaves the address field alone.
    bool isImageURL = false;
    // Mirrors the sign on the stop and reload button; it is changed through setShowsStop so that
    // the two agree.
    bool showsStop = false;
    preview::IdleBars idle;

    // Made on the first fetch as a child of this screen, and deleted with it.
    QNetworkAccessManager* network = nullptr;
    // The folder for fetched media. Its files are removed together with it when this screen goes,
    // so a local copy is not to be used beyond that.
    std::unique_ptr<QTemporaryDir> mediaCopies;
    // One observation for each player that has not finished yet, keyed by player so that a
    // finished one can be dropped alone.
    std::map<media::MoviePlayer*, foundation::ObserverToken> playerObservations;
};

// A null clock means the system clock. Timers and bookmark dates both use the chosen one, so a
// caller with its own clock controls them together.
GoogleWebViewController::GoogleWebViewController(foundation::Clock* clock) : d(std::make_unique<Private>())
{
    d->clock = clock ? clock : &foundation::Clock::system();
}

GoogleWebViewController::~GoogleWebViewController()
{
    // The timer and observer callbacks capture this object, so they are dropped before anything
    // else is taken down.
    stopTimers();
    d->playerObservations.clear();
    // The web view and the text field can still exist at this point, and must not call a delegate
    // that is half destroyed. Both are null if the view was never loaded.
    if (d->myWebView)
        d->myWebView->setDelegate(nullptr);
    if (d->mtfHttp)
        d->mtfHttp->setDelegate(nullptr);
    // The sign belongs to the whole application, so a load cut short by leaving must not keep it
    // on.
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

const ui::URLRequest& GoogleWebViewController::request() const { return d->request; }
void GoogleWebViewController::setRequest(const ui::URLRequest& request) { d->request = request; }

ui::WebView* GoogleWebViewController::myWebView() const { return d->myWebView; }
ui::TextField* GoogleWebViewController::mtfHttp() const { return d->mtfHttp; }
ui::Toolbar* GoogleWebViewController::mToolBar() const { return d->mToolBar; }
ui::Toolbar* GoogleWebViewController::mNavToolBar() const { return d->mNavToolBar; }
ui::ActivityIndicatorView* GoogleWebViewController::loadingIndicator() const { return d->loadingIndicator; }
TranslationView* GoogleWebViewController::mViewTranslation() const { return d->mViewTranslation; }
SelectedTextTools* GoogleWebViewController::selectedTextTools() const { return d->tools.get(); }
ui::BarButtonItemRef GoogleWebViewController::mbBarButtonBack() const { return d->mbBarButtonBack; }
ui::BarButtonItemRef GoogleWebViewController::backButton() const { return d->backButton; }
ui::BarButtonItemRef GoogleWebViewController::forwardButton() const { return d->forwardButton; }
ui::BarButtonItemRef GoogleWebViewController::stopReloadButton() const { return d->stopReloadButton; }
ui::BarButtonItemRef GoogleWebViewController::mBarButtonLock() const { return d->mBarButtonLock; }
bool GoogleWebViewController::isImageURL() const { return d->isImageURL; }
bool GoogleWebViewController::isClickIgnored() const { return d->isClickIgnored; }
int GoogleWebViewController::idleTicks() const { return d->idle.count(); }
bool GoogleWebViewController::showsStop() const { return d->showsStop; }

void GoogleWebViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    // Takes the height that the two bars leave; layoutViews repeats this sum whenever the bars
    // come or go.
    auto* web = new ui::WebView(ui::RectMake(0, kBarHeight, frame.width(), frame.height() - 2 * kBarHeight), nullptr,
                                ui::WebViewStorage::OffTheRecord);
    web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(web);

    auto* navBar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), kBarHeight));
    navBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    root->addSubview(navBar);
    auto* bar = new ui::Toolbar(ui::RectMake(0, frame.height() - kBarHeight, frame.width(), kBarHeight));
    bar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(bar);

    // The width leaves room for the back button, 60, and 30 for the gaps: a frame 320 wide gives a
    // field of 230.
    auto* address = new ui::TextField(ui::RectMake(0, 0, frame.width() - kBackWidth - 30, 31));
    address->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    address->setKeyboardType(ui::KeyboardType::URL);
    address->setReturnKeyType(ui::ReturnKeyType::Go);
    // Capitals and corrections put in by the keyboard would change an address while it is typed.
    address->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    address->setAutocorrectionType(ui::TextAutocorrectionType::No);
    address->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);

    const auto [panel, panelText] = TranslationView::placeIn(root, kBarHeight + 16);
    auto* indicator = ui::ActivityIndicatorView::centredIn(root, ui::ActivityIndicatorViewStyle::Gray);

    // Wraps a method without arguments as a bar item's handler. The method pointer is captured by
    // value, since the handler runs long after loadView has returned.
    const auto action = [this](void (GoogleWebViewController::*fn)()) {
        return [this, fn](ui::BarButtonItem&) { (this->*fn)(); };
    };
    using Style = ui::BarButtonItemStyle;
    d->mbBarButtonBack = ui::BarButtonItem::withTitle(localizedString("Back"), Style::Bordered, this,
                                                      action(&GoogleWebViewController::back));
    d->mbBarButtonBack->setWidth(kBackWidth);
    d->field = ui::BarButtonItem::withCustomView(address);
    d->backButton = ui::BarButtonItem::withTitle(QStringLiteral("\u25C0"), Style::Plain, this,
                                                 action(&GoogleWebViewController::goBack));
    d->forwardButton = ui::BarButtonItem::withTitle(QStringLiteral("\u25B6"), Style::Plain, this,
                                                    action(&GoogleWebViewController::goForward));
    // The title stays empty until viewDidLoad calls setShowsStop.
    d->stopReloadButton = ui::BarButtonItem::withTitle(QString(), Style::Plain, this,
                                                       action(&GoogleWebViewController::reload));
    d->add = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Add, this,
                                               action(&GoogleWebViewController::addBookMarkAction));
    d->bookMarks = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Bookmarks, this,
                                                     action(&GoogleWebViewController::bookMarkAction));
    d->translate = ui::BarButtonItem::withImage(barImage(QStringLiteral("BarTranslate")), Style::Plain, this,
                                                action(&GoogleWebViewController::translateClicked));
    // The picture depends on the stored lock setting, so viewDidLoad supplies it.
    d->mBarButtonLock = ui::BarButtonItem::withImage(graphics::Image(), Style::Plain, this,
                                                     action(&GoogleWebViewController::lockScreen));
    // Gives a new item on each call, because every gap in the bar needs one of its own.
    const auto space = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    navBar->setItems({d->mbBarButtonBack, d->field});
    bar->setItems({d->backButton, space(), d->forwardButton, space(), d->stopReloadButton, space(), d->add, space(),
                   d->bookMarks, space(), d->translate, space(), d->mBarButtonLock});

    // viewDidLoad uses these members without null checks, so each of them has to be filled before
    // loadView ends.
    d->mMainView = root;
    d->myWebView = web;
    d->mtfHttp = address;
    d->mNavToolBar = navBar;
    d->mToolBar = bar;
    d->loadingIndicator = indicator;
    d->mViewTranslation = panel;
    d->mTextViewTranslation = panelText;
    setView(root);
}

void GoogleWebViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    const ui::BarStyle style = ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle());
    d->mToolBar->setBarStyle(style);
    d->mNavToolBar->setBarStyle(style);
    d->isClickIgnored = false;
    d->isImageURL = false;
    d->backButton->setEnabled(false);
    d->forwardButton->setEnabled(false);
    setShowsStop(false);
    d->myWebView->setDoubleTapAction([this] { handleDoubleTap(); });
    // The lock is a stored setting shared through the defaults, so a new screen starts with the
    // state the last one left.
    const bool locked = defaults().boolForKey(SettingsKeys::IsScreenLocked);
    d->mBarButtonLock->setImage(barImage(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22")));
    d->mbBarButtonBack->setTitle(localizedString("Back"));
    d->mtfHttp->setDelegate(this);

    // Built once the views exist, because the host hands their pointers over. The last callback
    // lets the tools run the same spinner that page loads use.
    d->tools = std::make_unique<SelectedTextTools>(SelectedTextTools::Host{
        d->myWebView, this, d->mViewTranslation, d->mTextViewTranslation, [] { return nullptr; },
        [this](bool shown) { shown ? d->loadingIndicator->startAnimating() : d->loadingIndicator->stopAnimating(); }});
    d->tools->bindPanelButtons(d->mViewTranslation->addCloseAndAddButtons());

    // Set before the first load, so that this load passes through the navigation decision too; a
    // media address given by the opener is then played instead of loaded.
    d->myWebView->setDelegate(this);
    loadFirstRequest();
    d->idle.reset();
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });
}

void GoogleWebViewController::loadFirstRequest()
{
    const ui::URLRequest& request = d->request;
    // The field gets the address without its password, while the load below uses the request as it
    // was given.
    d->mtfHttp->setText(browser::shownAddress(request.url));
    if (!browser::showsImageWrapper(request)) {
        loadOwn(request);
        return;
    }
    d->isImageURL = true;
    // The engine is given a page made here and not the request itself, so there is no own request
    // for a later media address to match.
    d->ownRequest = {};
    // The page names its picture by full address and therefore needs no base address.
    d->myWebView->loadData(browser::imageWrapperPage(browser::addressText(request.url)), QStringLiteral("text/html"),
                           QStringLiteral("utf-8"), QUrl());
}

// The engine has no FTP: such an address ends in a page that says so, never in a half-load.
void GoogleWebViewController::loadOwn(const ui::URLRequest& request)
{
    // Recorded before the load begins: the engine asks webViewShouldStartLoadWithRequest about it,
    // which compares the address with this one to find the headers that belong to it.
    d->ownRequest = request;
    if (browser::isFtpAddress(request.url)) {
        showError(localizedString("FTP addresses cannot be shown yet."));
        return;
    }
    d->myWebView->loadRequest(request);
}

void GoogleWebViewController::showError(const QString& description)
{
    // An error often ends a load that had switched the network sign on, so the sign goes off
    // before the error page is loaded.
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    d->myWebView->loadHTMLString(browser::errorPage(description), QUrl());
}

void GoogleWebViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    if (!d->myWebView)
        return;
    // The size may have changed while another screen was on top, so the page is fitted again to
    // the bars as they are.
    layoutViews();
    // viewWillDisappear took the delegate off; without setting it again, a screen returned to
    // would make no navigation decisions.
    d->myWebView->setDelegate(this);
    if (d->tools)
        d->tools->installMenuItems();
}

void GoogleWebViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    if (!d->myWebView)
        return;
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackOpaque, false);
    // A covered or closed screen neither goes on loading nor hears from the engine. The timers do
    // run on, which is why timerFired checks whether this screen is on top.
    d->myWebView->stopLoading();
    d->myWebView->setDelegate(nullptr);
    if (d->tools)
        d->tools->removeMenuItems();
}

bool GoogleWebViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    // Read afresh at each question, so a tap on the lock works from the next rotation without
    // anything being told.
    return !defaults().boolForKey(SettingsKeys::IsScreenLocked);
}

bool GoogleWebViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    // Stops the present page first, so that it cannot go on loading under the newly typed address.
    d->myWebView->stopLoading();
    const browser::TypedAddress typed = browser::typedAddress(textField.text());
    if (typed.download) {
        ScreenRequest download(LibraryScreen::LoadFromHttpViewController);
        download.m_url = QUrl(*typed.download);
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
    // Comes before the decision, so clicks are ignored after refused navigations as well.
    ignoreClicksForAWhile();
    const browser::NavigationDecision decision = browser::decideNavigation(
        request.url, navigationType,
        {d->isImageURL, BuildSettings::dictionaryAddress(), BuildSettings::translationAddress()});
    // The pair holds the settings key first and the address second, whereas setString takes the
    // value first.
    if (decision.remembered)
        defaults().setString(decision.remembered->second, decision.remembered->first);
    if (decision.addressField)
        d->mtfHttp->setText(*decision.addressField);
    if (decision.play) {
        const bool own = request.url == d->ownRequest.url;
        // Headers and body belong to the request this screen started, so they are used only when
        // the address is the same. A link to some other media file is played by its address alone.
        if (own && !(d->ownRequest.headers.isEmpty() && d->ownRequest.body.isEmpty()))
            fetchThenPlay(d->ownRequest);
        else
            play(request.url);
    }
    if (decision.unsupportedScheme) {
        // Not from inside the engine's own decision.
        QTimer::singleShot(0, this, [this] { showError(localizedString("FTP addresses cannot be shown yet.")); });
    }
    // False for media and FTP addresses: the page shown stays in place while the player opens, or
    // until the error page replaces it.
    return decision.load;
}

void GoogleWebViewController::ignoreClicksForAWhile()
{
    d->isClickIgnored = true;
    // Sweeps out the timers that have fired; otherwise the list would grow with each navigation
    // for as long as the screen lives.
    std::erase_if(d->ignoreClickTimers, [](const auto& timer) { return !timer->isValid(); });
    // The earliest timer decides: with navigations at 0 and 600 ms, the flag is cleared at 1000
    // ms, although the second timer runs until 1600 ms.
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
            // The end of another player is left alone. The entry is erased in a later turn of the
            // event loop, because erasing it here would destroy the observer while its callback is
            // still running.
            if (ended == player)
                QTimer::singleShot(0, this, [this, player] { d->playerObservations.erase(player); });
        });
    ui::presentMoviePlayerViewControllerAnimated(*this, controller);
    emit mediaPresented(url);
}

// A media address the opener signed or authorised: the player asks by address alone, so the
// file is fetched here with the request's own headers and the local copy is played.
void GoogleWebViewController::fetchThenPlay(const ui::URLRequest& request)
{
    if (!d->network)
        d->network = new QNetworkAccessManager(this);
    QNetworkRequest fetch(request.url);
    for (const auto& [name, value] : request.headers)
        fetch.setRawHeader(name, value);
    // Keeps the answer to an authorised request from being saved in a network cache.
    fetch.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = d->network->sendCustomRequest(fetch, request.method, request.body);
    d->loadingIndicator->startAnimating();
    // The address is copied because the request is a reference to ownRequest, which may hold
    // another one when the reply ends. Naming this screen as the receiver drops the connection if
    // it goes first.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url = request.url] {
        // The reply is still sending its signal, so it can only be deleted later. Asked for at
        // once, this covers each of the returns below.
        reply->deleteLater();
        d->loadingIndicator->stopAnimating();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means the reply has no HTTP status, and then the error code alone decides.
        // Otherwise only 200 to 299 passes: a 206 is played, a 404 shows the error page.
        if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
            showError(reply->errorString());
            return;
        }
        // The folder is made for the first file and shared by the later ones.
        if (!d->mediaCopies) {
            // QTemporaryDir creates its own folder but not the ones above it.
            QDir().mkpath(foundation::temporaryDirectory());
            d->mediaCopies = std::make_unique<QTemporaryDir>(foundation::temporaryDirectory() + QStringLiteral("/Media-XXXXXX"));
        }
        // A later file of the same name replaces the earlier copy.
        QFile copy(d->mediaCopies->filePath(localNameFor(url)));
        const QByteArray bytes = reply->readAll();
        // A short write, as on a full disk, counts as a failure too, so no cut-off file reaches
        // the player.
        if (!d->mediaCopies->isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size()) {
            showError(copy.errorString());
            return;
        }
        // Closing writes out what is still buffered; the player opens the file by name and must
        // find it complete.
        copy.close();
        play(QUrl::fromLocalFile(copy.fileName()));
    });
}

void GoogleWebViewController::webViewDidStartLoad(ui::WebView&)
{
    setShowsStop(true);
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    d->loadingIndicator->startAnimating();
}

void GoogleWebViewController::webViewDidFinishLoad(ui::WebView& webView)
{
    // The arrows start disabled and follow the history as it stands after each finished load.
    d->backButton->setEnabled(webView.canGoBack());
    d->forwardButton->setEnabled(webView.canGoForward());
    setShowsStop(false);
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    d->loadingIndicator->stopAnimating();
    emit loadFinished();
}

void GoogleWebViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError& error)
{
    // A cancelled load is no error to show: it is what stopping a page leads to, and an error page
    // would wipe out what is on the screen. The spinner and the signal below are handled for both
    // cases.
    if (error.code != ui::WebViewError::CancelledCode)
        showError(error.localizedDescription);
    d->loadingIndicator->stopAnimating();
    emit loadFailed(error.code);
}

void GoogleWebViewController::setShowsStop(bool stop)
{
    d->showsStop = stop;
    d->stopReloadButton->setTitle(stop ? QStringLiteral("\u2715") : QStringLiteral("\u21BB"));
}

void GoogleWebViewController::back()
{
    // The pop is animated, so the screen lives on for a moment; a tick in that time could still
    // hide the status bar.
    stopTimers();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void GoogleWebViewController::goBack()
{
    if (d->myWebView->canGoBack())
        d->myWebView->goBack();
}

void GoogleWebViewController::goForward()
{
    if (d->myWebView->canGoForward())
        d->myWebView->goForward();
}

void GoogleWebViewController::reload()
{
    // Asks the web view itself rather than showsStop, so the action fits what the engine is doing
    // at the moment of the tap.
    if (d->myWebView->isLoading())
        d->myWebView->stopLoading();
    else
        d->myWebView->reload();
}

void GoogleWebViewController::lockScreen()
{
    // The new state is the opposite of the stored one and is written back at once;
    // shouldAutorotateToInterfaceOrientation reads the same key.
    const bool locked = !defaults().boolForKey(SettingsKeys::IsScreenLocked);
    defaults().setBool(locked, SettingsKeys::IsScreenLocked);
    d->mBarButtonLock->setImage(barImage(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22")));
}

void GoogleWebViewController::addBookMarkAction()
{
    TessadriveAppDelegate* app = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = app ? app->managedObjectContext() : nullptr;
    if (!context)
        return;
    // The field never shows a password, so none is stored.
    const QString url = d->mtfHttp->text();
    auto* bookMark = context->insertNewObject<WebBookMark>();
    bookMark->setUrl(url);
    // Uses the screen's clock, so the date agrees with the time its timers run on.
    bookMark->setCreated(d->clock->now());
    // Saved before the message, so "added" is shown only for a bookmark that is in the store.
    saveOrExit(*context);
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("BookMark"),
                                                            localizedString("%@ added.").replace(QLatin1String("%@"), url));
}

void GoogleWebViewController::bookMarkAction()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    ScreenRequest list(LibraryScreen::WebBookmarksViewController);
    // The list reports the chosen address back to this screen, which opens it in loadBookmark.
    list.webBookmarksDelegate = this;
    openScreen(*navigation, list);
}

void GoogleWebViewController::loadBookmark(const QString& url)
{
    const QUrl address = browser::bookmarkAddress(url);
    // Set by hand, because the navigation decision writes the field for clicked links only.
    d->mtfHttp->setText(browser::shownAddress(address));
    loadOwn(browser::plainRequest(address));
}

void GoogleWebViewController::translateClicked()
{
    if (d->tools)
        d->tools->translateClicked();
}

void GoogleWebViewController::handleDoubleTap()
{
    if (d->isClickIgnored)
        return;
    // Restarts the idle count even while the bars are visible, so a double tap also keeps them
    // from going soon.
    d->idle.reset();
    if (ui::Application::sharedApplication().isStatusBarHidden())
        showToolbars(true);
}

void GoogleWebViewController::timerFired()
{
    ui::NavigationController* navigation = navigationController();
    // The timer runs on under screens pushed over this one. The counter is therefore told whether
    // this screen is on top and no address is being typed.
    const bool onTop = navigation && navigation->topViewController() == this;
    const bool editing = d->mtfHttp && d->mtfHttp->isFirstResponder();
    if (!d->idle.tick(onTop && !editing, false))
        return;
    ui::Application::sharedApplication().setStatusBarHidden(true, false);
    showToolbars(false);
}

void GoogleWebViewController::showToolbars(bool shown)
{
    // Nothing to do when both bars are already as asked, which saves a new layout on repeated
    // calls.
    if (d->mToolBar->isHidden() == !shown && d->mNavToolBar->isHidden() == !shown)
        return;
    d->mToolBar->setHidden(!shown);
    d->mNavToolBar->setHidden(!shown);
    layoutViews();
}

// The page takes the room of the bars while they are hidden.
void GoogleWebViewController::layoutViews()
{
    const ui::Rect bounds = d->mMainView->bounds();
    // One bar speaks for both, since showToolbars changes them together. In a view 480 high the
    // page gets 480 - 2 * 44 = 392 starting at 44, or the full 480 from 0 when the bars are
    // hidden.
    const double bar = d->mToolBar->isHidden() ? 0 : kBarHeight;
    d->myWebView->setFrame(ui::RectMake(0, bar, bounds.width(), bounds.height() - 2 * bar));
}

void GoogleWebViewController::stopTimers()
{
    // Ends the idle tick and any pending clearing of the click flag. It can run twice without
    // effect, as it does when back is followed by the destructor.
    d->mTimer.reset();
    d->ignoreClickTimers.clear();
}
