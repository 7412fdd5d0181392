#pragma once
// The 4shared client: one asynchronous call per remote method the connector's screens use, each
// one SOAP exchange (`Soap.h`) with the service's endpoint, sent with the account's login and
// password; and the plain HTTP transfers around them (the form post, downloads, preview images).
//
// Threads: a call is started on the main thread (any thread with an event loop) and answers
// once, on a later turn of that thread, through its own callback. Destroying the returned call
// cancels it: nothing is reported after that. The screens hold one call at a time (the request
// in flight behind the busy alert) and drop it when they go, which cancels it.
//
// How the screens use it:
//  - listing: `startLogin`, then `startGetRoot`, then `startGetItems` of the root; going up,
//    `startGetDirInfo` of the parent, then `startGetItems` of the folder that came back. The
//    sign-in state is the screen's: the service keeps none between calls.
//  - edits: `startDelete` (one per entry of a delete queue), `startRename`, `startPasteFilesDirs`
//    (moves: every file in one request), `startCreateNewFolder`.
//  - an upload, one file at a time, each step started from the previous one's answer:
//    `startGetFreeSpace` and `startGetMaxFileSize` (the screen checks both with `hasRoomFor`),
//    `startUploadStartFile`, `startCreateUploadSessionKey`, `startGetNewFileDataCenter`,
//    `startGetUploadFormUrl`, then `startFormUpload` of the file, then, outside the root,
//    `startPasteFilesDirs` of the identifier the post answered.
//  - a download or a preview: `startGetDirectLink`, then `startDownload` of that address into
//    the caller's work file; a thumbnail: `startGetPreviewLink`, then `startFetchImage`.
//
// What counts as success, and what fails how (`ForSharedError::Kind`, with what the screens
// show for it):
//  - no answer, a broken connection, a refused TLS certificate: Network; silence longer than the
//    time-out: TimedOut ("Listing Failed. %@" with the reason);
//  - an HTTP status other than 2xx, bytes that are not XML, a reply without Body, "…Response"
//    or (where one is read) `return`, a SOAP Fault, a reply beyond 64 MiB: BadReply
//    ("Soap response parsing error");
//  - "getRoot", "getDirInfo": a `return` that is no readable record: NoRecord ("Error of
//    requesting account files");
//  - "login": an empty `return` signs in; its text otherwise is the refusal: Refused;
//  - "pasteFilesDirs": an empty `return` moved the files; its text otherwise: Refused;
//  - "renameFile"/"renameFolder": a number above 0; "createNewFolder": a number above 2 (the
//    new folder's identifier); any other number: Refused with that number as `refusal`
//    ("Login error: %@" / "Login error: %d" with `refusal`);
//  - "deleteFile"/"deleteFolder": a "…Response" element (the method returns nothing); a Fault
//    or an unreadable reply is BadReply, so a delete the service refused is never taken as done.
//  - "uploadStartFile", "getNewFileDataCenter": a number above 0, else Refused with the number
//    ("Something goes wrong"); "createUploadSessionKey": a text that is not empty, else Refused
//    ("You can't upload to this directory"); "getUploadFormUrl": a text beginning with "http"
//    that makes an http or https address, else Refused with the text ("You can't upload to
//    this directory");
//  - "getFreeSpace", "getMaxFileSize": any number, read as 64-bit; whether it lets the file
//    through is `hasRoomFor` ("Not enough space" / "Too big File" when it does not);
//  - "getDirectLink", "getPreviewLink": an http or https address; an empty text, or one that
//    makes no such address (a "file:" link would read a local file), is Refused with the text
//    ("getFileDownloadLinkResult error"; a thumbnail just ends);
//  - the form post, a download, an image: a status other than 2xx, or a reply beyond what such
//    a reply holds (1 MiB for the form's page, 16 MiB for an image), is BadReply with the status
//    in `reason`; a body cut short of its announced length, a source or work file that cannot be
//    read or written, a broken connection: Network; silence beyond the time-out: TimedOut. For
//    all of these the screens show "Listing Failed. %@" with the reason: no SOAP was read.
// The password appears in no reason, and request bodies are never logged.
#include "fourshared/ForSharedFile.h"
#include "fourshared/Soap.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace fourshared {

struct ForSharedError {
    enum Kind {
        Network,  // no answer: the host could not be reached, the connection broke, TLS failed
        TimedOut, // the service fell silent for longer than the client's time-out
        BadReply, // not the SOAP reply expected: see above
        NoRecord, // "getRoot"/"getDirInfo" answered without a readable record
        Refused,  // the service said no: `refusal` holds its text, or the number it returned
    };
    Kind kind = Network;
    // Said in full, for a log or the alert of a Network or TimedOut failure.
    QString reason;
    // Refused only: the service's own text ("login", "pasteFilesDirs") or the number it
    // returned, in decimal ("renameFile", "renameFolder", "createNewFolder").
    QString refusal;
};

// Bytes moved so far of the total (-1 when the total is not known), on the caller's thread.
using ForSharedProgress = std::function<void(qint64 done, qint64 total)>;

template <typename T>
using ForSharedResult = std::expected<T, ForSharedError>;
template <typename T>
using ForSharedDone = std::function<void(ForSharedResult<T>)>;

// A call in flight; destroying it cancels the call.
class ForSharedCall {
public:
    virtual ~ForSharedCall() = default;
};

class ForSharedClient {
public:
    struct Endpoints {
        QUrl api;                 // the API host's base (scheme, host, port); the client adds the path
        QString serviceNamespace; // the namespace of the service's methods
    };
    // The addresses of ForSharedSettings.
    static Endpoints endpointsFromSettings();
    // Where the account form's sign-up link goes ("/signup.jsp" on the service's web host).
    static QUrl signUpURL();

    // The account's credentials, sent with every call.
    ForSharedClient(QString login, QString password);
    ForSharedClient(Endpoints endpoints, QString login, QString password);

    // How long a request may stay silent before it fails with TimedOut; 60 s unless set.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const;

    // The endpoint the requests go to: the API base and "/jax2/DesktopApp".
    SoapEndpoint soapEndpoint() const;

    // "login".
    [[nodiscard]] std::unique_ptr<ForSharedCall> startLogin(ForSharedDone<void> done) const;
    // "getRoot": the account's root folder (its `parentId` is 0 or less).
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetRoot(ForSharedDone<File> done) const;
    // "getItems": the folder's entries in the reply's order, folders and files as they come;
    // empty when the reply lists none. Records that do not read are left out.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetItems(qint64 folderId,
                                                               ForSharedDone<QList<File>> done) const;
    // "getDirInfo": the folder of that identifier.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetDirInfo(qint64 folderId, ForSharedDone<File> done) const;
    // "deleteFolder" for a folder, "deleteFile" for a file.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startDelete(const File& entry, ForSharedDone<void> done) const;
    // "renameFolder" for a folder, "renameFile" for a file; newName is a name, not a path.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startRename(const File& entry, const QString& newName,
                                                             ForSharedDone<void> done) const;
    // "pasteFilesDirs": moves the files and folders into the target folder in one request.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startPasteFilesDirs(qint64 targetFolderId,
                                                                     const QList<qint64>& fileIds,
                                                                     const QList<qint64>& dirIds,
                                                                     ForSharedDone<void> done) const;
    // "createNewFolder": the new folder's identifier.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startCreateNewFolder(qint64 parentId, const QString& name,
                                                                      ForSharedDone<qint64> done) const;

    // --- uploads ---------------------------------------------------------------------------

    // Whether a "getFreeSpace" or "getMaxFileSize" answer lets a file of fileSize bytes go up:
    // a negative answer (the service's "-1": no limit) always does, else the answer must be at
    // least the size. Compared as 64-bit numbers: a file or an account beyond 4 GiB is judged
    // by its real size.
    [[nodiscard]] static bool hasRoomFor(qint64 answer, qint64 fileSize);

    // "getFreeSpace" (login, password): the account's free bytes, as the service wrote them.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetFreeSpace(ForSharedDone<qint64> done) const;
    // "getMaxFileSize" (login, password): the largest file the account takes, in bytes.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetMaxFileSize(ForSharedDone<qint64> done) const;
    // "uploadStartFile" (login, password, "-1", file name, byte length in decimal): the
    // identifier of the file the service made for the upload, above 0. From here on a failed
    // upload must remove it: `startFormUpload` does so itself when its post fails.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startUploadStartFile(const QString& fileName, qint64 fileSize,
                                                                      ForSharedDone<qint64> done) const;
    // "createUploadSessionKey" (login, password, "-1"): the upload's session key, not empty.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startCreateUploadSessionKey(ForSharedDone<QString> done) const;
    // "getNewFileDataCenter" (login, password): the number of the data centre, above 0.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetNewFileDataCenter(ForSharedDone<qint64> done) const;
    // "getUploadFormUrl" (data-centre number, session key; no credentials): the address the
    // form post goes to.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetUploadFormUrl(qint64 dataCenter, const QString& sessionKey,
                                                                       ForSharedDone<QUrl> done) const;

    // The form post: a multipart POST to formUrl whose body streams from sourcePath (never
    // whole in memory), the only header set being "Content-Type:
    // multipart/form-data;boundary=B" with a boundary drawn at random for each post:
    //   "--B" CRLF
    //   "Content-Disposition:form-data;resumableFileId=\"ID\"; resumableFirstByte=\"0\";"
    //   "name=\"file_name\";filename=\"NAME\"" CRLF
    //   "Content-type:TYPE" CRLF CRLF  the file's bytes  CRLF "--B--" CRLF
    // ID is uploadedFileId in decimal; NAME is fileName and TYPE contentType (the MIME type of
    // the name's extension, `getMIMETypeForExtension`), each with `"`, CR and LF taken out.
    // progress follows the bytes of the whole body sent. Answers the file's identifier: the
    // number after the first `value="` of the reply when it is above 0, else uploadedFileId.
    // Fails when the source cannot be read, on a transport failure or a status other than 2xx;
    // before it reports such a failure it sends "deleteFile" of uploadedFileId, so the service
    // keeps no empty file (the failure reported is the post's, whatever the delete answered).
    // Cancelling (destroying the call) stops the post and sends nothing more.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startFormUpload(const QUrl& formUrl, qint64 uploadedFileId,
                                                                 const QString& sourcePath, const QString& fileName,
                                                                 const QString& contentType,
                                                                 ForSharedProgress progress,
                                                                 ForSharedDone<qint64> done) const;

    // --- downloads and previews -------------------------------------------------------------

    // "getDirectLink" (login, password, the entry's `link`): the file's download address, its
    // text with percent escapes added where a URL needs them.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetDirectLink(const QString& link, ForSharedDone<QUrl> done) const;
    // "getPreviewLink" (login, password, the file's identifier): the address of its preview
    // image.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startGetPreviewLink(qint64 fileId, ForSharedDone<QUrl> done) const;

    // A plain GET of an address from the two calls above, its body streamed into targetPath
    // (created or emptied; the caller's work file in the temporary folder) and never whole in
    // memory. Succeeds only for a 2xx answer whose body arrived whole: as long as its
    // "Content-Length" said, when it said one. On any failure targetPath is removed, so nothing
    // half-written is left for a document. progress follows the body's bytes against its
    // announced length (-1 when none).
    [[nodiscard]] std::unique_ptr<ForSharedCall> startDownload(const QUrl& url, const QString& targetPath,
                                                               ForSharedProgress progress,
                                                               ForSharedDone<void> done) const;
    // A plain GET of a preview address, the 2xx body in memory (a thumbnail's picture; beyond
    // 16 MiB it is no thumbnail and fails as BadReply). Whether the bytes are a picture is the
    // caller's to find out.
    [[nodiscard]] std::unique_ptr<ForSharedCall> startFetchImage(const QUrl& url, ForSharedDone<QByteArray> done) const;

private:
    Endpoints m_endpoints;
    QString m_login;
    QString m_password;
    std::chrono::milliseconds m_timeout = std::chrono::seconds(60);
};

} // namespace fourshared
