/*
 * Holds the browser's decisions about addresses, kept as functions that take values and return
 * values, without touching a view. Typed and stored addresses are given a scheme, loaded addresses
 * are turned into text for comparing or showing, and failures become pages to display.
 * decideNavigation combines several of these: it takes a load and its context and returns what the
 * caller should do, leaving the caller to act on it. Most text tests work on the encoded form from
 * addressText.
 */
#include "browser/GoogleWebModel.h"

#include "core/SettingsKeysLanguage.h"
#include "formats/HtmlText.h"
#include "platform/foundation/Localization.h"

#include <QStringList>
#include <QUrlQuery>

namespace browser {

namespace {

using formats::html::Escape;

bool startsWithScheme(const QString& text, QLatin1String prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); }

bool hasWebScheme(const QString& text)
{
    return startsWithScheme(text, QLatin1String("http://")) || startsWithScheme(text, QLatin1String("https://"));
}

QUrl withWebScheme(const QString& text)
{
    return QUrl(hasWebScheme(text) ? text : QStringLiteral("http://") + text);
}

} // namespace

ui::URLRequest plainRequest(const QUrl& url)
{
    ui::URLRequest request;
    request.url = url;
    return request;
}

// The encoded form is plain ASCII, with a space as %20, so prefixes and endings can be compared
// character by character.
QString addressText(const QUrl& url) { return QString::fromUtf8(url.toEncoded()); }

QString shownAddress(const QUrl& url)
{
    QUrl shown = url;
    if (url.hasQuery()) {
        QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyEncoded);
        // Walks a copy of the items, so removing from the query does not disturb the loop. A
        // repeated key goes entirely at its first turn: "a=1&oauth_token=x&b=2" leaves "a=1&b=2".
        for (const auto& item : items) {
            if (item.first.startsWith(QLatin1String("oauth_"), Qt::CaseInsensitive))
                query.removeAllQueryItems(item.first);
        }
        // A null string removes the "?" along with the query. StrictMode takes the text as it is,
        // since it is already encoded.
        shown.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    // Drops the password from what is shown; a user name stays.
    return QString::fromUtf8(shown.toEncoded(QUrl::RemovePassword));
}

QString pathExtensionOf(const QString& addressText)
{
    QString text = addressText;
    // Stops at one character, so a lone "/" is kept.
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // Without a slash lastIndexOf gives -1, and adding 1 takes the text from its start.
    // "/pics/Photo.JPG/" gives "Photo.JPG" here and "jpg" below.
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

bool isImageExtension(const QString& ext)
{
    static const QStringList kinds = {QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("tif"),
                                      QStringLiteral("tiff"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("bmp")};
    // Matches exact case, so callers must pass a lower-case extension, as pathExtensionOf returns
    // it.
    return kinds.contains(ext);
}

bool isMediaExtension(const QString& ext)
{
    static const QStringList kinds = {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("mpv"),
                                      QStringLiteral("3gp"), QStringLiteral("avi"), QStringLiteral("mp3"),
                                      QStringLiteral("aif"), QStringLiteral("caf"), QStringLiteral("m4a"),
                                      QStringLiteral("wav")};
    return kinds.contains(ext);
}

bool isFtpAddress(const QUrl& url) { return url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0; }

bool showsImageWrapper(const ui::URLRequest& request)
{
    const QString text = addressText(request.url);
    if (startsWithScheme(text, QLatin1String("https:")) || !isImageExtension(pathExtensionOf(text)))
        return false;
    // The wrapper's img tag fetches the address alone, so a request with headers or a body would
    // lose them and is not wrapped.
    return request.headers.isEmpty() && request.body.isEmpty();
}

QByteArray imageWrapperPage(const QString& addressText)
{
    QByteArray page = "<html><head><title>Note</title><meta name=\"viewport\" content=\"width=device-width\"/></head>"
                      "<body bgcolor=\"#000000\"><img src='";
    formats::html::appendEscaped(page, addressText, Escape::Attribute);
    page += "' border='0' /></body></html>";
    return page;
}

LoadErrorText loadErrorText(const QString& description)
{
    // The engine describes a failed load by its network error's name, which says little to a
    // reader: the common ones are put in words, the name kept beside them.
    static const QLatin1String kEnginePrefix("net::");
    // Text without the engine's prefix passes through unchanged. Its code stays empty, and
    // errorPage then leaves out the small line.
    if (!description.startsWith(kEnginePrefix))
        return {description, QString()};
    const QString code = description.mid(kEnginePrefix.size());
    static const struct {
        const char* code; // a whole name, or a family of them ending in "_"
        const char* words;
    } kWords[] = {
        {"ERR_NAME_NOT_RESOLVED", "The server's address could not be found."},
        {"ERR_NAME_RESOLUTION_FAILED", "The server's address could not be found."},
        {"ERR_CONNECTION_REFUSED", "The server refused the connection."},
        {"ERR_CONNECTION_TIMED_OUT", "The server took too long to answer."},
        {"ERR_TIMED_OUT", "The server took too long to answer."},
        {"ERR_INTERNET_DISCONNECTED", "There is no connection to the internet."},
        {"ERR_ADDRESS_UNREACHABLE", "The server cannot be reached."},
        {"ERR_NETWORK_CHANGED", "The network changed while the page was loading."},
        {"ERR_CONNECTION_RESET", "The connection was cut before the page arrived."},
        {"ERR_CONNECTION_CLOSED", "The connection was cut before the page arrived."},
        {"ERR_CONNECTION_ABORTED", "The connection was cut before the page arrived."},
        {"ERR_EMPTY_RESPONSE", "The server sent nothing back."},
        {"ERR_TOO_MANY_REDIRECTS", "The page keeps sending the browser elsewhere."},
        {"ERR_PROXY_CONNECTION_FAILED", "The proxy server cannot be reached."},
        {"ERR_CERT_", "The server's certificate is not valid."},
        {"ERR_SSL_", "A secure connection to the server could not be made."},
        {"ERR_FILE_NOT_FOUND", "The file was not found."},
        {"ERR_ACCESS_DENIED", "The file cannot be read."},
        {"ERR_INVALID_URL", "The address is not valid."},
        {"ERR_UNKNOWN_URL_SCHEME", "Addresses of this kind cannot be opened here."},
        {"ERR_DISALLOWED_URL_SCHEME", "Addresses of this kind cannot be opened here."},
    };
    for (const auto& entry : kWords) {
        const QLatin1String name(entry.code);
        // "ERR_CERT_DATE_INVALID" matches the family "ERR_CERT_", while a name without the final
        // "_" must match in full. The first match wins.
        if (name.endsWith(QLatin1Char('_')) ? code.startsWith(name) : code == name)
            return {foundation::localizedString(QString::fromLatin1(entry.words)), code};
    }
    return {foundation::localizedString(QStringLiteral("The page could not be loaded.")), code};
}

QString errorPage(const QString& description)
{
    // The phone laid a page without a viewport out 980 points wide and showed it shrunk, so this
    // page's large type read at a normal size there. Here it is laid out at the window's width,
    // with type that shrinks with a narrow window so that its first line fits; a word is broken
    // only where it alone is wider than the window.
    const LoadErrorText text = loadErrorText(description);
    QByteArray page = "<html><head><meta name=\"viewport\" content=\"width=device-width\"/></head><body>"
                      "<center style='overflow-wrap:break-word'>"
                      "<font size=+5 color='red' style='font-size:min(48px,9vw)'>An error occurred:<br>";
    // Both parts can hold text from the engine's description, so both are escaped before they
    // enter the page.
    formats::html::appendEscaped(page, text.words, Escape::Text);
    if (!text.code.isEmpty()) {
        page += "<br><small style='font-size:45%'>";
        formats::html::appendEscaped(page, text.code, Escape::Text);
        page += "</small>";
    }
    page += "</font></center></body></html>";
    return QString::fromUtf8(page);
}

TypedAddress typedAddress(const QString& text)
{
    // Handed over with the scheme as the download screen knows it.
    if (startsWithScheme(text, QLatin1String("td://")))
        return {QStringLiteral("td://") + text.mid(5), QUrl()};
    return {std::nullopt, withWebScheme(text)};
}

QUrl bookmarkAddress(const QString& text) { return withWebScheme(text); }

NavigationDecision decideNavigation(const QUrl& url, ui::WebViewNavigationType type, const NavigationContext& context)
{
    using Type = ui::WebViewNavigationType;
    NavigationDecision decision;
    const QString text = addressText(url);
    const bool link = type == Type::LinkClicked;
    // Done before the early return below, so submitted forms are remembered too. The checks for
    // empty defaults matter, because every text starts with the empty string. An address matching
    // both defaults counts as the dictionary's.
    if (link || type == Type::FormSubmitted) {
        if (!context.dictionaryDefault.isEmpty() && text.startsWith(context.dictionaryDefault))
            decision.remembered = {SettingsKeys::GoogleDict, text};
        else if (!context.translationDefault.isEmpty() && text.startsWith(context.translationDefault))
            decision.remembered = {SettingsKeys::GoogleTranslate, text};
    }
    // Submitted forms and the remaining kinds of navigation end here, with no media or scheme
    // check and no change to the address field.
    if (!link && type != Type::Other)
        return decision;
    // Comes before the FTP test, so an ftp address ending in ".mp3" is marked for playing, not as
    // unsupported.
    if (isMediaExtension(pathExtensionOf(text))) {
        decision.load = false;
        decision.play = true;
        return decision;
    }
    if (isFtpAddress(url)) {
        decision.load = false;
        decision.unsupportedScheme = true;
        return decision;
    }
    // Only a tapped link changes the address field; loads of type Other may come from the page
    // itself. The text goes through shownAddress, which strips sign-in parameters and passwords.
    if (link && !context.isImageURL)
        decision.addressField = shownAddress(url);
    return decision;
}

} // namespace browser
