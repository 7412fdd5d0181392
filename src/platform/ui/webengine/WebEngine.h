#pragma once
// The web engine as the web view and the URL schemes reach it. The engine's libraries are large
// and set up graphics of their own, so they live in a plugin that is loaded when the first web
// view is made, not at start: only the plugin links them, and the program talks to it through
// these classes alone (virtual calls, no symbol of the engine on either side).
#include "platform/ui/UrlSchemes.h"
#include "platform/ui/WebView.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>
#include <functional>
#include <memory>

class QAction;
class QColor;
class QNetworkCookie;
class QWidget;

namespace ui::webengine {

enum class PageAction { Reload, Stop, Back, Forward, Copy, SelectAll };

struct LoadingReport {
    enum class Status { Started, Succeeded, Stopped, Failed };
    Status status = Status::Started;
    QUrl url;
    // A load that was stopped or replaced arrives as WebViewError::CancelledCode.
    int errorCode = 0;
    QString errorString;
};

// What a page tells the web view that shows it; called on the main thread.
class PageClient {
public:
    virtual bool acceptNavigationRequest(const QUrl& url, WebViewNavigationType type, bool isMainFrame) = 0;
    // A link asked for a new window.
    virtual void newWindowRequested(const QUrl& url) = 0;
    virtual void loadingChanged(const LoadingReport& report) = 0;
    // Both in device pixels, as the engine reports them.
    virtual void scrollPositionChanged(const QPointF& position) = 0;
    virtual void contentsSizeChanged(const QSizeF& size) = 0;
    virtual void selectionChanged(const QString& text) = 0;
    virtual void contextMenuRequested(const QPoint& globalPosition) = 0;

protected:
    ~PageClient() = default;
};

// One page of the engine with the widget that draws it; destroying it destroys both.
class Page {
public:
    virtual ~Page() = default;
    virtual QWidget* widget() const = 0;
    virtual void setContent(const QByteArray& data, const QString& contentType, const QUrl& baseURL) = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void load(const URLRequest& request) = 0;
    virtual void trigger(PageAction action) = 0;
    // The engine's own menu action (Copy, Select All), owned by the page.
    virtual QAction* action(PageAction action) const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    virtual QUrl url() const = 0;
    virtual void setBackgroundColor(const QColor& colour) = 0;
    virtual bool isJavaScriptEnabled() const = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual void setLocalContentConfined(bool confined) = 0;
    // Addresses of schemes the engine does not load go to the client only, never the desktop.
    virtual void setOtherSchemesKept(bool kept) = 0;
    // Runs in a world apart from the page's scripts; `done` (if any) gets the result.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    virtual QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Once, right after loading and before any page: the engine takes schemes only before its
    // first profile exists.
    virtual void registerSchemes(const QList<QByteArray>& schemes) = 0;
    virtual std::unique_ptr<Page> createPage(PageClient& client, WebViewStorage storage, QWidget* parent) = 0;
    virtual void installSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler) = 0;
    virtual void removeSchemeHandler(const QByteArray& scheme) = 0;
};

} // namespace ui::webengine

// Raised with any change above: a plugin built against another version is refused on load.
#define TD_WEB_ENGINE_IID "tessadrive.WebEngine/2"
Q_DECLARE_INTERFACE(ui::webengine::Engine, TD_WEB_ENGINE_IID)
