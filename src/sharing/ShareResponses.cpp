#include "sharing/ShareResponses.h"

#include "app/MyStringsExpFileTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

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

} // namespace

std::unique_ptr<HTTPResponse> page(QByteArray html)
{
    auto response = std::make_unique<httpserver::HTTPDataResponse>(std::move(html));
    response->headers = {{"Content-Type", "text/html; charset=utf-8"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "same-origin"}};
    return response;
}

std::unique_ptr<HTTPResponse> image(QByteArray bytes, const QByteArray& type)
{
    auto response = std::make_unique<httpserver::HTTPDataResponse>(std::move(bytes));
    response->headers = {{"Content-Type", type}, {"X-Content-Type-Options", "nosniff"}};
    return response;
}

HeaderList fileHeaders(const QString& path)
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
    if (active) {
        headers.emplaceBack("Content-Disposition", "attachment");
        headers.emplaceBack("Content-Security-Policy", "sandbox");
    }
    return headers;
}

std::unique_ptr<HTTPResponse> file(const QString& path)
{
    auto response = std::make_unique<httpserver::HTTPFileResponse>(path);
    response->headers = fileHeaders(path);
    return response;
}

} // namespace ShareResponses
