#include "platform/ui/WebView.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"

#include "platform/ui/webengine/EngineLoader.h"
#include "platform/ui/webengine/WebEngine.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QNetworkCookie>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <utility>

namespace ui {

namespace {

// The engine hands a page given as a string to its renderer as a data: URL, and gives up on
// URLs longer than this.
constexpr qsizetype kLongestDataURL = 2 * 1024 * 1024;

qsizetype percentEncodedLength(const QByteArray& data)
{
    qsizetype length = 0;
    for (const char c : data) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        length += unreserved ? 1 : 3;
    }
    return length;
}

// A <base> element as early as the parser keeps the document's mode: after a leading doctype.
QByteArray withBase(const QByteArray& html, const QUrl& baseURL)
{
    const QByteArray base = "<base href=\"" + baseURL.toEncoded().replace('"', "%22") + "\">";
    qsizetype at = 0;
    while (at < html.size() && QChar::isSpace(uchar(html[at])))
        ++at;
    if (html.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = html.indexOf('>', at);
        if (end >= 0)
            return html.left(end + 1) + base + html.mid(end + 1);
    }
    return base + html;
}

} // namespace

struct WebView::Private final : webengine::PageClient {
    WebView* q = nullptr;
    // None when the engine could not be loaded: a notice stands in its place.
    std::unique_ptr<webengine::Page> page;
    QWidget* view = nullptr;
    WebViewDelegate* delegate = nullptr;
    bool scalesPageToFit = false;
    unsigned dataDetectorTypes = DataDetectorTypeNone;
    QPointF scrollPosition;
    QSizeF contentSize;
    QString selectedText;
    QList<MenuItem> menuItems;
    std::function<void()> doubleTapAction;
    std::function<void()> singleTapAction;
    class DoubleTapFilter;
    DoubleTapFilter* doubleTapFilter = nullptr;

    // The base URL of the last page given as a string or data: the engine's data: URLs stand
    // for it, as the page's address.
    QUrl contentBaseURL;
    // Pages too long for a data: URL are shown from files here, each standing for its base.
    std::unique_ptr<QTemporaryDir> files;
    int fileCount = 0;
    QHash<QUrl, QUrl> shownForFile;
    // Refused main-frame loads: the engine still reports their start and stop, which the
    // delegate must not see.
    QSet<QUrl> refused;
    QSet<QUrl> swallowing;
    // A link for a new window, already let through as a link click, loading here instead.
    QUrl approved;

    QUrl shownURL(const QUrl& engineURL) const
    {
        if (engineURL.scheme() == QLatin1String("data"))
            return contentBaseURL.isEmpty() ? QUrl(QStringLiteral("about:blank")) : contentBaseURL;
        return shownForFile.value(engineURL, engineURL);
    }

    bool acceptNavigationRequest(const QUrl& url, WebViewNavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && !approved.isEmpty() && url == std::exchange(approved, QUrl()))
            return true;
        if (!delegate)
            return true;
        URLRequest request;
        request.url = shownURL(url);
        const QPointer<WebView> alive = q;
        const bool start = delegate->webViewShouldStartLoadWithRequest(*q, request, type);
        if (!alive)
            return false;
        if (!start && isMainFrame)
            refused.insert(url);
        return start;
    }

    void loadingChanged(const webengine::LoadingReport& report) override
    {
        using Status = webengine::LoadingReport::Status;
        if (report.status == Status::Started) {
            const bool wasRefused = refused.contains(report.url);
            refused.clear();
            if (wasRefused) {
                swallowing.insert(report.url);
                return;
            }
            swallowing.clear();
            if (delegate)
                delegate->webViewDidStartLoad(*q);
            return;
        }
        if (swallowing.remove(report.url))
            return;
        if (!delegate)
            return;
        switch (report.status) {
        case Status::Succeeded:
            delegate->webViewDidFinishLoad(*q);
            break;
        case Status::Stopped:
            delegate->webViewDidFailLoadWithError(*q, {WebViewError::CancelledCode, QStringLiteral("cancelled")});
            break;
        default:
            delegate->webViewDidFailLoadWithError(*q, {report.errorCode, report.errorString});
            break;
        }
    }

    // The engine tells both in device pixels, the page's own pixels times the window's scale;
    // they are kept in the page's pixels, which its scripts read and set, so that a place read
    // here is the same line at every scale.
    void scrollPositionChanged(const QPointF& position) override
    {
        scrollPosition = position / view->devicePixelRatioF();
        if (delegate)
            delegate->scrollViewDidScroll(*q);
    }

    void contentsSizeChanged(const QSizeF& size) override { contentSize = size / view->devicePixelRatioF(); }
    void selectionChanged(const QString& text) override { selectedText = text; }

    // A screen has one page: a link that asks for a new window is a link click here.
    void newWindowRequested(const QUrl& url) override
    {
        if (!acceptNavigationRequest(url, WebViewNavigationType::LinkClicked, false))
            return;
        approved = url;
        page->load(url);
    }

    void contextMenuRequested(const QPoint& globalPosition) override
    {
        // Without a parent, so that an item whose action closes the screen does not delete
        // the menu under its own feet.
        auto* menu = new QMenu;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(view, &QObject::destroyed, menu, &QMenu::close);
        if (selectedText.isEmpty()) {
            menu->addAction(page->action(webengine::PageAction::SelectAll));
        } else {
            menu->addAction(page->action(webengine::PageAction::Copy));
            for (const MenuItem& item : menuItems) {
                const std::function<void()> action = item.action;
                menu->addAction(item.title, menu, [action] {
                    if (action)
                        action();
                });
            }
        }
        menu->popup(globalPosition);
    }

    void trigger(webengine::PageAction action)
    {
        if (page)
            page->trigger(action);
    }

    // Without an engine every load fails, on a later turn as the engine reports its own.
    bool failWithoutEngine()
    {
        if (page)
            return false;
        QTimer::singleShot(0, q, [this] {
            if (delegate)
                delegate->webViewDidFailLoadWithError(*q, {0, webengine::loadError()});
        });
        return true;
    }

    void loadContent(const QByteArray& data, const QByteArray& contentType, const QUrl& baseURL, bool isHtml)
    {
        if (failWithoutEngine())
            return;
        const qsizetype urlLength = 5 + contentType.size() + 1 + percentEncodedLength(data);
        if (urlLength < kLongestDataURL) {
            contentBaseURL = baseURL;
            page->setContent(data, QString::fromLatin1(contentType), baseURL);
            return;
        }
        const QUrl file = writeFile(data, contentType, baseURL, isHtml);
        if (file.isEmpty()) {
            // Reported on a later turn, as the engine reports its own failures.
            QTimer::singleShot(0, q, [this] {
                if (delegate)
                    delegate->webViewDidFailLoadWithError(*q, {0, QStringLiteral("The page could not be written.")});
            });
            return;
        }
        page->load(file);
    }

    // Writes a page too long for the engine's data: URL to a file and returns the file's URL.
    QUrl writeFile(const QByteArray& data, const QByteArray& contentType, const QUrl& baseURL, bool isHtml)
    {
        if (!files) {
            QDir().mkpath(foundation::temporaryDirectory());
            files = std::make_unique<QTemporaryDir>(foundation::temporaryDirectory() + QStringLiteral("/WebView-XXXXXX"));
            if (!files->isValid())
                files = std::make_unique<QTemporaryDir>();
        }
        const QString mimeType = QString::fromLatin1(contentType.split(';').first().trimmed());
        const QByteArray charset = [&] {
            const qsizetype at = contentType.indexOf("charset=");
            return at < 0 ? QByteArray() : contentType.mid(at + 8).trimmed();
        }();
        QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
        if (suffix.isEmpty())
            suffix = QStringLiteral("bin");

        QByteArray bytes = data;
        if (!charset.isEmpty() && mimeType.startsWith(QLatin1String("text/"))) {
            // A file carries no character set, but a byte-order mark outranks any the page names.
            if (const auto encoding = foundation::encodingForCharsetName(QString::fromLatin1(charset))) {
                if (const auto text = foundation::decodeText(bytes, *encoding))
                    bytes = "\xEF\xBB\xBF" + text->toUtf8();
            }
        }
        if (isHtml && !baseURL.isEmpty()) {
            const bool bom = bytes.startsWith("\xEF\xBB\xBF");
            bytes = (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + withBase(bom ? bytes.mid(3) : bytes, baseURL);
        }

        QFile file(files->filePath(QStringLiteral("page-%1.%2").arg(++fileCount).arg(suffix)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        file.close();
        const QUrl url = QUrl::fromLocalFile(file.fileName());
        shownForFile.insert(url, baseURL.isEmpty() ? QUrl(QStringLiteral("about:blank")) : baseURL);
        return url;
    }
};

// The engine draws into a child widget that it makes and remakes as pages come and go: the
// filter follows each child as it arrives.
class WebView::Private::DoubleTapFilter : public QObject {
public:
    DoubleTapFilter(WebView::Private* d, QWidget* engine) : QObject(engine), d(d)
    {
        engine->installEventFilter(this);
        for (QObject* child : engine->children())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        else if (watched != parent())
            noteTap(event);
        return false;
    }

private:
    void noteTap(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            later(d->doubleTapAction);
            break;
        case QEvent::MouseButtonPress:
            pressedAt = static_cast<QMouseEvent*>(event)->position();
            break;
        case QEvent::MouseButtonRelease:
            // A press that did not move is a tap; one that dragged selected text.
            if ((static_cast<QMouseEvent*>(event)->position() - pressedAt).manhattanLength()
                < QApplication::startDragDistance())
                later(d->singleTapAction);
            break;
        default:
            break;
        }
    }

    // Run on a later turn: the action may hide or move the views under the click.
    void later(const std::function<void()>& action)
    {
        if (!action)
            return;
        const QPointer<WebView> alive = d->q;
        QTimer::singleShot(0, d->q, [alive, action] {
            if (alive)
                action();
        });
    }

    QPointF pressedAt;
    WebView::Private* d;
};

WebView::WebView(const Rect& frame, QWidget* parent, WebViewStorage storage)
    : View(frame, parent), d(std::make_unique<Private>())
{
    d->q = this;
    if (webengine::Engine* engine = webengine::engine()) {
        d->page = engine->createPage(*d, storage, this);
        d->view = d->page->widget();
    } else {
        auto* notice = new QLabel(webengine::loadError(), this);
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setMargin(12);
        d->view = notice;
    }
    d->view->setGeometry(rect());
    setFocusProxy(d->view);
}

WebView::~WebView()
{
    d->delegate = nullptr;
    d->page.reset();
}

WebViewDelegate* WebView::delegate() const { return d->delegate; }
void WebView::setDelegate(WebViewDelegate* delegate) { d->delegate = delegate; }

void WebView::loadHTMLString(const QString& html, const QUrl& baseURL)
{
    d->loadContent(html.toUtf8(), "text/html;charset=UTF-8", baseURL, true);
}

void WebView::loadRequest(const URLRequest& request)
{
    if (!d->failWithoutEngine())
        d->page->load(request);
}

void WebView::loadData(const QByteArray& data, const QString& mimeType, const QString& encodingName, const QUrl& baseURL)
{
    QByteArray contentType = mimeType.toLatin1();
    if (!encodingName.isEmpty())
        contentType += ";charset=" + encodingName.toLatin1();
    d->loadContent(data, contentType, baseURL, mimeType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0);
}

void WebView::reload() { d->trigger(webengine::PageAction::Reload); }
void WebView::stopLoading() { d->trigger(webengine::PageAction::Stop); }
void WebView::goBack() { d->trigger(webengine::PageAction::Back); }
void WebView::goForward() { d->trigger(webengine::PageAction::Forward); }
bool WebView::canGoBack() const { return d->page && d->page->canGoBack(); }
bool WebView::canGoForward() const { return d->page && d->page->canGoForward(); }
bool WebView::isLoading() const { return d->page && d->page->isLoading(); }

URLRequest WebView::request() const
{
    URLRequest request;
    request.url = d->page ? d->shownURL(d->page->url()) : QUrl();
    return request;
}

QList<QNetworkCookie> WebView::cookiesForURL(const QUrl& url) const
{
    return d->page ? d->page->cookiesForUrl(url) : QList<QNetworkCookie>();
}

bool WebView::scalesPageToFit() const { return d->scalesPageToFit; }
void WebView::setScalesPageToFit(bool scales) { d->scalesPageToFit = scales; }
unsigned WebView::dataDetectorTypes() const { return d->dataDetectorTypes; }
void WebView::setDataDetectorTypes(unsigned types) { d->dataDetectorTypes = types; }

void WebView::setBackgroundColor(const QColor& colour)
{
    View::setBackgroundColor(colour);
    if (d->page)
        d->page->setBackgroundColor(colour.isValid() ? colour : QColor(Qt::white));
}

bool WebView::isJavaScriptEnabled() const { return d->page && d->page->isJavaScriptEnabled(); }

void WebView::setJavaScriptEnabled(bool enabled)
{
    if (d->page)
        d->page->setJavaScriptEnabled(enabled);
}

void WebView::setLocalContentConfined(bool confined)
{
    if (d->page)
        d->page->setLocalContentConfined(confined);
}

void WebView::setOtherSchemesKept(bool kept)
{
    if (d->page)
        d->page->setOtherSchemesKept(kept);
}

void WebView::setDoubleTapAction(std::function<void()> action)
{
    d->doubleTapAction = std::move(action);
    if (!d->doubleTapFilter)
        d->doubleTapFilter = new Private::DoubleTapFilter(d.get(), d->view);
}

void WebView::setSingleTapAction(std::function<void()> action)
{
    d->singleTapAction = std::move(action);
    if (!d->doubleTapFilter)
        d->doubleTapFilter = new Private::DoubleTapFilter(d.get(), d->view);
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (!d->page)
        return;
    if (!done) {
        d->page->runJavaScript(script, {});
        return;
    }
    const QPointer<WebView> alive = this;
    d->page->runJavaScript(script, [alive, done = std::move(done)](const QVariant& value) {
        if (alive)
            done(value);
    });
}

QPointF WebView::scrollPosition() const { return d->scrollPosition; }
QSizeF WebView::contentSize() const { return d->contentSize; }

void WebView::setScrollPosition(const QPointF& position)
{
    evaluateJavaScript(QStringLiteral("window.scrollTo(%1, %2);").arg(QString::number(position.x()), QString::number(position.y())));
}

QString WebView::selectedText() const { return d->selectedText; }
void WebView::copy() { d->trigger(webengine::PageAction::Copy); }
QList<MenuItem> WebView::menuItems() const { return d->menuItems; }
void WebView::setMenuItems(const QList<MenuItem>& items) { d->menuItems = items; }

void WebView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    d->view->setGeometry(rect());
}

} // namespace ui
