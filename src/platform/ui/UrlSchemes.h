#pragma once
// The program's own URL schemes for the web views: pages, style sheets and images that live
// inside documents (a help file's pages) are asked for by URL and answered from memory.
#include <QByteArray>
#include <QUrl>
#include <functional>

namespace ui {

struct Reply {
    // Empty: judged from the URL's file name and the data, as a server without a type would be.
    QByteArray mimeType;
    QByteArray data;
    // 0 answers with `data`; any other value fails the request with that
    // QWebEngineUrlRequestJob::Error (1 not found, 2 invalid, 3 aborted, 4 denied, 5 failed).
    int errorCode = 0;
    // The IANA character set of text data; empty leaves it to the page.
    QByteArray textEncodingName;
};

// Makes the scheme known to the web engine as a local, secure scheme of the "scheme://host/path"
// form. Must run before the first web view is made (the engine takes schemes only as it starts);
// registering a scheme twice does nothing.
void registerURLScheme(const QByteArray& scheme);

// Every web view's requests of the scheme go to `handler`, on the main thread, until it is
// removed or replaced. The scheme must have been registered. Installing loads no engine: the
// handler reaches it when the first web view starts it.
void installURLSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler);
void removeURLSchemeHandler(const QByteArray& scheme);

} // namespace ui
