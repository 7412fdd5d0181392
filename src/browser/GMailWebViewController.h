#pragma once
// The web-mail page: the mail site in the browser's private profile, with the browser's bars,
// bookmarks, Translate and Speak. In download mode a tap on an attachment link of the mail pages
// fetches the attachment with the page's signed-in session and stores it as a new document under
// the name typed in the "Download As" field, in the folder the page was opened for; in preview
// mode such a link opens in the page like any other.
#include "browser/WebBookmarksViewControllerDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class Label;
class Toolbar;
} // namespace ui

class Folder;
class SelectedTextTools;
class TranslationView;

class GMailWebViewController : public ui::ViewController,
                               public ui::WebViewDelegate,
                               public ui::TextFieldDelegate,
                               public ui::AlertViewDelegate,
                               public WebBookmarksViewControllerDelegate {
    Q_OBJECT
public:
    // Ticks come from `clock`, which must outlive the screen.
    explicit GMailWebViewController(foundation::Clock* clock = nullptr);
    ~GMailWebViewController() override;

    // Where attachments go; none is the library's root. Not kept alive by the page.
    Folder* folder() const;
    void setFolder(Folder* folder);

    // The start request, made when the view loads.
    const ui::URLRequest& request() const;

    // Outlets; null until the view is loaded.
    ui::WebView* myWebView() const;
    ui::TextField* instructionsText() const;
    ui::Label* instructionsLabel() const;
    ui::BarButtonItemRef myPreviewButton() const;
    ui::Toolbar* mToolBar() const;
    SelectedTextTools* selectedTextTools() const;
    bool bIsPreview() const;
    // A download runs.
    bool isDownloading() const;

    void back();
    void goBack();
    void goForward();
    void reload();
    void lockScreen();
    void addBookMarkAction();
    void bookMarkAction();
    void translateClicked();
    void toogleControl();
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
    // The download's busy alert: its one button cancels.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

signals:
    // Tests wait on these: a load of the page ended, shown or failed.
    void loadFinished();
    void loadFailed(int code);
    // A download ended: stored, failed or cancelled.
    void downloadEnded();

private:
    void showMode();
    void startDownload(const QUrl& url);
    void finishDownload();
    void failDownload(const QString& description, const QString& reason);
    void endDownload();
    struct Private;
    std::unique_ptr<Private> d;
};
