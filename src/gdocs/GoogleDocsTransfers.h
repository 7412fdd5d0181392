#pragma once
// What the Google Docs browser sends and takes: a library document or a photo uploaded as it
// is, for text recognition or for translation; a remote document exported as "doc" and uploaded
// again for translation; and "Download As", an entry exported in a format of its kind (or its
// stored file) into the library.
//
// The service converts, recognises and translates on upload: this side only picks the upload's
// type, kind and query. Every file that goes or comes passes through a work file of the home's
// temporary folder that is this transfer's alone (a name made from a remote title would let the
// title choose the path, and two transfers share it); each goes once its transfer has ended,
// whatever way it ended, unless the library took it as a new document.
//
// The busy alert is the application's: an upload moves its bar, a download writes the bytes
// received so far into its line of text. A download always ends with the alert down, and with a
// new document or a message and nothing left behind.
#include "core/MyStringsExpPaths.h"
#include "gdocs/GoogleDocsBrowserModel.h"
#include "platform/media/Asset.h"

#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class Attachment;
class Folder;
namespace ui {
class AlertViewDelegate;
}

namespace gdocs {

// The type an upload goes as and the kind of the entry it makes, by the file's extension (any
// case); none for an extension the service does not take.
struct UploadType {
    QString mimeType;
    QString entryClass;
};
std::optional<UploadType> getMIMEType(const QString& extension);

// Where the image editor leaves the picture whose text the service is to read; the upload reads
// it and leaves it there.
using MyStringsExp::tempOCRImagePath;

// The library's name and extension for a downloaded file: "/" in the name replaced, the
// extension after the last dot (of the part after the last "/") lower-cased, the dots before it
// kept.
struct DownloadedName {
    QString name;
    QString ext;
};
DownloadedName downloadedName(const QString& fileName);

class GoogleDocsTransfers : public QObject, public TransferActions {
    Q_OBJECT
public:
    // What the browser was opened with, read when a transfer starts (a document deleted meanwhile
    // reads as none).
    struct Sources {
        // The service signed in with the account.
        std::function<DocListService&()> service;
        std::function<Attachment*()> attachment;
        std::function<Folder*()> folder;
        std::optional<media::Asset> photoEntry;
        // Told of the busy alert's Cancel; not owned.
        ui::AlertViewDelegate* alertDelegate = nullptr;
    };

    // `model` outlives this object.
    GoogleDocsTransfers(GoogleDocsBrowserModel& model, Sources sources, QObject* parent = nullptr);
    // Stops what is in flight; its work files go.
    ~GoogleDocsTransfers() override;

    // The queue's transfers.
    void uploadFileAtPath(Done done) override;
    void downloadDocument(Done done) override;
    void translateDocument(Done done) override;

    // "Download As": the entry into the browser's library folder, outside the queue.
    void downloadDocument(const GoogleDocsEntry& entry, const QString& exportFormat);

    // Downloads still running.
    int downloadsInFlight() const { return int(m_downloads.size()); }

private:
    struct WorkFile;
    struct Download;

    // An upload of a file of ours: its progress moves the bar; the new entry becomes importDoc.
    void upload(const GoogleDocsUpload& request, std::shared_ptr<WorkFile> work, Done done);
    void exportDocument(const QString& format);
    void exportSpreadsheet(const QString& format);
    void downloadFile(bool isPdf);
    // The fetch of `url` into a fresh work file, which becomes the document named `fileName`.
    void fetchIntoLibrary(const QUrl& url, const QString& fileName, DocListService& service,
                          std::unique_ptr<DocListService> ownService = nullptr);
    void downloadEnded(Download* download, clients::GoogleDocsResult<void> result);
    void forget(Download* download);
    // Tells that the entry has nothing to download.
    std::optional<QUrl> contentSource(const GoogleDocsEntry& entry);

    GoogleDocsBrowserModel& m_model;
    Sources m_sources;
    // The upload in flight (action 3 or 8), the export of action 7, and the work files between
    // them.
    CallHandle m_upload;
    CallHandle m_export;
    std::shared_ptr<WorkFile> m_uploadWork;
    std::shared_ptr<WorkFile> m_translation;
    std::list<std::unique_ptr<Download>> m_downloads;
};

} // namespace gdocs
