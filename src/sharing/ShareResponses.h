#pragma once
// The answers of the share, each with the headers that say what it is. A browser shown a
// document must never take it for a page of the share: a document that would run as a page
// (HTML, SVG, XML, script) is given as a download and in a sandbox of its own, so a script in
// it can neither read the share's pages nor post to it.
#include "platform/httpserver/HTTPResponse.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace ShareResponses {

// One of the share's own pages, UTF-8 HTML. Its forms' address carries the form token, which
// no other site is shown in a Referer.
std::unique_ptr<httpserver::HTTPResponse> page(QByteArray html);
// The same, sent as it is made: `length` bytes in all, `next` giving the pieces in order.
std::unique_ptr<httpserver::HTTPResponse> page(quint64 length, std::function<QByteArray()> next);
// An image the share made or ships: a thumbnail ("image/jpeg") or an icon ("image/gif").
std::unique_ptr<httpserver::HTTPResponse> image(QByteArray bytes, const QByteArray& type);
// A document's file, or a photo's: its type by its extension, never sniffed; a kind a browser
// would run is an attachment in a sandbox, any other is shown inline. Either way it carries
// `downloadName`, the name a browser saves it under (a document's name and extension, not the
// number its file is named by); the file's own name when none is given.
std::unique_ptr<httpserver::HTTPResponse> file(const QString& path, const QString& downloadName = QString());

// The headers file() gives the file at `path` (public for the tests).
httpserver::HeaderList fileHeaders(const QString& path, const QString& downloadName = QString());

// A Content-Disposition value, "inline" or "attachment" with the file name as RFC 6266 gives
// it: an ASCII filename="..." for the browsers that read only that, then filename*= with the
// whole name in UTF-8, percent-encoded, for the others.
QByteArray contentDisposition(const QByteArray& disposition, const QString& name);

} // namespace ShareResponses
