#pragma once
// One accepted connection: reads request heads (and POST bodies), runs the dispatch and writes
// the answers, one request after the other. A program's connection class derives from it and
// answers through the hooks below.
#include "platform/httpserver/HTTPResponse.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

class QHostAddress;
class QTcpSocket;

namespace httpserver {

class HTTPServer;

// The request being answered.
struct HTTPRequest {
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // as sent: "/", "/a%20b.txt?x=1"
    int versionMajor = 1;
    int versionMinor = 1;
    HeaderList headers; // in the order sent, names as sent
    // The value of the first header of that name (case-insensitive); null when absent.
    QByteArray header(const QByteArray& name) const;
};

class HTTPConnection : public QObject {
    Q_OBJECT
public:
    // Bytes the body of an upload is handed over in, the last piece shorter.
    static constexpr qint64 postChunkSize = 32768;
    // The largest piece of a response body read and written at a time.
    static constexpr qint64 responsePieceSize = 131072;
    // A request head larger than this is refused.
    static constexpr qint64 maxHeadSize = 64 * 1024;

    HTTPConnection(QTcpSocket* socket, HTTPServer& server);
    ~HTTPConnection() override;
    // Starts reading; the server calls it once the object is in place.
    void start();

    // Hooks.
    virtual bool isPasswordProtected(const QString& target);
    virtual bool useDigestAccessAuthentication();
    // A null string: no such user.
    virtual QString passwordForUser(const QString& user);
    virtual QString realm();
    virtual bool supportsPOST(const QString& target, quint64 contentLength);
    virtual void processPostDataChunk(const QByteArray& chunk);
    // Null: nothing to answer (404). The base answers the file filePathForURI names.
    virtual std::unique_ptr<HTTPResponse> httpResponseForURI(const QString& target);
    // The file under the document root the target names; empty when none.
    virtual QString filePathForURI(const QString& target);
    // Writes its own answer through sendResponse.
    virtual void propfindResponseForURI(const QString& target);
    virtual void optionsResponseForURI();
    virtual QString dateAsString(const QDateTime& date);

protected:
    const HTTPRequest& request() const;
    HTTPServer& server() const;
    // Nonzero while a POST is being received and answered.
    quint64 postContentLength() const;
    // Writes a status line, "Date", "Accept-Ranges", the given headers and then the body, if
    // any; a HEAD request gets the head only. The connection closes afterwards when close, or
    // when the request asked for that with "Connection: close".
    void sendResponse(int status, const HeaderList& headers, std::unique_ptr<HTTPResponse> body, bool close);
    // An error answer: the status with "Content-Length: 0".
    void sendError(int status, bool close, const HeaderList& headers = {});
    // Called from supportsPOST before it answers false: the status to refuse the POST with, in
    // place of 405 (403 for a POST that is not the connection's to take, say).
    void refusePOSTWith(int status);
    // Called from httpResponseForURI, which then returns null: the answer is made elsewhere (on
    // a worker, say) and given later through answerLater. The connection reads nothing further
    // meanwhile.
    void deferAnswer();
    // The deferred answer; null answers 404 as httpResponseForURI's null does.
    void answerLater(std::unique_ptr<HTTPResponse> response);

private:
    // Drops the connection at once, whatever it was doing.
    void close();
    // The address the client is counted under (see clientKey).
    const QHostAddress& client() const;

    struct Impl;
    std::unique_ptr<Impl> d;
    friend struct Impl;
    friend class HTTPServer;
};

} // namespace httpserver
