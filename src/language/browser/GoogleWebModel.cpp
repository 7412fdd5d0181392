/*
 * Decides how the browser treats addresses and navigations without touching a view or keeping
 * state between calls. The web screen asks it what to show in the address field, which page an
 * address needs and what to do with a navigation, then acts on the values it gets back. Most tests
 * read the percent-encoded text of the address, so a caller holding a QUrl goes through
 * addressText first.
 */
#include "language/browser/GoogleWebModel.h"

#include "app/SettingsKeys.h"
#include "preview/HtmlText.h"

#include <QStringList>

namespace browser {

namespace {

using preview::html::Escape;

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

QString addressText(const QUrl& url) { return QString::fromUtf8(url.toEncoded()); }

QString shownAddress(const QUrl& url) { return QString::fromUtf8(url.toEncoded(QUrl::RemovePassword)); }

QString pathExtensionOf(const QString& addressText)
{
    QString text = addressText;
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

// Compares exactly, so it expects the lower case that pathExtensionOf returns; an empty extension
// matches nothing.
bool isImageExtension(const QString& ext)
{
    static const QStringList kinds = {QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("tif"),
                                      QStringLiteral("tiff"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("bmp")};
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
    // The img element of the wrapper page asks by address alone, so a request that carries headers
    // or a body must be loaded directly or it would lose them.
    return request.headers.isEmpty() && request.body.isEmpty();
}

QByteArray imageWrapperPage(const QString& addressText)
{
    QByteArray page = "<html><head><title>Note</title><meta name=\"viewport\" content=\"width=device-width\"/></head>"
                      "<body bgcolor=\"#000000\"><img src='";
    // The address stands inside a quoted attribute; unescaped, a quote in it would end the
    // attribute early.
    preview::html::appendEscaped(page, addressText, Escape::Attribute);
    page += "' border='0' /></body></html>";
    return page;
}

QString errorPage(const QString& description)
{
    // Escaped as text, so markup in the description appears as characters and does not become part
    // of the page.
    return QString::fromUtf8(preview::html::framed("<html><center style='overflow-wrap:anywhere'><font size=+5 color='red'>An error occurred:<br>",
                                                   description, Escape::Text, "</font></center></html>"));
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
    // Only what the user follows or submits is remembered. Each default is checked for being empty
    // first, because every text starts with an empty string and would match.
    if (link || type == Type::FormSubmitted) {
        if (!context.dictionaryDefault.isEmpty() && text.startsWith(context.dictionaryDefault))
            decision.remembered = {SettingsKeys::GoogleDict, text};
        else if (!context.translationDefault.isEmpty() && text.startsWith(context.translationDefault))
            decision.remembered = {SettingsKeys::GoogleTranslate, text};
    }
    // Form submissions, history moves and reloads stop here with the default decision; a form may
    // still carry an address to remember.
    if (!link && type != Type::Other)
        return decision;
    // Tested before FTP, so an FTP address ending in ".mp3" goes to the player and not to the
    // error page.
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
    // Loads the page starts by itself leave the field alone, as does a link followed from an image
    // wrapper page.
    if (link && !context.isImageURL)
        decision.addressField = shownAddress(url);
    return decision;
}

} // namespace browser
