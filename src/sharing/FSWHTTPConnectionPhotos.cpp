// The photo library's pages of mode 2. The album opened last, by any browser, is the delegate's
// list of items, and indices in forms and addresses count in it.
#include "core/ShareSource.h"
#include "platform/foundation/Background.h"
#include "sharing/DavResponses.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/PhotoPages.h"
#include "sharing/ShareResponses.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>

using httpserver::HTTPResponse;

namespace {

const QList<media::Asset> kNoItems;

const QList<media::Asset>& currentItems()
{
    const ShareSource* delegate = ShareSource::sharedSource();
    return delegate ? delegate->assets() : kNoItems;
}

std::unique_ptr<HTTPResponse> page(const QByteArray& bytes) { return ShareResponses::page(bytes); }

std::unique_ptr<HTTPResponse> albumListPage(const QString& action)
{
    ShareSource* delegate = ShareSource::sharedSource();
    return page(photopages::albumListPage(delegate ? delegate->assetGroups() : QList<media::AssetsGroup>(), action));
}

// Makes the album's thumbnails on a few workers, in page order, so that the page's image
// requests find them made rather than decode on the main thread. Opening another album ends
// the walks through the last one.
void makeThumbnailsAhead(const QList<media::Asset>& items)
{
    static std::atomic<quint64> generation{0};
    static foundation::ReceiverGuard guard;
    const quint64 mine = ++generation;
    const qsizetype walks = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    for (qsizetype first = 0; first < walks; ++first)
        foundation::runInBackground(
            guard,
            [items, mine, first, walks] {
                for (qsizetype i = first; i < items.size() && generation.load() == mine; i += walks)
                    (void)items[i].thumbnail();
            },
            [] {});
}

// The album's items, newest first, become the current ones.
void preparePhotosFor(const media::AssetsGroup& group)
{
    QList<media::Asset> items;
    group.enumerateAssetsUsingBlock([&](const media::Asset* asset, qsizetype, bool&) {
        if (asset)
            items.append(*asset);
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const media::Asset& a, const media::Asset& b) { return a.date() > b.date(); });
    if (ShareSource* delegate = ShareSource::sharedSource())
        delegate->setAssets(items);
    makeThumbnailsAhead(items);
}

std::unique_ptr<HTTPResponse> httpResponseForGroupID(const QString& identifier, const QString& action)
{
    ShareSource* delegate = ShareSource::sharedSource();
    if (!delegate)
        return nullptr;
    for (const media::AssetsGroup& group : delegate->assetGroups()) {
        if (group.persistentID() == identifier) {
            preparePhotosFor(group);
            return page(photopages::albumPage(currentItems(), action));
        }
    }
    return nullptr;
}

std::optional<qsizetype> currentIndex(QStringView text)
{
    const std::optional<qsizetype> index = photopages::leadingIndex(text);
    return index && *index < currentItems().size() ? index : std::nullopt;
}

std::unique_ptr<HTTPResponse> httpResponseForAssetNum(QStringView text, const QString& action)
{
    const std::optional<qsizetype> index = currentIndex(text);
    return index ? page(photopages::itemPage(currentItems(), *index, action)) : nullptr;
}

// The item's file as it is stored, read in pieces: a video may be larger than memory.
std::unique_ptr<HTTPResponse> httpResponseForAsset(QStringView text)
{
    const std::optional<qsizetype> index = currentIndex(text);
    return index ? ShareResponses::file(currentItems()[*index].filePath()) : nullptr;
}

std::unique_ptr<HTTPResponse> thumbnailResponse(QStringView text, const QString& action)
{
    const std::optional<qsizetype> index = currentIndex(text);
    if (!index)
        return albumListPage(action);
    return ShareResponses::image(photopages::jpegData(currentItems()[*index].thumbnail()), "image/jpeg");
}

} // namespace

std::unique_ptr<HTTPResponse> FSWHTTPConnection::photoLibHttpResponseForMethod(const QString& target)
{
    static const QString thumbnails = QStringLiteral("/thumbnail/");
    if (target.size() <= 1)
        return albumListPage(formAction());
    const QString path = QUrl(target).path();
    const QString last = path.section(QLatin1Char('/'), -1);
    if (photopages::kNavigationImages.contains(last))
        return ShareResponses::image(photopages::navigationImage(last), "image/gif");
    if (target.startsWith(thumbnails))
        return thumbnailResponse(QStringView(target).mid(thumbnails.size()), formAction());
    // The files the WebDAV listing names are fetched by the same names.
    // Not read as an index either: "/100APPLE/..." would name item 100.
    if (const QString cameraFile = dav::cameraFolderPath(target); !cameraFile.isEmpty())
        return QFileInfo(cameraFile).isFile() ? ShareResponses::file(cameraFile) : nullptr;
    return httpResponseForAsset(QStringView(target).mid(1));
}

std::unique_ptr<HTTPResponse> FSWHTTPConnection::photoLibCommandResponse(const QByteArray& command)
{
    if (command.startsWith("chgg=")) {
        static const QRegularExpression lineBreaksAtEnds(QStringLiteral("^[\\r\\n]+|[\\r\\n]+$"));
        const QString text = QUrl::fromPercentEncoding(command).remove(lineBreaksAtEnds);
        return httpResponseForGroupID(text.mid(5), formAction());
    }
    if (command.startsWith("shwa="))
        return httpResponseForAssetNum(QString::fromUtf8(command.mid(5)), formAction());
    return nullptr;
}
