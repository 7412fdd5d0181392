#pragma once
// The WebDAV protocol client: one request at a time to a WebDAV server over HTTP or HTTPS
// (list a folder, make a folder, delete, move or rename, upload, download), answering the
// server's challenge with the account's user name and password, and reporting every outcome
// and the transfer progress to its delegate. The screens make a fresh client for each request.
#include "remote/RemoteBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

// Every callback is optional. A callback may start the next request on the same client, or
// destroy the client; nothing of a request reaches the delegate after its outcome.
class WebDAVDelegate {
public:
    virtual ~WebDAVDelegate() = default;
    virtual void listDirSuccess(const QList<remote::Entry>& /*entries*/) {}
    virtual void listDirFailed(const QString& /*error*/) {}
    virtual void makeDirSuccess() {}
    virtual void makeDirFailed(const QString& /*error*/) {}
    virtual void deleteFileSuccess() {}
    virtual void deleteFileFailed(const QString& /*error*/) {}
    virtual void moveFileSuccess() {}
    virtual void moveFileFailed(const QString& /*error*/) {}
    virtual void uploadFileSuccess() {}
    virtual void uploadFileFailed(const QString& /*error*/) {}
    virtual void uploadDataSuccess() {}
    virtual void uploadDataFailed(const QString& /*error*/) {}
    // The local path written.
    virtual void downloadFileSuccess(const QString& /*localPath*/) {}
    virtual void downloadFileFailed(const QString& /*error*/) {}
    // The bytes of the chunk that just arrived, not a running total.
    virtual void downloadFileProgress(qint64 /*bytesInThisChunk*/) {}
    // The body's bytes sent so far, and the whole body's.
    virtual void uploadFileProgress(qint64 /*written*/, qint64 /*expected*/) {}
};

class WebDAV {
public:
    // The kind of the current (or last) request.
    enum class ConnectionState {
        ListDir = 0,
        MakeDir = 1,
        DeleteFile = 2,
        UploadFile = 3,
        UploadData = 4,
        DownloadFile = 5,
        MoveFile = 6,
    };

    // Addresses given to the requests are whole readable URLs ("http://host/dav/My Docs/");
    // the client encodes them. `address` only names the server whose session starts afresh.
    WebDAV(const QString& username, const QString& password, const QString& address);
    // Cancels the request in flight; nothing more is reported.
    ~WebDAV();
    WebDAV(const WebDAV&) = delete;
    WebDAV& operator=(const WebDAV&) = delete;

    // Forgets the connections and every answer given to the server's challenges, so the next
    // request proves the user name and password again. Nothing is forgotten when the address
    // names no server.
    void resetSession(const QString& address);

    WebDAVDelegate* delegate() const;
    // Not owned: the owner clears it (or destroys the client) before it goes.
    void setDelegate(WebDAVDelegate* delegate);
    const QString& username() const;
    void setUsername(const QString& username);
    const QString& password() const;
    // An empty password makes the client refuse every challenge.
    void setPassword(const QString& password);
    // The local path the running (or last) download writes.
    const QString& localFileName() const;
    // The length of the running (or last) download as its server announced it; -1 when it
    // did not.
    qint64 expectedContentLength() const;
    // How long a listing, MKCOL, DELETE or MOVE waits for the server; 15 s at first. Uploads
    // and downloads fail after a minute without progress.
    std::chrono::milliseconds globalTimeout() const;
    void setGlobalTimeout(std::chrono::milliseconds timeout);
    ConnectionState connectionState() const;
    // A request is in flight.
    bool isBusy() const;

    // Each returns at once. A request refused for its arguments or a busy client is reported
    // through the failure callback of its kind before the call returns, and leaves a request
    // in flight as it was.
    // `folder` ends in "/".
    void listDir(const QString& folder);
    void makeDir(const QString& folder);
    void deleteFile(const QString& address);
    // Never replaces an entry at the destination: that fails, saying so.
    void moveFile(const QString& from, const QString& toPath);
    void uploadData(const QByteArray& bytes, const QString& destination);
    // Streams the file from disk.
    void uploadFile(const QString& localPath, const QString& destination);
    // The body goes to a temporary file beside `localPath` and takes its place only once the
    // whole reply has arrived with a success status; on failure nothing is left behind.
    void downloadFile(const QString& localPath, const QString& source);

    // Sends the failure callback of the current request's kind with `error`.
    void throwError(const QString& error);

    class Private;

private:
    std::unique_ptr<Private> d;
};
