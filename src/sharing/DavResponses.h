#pragma once
// The body of a read-only WebDAV PROPFIND answer: a multistatus document of file and folder
// responses. Every href is percent-escaped and every text XML-escaped, so names with spaces,
// "&", "<" or non-ASCII letters reach the client intact.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace dav {

// The creation-date form: UTC to the second, "2010-01-22T18:00:14Z".
QString rfc3339String(const QDateTime& date);

// A path of the share as an href: each byte outside the unreserved set and "/" escaped.
QByteArray hrefForPath(const QString& path);

// The one folder the camera folder shows, as it appears in the share of mode 2.
inline const QString kCameraFolderName = QStringLiteral("100APPLE");

// The file or folder of the saved-photos folder a target of mode 2 names ("/100APPLE/x.jpg");
// empty for any other target, ".." that would leave the folder included, and for hidden names.
QString cameraFolderPath(const QString& target);

// Made by hand rather than by an XML writer: a listing of tens of thousands of documents is
// made per request, and sent as it is made. Every text it is given is an href of hrefForPath
// or a date, none of which XML needs to escape.
class Multistatus {
public:
    Multistatus();
    // A file: its size and one date, given as both its creation and its modification date.
    void addFile(const QString& path, quint64 size, const QDateTime& date);
    void addFolder(const QString& path);
    // The bytes made since the last take, the document going on.
    QByteArray take();
    // The rest of the finished document; the builder is spent afterwards.
    QByteArray finish();

    // What addFile adds, counted without making it.
    static quint64 fileLength(const QString& path, quint64 size, const QDateTime& date);
    static quint64 folderLength(const QString& path);
    // What the document adds around its responses: the declaration, the root element's tags.
    static quint64 frameLength(bool empty);

private:
    void openRoot();

    QByteArray body_;
    bool rootOpen_ = false; // the root's start tag is closed, so it has content
};

} // namespace dav
