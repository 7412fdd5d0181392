#pragma once
// What the web-sharing server reads of the running program at every request: the store's
// context, which documents are shared, the photo albums and the album a browser opened last.
// The application delegate is the one source of the process; the server's connections find it
// here, so that serving a page needs no screen.
#include "platform/foundation/Background.h"
#include "platform/media/Asset.h"

#include <QList>

namespace store {
class ManagedObjectContext;
}

class ShareSource {
public:
    // The source of the process while it lives; nullptr before and after.
    static ShareSource* sharedSource();

    virtual ~ShareSource();
    ShareSource(const ShareSource&) = delete;
    ShareSource& operator=(const ShareSource&) = delete;

    // The store's context; nullptr when no store could be opened.
    virtual store::ManagedObjectContext* managedObjectContext() = 0;
    // The web-sharing mode: 0 every document, 1 the checked documents, 2 the photo library.
    virtual int iSharedAllFiles() const = 0;
    // The photo albums, as far as they have arrived (empty at the first call, which starts the
    // enumeration).
    virtual const QList<media::AssetsGroup>& assetGroups() = 0;
    // The photos of the album the web server shows.
    virtual const QList<media::Asset>& assets() const = 0;
    virtual void setAssets(const QList<media::Asset>& assets) = 0;

    // Work handed back to the main thread for this source is dropped once the source is gone.
    const foundation::ReceiverGuard& receiverGuard() const { return m_receiverGuard; }

protected:
    // The newest source made is the shared one.
    ShareSource();

private:
    foundation::ReceiverGuard m_receiverGuard;
};
