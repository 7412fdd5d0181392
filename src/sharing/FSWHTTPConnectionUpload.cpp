// Uploads from the library page's form: the body goes to a file as it arrives and becomes a
// document once it is complete.
#include "app/Entities.h"
#include "app/Notifications.h"
#include "app/StoreFailure.h"
#include "app/TessadriveAppDelegate.h"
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
}
