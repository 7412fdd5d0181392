/*
 * Turns what a browser was opened with into a list of upload items, and hands a fetched file to
 * the library as a new record. Each uploadItemFor overload works out a name and a path and checks
 * the disk, and generateUploadList picks one source and runs the matching overload over it. A
 * source that cannot be read still yields an item, with a reason and no path, so the list keeps
 * its length and order.
 */
#include "remote/RemoteLibrary.h"

#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/FetchRequest.h"

#include <QFileInfo>

using foundation::localizedString;

namespace remote {

namespace {

// Keeps the name so that the failure can be told apart from others, and fills the last field,
// which readable items leave empty.
UploadItem unreadable(const QString& name, const char* why)
{
    return UploadItem{name, QString(), QByteArray(), localizedString(QString::fromLatin1(why))};
}

} // namespace

UploadItem uploadItemFor(const Attachment& document)
{
    const QString name = MyStringsExp::getFileNameForAttachment(document);
    const QString path = MyStringsExp::getFilePathForAttachment(document);
    if (!QFileInfo(path).isFile())
        return unreadable(name, "The document's file is missing.");
    return UploadItem{name, path, QByteArray(), QString()};
}

UploadItem uploadItemFor(const media::Asset& asset)
{
    const std::optional<QString> extension = media::assetURLExtension(asset);
    const QString stem = MyStringsExp::dateAsStringFor(asset);
    // Tested before the path, because the name cannot be completed without the extension: the
    // failed item carries the date stem alone.
    if (!extension)
        return unreadable(stem, "The photo's address does not name its file type.");
    const QString name = stem + QLatin1Char('.') + extension->toLower();
    const QString path = asset.filePath();
    if (path.isEmpty() || asset.defaultRepresentation().size() <= 0 || !QFileInfo(path).isFile())
        return unreadable(name, "The photo's file cannot be read.");
    return UploadItem{name, path, QByteArray(), QString()};
}

UploadItem uploadItemFor(const media::MediaItem& item)
{
    const QString path = item.filePath();
    const QString name = item.title() + QLatin1Char('.') + QFileInfo(item.assetURL().path()).suffix().toLower();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return unreadable(name, "This item has no file that can be copied.");
    return UploadItem{name, path, QByteArray(), QString()};
}

std::optional<QList<UploadItem>> generateUploadList(store::ManagedObjectContext& context, const UploadSources& sources)
{
    QList<UploadItem> items;
    // The order of these tests is the precedence: media item, photo, album selection, attachment.
    // The first one set returns, so the checked documents are fetched when none is set.
    if (sources.mediaItem) {
        items.append(uploadItemFor(*sources.mediaItem));
        return items;
    }
    if (sources.photoEntry) {
        items.append(uploadItemFor(*sources.photoEntry));
        return items;
    }
    if (sources.arraySelectedPhotos) {
        for (const auto& chosen : *sources.arraySelectedPhotos)
            items.append(std::visit([](const auto& one) { return uploadItemFor(one); }, chosen));
        return items;
    }
    if (sources.attachment) {
        items.append(uploadItemFor(*sources.attachment));
        return items;
    }
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    request.sortDescriptors = {store::SortDescriptor{QStringLiteral("orderedBy"), true}};
    for (Attachment* document : fetchOrExit<Attachment>(context, request))
        items.append(uploadItemFor(*document));
    // Here an empty result becomes nullopt, while an empty album selection above returns a list
    // with no items.
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

Result<void> enterDownloadedFile(store::ManagedObjectContext& context, const QString& localPath, const Entry& entry,
                                 Folder* folder)
{
    // The name only names the record: the library gives the file its own name.
    const QString remoteName = entry.displayName();
    // The last dot splits the name, and a dot in first place does not count: "a.tar.GZ" gives
    // "a.tar" and "gz", while ".profile" stays whole with an empty extension.
    const qsizetype dot = remoteName.lastIndexOf(QLatin1Char('.'));
    const QString name = dot > 0 ? remoteName.left(dot) : remoteName;
    const QString ext = dot > 0 ? remoteName.mid(dot + 1).toLower() : QString();
    auto added = moveFileIntoLibrary(context, localPath, name, ext, folder);
    if (!added)
        return std::unexpected(Failure{added.error().message});
    return {};
}

} // namespace remote
