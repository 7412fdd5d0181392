// The web engine behind the web views and the program's URL schemes. Built as a plugin of its
// own, the only code that links the engine, and loaded when the first web view is made.
#include "platform/ui/webengine/WebEngine.h"

#include <QBuffer>
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QObject>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace ui::webengine {

namespace {

// The engine's code for a navigation that was aborted (stopped, or replaced by another).
constexpr int kEngineAborted = -3;

WebViewNavigationType navigationType(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebViewNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebViewNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebViewNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebViewNavigationType::Reload;
    default:
        return WebViewNavigationType::Other;
    }
}

// The schemes the engine loads itself, its own and those the program registered.
bool isEngineScheme(const QString& scheme)
{
    static const QStringList builtIn{"http", "https", "file", "data", "about", "blob", "qrc", "ws", "wss", "javascript",
                                     "view-source", "chrome", "devtools", "filesystem"};
    const QString lower = scheme.toLower();
    return builtIn.contains(lower) || QWebEngineUrlScheme::schemeByName(lower.toLatin1()).name() == lower.toLatin1();
}

QWebEnginePage::WebAction webAction(PageAction action)
{
    switch (action) {
    case PageAction::Reload:
        return QWebEnginePage::Reload;
    case PageAction::Stop:
        return QWebEnginePage::Stop;
    case PageAction::Back:
        return QWebEnginePage::Back;
    case PageAction::Forward:
        return QWebEnginePage::Forward;
    case PageAction::Copy:
        return QWebEnginePage::Copy;
    case PageAction::SelectAll:
        return QWebEnginePage::SelectAll;
    }
    return QWebEnginePage::NoWebAction;
}

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(std::function<Reply(const QUrl&)> handler, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_handler(std::move(handler))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const Reply reply = m_handler(url);
        if (reply.errorCode != 0) {
            const bool known = reply.errorCode >= QWebEngineUrlRequestJob::UrlNotFound
                && reply.errorCode <= QWebEngineUrlRequestJob::RequestFailed;
            job->fail(known ? QWebEngineUrlRequestJob::Error(reply.errorCode) : QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // The engine refuses to show an answer without a type (it offers it as a download).
        QByteArray contentType = reply.mimeType;
        if (contentType.isEmpty())
            contentType = QMimeDatabase().mimeTypeForFileNameAndData(url.path(), reply.data).name().toLatin1();
        if (!reply.textEncodingName.isEmpty())
            contentType += "; charset=" + reply.textEncodingName;

        auto* body = new QBuffer;
        body->setData(reply.data);
        body->open(QIODevice::ReadOnly);
        // The engine reads the body after this returns, for as long as the job lives.
        QObject::connect(job, &QObject::destroyed, body, &QObject::deleteLater);
        job->reply(contentType, body);
    }

private:
    std::function<Reply(const QUrl&)> m_handler;
};

// The engine keeps a profile's cookies to itself and only tells of each change: this copy
// follows them from the profile's start, so they can be read at once.
class CookieCopy : public QNetworkCookieJar {
public:
    explicit CookieCopy(QWebEngineProfile* profile) : QNetworkCookieJar(profile)
    {
        QWebEngineCookieStore* store = profile->cookieStore();
        connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& c) { insertCookie(c); });
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& c) { deleteCookie(c); });
    }

    QList<QNetworkCookie> forUrl(const QUrl& url) const { return cookiesForUrl(url); }
};

QWebEngineProfile* profileFor(WebViewStorage storage)
{
    if (storage == WebViewStorage::Shared) {
        QWebEngineProfile* shared = QWebEngineProfile::defaultProfile();
        if (!shared->findChild<CookieCopy*>(QString(), Qt::FindDirectChildrenOnly)) {
            new CookieCopy(shared);
            // Those kept on disk from earlier runs are told of only when asked.
            shared->cookieStore()->loadAllCookies();
        }
        return shared;
    }
    // A profile without a storage name is off the record; it goes with the application, after
    // the pages that use it.
    static QPointer<QWebEngineProfile> offTheRecord;
    if (!offTheRecord) {
        offTheRecord = new QWebEngineProfile(QCoreApplication::instance());
        new CookieCopy(offTheRecord);
    }
    return offTheRecord;
}

class EnginePage : public QWebEnginePage {
public:
    EnginePage(PageClient& client, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), m_client(client)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        const bool accepted = m_client.acceptNavigationRequest(url, navigationType(type), isMainFrame);
        // Accepted, the address of a scheme the engine does not load would go to the desktop.
        if (m_otherSchemesKept && !isEngineScheme(url.scheme()))
            return false;
        return accepted;
    }

public:
    void setOtherSchemesKept(bool kept)
    {
        m_otherSchemesKept = kept;
        // Without this the engine asks about such an address only after a person's click.
        settings()->setUnknownUrlSchemePolicy(kept ? QWebEngineSettings::AllowAllUnknownUrlSchemes
                                                   : QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    }

private:
    PageClient& m_client;
    bool m_otherSchemesKept = false;
};

class EngineView : public QWebEngineView {
public:
    EngineView(PageClient& client, QWidget* parent) : QWebEngineView(parent), m_client(client) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { m_client.contextMenuRequested(event->globalPos()); }

private:
    PageClient& m_client;
};

class PageImpl : public Page {
public:
    PageImpl(PageClient& client, WebViewStorage storage, QWidget* parent)
        : m_view(new EngineView(client, parent)), m_page(new EnginePage(client, profileFor(storage), m_view))
    {
        m_view->setPage(m_page);
        // A failed load leaves the last page in place rather than the engine's own error text.
        m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // The engine's PDF viewer counts as a plug-in; without it a PDF is offered as a download.
        m_page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);

        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [&client](const QWebEngineLoadingInfo& info) {
            LoadingReport report;
            report.url = info.url();
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                report.status = LoadingReport::Status::Started;
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                report.status = LoadingReport::Status::Succeeded;
                break;
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                report.status = LoadingReport::Status::Stopped;
                break;
            default:
                report.status = LoadingReport::Status::Failed;
                report.errorCode = info.errorCode() == kEngineAborted ? WebViewError::CancelledCode : info.errorCode();
                report.errorString = info.errorString();
                break;
            }
            client.loadingChanged(report);
        });
        QObject::connect(m_page, &QWebEnginePage::scrollPositionChanged, m_view,
                         [&client](const QPointF& position) { client.scrollPositionChanged(position); });
        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, m_view,
                         [&client](QWebEngineNewWindowRequest& request) { client.newWindowRequested(request.requestedUrl()); });
        QObject::connect(m_page, &QWebEnginePage::contentsSizeChanged, m_view,
                         [&client](const QSizeF& size) { client.contentsSizeChanged(size); });
        QObject::connect(m_page, &QWebEnginePage::selectionChanged, m_view,
                         [&client, page = m_page] { client.selectionChanged(page->selectedText()); });
    }

    ~PageImpl() override
    {
        // The client goes with the page: nothing the engine still says may reach it.
        m_page->disconnect(m_view);
        delete m_view;
    }

    QWidget* widget() const override { return m_view; }

    void setContent(const QByteArray& data, const QString& contentType, const QUrl& baseURL) override
    {
        m_page->setContent(data, contentType, baseURL);
    }

    void load(const QUrl& url) override { m_page->load(url); }

    void load(const URLRequest& request) override
    {
        QWebEngineHttpRequest engineRequest(request.url, request.method.compare("POST", Qt::CaseInsensitive) == 0
                                                             ? QWebEngineHttpRequest::Post
                                                             : QWebEngineHttpRequest::Get);
        for (const auto& [name, value] : request.headers)
            engineRequest.setHeader(name, value);
        if (!request.body.isEmpty())
            engineRequest.setPostData(request.body);
        m_page->load(engineRequest);
    }

    void trigger(PageAction action) override { m_page->triggerAction(webAction(action)); }
    QAction* action(PageAction action) const override { return m_page->action(webAction(action)); }
    bool canGoBack() const override { return m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page->history()->canGoForward(); }
    bool isLoading() const override { return m_page->isLoading(); }
    QUrl url() const override { return m_page->url(); }
    void setBackgroundColor(const QColor& colour) override { m_page->setBackgroundColor(colour); }

    bool isJavaScriptEnabled() const override
    {
        return m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    }

    void setJavaScriptEnabled(bool enabled) override
    {
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }

    void setLocalContentConfined(bool confined) override
    {
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, !confined);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, !confined);
    }

    void setOtherSchemesKept(bool kept) override { m_page->setOtherSchemesKept(kept); }

    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        if (done)
            m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(done));
        else
            m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    }

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override
    {
        const auto* cookies = m_page->profile()->findChild<CookieCopy*>(QString(), Qt::FindDirectChildrenOnly);
        return cookies ? cookies->forUrl(url) : QList<QNetworkCookie>();
    }

private:
    EngineView* m_view;
    EnginePage* m_page;
};

} // namespace

class EnginePlugin : public QObject, public Engine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TD_WEB_ENGINE_IID)
    Q_INTERFACES(ui::webengine::Engine)

public:
    void registerSchemes(const QList<QByteArray>& schemes) override
    {
        for (const QByteArray& scheme : schemes) {
            if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme)
                continue;
            QWebEngineUrlScheme definition(scheme);
            definition.setSyntax(QWebEngineUrlScheme::Syntax::Host);
            // Local keeps web pages from reaching into it; pages of the scheme still load each
            // other's style sheets and images, and their scripts may read them.
            definition.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::SecureScheme
                                | QWebEngineUrlScheme::CorsEnabled);
            QWebEngineUrlScheme::registerScheme(definition);
        }
    }

    std::unique_ptr<Page> createPage(PageClient& client, WebViewStorage storage, QWidget* parent) override
    {
        return std::make_unique<PageImpl>(client, storage, parent);
    }

    void installSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler) override
    {
        removeSchemeHandler(scheme);
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        // The profile ends before the application does; its handlers go with it.
        auto* schemeHandler = new SchemeHandler(std::move(handler), profile);
        profile->installUrlSchemeHandler(scheme, schemeHandler);
        m_handlers.insert(scheme, schemeHandler);
    }

    void removeSchemeHandler(const QByteArray& scheme) override
    {
        const QPointer<SchemeHandler> handler = m_handlers.take(scheme);
        if (!handler)
            return;
        QWebEngineProfile::defaultProfile()->removeUrlSchemeHandler(handler);
        delete handler.data();
    }

private:
    QHash<QByteArray, QPointer<SchemeHandler>> m_handlers;
};

} // namespace ui::webengine

#include "EnginePlugin.moc"
