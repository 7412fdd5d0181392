#pragma once
// The web view: a page of the web engine filling the view's bounds, with the load callbacks,
// navigation decisions and script evaluation the screens drive it through.
#include "platform/ui/View.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

class QNetworkCookie;

namespace ui {

struct URLRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// The numbering the screens compare against; the engine never reports FormResubmitted (a
// reload of a posted form arrives as Reload).
enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

enum DataDetectorTypes : unsigned {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1 << 0,
    DataDetectorTypeLink = 1 << 1,
    DataDetectorTypeAddress = 1 << 2,
    DataDetectorTypeCalendarEvent = 1 << 3,
    DataDetectorTypeAll = ~0u,
};

struct WebViewError {
    // A load that was stopped or replaced by another load before it ended.
    static constexpr int CancelledCode = -999;

    int code = 0;
    QString localizedDescription;
};

class WebView;

// Screens set a delegate and clear it with setDelegate(nullptr) before the delegate goes (in
// their destructor): the web view keeps a plain pointer.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every load of a frame; answering false leaves the page as it is, and no
    // start or failure is reported for the refused load.
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest&, WebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const WebViewError&) {}
    // The page moved; scrollPosition() already holds the new place.
    virtual void scrollViewDidScroll(WebView&) {}
};

// An entry a screen adds to the menu over a text selection, after the engine's own Copy.
struct MenuItem {
    QString title;
    std::function<void()> action;
};

// Where a web view's pages keep what they leave behind (cookies, cache, history of visits).
enum class WebViewStorage {
    Shared,       // the application's one profile, kept on disk
    OffTheRecord, // held in memory only, shared by the web views that choose it, gone at exit
};

class WebView : public View {
    Q_OBJECT
public:
    explicit WebView(const Rect& frame = Rect(), QWidget* parent = nullptr, WebViewStorage storage = WebViewStorage::Shared);
    ~WebView() override;

    WebViewDelegate* delegate() const;
    void setDelegate(WebViewDelegate* delegate);

    // `baseURL` resolves the page's relative links; an empty one leaves the page at
    // "about:blank", still allowed to show file images.
    void loadHTMLString(const QString& html, const QUrl& baseURL);
    // Only GET and POST reach the network; any other method is sent as GET.
    void loadRequest(const URLRequest& request);
    // `encodingName` is an IANA character-set name for text data; empty leaves it to the page.
    void loadData(const QByteArray& data, const QString& mimeType, const QString& encodingName, const QUrl& baseURL);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The page shown now; the base URL of a page loaded from a string or data.
    URLRequest request() const;

    // Kept for the screens that set it: pages here lay out at the view's own width, so there
    // is no wider page to shrink.
    bool scalesPageToFit() const;
    void setScalesPageToFit(bool scales);
    unsigned dataDetectorTypes() const;
    void setDataDetectorTypes(unsigned types);

    // The colour behind a page that paints no background of its own; a transparent colour
    // lets the views below show through.
    void setBackgroundColor(const QColor& colour) override;

    // The page's own scripts; ours run whatever this says.
    bool isJavaScriptEnabled() const;
    void setJavaScriptEnabled(bool enabled);

    // For documents from outside: a page loaded from a file reaches no other file and nothing
    // on the network, whatever it names.
    void setLocalContentConfined(bool confined);

    // For a page that returns to the program at an address of its own (a service's sign-in
    // ending at "td://..."): every address of a scheme the engine does not load, a redirect's
    // and a script's too, is put to the delegate, and none leaves for the desktop's handler.
    // Off (as made), the engine asks about such an address only after a person's click.
    void setOtherSchemesKept(bool kept);

    // Runs on a double click in the page (the double tap), beside the engine's own selection of
    // the word under it. None removes it.
    void setDoubleTapAction(std::function<void()> action);
    // Runs on a click in the page that did not drag (the single tap); the clicks of a double
    // click run it too. None removes it.
    void setSingleTapAction(std::function<void()> action);

    // Runs `script` in a world of its own beside the page's, so that the page's scripts
    // neither see its names nor break it; globals it defines stay for later scripts until the
    // page changes. `done` receives the value of the last statement on a later turn (an
    // invalid QVariant when the script failed) and is dropped if the web view goes first.
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done = {});

    // Known at once: kept from the engine's last report, in the page's CSS pixels (what
    // window.scrollY reads), whatever the window's scale.
    QPointF scrollPosition() const;
    QSizeF contentSize() const;
    void setScrollPosition(const QPointF& position);

    // The cookies this view's profile would send to `url`, as far as the engine has told of them
    // (it tells of each a moment after the page set it): for fetches that must carry the page's
    // signed-in session.
    QList<QNetworkCookie> cookiesForURL(const QUrl& url) const;

    QString selectedText() const;
    // Puts the selection on the clipboard, as the menu's Copy does.
    void copy();
    QList<MenuItem> menuItems() const;
    void setMenuItems(const QList<MenuItem>& items);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
