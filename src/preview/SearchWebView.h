#pragma once
// Find in page: marks every occurrence of a phrase in a web view's page, and takes the marks
// away again. The previewer and the readers drive it from the shared search prompt.
#include <QString>
#include <functional>

namespace ui {
class WebView;
}

namespace UIWebView_SearchWebView {

// `done` receives the number of occurrences marked (0 when the page answered nothing that
// reads as a number); it is dropped if the web view goes first. An empty phrase marks nothing.
void highlightAllOccurencesOfString(ui::WebView& webView, const QString& phrase,
                                    std::function<void(int)> done = {});
void removeAllHighlights(ui::WebView& webView, std::function<void()> done = {});
// What a search prompt's answer does: a phrase is marked everywhere, an empty one takes every
// mark away.
void highlightOrClear(ui::WebView& webView, const QString& phrase);

// The text as a JavaScript string literal, quotes included, so that any phrase reaches the
// script as data: quotes, backslashes and line breaks of every kind are escaped.
QString javaScriptStringLiteral(const QString& text);

} // namespace UIWebView_SearchWebView
