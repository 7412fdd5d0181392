/*
 * Shows Flickr's sign-in page in a web view below a toolbar and catches the redirect that ends the
 * sign-in. Building the view comes first; once it is loaded, this object becomes the web view's
 * delegate, tells the application that a sign-in begins, and only then loads the page. Each
 * navigation then passes through the delegate: ordinary pages load, while the return address is
 * stopped, its frob handed to the application, and the screen left for the root. The load
 * callbacks switch the application's shared activity indicator on and off.
 */
#include "photos/FlickrAuthorizationViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/MyStringsExpThemes.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "remote/RemoteScreenFrame.h"

#include <cstdio>

using foundation::localizedString;

namespace {

const QString kCallbackPrefix = QStringLiteral("td://auth?&frob=");

void showActivity(bool visible) { ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(visible); }

} // namespace

FlickrAuthorizationViewController::FlickrAuthorizationViewController() = default;

FlickrAuthorizationViewController::~FlickrAuthorizationViewController()
{
    // The pointer reads null if the web view went first; a web view that outlives this controller
    // must not call back into it.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

QUrl FlickrAuthorizationViewController::signInURL()
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    return delegate ? delegate->flickrContext().loginURL(QStringLiteral("delete")) : QUrl();
}

std::optional<QString> FlickrAuthorizationViewController::frobOf(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (!text.startsWith(kCallbackPrefix))
        return std::nullopt;
    // The query begins "&frob=": the frob is what follows it.
    return url.query(QUrl::FullyDecoded).mid(6);
}

void FlickrAuthorizationViewController::loadView()
{
    const remote::RemoteScreenFrame frame = remote::makeRemoteScreenFrame();
    m_toolbar = frame.toolbar;
    // This title is provisional: viewDidLoad puts the localized one in its place.
    m_back = ui::BarButtonItem::withTitle(QStringLiteral("Back"), ui::BarButtonItemStyle::Bordered, this,
                                          [this](ui::BarButtonItem&) { back(); });
    m_toolbar->setItems({m_back, remote::flexibleSpace(), ui::BarButtonItem::withCustomView(frame.title),
                         remote::flexibleSpace()});
    frame.title->setText(QStringLiteral("Flickr"));
    const ui::Rect bounds = frame.view->bounds();
    // The sign-in's cookies live in memory only: nothing of the account stays on disk.
    m_webView = new ui::WebView(ui::RectMake(0, remote::kToolbarHeight, bounds.width(),
                                             bounds.height() - remote::kToolbarHeight),
                                nullptr, ui::WebViewStorage::OffTheRecord);
    // Stretching both ways keeps the page filling the area under the toolbar when the screen
    // rotates, which the class allows for every orientation.
    m_webView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // The service returns to the program's own address by a redirect, which stays here.
    m_webView->setOtherSchemesKept(true);
    frame.view->addSubview(m_webView);
    setView(frame.view);
}

void FlickrAuthorizationViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    m_toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle()));
    m_back->setTitle(localizedString(QStringLiteral("Back")));
    // The delegate must be in place before the load starts, or its callbacks would miss the
    // beginning of it.
    m_webView->setDelegate(this);
    // Only the answer to this sign-in may bring a token.
    if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate())
        delegate->beginFlickrSignIn();
    ui::URLRequest request;
    request.url = signInURL();
    m_webView->loadRequest(request);
}

void FlickrAuthorizationViewController::viewDidUnload()
{
    if (m_webView) {
        m_webView->stopLoading();
        m_webView->setDelegate(nullptr);
    }
    // With the delegate gone, no finish or failure callback can switch the shared indicator off,
    // so it is done here.
    showActivity(false);
    ui::ViewController::viewDidUnload();
}

void FlickrAuthorizationViewController::back()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Answering false keeps the web view from following the address; true lets the page load as usual.
bool FlickrAuthorizationViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                                         ui::WebViewNavigationType navigationType)
{
    // A redirect arrives as Other, so the named kinds of navigation, such as a clicked link, go
    // through without a look at their address.
    if (navigationType != ui::WebViewNavigationType::Other)
        return true;
    const std::optional<QString> frob = frobOf(request.url);
    if (!frob)
        return true;
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    if (!delegate || !delegate->requestFlickrToken(*frob))
        std::fputs("tessadrive: the Flickr sign-in's answer could not be taken\n", stderr);
    // The screen is left whether or not the token request could be made; a refusal shows only on
    // stderr.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(false);
    return false;
}

void FlickrAuthorizationViewController::webViewDidStartLoad(ui::WebView&) { showActivity(true); }

void FlickrAuthorizationViewController::webViewDidFinishLoad(ui::WebView&) { showActivity(false); }

void FlickrAuthorizationViewController::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error)
{
    // A cancelled load is no error to show, and the indicator stays as it is.
    if (error.code == ui::WebViewError::CancelledCode)
        return;
    showActivity(false);
    // The description goes into markup, so it is escaped first: a "<" in it would otherwise be
    // read as a tag.
    const QString html = QStringLiteral("<html><center><font size=+5 color='red'>An error occurred:<br>%1</font></center></html>")
                             .arg(error.localizedDescription.toHtmlEscaped());
    webView.loadHTMLString(html, QUrl());
}
