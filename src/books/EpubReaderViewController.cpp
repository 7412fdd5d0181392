/*
 * Shows the chapters of a book in a web view: EpubBook keeps track of the current chapter and this
 * screen puts it on display. A toolbar button calls the book, and the book answers through its
 * delegate, with loadChapter to show a page or showAlert to report a problem. loadView makes the
 * views and buttons, and viewDidLoad needs them to build the chrome and open the book. The web
 * view then asks leave for each navigation and reports the end of a load, which goes out as
 * chapterLoadEnded. The page number travels between visits in the document's y.
 */
#include "books/EpubReaderViewController.h"

#include "app/TessadriveAlert.h"
#include "books/ReaderChrome.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "preview/TranslationView.h"

#include <QPointer>

namespace {

constexpr double kToolbarHeight = 44;
// These values tie the two paging buttons to the handler they share; the handler tests for
// kPreviousTag alone.
constexpr int kPreviousTag = 0;
constexpr int kNextTag = 1;

} // namespace

// The views are held by QPointer, which turns null when its view is destroyed. The destructor and
// the appear and disappear handlers rely on that when they test the web view before using it.
struct EpubReaderViewController::Private {
    explicit Private(EpubBookDelegate* delegate) : book(delegate) {}

    foundation::Clock* clock = nullptr;
    store::RecordRef<Attachment> attachment;
    EpubBook book;
    QString pagesPath;

    QPointer<ui::View> root;
    QPointer<ui::WebView> webView;
    QPointer<ui::Toolbar> toolBar;
    QPointer<ui::Label> pageNumberLbl;
    QPointer<ui::ActivityIndicatorView> loadingIndicator;
    QPointer<TranslationView> mViewTranslation;
    QPointer<TranslationTextView> mTextViewTranslation;
    std::unique_ptr<ReaderChrome> chrome;
    ui::BarButtonItemRef back, previous, next, home, search;
};

// The book receives this screen as its delegate while d is still unset, so it must not call back
// until the constructor has finished: loadChapter reads d at once.
EpubReaderViewController::EpubReaderViewController(foundation::Clock* clock)
    : d(std::make_unique<Private>(this))
{
    d->clock = clock;
}

EpubReaderViewController::~EpubReaderViewController()
{
    // The chrome goes first, while the views it was handed can still be there. The web view then
    // stops and loses its delegate, so that a late load event cannot reach a screen already half
    // destroyed.
    d->chrome.reset();
    if (d->webView) {
        d->webView->stopLoading();
        d->webView->setDelegate(nullptr);
    }
}

Attachment* EpubReaderViewController::attachment() const { return d->attachment.get(); }
void EpubReaderViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
ui::WebView* EpubReaderViewController::webView() const { return d->webView; }
ui::Label* EpubReaderViewController::_pageNumberLbl() const { return d->pageNumberLbl; }
ui::ActivityIndicatorView* EpubReaderViewController::loadingIndicator() const { return d->loadingIndicator; }
ui::Toolbar* EpubReaderViewController::toolBar() const { return d->toolBar; }
ui::BarButtonItemRef EpubReaderViewController::mBarButtonBack() const { return d->back; }
ui::BarButtonItemRef EpubReaderViewController::mBarButtonLock() const
{
    // The lock button belongs to the chrome, which viewDidLoad creates, so loadView alone is not
    // enough to have one.
    return d->chrome ? d->chrome->mBarButtonLock() : nullptr;
}
ReaderChrome* EpubReaderViewController::chrome() const { return d->chrome.get(); }
int EpubReaderViewController::_pageNumber() const { return d->book.pageNumber(); }
int EpubReaderViewController::chapterCount() const { return d->book.chapterCount(); }
QString EpubReaderViewController::_pagesPath() const { return d->pagesPath; }

void EpubReaderViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::white);

    // The page ends where the toolbar begins: in a frame 460 high the page takes 0 to 416 and the
    // bar 416 to 460. On a resize the page's height stretches and the bar's top margin does, so
    // the two still meet without a gap or an overlap.
    auto* web = new ui::WebView(ui::RectMake(0, 0, frame.width(), frame.height() - kToolbarHeight));
    web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // A book's pages are documents from outside: their scripts stay off and they read no
    // other file.
    web->setJavaScriptEnabled(false);
    web->setLocalContentConfined(true);
    web->setScalesPageToFit(true);
    root->addSubview(web);

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, frame.height() - kToolbarHeight, frame.width(), kToolbarHeight));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);

    auto* label = new ui::Label(ui::RectMake(0, 0, 44, 30));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(Qt::white);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(ui::boldSystemFontOfSize(15));

    const auto [panel, panelText] = TranslationView::placeIn(root, 16);
    auto* indicator = ui::ActivityIndicatorView::centredIn(root, ui::ActivityIndicatorViewStyle::Gray);

    d->back = ui::BarButtonItem::withTitle(foundation::localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                           [this](ui::BarButtonItem&) { onBack(); });
    const auto step = [this](ui::BarButtonItem& sender) { onPreviousOrNext(sender); };
    d->previous = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Rewind, this, step);
    d->previous->setTag(kPreviousTag);
    d->next = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FastForward, this, step);
    d->next->setTag(kNextTag);
    d->home = ui::BarButtonItem::withTitle(foundation::localizedString("Home"), ui::BarButtonItemStyle::Plain, this,
                                           [this](ui::BarButtonItem&) { goHomeAction(); });
    // The chrome does not exist yet at this point. The lambda looks it up through d when the
    // button is tapped, and by then viewDidLoad has made it; capturing the chrome pointer here
    // would capture null.
    d->search = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Search, this,
                                                  [this](ui::BarButtonItem&) { d->chrome->searchAction(); });

    d->root = root;
    d->webView = web;
    d->toolBar = toolbar;
    d->pageNumberLbl = label;
    d->loadingIndicator = indicator;
    d->mViewTranslation = panel;
    d->mTextViewTranslation = panelText;
    setView(root);
}

void EpubReaderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The chrome takes the views that loadView made, so it cannot be built sooner. Its callbacks
    // look things up when they are called: the folder is that of the document at that moment, and
    // null once the document is gone.
    d->chrome = std::make_unique<ReaderChrome>(
        ReaderChrome::Host{this, d->webView, d->toolBar, nullptr, d->mViewTranslation, d->mTextViewTranslation,
                           [this](bool shown) {
                               shown ? d->loadingIndicator->startAnimating() : d->loadingIndicator->stopAnimating();
                           },
                           [this] {
                               const Attachment* document = attachment();
                               return document ? document->folder() : nullptr;
                           }},
        ReaderChrome::Options{.singleTapShowsBars = true, .doubleTapShowsBars = true}, d->clock);
    // The page keeps its size when the bar hides: a web view resized under a hidden bar left
    // the bar's last picture on screen, where taps no longer reached it.
    d->toolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    // Each call makes a separate spacer with no target or action. The two spacers share the free
    // width, which keeps the paging buttons and the number between Back on one side and search and
    // the lock on the other.
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    d->toolBar->setItems({d->back, flexible(), d->previous, ui::BarButtonItem::withCustomView(d->pageNumberLbl),
                          d->next, d->home, flexible(), d->search, d->chrome->mBarButtonLock()});
    // Set before the book opens, because opening can lead to loadChapter, and the start and end of
    // that load have to reach this screen.
    d->webView->setDelegate(this);

    const Attachment* document = attachment();
    // The saved y is a page number counted from 0: leaving on the third chapter stores 2.0, and
    // 2.0 is handed to the book here. With no document the path is empty and the position is
    // nullopt, which differs from a saved 0.
    d->book.open(document ? MyStringsExp::getFilePathForAttachment(*document) : QString(),
                 document ? std::optional<double>(document->y()) : std::nullopt);
}

void EpubReaderViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // No web view means the view was never loaded or is already destroyed, so the chrome is left
    // alone too.
    if (!d->webView)
        return;
    d->webView->setDelegate(this);
    d->chrome->viewWillAppear();
}

void EpubReaderViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // Leaving here also skips the save below, so the document keeps the y it had.
    if (!d->webView)
        return;
    // Reaches the store with the context's next save, like every other change of the document.
    if (Attachment* document = attachment())
        document->setY(double(d->book.pageNumber()));
    d->chrome->viewWillDisappear();
}

void EpubReaderViewController::viewDidUnload()
{
    // Stopped before the base class unloads the view, so that no tick works on views that are
    // going away. The chrome itself stays until the destructor or the next viewDidLoad replaces
    // it.
    if (d->chrome)
        d->chrome->stopTimer();
    ui::ViewController::viewDidUnload();
}

bool EpubReaderViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    // Until the chrome exists, no orientation is accepted.
    return d->chrome && d->chrome->shouldAutorotateToInterfaceOrientation(orientation);
}

void EpubReaderViewController::onBack()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EpubReaderViewController::onPreviousOrNext(const ui::BarButtonItem& sender)
{
    // A tag other than 0 counts as next, so a further button given this handler would page
    // forward.
    if (sender.tag() == kPreviousTag)
        d->book.previous();
    else
        d->book.next();
}

void EpubReaderViewController::goHomeAction() { d->book.home(); }

// The book says which alert it is and supplies the message key; the wording is looked up here in
// the user's language.
void EpubReaderViewController::showAlert(EpubAlert alert)
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(foundation::localizedString("Error"),
                                                            foundation::localizedString(EpubBook::alertMessage(alert)));
}

void EpubReaderViewController::loadChapter()
{
    const std::optional<QString> path = d->book.chapterPath();
    // Pages count from 0 and the label from 1, so page 0 reads "1". The label is set before the
    // path is tested: a chapter without a file still shows its number, above the page that was
    // there before.
    d->pageNumberLbl->setText(QString::number(d->book.pageNumber() + 1));
    if (!path) {
        // As a missing file fails: the page stays as it was.
        emit chapterLoadEnded();
        return;
    }
    // The path is kept as soon as the load is asked for, even if the load then fails. From here
    // on, chapterLoadEnded comes from the web view's finish or failure callback, not from this
    // method.
    d->pagesPath = *path;
    ui::URLRequest request;
    // fromLocalFile escapes characters such as # in a file name, which a plain URL string would
    // take as the start of a fragment. It also gives the file scheme that the navigation test
    // below asks for.
    request.url = QUrl::fromLocalFile(*path);
    d->webView->loadRequest(request);
}

// A tapped link stays where it is; and a page of the book reaches no file outside it, however
// it asks (a refresh, a form, history).
bool EpubReaderViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                                 ui::WebViewNavigationType navigationType)
{
    // This comes before the book test, so a tapped link is refused even when it leads to another
    // chapter.
    if (navigationType == ui::WebViewNavigationType::LinkClicked)
        return false;
    // The requests loadChapter makes pass through here as well. The scheme is tested first,
    // because toLocalFile gives an empty string for a URL that is not a local file; an http
    // address is refused without asking the book.
    return request.url.isLocalFile() && d->book.isInside(request.url.toLocalFile());
}

void EpubReaderViewController::webViewDidStartLoad(ui::WebView&) { d->loadingIndicator->startAnimating(); }

void EpubReaderViewController::webViewDidFinishLoad(ui::WebView&)
{
    d->loadingIndicator->stopAnimating();
    emit chapterLoadEnded();
}

void EpubReaderViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&)
{
    // The error itself is not shown. The indicator stops and the end is signalled as on success,
    // so whoever waits for the chapter does not wait forever.
    d->loadingIndicator->stopAnimating();
    emit chapterLoadEnded();
}
