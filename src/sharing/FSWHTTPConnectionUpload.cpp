// Uploads from the library page's form: the body goes to a file as it arrives and becomes a
// document once it is complete.
#include "app/Entities.h"
#include "app/Notifications.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Paths.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/UploadReceiver.h"

// Every POST starts afresh; an upload still unfinished from before removes its file.
bool FSWHTTPConnection::supportsPOST(const QString&, quint64)
{
    upload_ = std::make_unique<UploadReceiver>(foundation::temporaryDirectory(), foundation::documentsDirectory());
    return true;
}

void FSWHTTPConnection::processPostDataChunk(const QByteArray& chunk)
{
    if (upload_)
        upload_->processChunk(chunk);
}

void FSWHTTPConnection::completeUpload()
{
    const std::unique_ptr<UploadReceiver> upload = std::move(upload_);
    auto finished = upload->finish();
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!finished)
        return;
    if (!context) {
        QFile::remove(finished->path);
        return;
    }
    auto* attachment = context->insertNewObject<Attachment>();
    attachment->setChecked(true);
    attachment->setName(finished->name);
    attachment->setOrderedBy(0);
    attachment->setCreated(finished->created);
    attachment->setExt(finished->ext);
    saveOrExit(*context);
    // The connection's list is fetched again at its next use, the new document first.
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    prepareThumbnail(*delegate, attachment->objectID(), finished->path);
}

namespace {

bool isPictureExt(const QString& ext)
{
    static const QStringList pictures{"jpg", "gif", "tif", "tiff", "jpeg", "bmp", "png"};
    return pictures.contains(ext);
}

} // namespace

// The page the browser loads next asks for this thumbnail at once: it is made on a worker
// meanwhile, so that the server does not decode the picture while other requests wait.
void FSWHTTPConnection::prepareThumbnail(TessadriveAppDelegate& delegate, const store::ObjectID& id, const QString& path)
{
    if (!isPictureExt(QFileInfo(path).suffix()))
        return;
    foundation::runInBackground(
        &delegate, [path] { return ImageToDataTransformer::transformedValue(readThumbnail(path)); },
        [delegatePointer = &delegate, id](const QByteArray& data) {
            store::ManagedObjectContext* context = delegatePointer->managedObjectContext();
            if (!context)
                return;
            const auto object = context->existingObjectWithID(id);
            auto* attachment = object ? static_cast<Attachment*>(*object) : nullptr;
            // A request may have made it first, or the document may be gone.
            if (data.isEmpty() || !attachment || attachment->isDeleted() || !attachment->thumbnailImage().isNull())
                return;
            attachment->setThumbnailImageData(data);
            saveOrExit(*context);
        });
}
