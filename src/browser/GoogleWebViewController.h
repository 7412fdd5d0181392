#pragma once
// The web browser: one page under an address field and two bars (history, stop or reload,
// bookmarks, the rotation lock, the translation languages), with the selected-text tools over
// the page. Every opener sets the request to show and pushes it; remote files and photos are
// shown through it too. Its pages live in a private web profile: nothing they set or visit,
// and no address with a password, is written to disk. The bars hide after a few idle seconds
// and come back on a double tap.
#include "browser/WebBookmarksViewControllerDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class ActivityIndicatorView;
class Toolbar;
} // namespace ui

class SelectedTextTools;
class TranslationView;

class GoogleWebViewController : public ui::ViewController,
                                public ui::WebViewDelegate,
                                public ui::TextFieldDelegate,
                                public WebBookmarksViewControllerDelegate {
    Q_OBJECT
public:
    // Ticks and the delayed clearing of isClickIgnored come from `clock`, which must outlive
    // the screen.
    explicit GoogleWebViewController(foundation::Clock* clock = nullptr);
    ~GoogleWebViewController() override;

    const ui::URLRequest& request() const;
    void setRequest(const ui::URLRequest& request);

    // Outlets; null until the view is loaded.
    ui::WebView* myWebView() const;
    ui::TextField* mtfHttp() const;
    ui::Toolbar* mToolBar() const;
    ui::Toolbar* mNavToolBar() const;
    ui::ActivityIndicatorView* loadingIndicator() const;
    TranslationView* mViewTranslation() const;
    SelectedTextTools* selectedTextTools() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef backButton() const;
    ui::BarButtonItemRef forwardButton() const;
    ui::BarButtonItemRef stopReloadButton() const;
    ui::BarButtonItemRef mBarButtonLock() const;

    // State, for the screen's tests.
    bool isImageURL() const;
    bool isClickIgnored() const;
    int idleTicks() const;
    // The stop or reload button shows stop.
    bool showsStop() const;

    // The bars' actions.
    void back();
    void goBack();
    void goForward();
    void reload();
    void lockScreen();
    void addBookMarkAction();
    void bookMarkAction();
    void translateClicked();
    void handleDoubleTap();
    void timerFired();

    void loadBookmark(const QString& url) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                           ui::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error) override;

    bool textFieldShouldReturn(ui::TextField& textField) override;

signals:
    // Tests wait on these: a load ended, shown or failed (a cancelled one too).
    void loadFinished();
    void loadFailed(int code);
    // A media address went to the player.
    void mediaPresented(const QUrl& played);

private:
    void loadFirstRequest();
    void loadOwn(const ui::URLRequest& request);
    void showError(const QString& description);
    void play(const QUrl& url);
    void fetchThenPlay(const ui::URLRequest& request);
    // The engine has no FTP: the file is fetched first and its local copy shown.
    void fetchFtpThenShow(const QUrl& url);
    void ignoreClicksForAWhile();
    void stopTimers();
    struct Private;
    std::unique_ptr<Private> d;
};
