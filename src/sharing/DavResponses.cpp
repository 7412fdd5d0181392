#include "sharing/DavResponses.h"

#include "platform/httpserver/HTTPDate.h"

#include "platform/media/AssetsLibrary.h"

#include <QDir>
#include <QUrl>

namespace dav {

namespace {
// Folders carry no date of their own; clients still want one to show.
const QString kFolderDate = QStringLiteral("Fri, 22 Jan 2010 18:00:14 GMT");
} // namespace

QString rfc3339String(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray hrefForPath(const QString& path) { return QUrl::toPercentEncoding(path, "/"); }

QString cameraFolderPath(const QString& target)
{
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

Multistatus::Multistatus() : xml_(&body_)
{
    xml_.writeStartDocument(QStringLiteral("1.0"));
    xml_.writeStartElement(QStringLiteral("multistatus"));
    xml_.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("DAV:"));
}

void Multistatus::startResponse(const QString& path)
{
    xml_.writeStartElement(QStringLiteral("D:response"));
    xml_.writeAttribute(QStringLiteral("xmlns:D"), QStringLiteral("DAV:"));
    xml_.writeTextElement(QStringLiteral("D:href"), QString::fromLatin1(hrefForPath(path)));
    xml_.writeStartElement(QStringLiteral("D:propstat"));
    xml_.writeStartElement(QStringLiteral("D:prop"));
}

void Multistatus::endResponse(const QStringList& missing)
{
    xml_.writeEndElement(); // D:prop
    xml_.writeTextElement(QStringLiteral("D:status"), QStringLiteral("HTTP/1.1 200 OK"));
    xml_.writeEndElement(); // D:propstat
    xml_.writeStartElement(QStringLiteral("D:propstat"));
    xml_.writeStartElement(QStringLiteral("D:prop"));
    for (const QString& name : missing)
        xml_.writeEmptyElement(name);
    xml_.writeEndElement();
    xml_.writeTextElement(QStringLiteral("D:status"), QStringLiteral("HTTP/1.1 404 Not Found"));
    xml_.writeEndElement(); // D:propstat
    xml_.writeEndElement(); // D:response
}

void Multistatus::addFile(const QString& path, quint64 size, const QDateTime& date)
{
    startResponse(path);
    xml_.writeTextElement(QStringLiteral("D:getcontentlength"), QString::number(size));
    xml_.writeEmptyElement(QStringLiteral("D:resourcetype"));
    xml_.writeTextElement(QStringLiteral("D:creationdate"), rfc3339String(date));
    xml_.writeTextElement(QStringLiteral("D:getlastmodified"), httpserver::httpDate(date));
    endResponse({QStringLiteral("D:lastaccessed")});
}

void Multistatus::addFolder(const QString& path)
{
    startResponse(path);
    xml_.writeStartElement(QStringLiteral("D:resourcetype"));
    xml_.writeEmptyElement(QStringLiteral("D:collection"));
    xml_.writeEndElement();
    xml_.writeTextElement(QStringLiteral("D:getlastmodified"), kFolderDate);
    endResponse({QStringLiteral("D:getcontentlength"), QStringLiteral("D:creationdate"),
                 QStringLiteral("D:lastaccessed")});
}

QByteArray Multistatus::finish()
{
    xml_.writeEndDocument();
    return std::move(body_);
}

} // namespace dav
