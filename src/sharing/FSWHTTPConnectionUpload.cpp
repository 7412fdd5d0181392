// Uploads from the library page's form: the body goes to a file as it arrives and becomes a
// document once it is complete.
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/ShareSource.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Paths.h"
#include "sharing/FSWHTTPConnection.h"
#include "sharing/FormGuard.h"
#include "sharing/UploadReceiver.h"

// Every POST starts afresh; an upload still unfinished from before removes its file. Only the
// share's own forms post here: the form token is in their address, and a browser names the
// share as where they come from. A POST that another site had a visitor's browser send stops
// here, before a byte of its body is read.
bool FSWHTTPConnection::supportsPOST(const QString& target, quint64)
{
    upload_.reset();
    if (!FormGuard::comesFromTheShare(request()) || !FormGuard::carriesToken(target, formToken_)) {
        refusePOSTWith(403);
        return false;
    }
    upload_ = std::make_unique<UploadReceiver>(foundation::temporaryDirectory(), foundation::documentsDirectory());
    return true;
}

void FSWHTTPConnection::processPostDataChunk(const QByteArray& chunk)
{
    if (upload_)
        upload_->processChunk(chunk);
}

std::optional<UploadError> FSWHTTPConnection::completeUpload()
{
    const std::unique_ptr<UploadReceiver> upload = std::move(upload_);
    auto finished = upload->finish();
    if (!finished)
        return finished.error();
    ShareSource* delegate = ShareSource::sharedSource();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context) {
        QFile::remove(finished->path);
        return UploadError{500, QStringLiteral("There is no library to put the file into.")};
    }
    // The receiver named the file; the library takes it as it is, unless another document
    // holds its second.
    const auto adopted = adoptReceivedFile(*context, {finished->path, finished->name, finished->ext, finished->created});
    if (!adopted)
        return UploadError{500, adopted.error().message};
    Attachment* attachment = *adopted;
    // The connection's list is fetched again at its next use, the new document first.
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
    // The page the browser loads next asks for the thumbnail at once: it is made meanwhile.
    if (MyStringsExp::isImageExt(finished->ext))
        makeThumbnail(*delegate, attachment->objectID(), MyStringsExp::getFilePathForAttachment(*attachment),
                      [](const QByteArray&) {});
    return std::nullopt;
}
