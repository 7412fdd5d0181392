#pragma once
// The program's connection class of the web-sharing server: the password, the OPTIONS answer,
// the library's pages, files and uploads. The photo pages and WebDAV answers hang on the hooks
// of the base; until they do, the base's answers stand.
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/HTTPServer.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

class Attachment;
class ShareSource;
namespace store {
struct ObjectID;
}
namespace graphics {
class Image;
}
class UploadReceiver;
struct UploadError;

class FSWHTTPConnection : public httpserver::HTTPConnection {
    Q_OBJECT
public:
    // `formToken`: what every POST must carry in its address, and the share's forms print.
    FSWHTTPConnection(QTcpSocket* socket, httpserver::HTTPServer& server, QByteArray formToken = {});
    ~FSWHTTPConnection() override;

    // What the server is given to make one connection object per accepted connection; each
    // call makes a new form token, for the run of the server it is given to.
    static httpserver::HTTPServer::ConnectionFactory factory();
    // The same with a token of the caller's (the fuzzer's inputs carry a known one).
    static httpserver::HTTPServer::ConnectionFactory factory(QByteArray formToken);

    // Every request asks for the password while WebSharingPasswordKey holds one.
    bool isPasswordProtected(const QString& target) override;
    bool useDigestAccessAuthentication() override;
    // The password WebSharingPasswordKey holds, for any user name.
    QString passwordForUser(const QString& user) override;
    // Only a POST of the share's own forms: with the form token, and not said by the browser to
    // come from another site; any other is refused (403) before its body is read.
    bool supportsPOST(const QString& target, quint64 contentLength) override;
    void optionsResponseForURI() override;
    // The IPv4 address of the interface "en0", or a null string.
    QString myIP() const;

    // The library's pages, files and uploads
    // In modes 0 and 1: a finished POST's command or upload, then the page, a document's file,
    // a thumbnail or an icon; nothing (404) for anything else.
    std::unique_ptr<httpserver::HTTPResponse> httpResponseForURI(const QString& target) override;
    // The path under the document root a target names; empty for any target that leaves it
    // (by "..", an encoded separator, a NUL or a symbolic link) and for no root.
    QString filePathForURI(const QString& target) override;
    void processPostDataChunk(const QByteArray& chunk) override;
    // The first shared document whose key (created seconds, rounded) is `interval` and, when
    // `ext` is given, whose extension it is: documents of different types may share a key.
    Attachment* getAttachmentForInterval(double interval, const QString& ext = {});
    // The shared document whose library file name is exactly `fileName` ("1262196014.pdf").
    Attachment* attachmentNamed(const QString& fileName);
    // Deletes the shared document named exactly as the page's Delete form names it, "key.ext".
    std::unique_ptr<httpserver::HTTPResponse> httpResponseForDeleteAttachment(const QString& fileName);
    // The document's 80-point JPEG thumbnail: the stored one, or made on a worker and stored
    // with the document, the answer waiting for it meanwhile. None for a picture that could
    // not be read before.
    std::unique_ptr<httpserver::HTTPResponse> thumbnailForFile(double interval, const QString& ext = {});
    // The page; `notice` (when given) says above the list why an upload failed.
    std::unique_ptr<httpserver::HTTPResponse> getRootString(const QString& notice = {});
    // The thumbnail of the picture at `path`, upright; null when it is no picture or one too
    // large to read. Any thread.
    static graphics::Image readThumbnail(const QString& path);
    // Every document, newest first: fetched on first use, and again only once the store has
    // changed since.
    QList<Attachment*> attachmentsArray();

    // The photo library's pages and the WebDAV answers
    // Mode 2's answer to GET, HEAD and a POST that carried no command: the album list, the
    // navigation images, thumbnails, the bytes of an item, or of a file of the camera folder.
    std::unique_ptr<httpserver::HTTPResponse> photoLibHttpResponseForMethod(const QString& target);
    // Mode 2's answer to a form command "chgg=<album id>" or "shwa=<index>"; null otherwise.
    std::unique_ptr<httpserver::HTTPResponse> photoLibCommandResponse(const QByteArray& command);
    // A read-only listing: the shared documents in modes 0 and 1, the camera folder in mode 2.
    void propfindResponseForURI(const QString& target) override;

private:
    int sharingMode() const;
    QList<Attachment*> sharedAttachments();
    // The first shared document of the key that `matches` takes.
    Attachment* sharedAttachmentOfKey(double interval, const std::function<bool(const Attachment&)>& matches);
    std::unique_ptr<httpserver::HTTPResponse> answerCommand(const QString& command);
    // Modes 0 and 1: the page, a document's file, a thumbnail or an icon the path names.
    std::unique_ptr<httpserver::HTTPResponse> libraryResponseForPath(const QString& path);
    // The new document, or why the upload was not stored.
    std::optional<UploadError> completeUpload();
    // Makes the document's thumbnail on a worker and stores it, on the main thread; `made` then
    // gets its JPEG, empty when the picture could not be read.
    static void makeThumbnail(ShareSource& delegate, const store::ObjectID& id, const QString& path,
                              std::function<void(const QByteArray&)> made);
    QString formAction() const;
    QByteArray formToken_;
    bool attachmentsFetched_ = false;
    quint64 attachmentsChangeCount_ = 0;
    QList<Attachment*> attachments_;
    // The documents of each key, in list order; made on first lookup.
    QHash<qint64, QList<Attachment*>> attachmentsByKey_;
    std::unique_ptr<UploadReceiver> upload_;

    // Read once per connection: the credential store may be a round trip away.
    std::optional<QString> password_;
};
