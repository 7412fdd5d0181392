#include "remote/RemoteThumbnails.h"

#include "core/Notifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>

namespace remote {

RemoteThumbnails::RemoteThumbnails(QHash<QString, CachedThumbnail>& cache, QString accountKey, QObject* parent)
    : QObject(parent)
    , m_cache(cache)
    , m_accountKey(std::move(accountKey))
{
}

RemoteThumbnails::~RemoteThumbnails()
{
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        it->request.reset();
        QFile::remove(it->localPath);
        const auto cached = m_cache.constFind(it.key());
        if (cached != m_cache.cend() && std::holds_alternative<QString>(*cached))
            m_cache.remove(it.key());
    }
}

QString RemoteThumbnails::cacheKey(const QString& accountKey, const QString& address)
{
    // Library files are cached under their absolute paths: this key never starts with "/".
    return QStringLiteral("remote:%1:%2").arg(accountKey, address);
}

graphics::Image RemoteThumbnails::cachedImageForFile(Backend& backend, const QString& address)
{
    return cachedImageForFile(
        [&backend, address](const QString& localPath, Done<void> done) {
            return backend.thumbnail(address, localPath, std::move(done));
        },
        address);
}

graphics::Image RemoteThumbnails::cachedImageForFile(const Fetch& fetch, const QString& address)
{
    const QString key = cacheKey(m_accountKey, address);
    if (const auto it = m_cache.constFind(key); it != m_cache.cend()) {
        if (const auto* image = std::get_if<graphics::Image>(&*it))
            return *image;
        return {};
    }
    // A name of its own in the home's temporary folder: several pictures are on their way at
    // once, and nothing the server says goes into the name.
    const QString folder = foundation::temporaryDirectory();
    QDir().mkpath(folder);
    QTemporaryFile file(folder + QStringLiteral("/thumbnail-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    const QString localPath = file.fileName();
    file.close();
    m_cache.insert(key, LoadingPlaceholder);
    std::unique_ptr<Request> request = fetch(localPath, [this, key, address, localPath](Result<void> result) {
        didArrive(key, address, localPath, result.has_value());
    });
    if (!request) {
        // The service draws no pictures: the placeholder stays, so none is asked for again.
        QFile::remove(localPath);
        return {};
    }
    m_requests.insert(key, Pending{std::move(request), localPath});
    return {};
}

void RemoteThumbnails::didArrive(const QString& key, const QString& address, const QString& localPath, bool ok)
{
    // The request may be on the stack of its own callback: let it go on a later turn.
    if (std::shared_ptr<Request> done = m_requests.take(key).request)
        QTimer::singleShot(0, this, [done] {});
    const graphics::Image picture = ok ? graphics::Image::imageWithContentsOfFile(localPath) : graphics::Image();
    QFile::remove(localPath);
    // No picture (nothing to scale by): the placeholder stays and the row keeps its icon.
    if (picture.isNull() || picture.size().isEmpty())
        return;
    m_cache.insert(key, thumbnailOfImage(picture, kFileThumbnailSide));
    emit arrived(address);
    foundation::NotificationCenter::defaultCenter().post(kTableUpdateDataNotification);
}

} // namespace remote
