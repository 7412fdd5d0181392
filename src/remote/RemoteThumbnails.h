#pragma once
// The small pictures a service draws of its files, for the rows of a remote browser: fetched
// once per file through the backend, kept in the application's thumbnail cache as pictures of
// 40 points on their longer side, under the account and the file's address together, so that
// two accounts holding the same path never show each other's pictures. While one is on its
// way its key holds the "Loading" placeholder; one that fails, or arrives as no picture,
// leaves the placeholder, so the row keeps its type icon and asks no more until the cache is
// emptied.
#include "core/ThumbnailCaches.h"
#include "remote/RemoteBackend.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace remote {

class RemoteThumbnails : public QObject {
    Q_OBJECT
public:
    // `cache` outlives this object (the application delegate's cachedImages); `accountKey`
    // names the account (its record's identity).
    RemoteThumbnails(QHash<QString, CachedThumbnail>& cache, QString accountKey, QObject* parent = nullptr);
    // Requests still on their way are cancelled, their files and placeholders removed, so a
    // later browser of the account asks again.
    ~RemoteThumbnails() override;

    // The picture of the file at `address`, or a null image while there is none: the first
    // ask starts its request through `backend`.
    graphics::Image cachedImageForFile(Backend& backend, const QString& address);
    // The same for a service that is no remote::Backend: `fetch` starts the request that writes
    // the picture whole at the local path it is given (none: the service draws no pictures).
    using Fetch = std::function<std::unique_ptr<Request>(const QString& localPath, Done<void> done)>;
    graphics::Image cachedImageForFile(const Fetch& fetch, const QString& address);

    // The key a picture is kept under.
    static QString cacheKey(const QString& accountKey, const QString& address);

signals:
    // A picture arrived (kTableUpdateDataNotification is posted too).
    void arrived(const QString& address);

private:
    void didArrive(const QString& key, const QString& address, const QString& localPath, bool ok);

    QHash<QString, CachedThumbnail>& m_cache;
    QString m_accountKey;
    struct Pending {
        std::shared_ptr<Request> request;
        QString localPath;
    };
    QHash<QString, Pending> m_requests;
};

} // namespace remote
