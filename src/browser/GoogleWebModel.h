#pragma once
// The browser's rules, apart from its views: what an address field's text loads, which first
// request is shown in the image page, what every navigation is allowed to do, and the pages the
// browser writes itself. Addresses are compared and shown by their absolute text.
#include "platform/ui/WebView.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace browser {

// A GET of `url` with no headers or body of its own.
ui::URLRequest plainRequest(const QUrl& url);

// The address as the request gives it: every character that may not stand in a URL escaped.
QString addressText(const QUrl& url);
// What the address field shows of an address: the text without a password, the user name kept,
// and without the OAuth parameters of a signed address (its token and signature are a
// credential; the address shown is the file's).
QString shownAddress(const QUrl& url);

// The lower-cased extension of an address's last path component, from the whole text: a query
// after a file name belongs to it ("jpg?size=2"), so such an address matches no extension.
QString pathExtensionOf(const QString& addressText);
bool isImageExtension(const QString& ext);
bool isMediaExtension(const QString& ext);
// The engine shows no FTP: such addresses are told apart before they reach it.
bool isFtpAddress(const QUrl& url);

// The first request goes into the black image page when it names an image and is not over
// https. A request with headers or a body of its own is loaded as it is, so that what the
// opener signed or authorised still reaches the server.
bool showsImageWrapper(const ui::URLRequest& request);
QByteArray imageWrapperPage(const QString& addressText);
// What a failed load's description says to a reader: the engine's network error names
// ("net::ERR_CONNECTION_REFUSED") in words, with the name (without "net::") as `code`; any
// other description as it is, with no code.
struct LoadErrorText {
    QString words;
    QString code;
};
LoadErrorText loadErrorText(const QString& description);
// The red page of a failed load, laid out to fit the window; `description` is text, never markup.
QString errorPage(const QString& description);

// What Return in the address field does with its text.
struct TypedAddress {
    // Set when the text names a download ("td://..."): the address the download screen gets.
    std::optional<QString> download;
    // Else the address loaded.
    QUrl load;
};
TypedAddress typedAddress(const QString& text);
// A bookmark's text as an address: no download test, "http://" before any other scheme.
QUrl bookmarkAddress(const QString& text);

// What the browser does about one navigation the engine is about to start.
struct NavigationDecision {
    bool load = true;
    // Played full screen instead of loaded.
    bool play = false;
    // Refused because the engine cannot show it; the browser says so in its error page.
    bool unsupportedScheme = false;
    // The address field's new text, when the navigation changes it.
    std::optional<QString> addressField;
    // A settings key and its new value (the dictionary's or the translation page's last address).
    std::optional<std::pair<QString, QString>> remembered;
};

struct NavigationContext {
    bool isImageURL = false;
    QString dictionaryDefault;
    QString translationDefault;
};

NavigationDecision decideNavigation(const QUrl& url, ui::WebViewNavigationType type, const NavigationContext& context);

} // namespace browser
