/*
 * Writes a multistatus document as plain text: fixed XML fragments with hrefs, sizes and dates set
 * between them. The length functions count the same text without making it, so a sender can
 * announce the total first and then hand out the body in pieces through take and finish. The two
 * sides must agree to the byte: a change to how a value is written has to be made in both. Apart
 * from this, a request target is mapped to a path in the pictures folder.
 */
#include "sharing/DavResponses.h"

#include "platform/httpserver/HTTPDate.h"

#include "platform/media/AssetsLibrary.h"

#include <QDir>
#include <QUrl>

namespace dav {

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Left without its ">": openRoot adds that before the first response, while a document with no
// response is closed by finish with "/>".
constexpr char kRootStart[] = "<multistatus xmlns=\"DAV:\"";
// Between a file's href and its size, its size and its creation date, and so on.
const char* const kFileParts[] = {
    "<D:response xmlns:D=\"DAV:\"><D:href>",
    "</D:href><D:propstat><D:prop><D:getcontentlength>",
    "</D:getcontentlength><D:resourcetype/><D:creationdate>",
    "</D:creationdate><D:getlastmodified>",
    "</D:getlastmodified></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop>"
    "<D:lastaccessed/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>",
};
// Folders carry no date of their own; clients still want one to show.
const char* const kFolderParts[] = {
    "<D:response xmlns:D=\"DAV:\"><D:href>",
    "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
    "<D:getlastmodified>Fri, 22 Jan 2010 18:00:14 GMT</D:getlastmodified></D:prop><D:status>HTTP/1.1 200 OK"
    "</D:status></D:propstat><D:propstat><D:prop><D:getcontentlength/><D:creationdate/><D:lastaccessed/>"
    "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>",
};

quint64 fixedLength(const auto& parts)
{
    quint64 length = 0;
    for (const char* part : parts)
        length += qstrlen(part);
    return length;
}

} // namespace

QString rfc3339String(const QDateTime& date)
{
    // The closing "Z" is true only of UTC, so the date is converted first; fractions of a second
    // are dropped.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    // By hand in the common case: a listing formats one per document.
    if (day.year() < 0 || day.year() > 9999)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

QByteArray hrefForPath(const QString& path) { return QUrl::toPercentEncoding(path, "/"); }

QString cameraFolderPath(const QString& target)
{
    // Decoded before it is cleaned, so an escaped ".." is folded too: "/100APPLE/%2e%2e/x.jpg"
    // becomes "/x.jpg" and fails the prefix test below.
    const QString path = QDir::cleanPath(QUrl(target).path(QUrl::FullyDecoded));
    const QString top = QLatin1Char('/') + kCameraFolderName;
    if (path == top)
        return QDir::cleanPath(media::AssetsLibrary::picturesFolder());
    // Names that begin with a dot are hidden: no page or listing shows them.
    if (!path.startsWith(top + QLatin1Char('/')) || path.contains(QLatin1String("/.")))
        return {};
    // cleanPath has folded every "..": what still starts with the folder stays inside it.
    return QDir::cleanPath(media::AssetsLibrary::picturesFolder()) + path.mid(top.size());
}

Multistatus::Multistatus() : body_(QByteArray(kDeclaration) + kRootStart) {}

void Multistatus::openRoot()
{
    if (!rootOpen_)
        body_ += '>';
    rootOpen_ = true;
}

void Multistatus::addFile(const QString& path, quint64 size, const QDateTime& date)
{
    openRoot();
    body_ += kFileParts[0];
    body_ += hrefForPath(path);
    body_ += kFileParts[1];
    body_ += QByteArray::number(size);
    body_ += kFileParts[2];
    body_ += rfc3339String(date).toLatin1();
    body_ += kFileParts[3];
    body_ += httpserver::httpDate(date).toLatin1();
    body_ += kFileParts[4];
}

quint64 Multistatus::fileLength(const QString& path, quint64 size, const QDateTime& date)
{
    // Summed on the first call only, as the fragments never change.
    static const quint64 fixed = fixedLength(kFileParts);
    // Taken in UTC, as the dates are written: around New Year the local year can differ. With four
    // digits the two dates take 20 + 29 = 49 bytes, each sizeof less its closing NUL.
    const int year = date.toUTC().date().year();
    // Both dates are of one width for the years of four digits.
    const quint64 dates = year >= 1000 && year <= 9999
        ? quint64(sizeof "2010-01-22T18:00:14Z" - 1 + sizeof "Fri, 22 Jan 2010 18:00:14 GMT" - 1)
        : quint64(rfc3339String(date).size() + httpserver::httpDate(date).size());
    return fixed + quint64(hrefForPath(path).size()) + quint64(QByteArray::number(size).size()) + dates;
}

void Multistatus::addFolder(const QString& path)
{
    openRoot();
    body_ += kFolderParts[0];
    body_ += hrefForPath(path);
    body_ += kFolderParts[1];
}

quint64 Multistatus::folderLength(const QString& path)
{
    static const quint64 fixed = fixedLength(kFolderParts);
    return fixed + quint64(hrefForPath(path).size());
}

// rootOpen_ stays set, so the next piece goes on without a second ">".
QByteArray Multistatus::take() { return std::exchange(body_, {}); }

QByteArray Multistatus::finish()
{
    body_ += rootOpen_ ? QByteArrayLiteral("</multistatus>\n") : QByteArrayLiteral("/>\n");
    return std::exchange(body_, {});
}

quint64 Multistatus::frameLength(bool empty)
{
    // The 3 is the length of "/>\n"; with content, openRoot's ">" and finish's end tag add 1 + 15
    // = 16 bytes instead.
    return qstrlen(kDeclaration) + qstrlen(kRootStart) + (empty ? 3 : qstrlen(">") + qstrlen("</multistatus>\n"));
}

} // namespace dav
