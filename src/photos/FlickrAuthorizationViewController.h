#pragma once
// The Flickr sign-in: the service's page in a web view, asking for the "delete" permission, and
// a watch on the page's own navigation for the service's return to the program's address
// ("td://auth?&frob=..."). The frob goes to the application's Flickr request for the token,
// only while this sign-in is the one the program started, and the screen leaves for the root;
// the application keeps the token and announces the sign-in, upon which the library opens the
// Flickr browser.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QPointer>

namespace ui {
class Toolbar;
}

class FlickrAuthorizationViewController : public ui::ViewController, public ui::WebViewDelegate {
    Q_OBJECT
public:
    FlickrAuthorizationViewController();
    ~FlickrAuthorizationViewController() override;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_back; }
    ui::WebView* myWebView() const { return m_webView; }

    void back();

    // The page that the sign-in starts from: the service's sign-in address for this program.
    static QUrl signInURL();
    // The frob of an address the service returns to, or none for any other address.
    static std::optional<QString> frobOf(const QUrl& url);

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                           ui::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    QPointer<ui::Toolbar> m_toolbar;
    QPointer<ui::WebView> m_webView;
    ui::BarButtonItemRef m_back;
};
