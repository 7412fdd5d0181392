#pragma once
// What the Google Docs browser asks of the document-list service, as one interface: the client
// (clients::GoogleDocsClient) in the program, a stand-in in tests. Every call answers once, on a
// later turn of the main thread, unless the returned call is destroyed first.
#include "platform/clients/GoogleDocsClient.h"

#include <memory>

namespace gdocs {

using clients::GoogleDocsCall;
using clients::GoogleDocsEntry;
using clients::GoogleDocsError;
using clients::GoogleDocsFeed;
using clients::GoogleDocsLink;
using clients::GoogleDocsUpload;
template <typename T>
using GoogleDocsDone = clients::GoogleDocsDone<T>;
using CallHandle = std::unique_ptr<GoogleDocsCall>;

class DocListService {
public:
    virtual ~DocListService() = default;

    // When either is empty the service goes without credentials (and is refused).
    virtual void setUserCredentials(const QString& login, const QString& password) = 0;
    // Where a delete of an entry goes.
    virtual QUrl entryURL(const QString& resourceId) const = 0;

    [[nodiscard]] virtual CallHandle fetchDocList(const QString& folderId, GoogleDocsDone<GoogleDocsFeed> done) = 0;
    [[nodiscard]] virtual CallHandle insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry,
                                                 GoogleDocsDone<GoogleDocsEntry> done) = 0;
    [[nodiscard]] virtual CallHandle updateEntry(const GoogleDocsEntry& entry, GoogleDocsDone<GoogleDocsEntry> done) = 0;
    [[nodiscard]] virtual CallHandle deleteResource(const QUrl& url, const QString& etag, GoogleDocsDone<void> done) = 0;
    // An authorised GET into targetPath, which holds the file only once it arrived whole: a
    // stored file at its content source, an export at
    // `clients::GoogleDocsClient::exportURL(content source, format)`. An error status or a body
    // cut short leaves nothing at targetPath.
    [[nodiscard]] virtual CallHandle fetchFile(const QUrl& url, const QString& targetPath,
                                               clients::GoogleDocsProgress progress, GoogleDocsDone<void> done) = 0;
    // A new entry from a file by the resumable upload (GoogleDocsClient::uploadFile: the session
    // at "upload/create-session/default/private/full" with the upload's query, "Slug",
    // "X-Upload-Content-Type", "X-Upload-Content-Length", then the file in chunks). progress
    // (sent, total) as the bytes leave; done gets the service's new entry, or the failure: the
    // session or a chunk refused (HTTPStatus with the status), a chunk cut (Network), an answer
    // out of step or a malformed entry (BadReply), the file unreadable (File), a 401 (a refused
    // sign-in).
    [[nodiscard]] virtual CallHandle uploadFile(const GoogleDocsUpload& upload, clients::GoogleDocsProgress progress,
                                                GoogleDocsDone<GoogleDocsEntry> done) = 0;
    // The second service a spreadsheet export goes through: made with this one's addresses,
    // credentials and user agent for the service name "wise", and signed in before done runs.
    // done gets the signed-in service, the caller's to keep for the export's fetchFile and to
    // destroy after it (calls in flight are not cut by that), or the sign-in's failure (a
    // refused sign-in, or what else went wrong). Every export signs in anew, as each is a
    // service of its own.
    [[nodiscard]] virtual CallHandle signInSpreadsheets(GoogleDocsDone<std::unique_ptr<DocListService>> done) = 0;
};

// The program's one document-list service over the client, made on first use with the
// settings' addresses and never released.
DocListService& sharedDocsService();
// A service over a client of its own at these addresses, sending `userAgent` when one is given.
std::unique_ptr<DocListService> makeClientDocListService(const clients::GoogleDocsClient::Endpoints& endpoints,
                                                         const QString& userAgent = QString());

} // namespace gdocs
