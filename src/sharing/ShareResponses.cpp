#include "sharing/ShareResponses.h"

#include "core/MyStringsExpFileTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

using httpserver::HeaderList;
using httpserver::HTTPResponse;

namespace ShareResponses {

namespace {

const QMimeDatabase& database()
{
    static const QMimeDatabase db;
    return db;
}

// Kinds a browser shows as a page of the address they come from, scripts and all.
bool runsInABrowser(const QMimeType& type)
{
    static const char* const active[] = {
        "text/html",      "application/xhtml+xml", "image/svg+xml",          "application/xml",
        "text/xml",       "application/javascript", "text/javascript",       "application/ecmascript",
        "text/xsl",       "application/xslt+xml",  "application/x-javascript", "multipart/related",
        "message/rfc822", "application/x-mimearchive",
    };
    for (const char* name : active)
        if (type.inherits(QLatin1String(name)))
            return true;
    return type.name().endsWith(QLatin1String("+xml"));
}

// The same for a type's name; the program's table also holds a few names of a browser of old
// that no type database knows.
bool runsInABrowser(const QString& typeName)
{
    static const QStringList legacy{"text/webviewhtml", "text/x-component", "text/scriptlet", "application/hta"};
    return legacy.contains(typeName) || runsInABrowser(database().mimeTypeForName(typeName));
}

// What is left of the name in printable ASCII: accents dropped from their letters, anything else
// that is not ASCII, and what would end the quoted string, name a folder or read as a percent
// escape, replaced by "_".
QByteArray asciiFallback(const QString& name)
{
    QByteArray ascii;
    for (const char32_t c : name.normalized(QString::NormalizationForm_KD).toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        const bool plain = c >= 0x20 && c < 0x7F && c != U'"' && c != U'\\' && c != U'%' && c != U'/';
        ascii += plain ? char(c) : '_';
    }
    return ascii;
}

} // namespace

QByteArray contentDisposition(const QByteArray& disposition, const QString& name)
{
    // RFC 5987's attr-char: what filename* may hold unescaped besides letters, digits, "-._~".
    static const QByteArray kAttrChars = "!#$&+^`|";
    return disposition + "; filename=\"" + asciiFallback(name) + "\"; filename*=UTF-8''"
        + name.toUtf8().toPercentEncoding(kAttrChars);
}

namespace {
std::unique_ptr<HTTPResponse> asPage(std::unique_ptr<HTTPResponse> response)
{
    response->headers = {{"Content-Type", "text/html; charset=utf-8"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "same-origin"}};
    return response;
}
} // namespace

std::unique_ptr<HTTPResponse> page(QByteArray html)
{
    return asPage(std::make_unique<httpserver::HTTPDataResponse>(std::move(html)));
}

std::unique_ptr<HTTPResponse> page(quint64 length, std::function<QByteArray()> next)
{
    return asPage(std::make_unique<httpserver::HTTPStreamResponse>(length, std::move(next)));
}

std::unique_ptr<HTTPResponse> image(QByteArray bytes, const QByteArray& type)
{
    auto response = std::make_unique<httpserver::HTTPDataResponse>(std::move(bytes));
    response->headers = {{"Content-Type", type}, {"X-Content-Type-Options", "nosniff"}};
    return response;
}

HeaderList fileHeaders(const QString& path, const QString& downloadName)
{
    // The program's own table of types by extension, as mail and uploads send them, and for
    // an extension it does not know, the desktop's.
    const QMimeType byExtension = database().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QString type = MyStringsExp::getMIMETypeForExtension(QFileInfo(path).suffix());
    if (type == QLatin1String("application/octet-stream") && !byExtension.isDefault())
        type = byExtension.name();
    const bool opaque = type == QLatin1String("application/octet-stream");
    // Bytes sent as opaque are looked at too, for a browser that sniffs all the same.
    const bool active = runsInABrowser(type) || runsInABrowser(byExtension)
        || (opaque && runsInABrowser(database().mimeTypeForFile(path, QMimeDatabase::MatchContent)));
    HeaderList headers{{"Content-Type", type.toLatin1()}, {"X-Content-Type-Options", "nosniff"}};
    // Browsers drop a name's trailing dots (a document without an extension has one), and a
    // name of dots and spaces alone would be saved as no name at all.
    QString name = downloadName;
    name.remove(QRegularExpression(QStringLiteral("\\.+$")));
    if (!name.contains(QRegularExpression(QStringLiteral("[^. ]"))))
        name = QFileInfo(path).fileName();
    headers.emplaceBack("Content-Disposition", contentDisposition(active ? "attachment" : "inline", name));
    if (active)
        headers.emplaceBack("Content-Security-Policy", "sandbox");
    return headers;
}

std::unique_ptr<HTTPResponse> file(const QString& path, const QString& downloadName)
{
    auto response = std::make_unique<httpserver::HTTPFileResponse>(path);
    response->headers = fileHeaders(path, downloadName);
    return response;
}

} // namespace ShareResponses
