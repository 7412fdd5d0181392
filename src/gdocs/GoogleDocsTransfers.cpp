/*
 * Runs uploads, translations and downloads as asynchronous calls on a signed-in service, each held
 * by a handle until its callback retires it. Queue steps end through their done callback:
 * std::nullopt for success, an empty string for nothing to do, else a message. A translation needs
 * downloadDocument to finish first, as it leaves the exported file in m_translation for
 * translateDocument to upload. Downloads outside the queue live in m_downloads, pass through
 * fetchIntoLibrary and downloadEnded, and leave by forget. The model's importDoc carries the entry
 * between steps.
 */
#include "gdocs/GoogleDocsTransfers.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/SettingsKeysLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include <array>

using foundation::filledFormat;
using foundation::localizedString;

namespace gdocs {

namespace {

// Plain literals let the table be constexpr; getMIMEType turns them into QStrings on a match. The
// array's length is written out, so an added row does not compile until it is raised, and a
// removed one leaves null pointers at the end until it is lowered.
struct TypeRow {
    const char* extension;
    const char* mimeType;
    const char* entryClass;
};

// First match wins. "csv" goes as a document, not a spreadsheet; the flash-card export as
// tab-separated values.
constexpr std::array<TypeRow, 27> kUploadTypes{{
    {"csv", "text/csv", "document"},
    {"doc", "application/msword", "document"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "document"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet", "spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text", "document"},
    {"pps", "application/vnd.ms-powerpoint", "presentation"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow", "presentation"},
    {"ppt", "application/vnd.ms-powerpoint", "presentation"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", "presentation"},
    {"rtf", "application/rtf", "document"},
    {"sxw", "application/vnd.sun.xml.writer", "document"},
    {"txt", "text/plain", "document"},
    {"xls", "application/vnd.ms-excel", "spreadsheet"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "spreadsheet"},
    {"jpg", "image/jpeg", "document"},
    {"jpeg", "image/jpeg", "document"},
    {"png", "image/png", "document"},
    {"bmp", "image/bmp", "document"},
    {"tif", "image/tif", "document"},
    {"tiff", "image/tif", "document"},
    {"gif", "image/gif", "document"},
    {"html", "text/html", "document"},
    {"htm", "text/html", "document"},
    {"tsv", "text/tab-separated-values", "document"},
    {"tab", "text/tab-separated-values", "document"},
    {"xcards", "text/tab-separated-values", "document"},
    {"pdf", "application/pdf", "pdf"},
}};

// The export of a remote document for translation goes up again under this name.
const QString kTranslationSlug = QStringLiteral("TempTranslate.doc");
// Camera photos go smaller, at this quality.
constexpr int kJpegQuality = 80;
// One mebibyte, the most of a photo held in memory at a time while it is copied to its work file.
constexpr qint64 kAssetChunk = 1 << 20;

QString setting(const QString& key) { return foundation::UserDefaults::standardUserDefaults().stringForKey(key); }

// Made to nest with the next: uploadError(cannotRead("a.doc")) reads "Upload Error: cannot read
// file a.doc".
QString cannotRead(const QString& path) { return filledFormat(QStringLiteral("cannot read file %@"), {path}); }
QString uploadError(const QString& reason) { return filledFormat(QStringLiteral("Upload Error: %@"), {reason}); }

// Opening the file proves the permission to read it, which isFile alone does not; the QFile closes
// it again on return.
bool isReadableFile(const QString& path)
{
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
}

TessadriveAlert& alert() { return TessadriveAlert::sharedTessadriveAlert(); }

} // namespace

// Compares in lower case, so "XLSX" finds the "xlsx" row and gives a spreadsheet; a row added with
// capitals in its extension would never match.
std::optional<UploadType> getMIMEType(const QString& extension)
{
    const QString ext = extension.toLower();
    for (const TypeRow& row : kUploadTypes)
        if (ext == QLatin1String(row.extension))
            return UploadType{QString::fromLatin1(row.mimeType), QString::fromLatin1(row.entryClass)};
    return std::nullopt;
}


DownloadedName downloadedName(const QString& fileName)
{
    // An extension is a dot's in the title's last "/"-separated part, not before it.
    QString name = fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Looked up in the original title but used on the changed one, which works because the
    // replacement is character for character. "a/b.TXT" gives "a_b" and "txt". In "v1.2/readme"
    // the last dot stands before the slash, so the result is "v1.2_readme" without an extension;
    // ".profile" has its dot at 0 and stays whole too.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot < fileName.lastIndexOf(QLatin1Char('/')))
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1).toLower()};
}

// A file of the home's temporary folder (on the library's file system, so the library takes it
// by a rename) that goes with the last reference to it unless something took it.
struct GoogleDocsTransfers::WorkFile {
    // While this is set the destructor deletes the file; clearing it gives up ownership.
    QString path;
    ~WorkFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
    // Returns null when the file cannot be created, which callers must test. The file is created
    // here and not just named, so that its name stays taken until the transfer writes to it.
    static std::shared_ptr<WorkFile> make(const QString& suffix)
    {
        const QString folder = foundation::temporaryDirectory();
        QDir().mkpath(folder);
        QTemporaryFile file(folder + QStringLiteral("/gdocs-XXXXXX") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
        // Otherwise the QTemporaryFile would delete the file at the end of this function; from
        // here on the WorkFile does it.
        file.setAutoRemove(false);
        if (!file.open())
            return nullptr;
        auto work = std::make_shared<WorkFile>();
        work->path = file.fileName();
        return work;
    }
};

// One running call of a "Download As": either a spreadsheet sign-in, which fills only the call, or
// a fetch, which fills the rest as well. Members are destroyed in reverse order, so the call goes
// before the service that made it, and both before the file being written. Keep that order when
// adding fields.
struct GoogleDocsTransfers::Download {
    QString fileName;
    QUrl url;
    std::optional<qint64> quotaBytesUsed;
    std::shared_ptr<WorkFile> work;
    // A spreadsheet's own signed-in service, kept until its fetch has ended.
    std::unique_ptr<DocListService> spreadsheets;
    CallHandle call;
};

GoogleDocsTransfers::GoogleDocsTransfers(GoogleDocsBrowserModel& model, Sources sources, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_sources(std::move(sources))
{
}

GoogleDocsTransfers::~GoogleDocsTransfers()
{
    // The calls go before the files they write.
    m_upload.reset();
    // Only the handles are dropped in this body; the work files follow when the members are
    // destroyed after it.
    m_export.reset();
    for (auto& download : m_downloads)
        download->call.reset();
}

// Uploads.

void GoogleDocsTransfers::uploadFileAtPath(Done done)
{
    // Works in three stages: find the source's path and title, prepare the bytes to send in
    // sendPath, then fill the request for the mode. A work file made on the way is held by the
    // local pointer, so each early return deletes it. In OCR mode the source gives only the names,
    // and the bytes come from the editor's picture.
    const Mode mode = m_model.mode();
    const bool readsSource = mode != Mode::OCR;
    QString path;  // names the upload in messages and gives its slug and extension
    QString title;
    QString sendPath;
    std::shared_ptr<WorkFile> work;
    if (m_sources.photoEntry) {
        const media::Asset& asset = *m_sources.photoEntry;
        const media::AssetRepresentation representation = asset.defaultRepresentation();
        const std::optional<QString> ext = media::assetURLExtension(asset);
        title = MyStringsExp::dateAsStringFor(asset);
        if (ext && !ext->isEmpty())
            title += QLatin1Char('.') + ext->toLower();
        // A photo has no file of its own here, so its dated title, such as one ending in ".jpg",
        // stands in for the path and later yields the slug and the extension.
        path = title;
        if (readsSource) {
            // Without its type, or without bytes, the photo cannot go.
            if (!ext || ext->isEmpty() || representation.size() <= 0) {
                // Without an extension the title says too little about the photo, so the message
                // names its address instead.
                done(uploadError(cannotRead(ext ? path : representation.url().toString())));
                return;
            }
            work = WorkFile::make(ext->toLower());
            QFile out(work ? work->path : QString());
            bool copied = work && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QByteArray buffer(int(std::min(kAssetChunk, representation.size())), Qt::Uninitialized);
            // A photo of 2.5 MiB is copied in reads of 1, 1 and 0.5 MiB. A read of 0 bytes counts
            // as a failure, since the offset would otherwise stand still and the loop never end;
            // so does a short write.
            for (qint64 offset = 0; copied && offset < representation.size();) {
                const auto read = representation.getBytes(buffer.data(), offset,
                                                          std::min<qint64>(buffer.size(), representation.size() - offset));
                copied = read && *read > 0 && out.write(buffer.constData(), *read) == *read;
                if (copied)
                    offset += *read;
            }
            // Buffered bytes may meet a full disk only now, and close() reports nothing, so the
            // flush is what confirms the copy.
            copied = copied && out.flush();
            out.close();
            if (!copied) {
                done(uploadError(cannotRead(path)));
                return;
            }
            sendPath = work->path;
        }
    } else if (const Attachment* document = m_sources.attachment ? m_sources.attachment() : nullptr) {
        path = MyStringsExp::getFilePathForAttachment(*document);
        title = document->name();
    } else {
        // Nothing to send (the document went meanwhile): the queue ends without a word.
        done(QString());
        return;
    }

    const QString ext = QFileInfo(path).suffix().toLower();
    // What the service reads text from is always the editor's JPEG.
    const std::optional<UploadType> type = getMIMEType(mode == Mode::OCR ? QStringLiteral("jpg") : ext);
    // In OCR mode the type is found whatever the source is called; otherwise an extension outside
    // the table, such as "zip", ends the upload here.
    if (!type) {
        done(uploadError(filledFormat(QStringLiteral("need MIME type for file %@"), {path})));
        return;
    }

    // Photos are left out because their bytes were already copied unchanged above. A library JPEG
    // is encoded again into a work file, while other types are sent from the library's own file.
    if (readsSource && !m_sources.photoEntry) {
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
            QImageReader reader(path);
            // Turns the pixels as the file's orientation tag says, because the QImage written
            // below does not carry the tag and the picture would arrive on its side.
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            // An unreadable image and a work file that cannot be made both leave this null, and
            // both end in the same message below.
            work = image.isNull() ? nullptr : WorkFile::make(QStringLiteral("jpg"));
            bool written = false;
            if (work) {
                QImageWriter writer(work->path, "jpeg");
                writer.setQuality(kJpegQuality);
                written = writer.write(image);
            }
            if (!written) {
                done(uploadError(cannotRead(path)));
                return;
            }
            sendPath = work->path;
        } else {
            if (!isReadableFile(path)) {
                done(uploadError(cannotRead(path)));
                return;
            }
            // No WorkFile is made around the library's own file: its destructor would delete the
            // user's document after the upload.
            sendPath = path;
        }
    }

    GoogleDocsUpload request;
    request.title = title;
    request.kind = type->entryClass;
    request.mimeType = type->mimeType;
    request.slug = QFileInfo(path).fileName();
    if (mode == Mode::OCR) {
        // The editor's picture is sent in place of the source but also without a WorkFile, so it
        // stays on disk afterwards.
        sendPath = tempOCRImagePath();
        if (!isReadableFile(sendPath)) {
            done(uploadError(cannotRead(sendPath)));
            return;
        }
        request.query = {{QStringLiteral("ocr"), QStringLiteral("true")}};
    } else if (mode == Mode::Translate) {
        request.query = {{QStringLiteral("sourceLanguage"), setting(SettingsKeys::SourceLang)},
                         {QStringLiteral("targetLanguage"), setting(SettingsKeys::TargetLang)}};
    }
    request.filePath = sendPath;
    // The request already holds its own copy of the path, so the work file can be handed over; it
    // is null when the file sent is not a temporary one.
    upload(request, std::move(work), std::move(done));
}

void GoogleDocsTransfers::upload(const GoogleDocsUpload& request, std::shared_ptr<WorkFile> work, Done done)
{
    // Keeps the file on disk until the service has answered. There is one slot for the file and
    // one for the call, so a second upload must not start before the first has ended.
    m_uploadWork = std::move(work);
    auto progress = [](qint64 sent, qint64 total) {
        // Skips an unknown or empty total, which would divide by zero; 512 of 2048 bytes moves the
        // bar to 0.25.
        if (total != 0)
            alert().updateProgress(float(double(sent) / double(total)));
    };
    m_upload = m_sources.service().uploadFile(
        request, progress, [this, done = std::move(done)](clients::GoogleDocsResult<GoogleDocsEntry> result) {
            // The handle's call is the one now running this callback, so it is retired and not
            // destroyed on the spot. Both slots are emptied before done runs, because done may
            // start the next transfer, which fills them again.
            retireLater(m_upload);
            m_uploadWork.reset();
            if (!result) {
                done(filledFormat(QStringLiteral("File upload failed: %@"), {result.error().reason}));
                return;
            }
            // Set before done, so that the queue's next step finds the uploaded entry in the
            // model.
            m_model.setImportDoc(*result);
            done(std::nullopt);
        });
}

// Translation of a remote document.

void GoogleDocsTransfers::downloadDocument(Done done)
{
    // First half of a translation: exports the model's entry as "doc" into m_translation, which
    // outlives this call so that translateDocument can send it.
    const std::optional<GoogleDocsEntry>& entry = m_model.importDoc();
    if (!entry) {
        done(QString());
        return;
    }
    const QString name = filledFormat(QStringLiteral("%@_%@"), {entry->title, setting(SettingsKeys::TargetLang)});
    alert().showBusyAlertMessageWithProgressBar(filledFormat(localizedString(QStringLiteral("Translating file %@")), {name}),
                                                m_sources.alertDelegate);
    const std::optional<QUrl> source = contentSource(*entry);
    if (!source) {
        done(filledFormat(localizedString(QStringLiteral("\"%@\" has no content to download.")), {entry->title}));
        return;
    }
    // Replacing the pointer also deletes an export left over from an earlier run that no upload
    // took.
    m_translation = WorkFile::make(QStringLiteral("doc"));
    if (!m_translation) {
        done(filledFormat(QStringLiteral("Error saving file: %@"), {localizedString(QStringLiteral("no room for a work file"))}));
        return;
    }
    const QUrl url = clients::GoogleDocsClient::exportURL(*source, QStringLiteral("doc"));
    m_export = m_sources.service().fetchFile(url, m_translation->path, {},
                                             [this, url, done = std::move(done)](clients::GoogleDocsResult<void> result) {
                                                 retireLater(m_export);
                                                 if (result) {
                                                     done(std::nullopt);
                                                     return;
                                                 }
                                                 // Drops a partly written export, so
                                                 // translateDocument cannot take it for a whole one.
                                                 m_translation.reset();
                                                 const GoogleDocsError& error = result.error();
                                                 done(error.kind == GoogleDocsError::File
                                                          ? filledFormat(QStringLiteral("Error saving file: %@"), {error.reason})
                                                          : filledFormat(QStringLiteral("Translate:%@ failedWithError:%@"),
                                                                         {url.toString(), error.reason}));
                                             });
}

void GoogleDocsTransfers::translateDocument(Done done)
{
    const std::optional<GoogleDocsEntry>& entry = m_model.importDoc();
    if (!entry) {
        done(QString());
        return;
    }
    // Moving empties the member at once, so the export is used a single time, and it is deleted on
    // the failing return below as well as after the upload.
    std::shared_ptr<WorkFile> work = std::move(m_translation);
    if (!work || !isReadableFile(work->path)) {
        done(uploadError(cannotRead(work ? work->path : kTranslationSlug)));
        return;
    }
    // Dereferenced without a test because "doc" is a row of the table; removing that row would
    // break this line.
    const UploadType type = *getMIMEType(QStringLiteral("doc"));
    const QString target = setting(SettingsKeys::TargetLang);
    GoogleDocsUpload request;
    request.filePath = work->path;
    // "Report" with the target language "fr" becomes "Report_fr"; the title is built before the
    // upload, whose result replaces the entry in the model.
    request.title = filledFormat(QStringLiteral("%@_%@"), {entry->title, target});
    request.kind = type.entryClass;
    request.mimeType = type.mimeType;
    request.slug = kTranslationSlug;
    request.query = {{QStringLiteral("sourceLanguage"), setting(SettingsKeys::SourceLang)},
                     {QStringLiteral("targetLanguage"), target}};
    upload(request, std::move(work), std::move(done));
}

// Download As.

std::optional<QUrl> GoogleDocsTransfers::contentSource(const GoogleDocsEntry& entry)
{
    // A relative address has no host to ask, so it counts as no content, just like an empty or
    // malformed one. The callers report that, one through done and the other by an alert.
    if (entry.contentSrc.isValid() && !entry.contentSrc.isEmpty() && !entry.contentSrc.isRelative())
        return entry.contentSrc;
    return std::nullopt;
}

void GoogleDocsTransfers::downloadDocument(const GoogleDocsEntry& entry, const QString& exportFormat)
{
    // Comes before the branches below, because the three methods they call take no entry and read
    // it back from the model.
    m_model.setImportDoc(entry);
    if (!contentSource(entry)) {
        alert().alertWithMessage(
            filledFormat(localizedString(QStringLiteral("\"%@\" has no content to download.")), {entry.title}));
        return;
    }
    // The export format matters for documents, presentations and spreadsheets only; any other kind
    // is fetched as stored and the format is ignored.
    if (entry.kind == QLatin1String("document") || entry.kind == QLatin1String("presentation"))
        exportDocument(exportFormat);
    else if (entry.kind == QLatin1String("spreadsheet"))
        exportSpreadsheet(exportFormat);
    else
        downloadFile(entry.kind == QLatin1String("pdf"));
}

void GoogleDocsTransfers::exportDocument(const QString& format)
{
    // Dereferenced without a test: downloadDocument has just set it. A title "Plan" with the
    // format "pdf" gives "Plan.pdf", which downloadEnded later splits again.
    const GoogleDocsEntry& entry = *m_model.importDoc();
    const QString fileName = entry.title + QLatin1Char('.') + format;
    alert().showBusyAlertMessageWithProgressInfo(filledFormat(localizedString(QStringLiteral("Downloading file %@")), {fileName}),
                                                 m_sources.alertDelegate);
    fetchIntoLibrary(clients::GoogleDocsClient::exportURL(entry.contentSrc, format), fileName, m_sources.service());
}

void GoogleDocsTransfers::exportSpreadsheet(const QString& format)
{
    // A spreadsheet's export goes with a sign-in to the spreadsheet service of its own.
    const GoogleDocsEntry& entry = *m_model.importDoc();
    const QString fileName = entry.title + QLatin1Char('.') + format;
    const QUrl url = clients::GoogleDocsClient::exportURL(entry.contentSrc, format);
    alert().showBusyAlertMessageWithProgressInfo(filledFormat(localizedString(QStringLiteral("Downloading file %@")), {fileName}),
                                                 m_sources.alertDelegate);
    // The sign-in gets a list entry of its own, so it counts as a download in flight and is
    // stopped with the others on destruction. The address and the file name are captured by value,
    // since the model may hold another entry by the time the answer comes.
    m_downloads.push_back(std::make_unique<Download>());
    Download* signIn = m_downloads.back().get();
    signIn->call = m_sources.service().signInSpreadsheets(
        [this, signIn, url, fileName](clients::GoogleDocsResult<std::unique_ptr<DocListService>> result) {
            if (!result) {
                alert().hideBusyAlertMessage();
                alert().alertWithMessage(
                    filledFormat(QStringLiteral("Spreadsheet authentication error: %@"), {result.error().reason}));
                forget(signIn);
                return;
            }
            // Taken out of the result before the sign-in is forgotten, and then given to the
            // fetch's own entry, which keeps the service alive as long as its call.
            std::unique_ptr<DocListService> spreadsheets = std::move(*result);
            forget(signIn);
            // Moving the unique_ptr leaves the service where it is in memory, so this reference
            // stays good after the pointer has passed to the callee.
            DocListService& service = *spreadsheets;
            fetchIntoLibrary(url, fileName, service, std::move(spreadsheets));
        });
}

void GoogleDocsTransfers::downloadFile(bool isPdf)
{
    const GoogleDocsEntry& entry = *m_model.importDoc();
    // A stored file's title carries its own extension.
    const QString fileName = isPdf ? entry.title + QStringLiteral(".pdf") : entry.title;
    alert().showBusyAlertMessageWithProgressInfo(filledFormat(QStringLiteral("Downloading file %@"), {fileName}),
                                                 m_sources.alertDelegate);
    fetchIntoLibrary(entry.contentSrc, fileName, m_sources.service());
}

void GoogleDocsTransfers::fetchIntoLibrary(const QUrl& url, const QString& fileName, DocListService& service,
                                           std::unique_ptr<DocListService> ownService)
{
    // The list holds pointers, so the raw pointer captured by the callbacks stays valid while
    // other downloads come and go; it ends with forget.
    m_downloads.push_back(std::make_unique<Download>());
    Download* download = m_downloads.back().get();
    download->fileName = fileName;
    download->url = url;
    download->quotaBytesUsed = m_model.importDoc() ? m_model.importDoc()->quotaBytesUsed : std::nullopt;
    download->spreadsheets = std::move(ownService);
    // Needs no suffix, because the library gets the name and the extension separately once the
    // bytes are there.
    download->work = WorkFile::make(QString());
    if (!download->work) {
        alert().hideBusyAlertMessage();
        alert().alertWithMessage(filledFormat(localizedString(QStringLiteral("cannot save file %@")), {fileName}));
        forget(download);
        return;
    }
    // Shows the received bytes alone unless the entry gives a size above 0, in which case that
    // size follows after a slash.
    auto progress = [download](qint64 received, qint64) {
        QString text = Bytes::prettyBytes(received);
        if (download->quotaBytesUsed && *download->quotaBytesUsed > 0)
            text = filledFormat(QStringLiteral("%@/%@"), {text, Bytes::prettyBytes(*download->quotaBytesUsed)});
        alert().updateProgressInfo(text);
    };
    download->call = service.fetchFile(url, download->work->path, progress,
                                       [this, download](clients::GoogleDocsResult<void> result) {
                                           downloadEnded(download, std::move(result));
                                       });
}

void GoogleDocsTransfers::downloadEnded(Download* download, clients::GoogleDocsResult<void> result)
{
    // Done before the outcome is looked at, so the busy alert is down on each path, including
    // those that put up a message.
    alert().hideBusyAlertMessage();
    if (!result) {
        const GoogleDocsError& error = result.error();
        alert().alertWithMessage(error.kind == GoogleDocsError::File
                                     ? filledFormat(localizedString(QStringLiteral("cannot save file %@")), {download->fileName})
                                     : filledFormat(QStringLiteral("Fetcher:%@ failedWithError:%@"),
                                                    {download->url.toString(), error.reason}));
        forget(download);
        return;
    }
    // "my.report.PDF" is split into "my.report" and "pdf".
    const DownloadedName name = downloadedName(download->fileName);
    store::ManagedObjectContext* context = applicationContext();
    Folder* folder = m_sources.folder ? m_sources.folder() : nullptr;
    if (!context) {
        alert().alertWithMessage(filledFormat(localizedString(QStringLiteral("cannot save file %@")), {download->fileName}));
    } else if (auto added = moveFileIntoLibrary(*context, download->work->path, name.name, name.ext, folder)) {
        // The library has the file now, so the path is cleared to keep the WorkFile from deleting
        // it. On the failing branches it stays set, and forget removes the file.
        download->work->path.clear();
    } else {
        alert().alertWithMessage(added.error().message);
    }
    forget(download);
}

void GoogleDocsTransfers::forget(Download* download)
{
    // Finds the entry by address and does nothing if it is not in the list. After this the pointer
    // is dangling, so callers must make it their last use of the download.
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        if (it->get() != download)
            continue;
        // Its call (and the service that made it) may be on the stack.
        retireLater(download->call);
        retireLater(download->spreadsheets);
        // Deletes the entry together with its work file, while the retired call and service live
        // on a little longer. The loop must end here, as the iterator is no longer valid.
        m_downloads.erase(it);
        return;
    }
}

} // namespace gdocs
