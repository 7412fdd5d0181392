/*
 * Keeps a book reader's bars, rotation lock and find-in-page working around its web view. A
 * repeating timer feeds an idle counter; when the counter calls for it, the status bar and the
 * toolbars are hidden, and a tap that the options allow resets the count and shows the toolbars
 * again. The lock lives in the shared user defaults, where both the button image and the rotation
 * answer read it. Confirming the search prompt, by button or by Return, ends in findPhrase, which
 * also hands the phrase to the selected-text tools.
 */
#include "books/ReaderChrome.h"

#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "preview/PreviewDocumentModel.h"
#include "preview/SearchWebView.h"
#include "preview/SelectedTextTools.h"
#include "preview/TranslationView.h"

namespace {

// Idle time is counted in these ticks, two to the second, not in seconds.
constexpr std::chrono::milliseconds kTick{500};
// The search prompt's field.
constexpr int kSearchFieldTag = 10;

graphics::Image lockImage(bool locked)
{
    const QString name = locked ? QStringLiteral("lock22") : QStringLiteral("unlock22");
    return Operations::barImageNamed(name);
}

bool screenLocked()
{
    return foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsScreenLocked);
}

} // namespace

struct ReaderChrome::Private {
    Host host;
    Options options;
    // This and the view pointers below turn null when their object is destroyed, which is why
    // later uses test them first.
    QPointer<ui::ViewController> controller;
    QPointer<ui::WebView> webView;
    QPointer<ui::Toolbar> toolBar;
    QPointer<ui::Toolbar> topToolBar;
    std::unique_ptr<SelectedTextTools> tools;
    std::unique_ptr<foundation::Timer> mTimer;
    preview::IdleBars idle;
    ui::BarButtonItemRef lock;
    bool barsShown = true;
};

ReaderChrome::ReaderChrome(Host host, Options options, foundation::Clock* clock, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->controller = host.controller;
    d->webView = host.webView;
    d->toolBar = host.toolBar;
    d->topToolBar = host.topToolBar;
    d->options = options;

    d->lock = ui::BarButtonItem::withImage(lockImage(screenLocked()), ui::BarButtonItemStyle::Plain, this,
                                           [this](ui::BarButtonItem&) { lockScreen(); });
    if (d->webView) {
        d->webView->setSingleTapAction([this] { handleSingleTap(); });
        d->webView->setDoubleTapAction([this] { handleDoubleTap(); });
    }
    // The two callbacks are moved out of `host` here, so after this only its plain pointers may be
    // used. The panel must be there, since its buttons are made and bound to the tools just below.
    d->tools = std::make_unique<SelectedTextTools>(SelectedTextTools::Host{
        host.webView, host.controller, host.panel, host.panelText, std::move(host.folder),
        std::move(host.showLoadingIndicator)});
    d->tools->bindPanelButtons(host.panel->addCloseAndAddButtons());

    d->idle.reset();
    foundation::Clock& ticks = clock ? *clock : foundation::Clock::system();
    d->mTimer = ticks.scheduleTimer(kTick, true, [this] { timerFired(); });
}

ReaderChrome::~ReaderChrome()
{
    // The timer and the page's taps call back through `this`, so both are taken away before the
    // object goes; the web view may live on after it.
    stopTimer();
    if (d->webView) {
        d->webView->setSingleTapAction({});
        d->webView->setDoubleTapAction({});
    }
}

ui::BarButtonItemRef ReaderChrome::mBarButtonLock() const { return d->lock; }
SelectedTextTools* ReaderChrome::selectedTextTools() const { return d->tools.get(); }
int ReaderChrome::idleTicks() const { return d->idle.count(); }
bool ReaderChrome::barsShown() const { return d->barsShown; }
QString ReaderChrome::phraseToTranslate() const { return d->tools->phraseToTranslate(); }
void ReaderChrome::setPhraseToTranslate(const QString& phrase) { d->tools->setPhraseToTranslate(phrase); }

void ReaderChrome::viewWillAppear() { d->tools->installMenuItems(); }
void ReaderChrome::viewWillDisappear()
{
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackOpaque, false);
    // A page still loading would call back into a reader that is going away.
    if (d->webView) {
        d->webView->stopLoading();
        d->webView->setDelegate(nullptr);
    }
    d->tools->removeMenuItems();
}

void ReaderChrome::stopTimer()
{
    // A second call, such as the destructor's after an unload, finds no timer and changes nothing.
    if (d->mTimer)
        d->mTimer->invalidate();
    d->mTimer.reset();
}

void ReaderChrome::timerFired()
{
    ui::NavigationController* navigation = d->controller ? d->controller->navigationController() : nullptr;
    // A reader without a navigation controller, or with another screen above it, counts as not on
    // top.
    const bool onTop = navigation && navigation->topViewController() == d->controller;
    if (!d->idle.tick(onTop, d->tools->isLanguagePopoverVisible()))
        return;
    auto& application = ui::Application::sharedApplication();
    if (!application.isStatusBarHidden())
        application.setStatusBarHidden(true, false);
    // Runs on each tick that asks for hiding, even when the bars are hidden already; showBars
    // keeps the signal from repeating.
    showBars(false);
}

void ReaderChrome::handleSingleTap() { tapped(d->options.singleTapShowsBars); }
void ReaderChrome::handleDoubleTap() { tapped(d->options.doubleTapShowsBars); }

// Once a tick has hidden the status bar it stays hidden; its state tells whether the bars went
// with it, so a tap before the first hide only restarts the count.
void ReaderChrome::tapped(bool showsBars)
{
    if (!showsBars)
        return;
    d->idle.reset();
    if (ui::Application::sharedApplication().isStatusBarHidden())
        showBars(true);
}

void ReaderChrome::showBars(bool shown)
{
    for (ui::Toolbar* bar : {d->toolBar.data(), d->topToolBar.data()}) {
        if (bar)
            bar->setHidden(!shown);
    }
    // The exchange stores the new state and yields the old one, so the signal goes out only on a
    // real change: hiding hidden bars gives false and false, and nothing is emitted.
    if (std::exchange(d->barsShown, shown) != shown)
        emit barsShownChanged(shown);
}

void ReaderChrome::lockScreen()
{
    // The new value is stored as well as shown, because the next rotation question reads the
    // setting and not the button.
    const bool locked = !screenLocked();
    foundation::UserDefaults::standardUserDefaults().setBool(locked, SettingsKeys::IsScreenLocked);
    d->lock->setImage(lockImage(locked));
}

bool ReaderChrome::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const
{
    // Either side can forbid rotation: the shared alert object or the user's lock.
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate() && !screenLocked();
}

void ReaderChrome::searchAction()
{
    TessadriveAlert::sharedTessadriveAlert().searchAlertMessage(foundation::localizedString("Search Text"), this);
}

void ReaderChrome::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex()) {
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        return;
    }
    // The text is copied out before the prompt is dismissed, as the field belongs to the prompt.
    // If no field is found, the search goes on with a null phrase.
    auto* field = qobject_cast<ui::TextField*>(alertView.viewWithTag(kSearchFieldTag));
    const QString phrase = field ? field->text() : QString();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    findPhrase(phrase);
}

bool ReaderChrome::textFieldShouldReturn(ui::TextField& textField)
{
    const QString phrase = textField.text();
    textField.resignFirstResponder();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    findPhrase(phrase);
    return false;
}

void ReaderChrome::findPhrase(const QString& phrase)
{
    // The phrase is handed to the tools even when the page is gone and there is nothing to
    // highlight.
    setPhraseToTranslate(phrase);
    if (d->webView)
        UIWebView_SearchWebView::highlightOrClear(*d->webView, phrase);
}
