#pragma once
// The 4shared client: one asynchronous call per remote method the connector's screens use, each
// one SOAP exchange (`Soap.h`) with the service's endpoint, sent with the account's login and
// password.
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
//  - to come with the transfers and thumbnails: "getFreeSpace", "getMaxFileSize",
//    "uploadStartFile", "createUploadSessionKey", "getNewFileDataCenter", "getUploadFormUrl",
//    "getDirectLink", "getPreviewLink": each one more start call over the same exchange, its
//    reply read as a text or a number of the `return` element.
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

private:
    Endpoints m_endpoints;
    QString m_login;
    QString m_password;
    std::chrono::milliseconds m_timeout = std::chrono::seconds(60);
};

} // namespace fourshared
