#include "gdocs/DocListService.h"

namespace gdocs {

namespace {

class ClientDocListService final : public DocListService {
public:
    ClientDocListService() = default;
    ClientDocListService(const clients::GoogleDocsClient::Endpoints& endpoints, const QString& userAgent)
        : m_client(endpoints)
    {
        if (!userAgent.isEmpty())
            m_client.setUserAgent(userAgent);
    }

    void setUserCredentials(const QString& login, const QString& password) override
    {
        // The client forgets its token on every change; the same account signs in once.
        if (login == m_login && password == m_password && m_set)
            return;
        m_set = true;
        m_login = login;
        m_password = password;
        m_client.setUserCredentials(login, password);
    }
    QUrl entryURL(const QString& resourceId) const override { return m_client.entryURL(resourceId); }
    CallHandle fetchDocList(const QString& folderId, GoogleDocsDone<GoogleDocsFeed> done) override
    {
        return m_client.fetchDocList(folderId, std::move(done));
    }
    CallHandle insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry, GoogleDocsDone<GoogleDocsEntry> done) override
    {
        return m_client.insertEntry(feedURL, entry, std::move(done));
    }
    CallHandle updateEntry(const GoogleDocsEntry& entry, GoogleDocsDone<GoogleDocsEntry> done) override
    {
        return m_client.updateEntry(entry, std::move(done));
    }
    CallHandle deleteResource(const QUrl& url, const QString& etag, GoogleDocsDone<void> done) override
    {
        return m_client.deleteResource(url, etag, std::move(done));
    }
    CallHandle fetchFile(const QUrl& url, const QString& targetPath, clients::GoogleDocsProgress progress,
                         GoogleDocsDone<void> done) override
    {
        return m_client.fetchFile(url, targetPath, std::move(progress), std::move(done));
    }

private:
    clients::GoogleDocsClient m_client;
    bool m_set = false;
    QString m_login;
    QString m_password;
};

} // namespace

std::unique_ptr<DocListService> makeClientDocListService(const clients::GoogleDocsClient::Endpoints& endpoints,
                                                         const QString& userAgent)
{
    return std::make_unique<ClientDocListService>(endpoints, userAgent);
}

DocListService& sharedDocsService()
{
    static ClientDocListService* service = new ClientDocListService;
    return *service;
}

} // namespace gdocs
