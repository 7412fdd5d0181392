/*
 * Puts the DocListService interface over a Google Docs client that each service object owns. Calls
 * are passed straight through, with their callbacks moved along and the client's call handle
 * returned to the caller. Two places add logic: credentials are compared with the last ones before
 * they reach the client, and a spreadsheet sign-in builds a second service that is withheld until
 * it is authenticated.
 */
#include "gdocs/DocListService.h"

namespace gdocs {

namespace {

class ClientDocListService final : public DocListService {
public:
    ClientDocListService()
        : m_client(std::make_unique<clients::GoogleDocsClient>())
    {
    }
    explicit ClientDocListService(std::unique_ptr<clients::GoogleDocsClient> client, const QString& userAgent = {})
        : m_client(std::move(client))
    {
        // An empty user agent is not passed on, so the client keeps the one it was made with.
        if (!userAgent.isEmpty())
            m_client->setUserAgent(userAgent);
    }

    void setUserCredentials(const QString& login, const QString& password) override
    {
        // The client forgets its token on every change; the same account signs in once.
        if (login == m_login && password == m_password && m_set)
            return;
        m_set = true;
        m_login = login;
        m_password = password;
        m_client->setUserCredentials(login, password);
    }
    QUrl entryURL(const QString& resourceId) const override { return m_client->entryURL(resourceId); }
    CallHandle fetchDocList(const QString& folderId, GoogleDocsDone<GoogleDocsFeed> done) override
    {
        return m_client->fetchDocList(folderId, std::move(done));
    }
    CallHandle insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry, GoogleDocsDone<GoogleDocsEntry> done) override
    {
        return m_client->insertEntry(feedURL, entry, std::move(done));
    }
    CallHandle updateEntry(const GoogleDocsEntry& entry, GoogleDocsDone<GoogleDocsEntry> done) override
    {
        return m_client->updateEntry(entry, std::move(done));
    }
    CallHandle deleteResource(const QUrl& url, const QString& etag, GoogleDocsDone<void> done) override
    {
        return m_client->deleteResource(url, etag, std::move(done));
    }
    CallHandle fetchFile(const QUrl& url, const QString& targetPath, clients::GoogleDocsProgress progress,
                         GoogleDocsDone<void> done) override
    {
        return m_client->fetchFile(url, targetPath, std::move(progress), std::move(done));
    }
    CallHandle uploadFile(const GoogleDocsUpload& upload, clients::GoogleDocsProgress progress,
                          GoogleDocsDone<GoogleDocsEntry> done) override
    {
        return m_client->uploadFile(upload, std::move(progress), std::move(done));
    }
    CallHandle signInSpreadsheets(GoogleDocsDone<std::unique_ptr<DocListService>> done) override
    {
        // The service is handed over only once its client has signed in; until then the call
        // holds it, and a cancelled call lets it go.
        auto pending = std::make_shared<std::unique_ptr<ClientDocListService>>(
            std::make_unique<ClientDocListService>(m_client->spreadsheetsClient()));
        // The reference reaches the client inside the heap object, so it does not depend on the
        // local holder variable.
        clients::GoogleDocsClient& client = *(*pending)->m_client;
        return client.authenticate([pending, done = std::move(done)](clients::GoogleDocsResult<void> result) {
            if (!result)
                return done(std::unexpected(std::move(result.error())));
            done(std::unique_ptr<DocListService>(std::move(*pending)));
        });
    }

private:
    std::unique_ptr<clients::GoogleDocsClient> m_client;
    bool m_set = false;
    QString m_login;
    QString m_password;
};

} // namespace

std::unique_ptr<DocListService> makeClientDocListService(const clients::GoogleDocsClient::Endpoints& endpoints,
                                                         const QString& userAgent)
{
    return std::make_unique<ClientDocListService>(std::make_unique<clients::GoogleDocsClient>(endpoints), userAgent);
}

DocListService& sharedDocsService()
{
    // The pointer is initialised once, on the first call, and the object has no destructor run at
    // program exit, so it cannot be torn down before other statics that still use it.
    static ClientDocListService* service = new ClientDocListService;
    return *service;
}

} // namespace gdocs
