/*
 * Builds the views around a web page and keeps the buttons, indicators and bars in step with it.
 * The calls have an order: build() creates the views and fills the members, setUp() dereferences
 * them and creates the selection tools, and appear() and disappear() then bracket each showing.
 * Between those two, the screen passes on the page's load events and its timer ticks. The lock
 * state lives in the user defaults, not in a member, while the stop flag and the idle count are
 * kept here. Two free functions at the end store a bookmark and open the list.
 */
#include "browser/WebPageChrome.h"

#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "core/StoreFailure.h"
#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "browser/GoogleWebModel.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "preview/SelectedTextTools.h"
#include "preview/TranslationView.h"

namespace browser {

using foundation::localizedString;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

graphics::Image lockImage(bool locked)
{
    return Operations::barImageNamed(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22"));
}

} // namespace

WebPageChrome::WebPageChrome() = default;
// Defined here rather than in the header because destroying the tools' unique_ptr needs the
// complete SelectedTextTools type.
WebPageChrome::~WebPageChrome() = default;

ui::View* WebPageChrome::build(QObject* owner, const Actions& actions)
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    // The page fills the gap between the two bars: in a frame 480 high it starts at 44 and is 392
    // high.
    auto* web = new ui::WebView(ui::RectMake(0, kBarHeight, frame.width(), frame.height() - 2 * kBarHeight), nullptr,
                                ui::WebViewStorage::OffTheRecord);
    web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(web);

    auto* navBar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), kBarHeight));
    navBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    root->addSubview(navBar);
    auto* bar = new ui::Toolbar(ui::RectMake(0, frame.height() - kBarHeight, frame.width(), kBarHeight));
    // The flexible top margin keeps this bar at the bottom edge when the root view changes height;
    // the bar's own height stays fixed.
    bar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(bar);

    const auto [panel, panelText] = TranslationView::placeIn(root, kBarHeight + 16);
    auto* indicator = ui::ActivityIndicatorView::centredIn(root, ui::ActivityIndicatorViewStyle::Gray);

    // Two adapters to the button handler's signature. The first copies the screen's function, so
    // `actions` need not outlive this call; the second keeps `this`, so the chrome must outlive
    // any press of its buttons.
    const auto run = [](std::function<void()> fn) { return [fn](ui::BarButtonItem&) { fn(); }; };
    const auto own = [this](void (WebPageChrome::*fn)()) { return [this, fn](ui::BarButtonItem&) { (this->*fn)(); }; };
    using Style = ui::BarButtonItemStyle;
    mbBarButtonBack = ui::BarButtonItem::withTitle(localizedString("Back"), Style::Bordered, owner, run(actions.back));
    mbBarButtonBack->setWidth(kBackButtonWidth);
    backButton = ui::BarButtonItem::withTitle(QStringLiteral("\u25C0"), Style::Plain, owner, own(&WebPageChrome::goBack));
    forwardButton = ui::BarButtonItem::withTitle(QStringLiteral("\u25B6"), Style::Plain, owner,
                                                 own(&WebPageChrome::goForward));
    // Has no caption yet: setUp() supplies it through setShowsStop(), just as it supplies the lock
    // button's image.
    stopReloadButton = ui::BarButtonItem::withTitle(QString(), Style::Plain, owner, own(&WebPageChrome::reload));
    const auto add = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Add, owner, run(actions.addBookMark));
    const auto bookMarks = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Bookmarks, owner,
                                                             run(actions.bookMarks));
    translateButton = ui::BarButtonItem::withImage(Operations::barImageNamed(QStringLiteral("BarTranslate")),
                                                   Style::Plain, owner, run(actions.translate));
    mBarButtonLock = ui::BarButtonItem::withImage(graphics::Image(), Style::Plain, owner, own(&WebPageChrome::lockScreen));
    const auto space = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    navBar->setItems({mbBarButtonBack});
    bar->setItems({backButton, space(), forwardButton, space(), stopReloadButton, space(), add, space(), bookMarks,
                   space(), translateButton, space(), mBarButtonLock});

    // The members are guarded pointers that turn null when the views are destroyed, and they own
    // nothing. The caller receives the root view and has to give it an owner.
    mMainView = root;
    myWebView = web;
    mNavToolBar = navBar;
    mToolBar = bar;
    loadingIndicator = indicator;
    mViewTranslation = panel;
    mTextViewTranslation = panelText;
    return root;
}

void WebPageChrome::setUp(ui::ViewController* screen, std::function<void()> doubleTap)
{
    const ui::BarStyle style = ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle());
    mToolBar->setBarStyle(style);
    mNavToolBar->setBarStyle(style);
    backButton->setEnabled(false);
    forwardButton->setEnabled(false);
    setShowsStop(false);
    myWebView->setDoubleTapAction(std::move(doubleTap));
    // The icon starts from the saved setting, so it agrees with what lockScreen() last stored.
    mBarButtonLock->setImage(lockImage(defaults().boolForKey(SettingsKeys::IsScreenLocked)));
    mbBarButtonBack->setTitle(localizedString("Back"));

    // The callback holds its own guarded copy of the indicator pointer, so a late call after the
    // views are gone does nothing.
    tools = std::make_unique<SelectedTextTools>(SelectedTextTools::Host{
        myWebView, screen, mViewTranslation, mTextViewTranslation, [] { return nullptr; },
        [indicator = loadingIndicator](bool shown) {
            if (indicator)
                shown ? indicator->startAnimating() : indicator->stopAnimating();
        }});
    // The panel creates its buttons here and the tools take them over, so the tools must exist by
    // now.
    tools->bindPanelButtons(mViewTranslation->addCloseAndAddButtons());
    m_idle.reset();
}

void WebPageChrome::appear(ui::WebViewDelegate* delegate, const QList<ui::MenuItem>& menuItems)
{
    // Without a page, because the view was not built or is already destroyed, there is nothing to
    // attach.
    if (!myWebView)
        return;
    // The root view's bounds may have changed since the last layout, for instance by a rotation
    // while another screen was in front.
    layoutViews();
    myWebView->setDelegate(delegate);
    myWebView->setMenuItems(menuItems);
}

void WebPageChrome::disappear()
{
    if (!myWebView)
        return;
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackOpaque, false);
    myWebView->stopLoading();
    // Later page events no longer reach a screen that is out of sight; appear() connects the
    // delegate again.
    myWebView->setDelegate(nullptr);
    myWebView->setMenuItems({});
}

// Turns on three signs of a running load: the stop glyph, the network indicator and the spinner.
// didFinishLoad() turns the same three off.
void WebPageChrome::didStartLoad()
{
    setShowsStop(true);
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    loadingIndicator->startAnimating();
}

void WebPageChrome::didFinishLoad()
{
    // The history can change with each load, so both buttons are brought up to date when one ends.
    backButton->setEnabled(myWebView->canGoBack());
    forwardButton->setEnabled(myWebView->canGoForward());
    setShowsStop(false);
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    loadingIndicator->stopAnimating();
}

void WebPageChrome::didFailLoad(const ui::WebViewError& error)
{
    // Stopping a load, as reload() and disappear() do, can be reported as a cancelled failure. The
    // page on show must then stay and not give way to an error text.
    if (error.code != ui::WebViewError::CancelledCode)
        showError(error.localizedDescription);
    loadingIndicator->stopAnimating();
}

void WebPageChrome::showError(const QString& description)
{
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // The error takes the place of the page itself, loaded as HTML with an empty base address.
    myWebView->loadHTMLString(errorPage(description), QUrl());
}

// Changes the glyph and the flag but not what a press does: reload() decides that by asking the
// page whether it is loading.
void WebPageChrome::setShowsStop(bool stop)
{
    m_showsStop = stop;
    stopReloadButton->setTitle(stop ? QStringLiteral("\u2715") : QStringLiteral("\u21BB"));
}

void WebPageChrome::goBack()
{
    // Asked again at the press, because the button's enabled state is refreshed at the end of a
    // load and may lag behind the history. goForward() does the same.
    if (myWebView->canGoBack())
        myWebView->goBack();
}

void WebPageChrome::goForward()
{
    if (myWebView->canGoForward())
        myWebView->goForward();
}

void WebPageChrome::reload()
{
    if (myWebView->isLoading())
        myWebView->stopLoading();
    else
        myWebView->reload();
}

void WebPageChrome::lockScreen()
{
    // Flips the stored value and not a cached one: if false is stored, true is written back and
    // the button shows the locked image.
    const bool locked = !defaults().boolForKey(SettingsKeys::IsScreenLocked);
    defaults().setBool(locked, SettingsKeys::IsScreenLocked);
    mBarButtonLock->setImage(lockImage(locked));
}

void WebPageChrome::doubleTap()
{
    m_idle.reset();
    if (ui::Application::sharedApplication().isStatusBarHidden())
        showToolbars(true);
}

void WebPageChrome::timerFired(ui::ViewController& screen, ui::TextField* editedField)
{
    ui::NavigationController* navigation = screen.navigationController();
    // A screen without a navigation controller counts as covered, so its bars are not hidden by
    // the timer.
    const bool onTop = navigation && navigation->topViewController() == &screen;
    const bool editing = editedField && editedField->isFirstResponder();
    // tick() is called even when the count must stand still; it is told so by its first argument,
    // and told of an open language popover by its second. The bars are hidden when it returns
    // true.
    if (!m_idle.tick(onTop && !editing, tools && tools->isLanguagePopoverVisible()))
        return;
    ui::Application::sharedApplication().setStatusBarHidden(true, false);
    showToolbars(false);
}

void WebPageChrome::showToolbars(bool shown)
{
    // Skips the layout when both bars are already as wanted. With `shown` true, both isHidden()
    // results must be false to return here; one bar out of step is enough to go on.
    if (mToolBar->isHidden() == !shown && mNavToolBar->isHidden() == !shown)
        return;
    mToolBar->setHidden(!shown);
    mNavToolBar->setHidden(!shown);
    layoutViews();
}

// The page takes the room of the bars while they are hidden.
void WebPageChrome::layoutViews()
{
    const ui::Rect bounds = mMainView->bounds();
    // Asking one bar is enough, as showToolbars() switches both together. In bounds 480 high the
    // page gets 392 from position 44 with the bars shown, and all 480 from position 0 with them
    // hidden.
    const double bar = mToolBar->isHidden() ? 0 : kBarHeight;
    myWebView->setFrame(ui::RectMake(0, bar, bounds.width(), bounds.height() - 2 * bar));
}

void addWebBookMark(const QString& url, const QDateTime& created)
{
    store::ManagedObjectContext* context = applicationContext();
    // Without a store nothing is added and no alert appears.
    if (!context)
        return;
    auto* bookMark = context->insertNewObject<WebBookMark>();
    bookMark->setUrl(url);
    bookMark->setCreated(created);
    // Saved before the alert, so the message speaks of a bookmark that is really in the store.
    saveOrExit(*context);
    // The address is put in after the translation lookup, so that the lookup key stays constant
    // and each language can place the address where it likes.
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("BookMark"),
                                                            localizedString("%@ added.").replace(QLatin1String("%@"), url));
}

void openWebBookmarks(ui::ViewController& screen, WebBookmarksViewControllerDelegate* delegate)
{
    ui::NavigationController* navigation = screen.navigationController();
    // The list is pushed onto the screen's own navigation stack; without one the request is
    // dropped.
    if (!navigation)
        return;
    ScreenRequest list(LibraryScreen::WebBookmarksViewController);
    list.webBookmarksDelegate = delegate;
    openScreen(*navigation, list);
}

} // namespace browser
