#include "preview/SearchWebView.h"

#include "platform/ui/WebView.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// The resource lives in a static library, which the linker would otherwise leave out.
static void initSearchScript()
{
    Q_INIT_RESOURCE(SearchWebView);
}

namespace UIWebView_SearchWebView {

namespace {

// Read at every call, as the helpers of the readers expect: evaluating it only defines the
// functions and leaves the page and any marks alone.
QString searchScript()
{
    initSearchScript();
    QFile file(QStringLiteral(":/preview/SearchWebView.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int countFrom(const QVariant& value)
{
    bool ok = false;
    const double count = value.toDouble(&ok);
    return ok && count > 0 ? int(count) : 0;
}

} // namespace

QString javaScriptStringLiteral(const QString& text)
{
    // JSON escapes quotes, backslashes and control characters; the two Unicode line breaks are
    // legal in JSON but ended a string literal in older script engines.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

void highlightAllOccurencesOfString(ui::WebView& webView, const QString& phrase, std::function<void(int)> done)
{
    webView.evaluateJavaScript(searchScript());
    webView.evaluateJavaScript(QStringLiteral("uiWebview_HighlightAllOccurencesOfString(%1)")
                                   .arg(javaScriptStringLiteral(phrase)));
    webView.evaluateJavaScript(QStringLiteral("uiWebview_SearchResultCount"),
                               [done = std::move(done)](const QVariant& value) {
                                   if (done)
                                       done(countFrom(value));
                               });
}

void removeAllHighlights(ui::WebView& webView, std::function<void()> done)
{
    webView.evaluateJavaScript(searchScript());
    webView.evaluateJavaScript(QStringLiteral("uiWebview_RemoveAllHighlights()"),
                               [done = std::move(done)](const QVariant&) {
                                   if (done)
                                       done();
                               });
}

void highlightOrClear(ui::WebView& webView, const QString& phrase)
{
    if (phrase.isEmpty())
        removeAllHighlights(webView);
    else
        highlightAllOccurencesOfString(webView, phrase);
}

} // namespace UIWebView_SearchWebView
