/*
 * Shows a compiled help file as pages in a web view between two toolbars. openDocument opens the
 * attachment's file and loads its home page; paths inside the file become itss URLs, and the
 * document's contents tree tells which entry the loaded page is. That entry, kept as the current
 * item, drives the previous and next page buttons and the depth at which the contents open. The
 * trees may be ready later than the first page, so both the end of a load and the notifications
 * about the trees bring the item and the buttons up to date. The attachment must be set before the
 * view loads.
 */
#include "books/CHMBrowserController.h"

#include "app/UIImageOperations.h"
#include "books/IndexController.h"
#include "books/ReaderChrome.h"
#include "books/TableOfContentController.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "formats/CHMDocument.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainThread.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "preview/NSStringEncoding.h"
#include "preview/SelectedTextTools.h"
#include "preview/TranslationView.h"

#include <QEvent>
#include <cmath>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace {

constexpr double kBarHeight = 44;
const QString kScheme = QStringLiteral("itss");
// Must begin with kScheme, or webViewShouldStartLoadWithRequest would refuse the URLs made from
// it. extractPathFromURL cuts it off by its length alone.
const QString kURLPrefix = QStringLiteral("itss://chm/");
// ISO Latin 1: what the picker marks when the document has no encoding of its own.
constexpr quint32 kLatin1 = 5;

// Characters a URL may hold somewhere: they stay as they are when a path is escaped.
const QByteArray kURLCharacters = "!#$&'()*+,-./:;=?@[]_~";

} // namespace

struct CHMBrowserController::Private {
    foundation::Clock* clock = nullptr;
    store::RecordRef<Attachment> attachment;
    std::shared_ptr<CHMDocument> document;
    // Points at an entry found in the contents of `document` and doesn't own it. Null until a page
    // has been matched, and again when a page has no entry.
    const LinkItem* currentItem = nullptr;
    // The path that found currentItem: the same search gives its ancestors for the contents.
    QString currentItemPath;
    // Set when a page finished loading before the contents were there to look it up in;
    // realTocLoadFinished makes up for it.
    bool needResetCurrentItem = false;

    QPointer<ui::View> root;
    QPointer<ui::WebView> webView;
    QPointer<ui::Toolbar> topToolBar;
    QPointer<ui::Toolbar> toolBar;
    QPointer<ui::ActivityIndicatorView> loadIndicatorView;
    QPointer<TranslationView> mViewTranslation;
    QPointer<TranslationTextView> mTextViewTranslation;
    std::unique_ptr<ReaderChrome> chrome;
    ui::BarButtonItemRef backButton, homeButton, forwardButton, pageupButton, pagedownButton, scaleToFitButton;
    ui::BarButtonItemRef mBarButtonToc, mBarButtonIndex, mBarButtonBack, search, translate, zoomIn, zoomOut,
        fullScreen, settings;
};

CHMBrowserController::CHMBrowserController(foundation::Clock* clock)
    : d(std::make_unique<Private>())
{
    d->clock = clock;
    // Posted when the background build ends; the buttons are touched on the main thread only.
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The call waits for the main thread, and the controller may be destroyed before it runs; the
    // QPointer is then null and nothing happens.
    const QPointer<CHMBrowserController> self(this);
    center.observe(this, CHMDocumentTOCReady, [self] {
        foundation::performOnMainThread([self] { if (self) self->realTocLoadFinished(); }, false);
    });
    // The handlers take nothing from the notification: they ask d->document afresh what it has by
    // now.
    center.observe(this, CHMDocumentIDXReady, [self] {
        foundation::performOnMainThread([self] { if (self) self->updateTOCButton(); }, false);
    });
}

CHMBrowserController::~CHMBrowserController()
{
    // Ends the notifications before the members they lead to go away.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The chrome holds pointers to the views and callbacks into this controller, so it goes while
    // both are still there.
    d->chrome.reset();
    if (d->webView) {
        d->webView->stopLoading();
        // The web view may outlive this object and must not call back into it.
        d->webView->setDelegate(nullptr);
    }
}

Attachment* CHMBrowserController::attachment() const { return d->attachment.get(); }
// openDocument reads the attachment once, from viewDidLoad. Setting another later changes what
// attachment() gives but opens no other file.
void CHMBrowserController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
// Null until openDocument has run with an attachment.
std::shared_ptr<CHMDocument> CHMBrowserController::document() const { return d->document; }
const LinkItem* CHMBrowserController::currentItem() const { return d->currentItem; }

ui::WebView* CHMBrowserController::webView() const { return d->webView; }
ui::Toolbar* CHMBrowserController::topToolBar() const { return d->topToolBar; }
ui::Toolbar* CHMBrowserController::toolBar() const { return d->toolBar; }
ui::ActivityIndicatorView* CHMBrowserController::loadIndicatorView() const { return d->loadIndicatorView; }
ui::BarButtonItemRef CHMBrowserController::backButton() const { return d->backButton; }
ui::BarButtonItemRef CHMBrowserController::homeButton() const { return d->homeButton; }
ui::BarButtonItemRef CHMBrowserController::forwardButton() const { return d->forwardButton; }
ui::BarButtonItemRef CHMBrowserController::pageupButton() const { return d->pageupButton; }
ui::BarButtonItemRef CHMBrowserController::pagedownButton() const { return d->pagedownButton; }
ui::BarButtonItemRef CHMBrowserController::scaleToFitButton() const { return d->scaleToFitButton; }
ui::BarButtonItemRef CHMBrowserController::mBarButtonToc() const { return d->mBarButtonToc; }
ui::BarButtonItemRef CHMBrowserController::mBarButtonIndex() const { return d->mBarButtonIndex; }
ui::BarButtonItemRef CHMBrowserController::mBarButtonBack() const { return d->mBarButtonBack; }
ReaderChrome* CHMBrowserController::chrome() const { return d->chrome.get(); }

// The slash after the host already begins the path: a path the sitemap writes from the file's
// root ("/a.htm") would otherwise ask for "//a.htm", which no file holds.
QUrl CHMBrowserController::composeURL(const QString& path)
{
    qsizetype from = 0;
    while (from < path.size() && path[from] == u'/')
        ++from;
    const QString inside = path.mid(from);
    // A path that is already a valid URL part is taken as written, so the escape in "a%20b.htm"
    // isn't escaped twice. One with a plain space, such as "a b.htm", fails the strict parse and
    // goes on to the escaping below.
    const QUrl plain(kURLPrefix + inside, QUrl::StrictMode);
    if (plain.isValid())
        return plain;
    // "a b.htm#top" becomes "a%20b.htm#top": the '#' is among the characters kept, so the anchor
    // still works. A '%' is not among them and becomes "%25".
    return QUrl(kURLPrefix + QString::fromLatin1(QUrl::toPercentEncoding(inside, kURLCharacters)), QUrl::StrictMode);
}

QString CHMBrowserController::extractPathFromURL(const QUrl& url)
{
    return QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).mid(kURLPrefix.size()).toUtf8());
}

void CHMBrowserController::loadPath(const QString& path)
{
    // No page: the request names the folder of the file, which holds no page, and fails.
    loadURL(composeURL(path.isNull() ? QString() : path));
}

void CHMBrowserController::loadURL(const QUrl& url)
{
    // Before loadView there is no web view, and the request is dropped, not kept for later.
    if (url.isEmpty() || !d->webView)
        return;
    ui::URLRequest request;
    request.url = url;
    d->webView->loadRequest(request);
}

// Makes the views and the buttons and stores them in `d`; viewDidLoad then connects them and fills
// the bars. Nothing is loaded here.
void CHMBrowserController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::white);

    // Between the two bars: on a frame 460 high the page starts at 44 and is 460 - 88 = 372 high.
    auto* web = new ui::WebView(ui::RectMake(0, kBarHeight, frame.width(), frame.height() - 2 * kBarHeight));
    web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // Help files come from anywhere: their own scripts stay off and their pages reach nothing
    // outside the file.
    web->setJavaScriptEnabled(false);
    web->setLocalContentConfined(true);
    root->addSubview(web);

    auto* top = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), kBarHeight));
    top->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    root->addSubview(top);
    auto* bottom = new ui::Toolbar(ui::RectMake(0, frame.height() - kBarHeight, frame.width(), kBarHeight));
    // The flexible top margin keeps this bar at the lower edge when the height changes.
    bottom->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(bottom);

    const auto [panel, panelText] = TranslationView::placeIn(root, kBarHeight + 16);
    auto* indicator = ui::ActivityIndicatorView::centredIn(root, ui::ActivityIndicatorViewStyle::Gray);

    using Item = ui::BarButtonItem;
    // Wraps an action without parameters for the buttons that don't need to know which item was
    // pressed.
    const auto titled = [this](const QString& title, auto action) {
        return Item::withTitle(title, ui::BarButtonItemStyle::Plain, this, [action](Item&) { action(); });
    };
    d->mBarButtonBack = Item::withTitle(foundation::localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                        [this](Item&) { back(); });
    d->mBarButtonToc = Item::withTitle(foundation::localizedString("Contents"), ui::BarButtonItemStyle::Bordered,
                                       this, [this](Item&) { navToTOC(); });
    d->mBarButtonIndex = Item::withTitle(foundation::localizedString("Index"), ui::BarButtonItemStyle::Bordered, this,
                                         [this](Item&) { navToIDX(); });
    // The two lists are there once the document has built them.
    d->mBarButtonToc->setEnabled(false);
    d->mBarButtonIndex->setEnabled(false);
    // The chrome is made later, in viewDidLoad, so this action and the next look it up when
    // pressed and do nothing without it.
    d->search = Item::withSystemItem(ui::BarButtonSystemItem::Search, this, [this](Item&) {
        if (d->chrome)
            d->chrome->searchAction();
    });
    d->translate = Item::withImage(Operations::barImageNamed(QStringLiteral("BarTranslate")),
                                   ui::BarButtonItemStyle::Plain, this, [this](Item&) {
                                       if (d->chrome)
                                           d->chrome->selectedTextTools()->translateClicked(d->translate.get());
                                   });
    d->backButton = titled(QStringLiteral("\u25C0"), [this] { goBackInHistory(); });
    d->forwardButton = titled(QStringLiteral("\u25B6"), [this] { goForwardInHistory(); });
    d->homeButton = titled(QStringLiteral("\u2302"), [this] { goHome(); });
    d->pageupButton = titled(QStringLiteral("\u25B2"), [this] { goPrevPage(); });
    d->pagedownButton = titled(QStringLiteral("\u25BC"), [this] { goNextPage(); });
    d->zoomOut = titled(QStringLiteral("A\u2212"), [this] { zoomOut(); });
    d->zoomIn = titled(QStringLiteral("A+"), [this] { zoomIn(); });
    d->scaleToFitButton = titled(QStringLiteral("\u2194"), [this] { toggleScaleToFit(); });
    d->fullScreen = titled(QStringLiteral("\u2922"), [this] { toggleFullScreen(); });
    d->settings = Item::withImage(Operations::barImageNamed(QStringLiteral("encoding")), ui::BarButtonItemStyle::Plain,
                                  this, [this](Item&) { openSettings(); });

    d->root = root;
    d->webView = web;
    d->topToolBar = top;
    d->toolBar = bottom;
    d->loadIndicatorView = indicator;
    d->mViewTranslation = panel;
    d->mTextViewTranslation = panelText;
    setView(root);
}

void CHMBrowserController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The starting state that toggleScaleToFit flips.
    d->webView->setScalesPageToFit(true);
    d->webView->setDelegate(this);
    // The bars hide and come back by the chrome, by the full-screen switch and by the page:
    // the page takes whatever room they leave.
    d->toolBar->installEventFilter(this);

    // Must come before the bars are filled, because the lock button in the top bar belongs to the
    // chrome.
    d->chrome = std::make_unique<ReaderChrome>(
        ReaderChrome::Host{this, d->webView, d->toolBar, d->topToolBar, d->mViewTranslation, d->mTextViewTranslation,
                           [this](bool shown) {
                               // Lets the chrome show the same indicator that page loads use.
                               if (d->loadIndicatorView)
                                   shown ? d->loadIndicatorView->startAnimating() : d->loadIndicatorView->stopAnimating();
                           },
                           [this] {
                               // Asked for at the time of need, so it follows the current
                               // attachment; null without one.
                               const Attachment* document = attachment();
                               return document ? document->folder() : nullptr;
                           }},
        ReaderChrome::Options{.singleTapShowsBars = false, .doubleTapShowsBars = true}, d->clock);

    // Makes a new space item on each call, as a bar holds several.
    const auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    d->topToolBar->setItems({d->mBarButtonBack, flexible(), d->mBarButtonToc, d->mBarButtonIndex, flexible(), d->search,
                             d->translate, d->chrome->mBarButtonLock()});
    d->toolBar->setItems({d->backButton, d->forwardButton, d->homeButton, flexible(), d->pageupButton,
                          d->pagedownButton, flexible(), d->zoomOut, d->zoomIn, d->scaleToFitButton, d->fullScreen,
                          d->settings});
    const auto style = ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle());
    d->topToolBar->setBarStyle(style);
    d->toolBar->setBarStyle(style);
    d->mBarButtonBack->setTitle(foundation::localizedString("Back"));

    // Comes last: the load it starts reports to the delegate set above, and resetNavBar needs the
    // web view and the buttons.
    openDocument();
}

// Without an attachment the reader stays empty, with Contents and Index disabled. Otherwise the
// order matters: the encoding is set before the file is opened, and the document must exist before
// its home page can be asked for.
void CHMBrowserController::openDocument()
{
    const Attachment* shown = attachment();
    if (!shown)
        return;
    // The encoding chosen for this document before, so that it reads as it did then; the trees
    // built from here on read in it too.
    if (const auto stored = shown->encoding(); stored && *stored != 0)
        CHMDocument::setCurrentDocumentEncoding(quint32(*stored));
    // The document is opened by its bare file name; the folder part of the attachment's path is
    // cut off.
    d->document = CHMDocument::OpenDocument(QFileInfo(MyStringsExp::getFilePathForAttachment(*shown)).fileName());
    // A file that names no home page gives a null path, which loadPath handles.
    loadPath(d->document->homePath().value_or(QString()));
    resetNavBar();
    // A document may come back with its contents already there; then the buttons are enabled at
    // once. Otherwise the CHMDocumentTOCReady notification does it.
    if (d->document->tocIsReady())
        updateTOCButton();
}

void CHMBrowserController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    if (!d->webView)
        return;
    d->webView->setDelegate(this);
    if (d->chrome)
        d->chrome->viewWillAppear();
}

void CHMBrowserController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    if (d->chrome)
        d->chrome->viewWillDisappear();
}

void CHMBrowserController::viewDidUnload()
{
    if (d->chrome)
        d->chrome->stopTimer();
    ui::ViewController::viewDidUnload();
}

// Before the chrome exists, no orientation is accepted; afterwards the chrome decides.
bool CHMBrowserController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    return d->chrome && d->chrome->shouldAutorotateToInterfaceOrientation(orientation);
}

// The page is loaded again for the new shape of the screen, and the end of that load puts the zoom
// back through showZoom.
void CHMBrowserController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    if (d->webView)
        d->webView->reload();
}

bool CHMBrowserController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                             ui::WebViewNavigationType)
{
    // The file's own pages; a link out of the file goes nowhere.
    return request.url.scheme() == kScheme;
}

void CHMBrowserController::webViewDidStartLoad(ui::WebView&)
{
    d->loadIndicatorView->startAnimating();
}

// The item is looked up before resetNavBar, because the previous and next page buttons depend on
// it. If the contents aren't there yet, the lookup is left to realTocLoadFinished. The signal goes
// out last, when the buttons and the zoom are up to date.
void CHMBrowserController::webViewDidFinishLoad(ui::WebView&)
{
    if (d->document && d->document->tocSource())
        setCurrentItem();
    else
        d->needResetCurrentItem = true;
    resetNavBar();
    showZoom();
    d->loadIndicatorView->stopAnimating();
    emit pageLoadEnded();
}

// The style the document puts in front of a zoomed page sizes text on phones only; this engine
// ignores it, so the page is magnified here as well.
void CHMBrowserController::showZoom()
{
    if (!d->document || !d->webView)
        return;
    const double factor = d->document->zoomFactor();
    // At about 1 the page is left as it is; a factor of 1.25 goes on and sets zoom to '1.25'.
    if (std::abs(factor - 1.0) <= 0.01)
        return;
    // QString::number writes a decimal point in any locale, as CSS requires. The style belongs to
    // the loaded page and is gone with the next one, so it is set again after each finished load.
    d->webView->evaluateJavaScript(
        QStringLiteral("document.documentElement.style.zoom = '%1';").arg(QString::number(factor, 'g', 6)));
}

// The current item and the arrow buttons stay as they were after the last finished load. The
// signal is the same as for success, so listeners can't tell the two apart by it.
void CHMBrowserController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&)
{
    d->loadIndicatorView->stopAnimating();
    emit pageLoadEnded();
}

// Finds the contents entry of the page in the web view. The full path is tried first, since an
// entry may point at an anchor: for "a.htm#top" it looks for that, then for "a.htm".
void CHMBrowserController::setCurrentItem()
{
    const auto contents = d->document ? d->document->tocSource() : nullptr;
    if (!contents || !d->webView)
        return;
    QString path = extractPathFromURL(d->webView->request().url);
    const LinkItem* item = contents->itemForPath(path);
    if (!item) {
        // An anchor or a query after the file name: the file's own entry.
        const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[#?]")));
        if (cut >= 0) {
            path.truncate(cut);
            item = contents->itemForPath(path);
        }
    }
    // Both are set together even when nothing was found, so that an earlier page's entry doesn't
    // linger. navToTOC relies on the path being the one that found the item.
    d->currentItem = item;
    d->currentItemPath = path;
}

// Takes the history buttons from the web view and the page buttons from the contents. Without
// contents the page buttons are off. Call it after setCurrentItem, or they describe the page
// before.
void CHMBrowserController::resetNavBar()
{
    if (!d->webView)
        return;
    d->backButton->setEnabled(d->webView->canGoBack());
    d->forwardButton->setEnabled(d->webView->canGoForward());
    const auto contents = d->document ? d->document->tocSource() : nullptr;
    d->pageupButton->setEnabled(contents && contents->canGoPrevPage(d->currentItem));
    d->pagedownButton->setEnabled(contents && contents->canGoNextPage(d->currentItem));
}

// Catches up on a page that finished loading before the contents did: the item first, then the
// arrows that depend on it. With no such page waiting, just the Contents and Index buttons are
// refreshed.
void CHMBrowserController::realTocLoadFinished()
{
    if (d->needResetCurrentItem) {
        setCurrentItem();
        d->needResetCurrentItem = false;
        resetNavBar();
    }
    updateTOCButton();
}

void CHMBrowserController::updateTOCButton()
{
    // A notification may arrive before loadView has made the buttons.
    if (!d->mBarButtonToc)
        return;
    d->mBarButtonToc->setEnabled(d->document && d->document->tocSource());
    d->mBarButtonIndex->setEnabled(d->document && d->document->idxItems());
    // Sent on each refresh, even if neither button changed.
    emit treesUpdated();
}

// Leaves the reader for the screen before it; goBackInHistory is the one that goes back a page.
void CHMBrowserController::back()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void CHMBrowserController::goHome()
{
    if (d->document)
        loadPath(d->document->homePath().value_or(QString()));
}

void CHMBrowserController::goBackInHistory()
{
    if (d->webView)
        d->webView->goBack();
}

void CHMBrowserController::goForwardInHistory()
{
    if (d->webView)
        d->webView->goForward();
}

// Follows the order of the contents, not the pages visited. The current item isn't moved here:
// that happens in webViewDidFinishLoad, so a failed load leaves it in place.
void CHMBrowserController::goPrevPage()
{
    const auto contents = d->document ? d->document->tocSource() : nullptr;
    if (const LinkItem* page = contents ? contents->getPrevPage(d->currentItem) : nullptr)
        loadPath(page->path());
}

void CHMBrowserController::goNextPage()
{
    const auto contents = d->document ? d->document->tocSource() : nullptr;
    if (const LinkItem* page = contents ? contents->getNextPage(d->currentItem) : nullptr)
        loadPath(page->path());
}

// Opens the contents at the level that holds the current page, or at the top level when the page
// has no entry or no ancestors.
void CHMBrowserController::navToTOC()
{
    ui::NavigationController* navigation = navigationController();
    const auto contents = d->document ? d->document->tocSource() : nullptr;
    if (!navigation || !contents)
        return;
    // The screens stand open down to the level of the page read, so back climbs the tree.
    std::vector<LinkItem*> ancestors;
    // Repeats the search that found the item, this time collecting its ancestors. If it now ends
    // at another entry, they don't belong to the current page and are dropped.
    if (d->currentItem && contents->itemForPath(d->currentItemPath, &ancestors) != d->currentItem)
        ancestors.clear();
    if (ancestors.empty()) {
        navigation->pushViewController(new TableOfContentController(this, contents->rootItems()), true);
        return;
    }
    // Pushes from the last ancestor to the first, animating just the final push: for c, b, a the
    // screens go on as a, b, c, and c slides in.
    for (auto level = ancestors.rbegin(); level != ancestors.rend(); ++level)
        navigation->pushViewController(new TableOfContentController(this, *level), std::next(level) == ancestors.rend());
}

// The Index button is enabled once the document has its index, so the null passed without a
// document is a fallback.
void CHMBrowserController::navToIDX()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(new IndexController(this, d->document ? d->document->idxItems() : nullptr), true);
}

// The document keeps the factor; the reload ends in webViewDidFinishLoad, where showZoom applies
// it to the page. zoomOut works the same way.
void CHMBrowserController::zoomIn()
{
    if (!d->document)
        return;
    d->document->zoomIn();
    d->webView->reload();
}

void CHMBrowserController::zoomOut()
{
    if (!d->document)
        return;
    d->document->zoomOut();
    d->webView->reload();
}

void CHMBrowserController::toggleScaleToFit()
{
    d->webView->setScalesPageToFit(!d->webView->scalesPageToFit());
    d->webView->reload();
}

// The library keeps the navigation bar hidden under the readers: the switch flips the reader's
// own bars, which the idle timer hides again on its next tick once the reader has been idle.
void CHMBrowserController::toggleFullScreen()
{
    // The lower bar decides for both, so they end up alike even if they differed before. Its
    // change also reaches eventFilter, which gives the page the new room.
    const bool show = d->toolBar->isHidden();
    d->topToolBar->setHidden(!show);
    d->toolBar->setHidden(!show);
}

void CHMBrowserController::openSettings()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* picker = new EditTextEncodingViewController;
    // The choice comes back through changeEncoding; until then nothing is changed.
    picker->setDelegate(this);
    const Attachment* shown = attachment();
    // Zero stands for no choice, whether there is no attachment or no stored encoding, and the
    // picker then marks Latin 1.
    const qint64 stored = shown ? shown->encoding().value_or(0) : 0;
    picker->setNsStringEncoding(stored != 0 ? quint32(stored) : kLatin1);
    navigation->pushViewController(picker, true);
}

// Makes the choice current before the reload, so that the page is read again in it. Storing it on
// the attachment lets openDocument restore it the next time.
void CHMBrowserController::changeEncoding(quint32 encoding)
{
    NSString_Encoding::applyRecentEncoding(encoding);
    CHMDocument::setCurrentDocumentEncoding(encoding);
    // Saved with the next save of the store.
    if (Attachment* shown = attachment())
        shown->setEncoding(qint64(encoding));
    if (d->webView)
        d->webView->reload();
}

bool CHMBrowserController::eventFilter(QObject* watched, QEvent* event)
{
    // The lower bar stands for both, as toggleFullScreen switches them together. The event goes on
    // to the base class, so the bar still gets it.
    if (watched == d->toolBar && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        layoutPage(!d->toolBar->isHidden());
    return ui::ViewController::eventFilter(watched, event);
}

// In a root of 460 points the page gets 44 to 416 with the bars and the full 460 without them. A
// root lower than the two bars gives height 0, not a negative one.
void CHMBrowserController::layoutPage(bool barsShown)
{
    if (!d->root || !d->webView)
        return;
    const ui::Rect bounds = d->root->bounds();
    const double top = barsShown ? kBarHeight : 0;
    d->webView->setFrame(ui::RectMake(0, top, bounds.width(), std::max(0.0, bounds.height() - 2 * top)));
}
