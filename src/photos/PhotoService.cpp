/*
 * Puts clients::PicasaClient behind the PhotoService interface. Requests go straight through, with
 * their callbacks moved along and the client's call handed back, so the caller owns the request
 * and ends it by dropping the handle. The state added here is the last account set, which keeps a
 * repeated sign-in from reaching the client. Instances are made either as the shared one or with
 * their own endpoints.
 */
#include "photos/PhotoService.h"

namespace photos {

namespace {

class ClientPhotoService final : public PhotoService {
public:
    // Takes over the client and sets the user agent before a request can be made through this
    // object.
    explicit ClientPhotoService(std::unique_ptr<clients::PicasaClient> client)
        : m_client(std::move(client))
    {
        m_client->setUserAgent(kPhotosUserAgent);
    }

    void setUserCredentials(const QString& login, const QString& password) override
    {
        // The client forgets its token on every change; the same account signs in once.
        if (m_set && login == m_login && password == m_password)
            return;
        m_set = true;
        m_login = login;
        m_password = password;
        m_client->setUserCredentials(login, password);
    }
    QUrl userFeedURL(const QString& login) const override { return m_client->userFeedURL(login); }
    CallHandle fetchFeed(const QUrl& feedURL, PhotoDone<PicasaFeed> done) override
    {
        return m_client->fetchFeed(feedURL, std::move(done));
    }
    CallHandle searchPhotos(const QString& text, PhotoDone<PicasaFeed> done) override
    {
        return m_client->searchPhotos(text, std::move(done));
    }
    CallHandle insertAlbum(const QUrl& postLink, const PicasaEntry& album, PhotoDone<PicasaEntry> done) override
    {
        return m_client->insertAlbum(postLink, album, std::move(done));
    }
    CallHandle updateEntry(const PicasaEntry& entry, PhotoDone<PicasaEntry> done) override
    {
        return m_client->updateEntry(entry, std::move(done));
    }
    CallHandle deleteEntry(const PicasaEntry& entry, PhotoDone<void> done) override
    {
        return m_client->deleteEntry(entry, std::move(done));
    }
    CallHandle uploadMedia(const PicasaUpload& upload, GDataProgress progress, PhotoDone<PicasaEntry> done) override
    {
        return m_client->uploadMedia(upload, std::move(progress), std::move(done));
    }
    CallHandle fetchFile(const QUrl& url, const QString& targetPath, GDataProgress progress,
                         PhotoDone<void> done) override
    {
        return m_client->fetchFile(url, targetPath, std::move(progress), std::move(done));
    }
    CallHandle requestHeadersForURL(const QUrl& url, PhotoDone<foundation::HTTPHeaderFields> done) override
    {
        return m_client->requestHeadersForURL(url, std::move(done));
    }

private:
    std::unique_ptr<clients::PicasaClient> m_client;
    // Tells that an account was set at all: without it, a first call with two empty strings would
    // match the empty members and never reach the client.
    bool m_set = false;
    QString m_login;
    QString m_password;
};

} // namespace

std::unique_ptr<PhotoService> makeClientPhotoService(const clients::PicasaClient::Endpoints& endpoints)
{
    return std::make_unique<ClientPhotoService>(std::make_unique<clients::PicasaClient>(endpoints));
}

PhotoService& sharedPhotosService()
{
    // Held by a pointer, so no destructor runs at program exit; the static is initialised once,
    // even with several threads calling.
    static ClientPhotoService* service = new ClientPhotoService(std::make_unique<clients::PicasaClient>());
    return *service;
}

} // namespace photos
