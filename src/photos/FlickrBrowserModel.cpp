/*
 * Turns the browser's actions into Flickr calls and their replies into lists, further calls and
 * signals. An action sets the selection, emits busy and calls send(), which starts the call on the
 * one shared request or parks it in m_waiting. The reply handler reads the call's tag back from
 * the request to decide what to store or which step comes next, and a later turn of the event loop
 * sends the parked call. Uploads use the same request, one file and then its title at a time;
 * downloads run beside it on a FileDownload of their own. A successful edit or a finished upload
 * ends by listing the own photos again.
 */
#include "photos/FlickrBrowserModel.h"

#include "core/MyStringsExpFileTypes.h"
#include "photos/FlickrScreenRead.h"
#include "platform/clients/FlickrResponse.h"
#include "platform/foundation/Localization.h"

#include <QFileInfo>
#include <QTimer>

using foundation::filledFormat;
using foundation::localizedString;

namespace photos {

using namespace flickrtags;

namespace {

QString localized(const char* english) { return localizedString(QString::fromLatin1(english)); }

const QString kTitleKey = QStringLiteral("title");
const QString kIdKey = QStringLiteral("id");

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

QString flickrPhotoId(const QVariant& photo) { return photo.toMap().value(kIdKey).toString(); }

FlickrBrowserModel::FlickrBrowserModel(clients::FlickrAPIContext& context, std::function<QString()> userID,
                                       QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_userID(std::move(userID))
    , m_request(std::make_unique<clients::FlickrAPIRequest>(context))
{
    m_request->setDelegate(this);
}

FlickrBrowserModel::~FlickrBrowserModel()
{
    // The download's callbacks capture this object, so it goes first; the request is then
    // cancelled and detached. Timers set with this object as their context are dropped by Qt when
    // it is destroyed.
    m_download.reset();
    m_request->cancel();
    m_request->setDelegate(nullptr);
}

QVariantList FlickrBrowserModel::photos() const
{
    // Flickr nests a set's photos under "photoset" and those of the other listings under "photos";
    // the path follows the kind of list last asked for.
    return clients::flickrListAt(m_photosDictionary, m_isPhotoset ? QStringLiteral("photoset.photo")
                                                                  : QStringLiteral("photos.photo"));
}

QVariantList FlickrBrowserModel::sets() const
{
    return clients::flickrListAt(m_photosSetsDictionary, QStringLiteral("photosets.photoset"));
}

QString FlickrBrowserModel::setText(const QVariantMap& set, const QString& element)
{
    // The element is a map of its own that holds its text under kFlickrTextKey. A missing element
    // reads as an empty map, so the result is an empty string.
    return set.value(element).toMap().value(QString::fromLatin1(clients::kFlickrTextKey)).toString();
}

// The own photos and a tag search clear the title, so both show as "Flickr".
QString FlickrBrowserModel::listTitle() const { return m_listTitle.isEmpty() ? QStringLiteral("Flickr") : m_listTitle; }

// With 3 sets there are 5 rows: 0 to 2 the sets, 3 "Recent", 4 "Interesting".
int FlickrBrowserModel::setSectionRows() const { return showsUpRow() ? 1 : int(sets().size()) + 2; }

bool FlickrBrowserModel::canDeletePhotos() const { return m_selectedSet == -1 || m_isPhotoset; }

bool FlickrBrowserModel::isIdle() const
{
    // m_uploads stays engaged from the first file to the end of the queue, so the gaps between its
    // calls do not count as idle.
    return !m_request->isRunning() && !m_waiting && !m_uploads && !m_download;
}

void FlickrBrowserModel::send(Call call)
{
    // One call at a time: this one goes once the running one has answered.
    if (m_request->isRunning()) {
        // m_waiting holds a single call, which sendNext takes up after a reply.
        m_waiting = std::move(call);
        return;
    }
    // The tag must be on the request before the call goes, as the reply handler knows the call
    // only by it.
    m_request->setSessionInfo(call.tag);
    const bool sent = call.post ? m_request->callAPIMethodWithPOST(call.method, call.arguments)
                                : m_request->callAPIMethodWithGET(call.method, call.arguments);
    if (!sent) {
        // A call that never started brings no reply, so the busy alert has to be hidden here.
        emit idle();
        emit apiFailed(filledFormat(localized("%@ could not be sent."), {call.method}));
    }
}

void FlickrBrowserModel::sendNext()
{
    // A reply handler may have started another call by the time this runs; the parked one then
    // stays until that call's reply brings sendNext round again.
    if (m_waiting && !m_request->isRunning()) {
        Call call = std::move(*m_waiting);
        // The slot is emptied before send(), which may fill it again; clearing it afterwards would
        // drop that call.
        m_waiting.reset();
        send(std::move(call));
    }
}

void FlickrBrowserModel::listOwnPhotos()
{
    clients::FlickrArguments arguments;
    // Without a signed-in account's id, the search goes out without "user_id".
    if (const QString user = m_userID ? m_userID() : QString(); !user.isEmpty())
        arguments.insert(QStringLiteral("user_id"), user);
    send({kGetListSearch, QStringLiteral("flickr.photos.search"), arguments});
}

void FlickrBrowserModel::getAlbumClicked()
{
    m_selectedSet = -1;
    m_listTitle.clear();
    m_isPhotoset = false;
    emit busy(localized("Getting Photos"), false);
    listOwnPhotos();
    // Emitted at once, ahead of the reply, so that the rows follow the new selection; the reply
    // brings its own rowsChanged.
    emit rowsChanged();
}

// While the ".." row shows, any row leads back to the own photos. Otherwise, with n = 3 sets, rows
// 0 to 2 open a set, 3 is "Recent", 4 is "Interesting", and row 5 is ignored.
void FlickrBrowserModel::openSetRow(int row)
{
    if (showsUpRow()) {
        getAlbumClicked();
        return;
    }
    const QVariantList sets = this->sets();
    const int n = int(sets.size());
    if (row < 0 || row > n + 1)
        return;
    m_selectedSet = row;
    emit busy(localized("Getting Photos"), false);
    if (row < n) {
        const QVariantMap set = sets.at(row).toMap();
        m_listTitle = setText(set, kTitleKey);
        m_isPhotoset = true;
        send({kGetPhotosSet, QStringLiteral("flickr.photosets.getPhotos"),
              {{QStringLiteral("photoset_id"), set.value(kIdKey).toString()}}});
    } else {
        const bool interesting = row == n + 1;
        m_listTitle = localized(interesting ? "Interesting" : "Recent");
        m_isPhotoset = false;
        send({kGetListRecent, interesting ? QStringLiteral("flickr.interestingness.getList") : QStringLiteral("flickr.photos.getRecent"),
              {{QStringLiteral("per_page"), QStringLiteral("500")}}});
    }
    emit rowsChanged();
}

bool FlickrBrowserModel::tagSearch(const QString& text)
{
    if (text.isEmpty())
        return false;
    // One past "Interesting": with 3 sets this is 5. Being above -1, it also brings up the ".."
    // row.
    m_selectedSet = int(sets().size()) + 2;
    m_listTitle.clear();
    m_isPhotoset = false;
    emit busy(localized("Getting Photos"), false);
    send({kGetListSearch, QStringLiteral("flickr.photos.search"),
          {{QStringLiteral("tags"), text}, {QStringLiteral("per_page"), QStringLiteral("500")}}});
    emit rowsChanged();
    return true;
}

void FlickrBrowserModel::toggleCheck(const QVariantMap& photo)
{
    // removeOne answers false when no equal record is checked, so one call both tests and
    // unchecks. Records are compared whole: a photo that comes back with a changed field no longer
    // matches its old check.
    if (!m_checked.removeOne(photo))
        m_checked.append(photo);
    emit rowsChanged();
}

void FlickrBrowserModel::flickrSelectAll()
{
    // This replaces the checks, so those made in other lists are dropped.
    m_checked = photos();
    emit rowsChanged();
}

void FlickrBrowserModel::flickrUnSelectAll()
{
    m_checked.clear();
    emit rowsChanged();
}

// Shared path of the one-call edits: the English text is localized here, the call goes as a POST,
// and the reply handler answers each of their tags by listing the own photos.
void FlickrBrowserModel::simpleEdit(const QString& tag, const char* busyText, const QString& method,
                                    clients::FlickrArguments arguments)
{
    emit busy(localized(busyText), false);
    send({tag, method, std::move(arguments), true});
}

void FlickrBrowserModel::deletePhoto(const QString& photoId)
{
    simpleEdit(kDeletePhoto, "Deleting Photo", QStringLiteral("flickr.photos.delete"), {{QStringLiteral("photo_id"), photoId}});
}

void FlickrBrowserModel::createPhotoSet(const QString& photoId, const QString& title, const QString& description)
{
    // Flickr makes a set around an existing photo, so the primary photo's id is required.
    simpleEdit(kCreateSet, "Creating Set", QStringLiteral("flickr.photosets.create"),
               {{QStringLiteral("title"), title},
                {QStringLiteral("description"), description},
                {QStringLiteral("primary_photo_id"), photoId}});
}

void FlickrBrowserModel::updatePhotoSet(const QString& setId, const QString& title, const QString& description)
{
    simpleEdit(kUpdateSet, "Updating Set", QStringLiteral("flickr.photosets.editMeta"),
               {{QStringLiteral("photoset_id"), setId},
                {QStringLiteral("title"), title},
                {QStringLiteral("description"), description}});
}

void FlickrBrowserModel::addPhotoToSet(const QString& setId, const QString& photoId)
{
    // The call only adds: a photo may be in several Flickr sets, and those that already hold it
    // keep it.
    simpleEdit(kMovePhoto, "Moving Photo", QStringLiteral("flickr.photosets.addPhoto"),
               {{QStringLiteral("photoset_id"), setId}, {QStringLiteral("photo_id"), photoId}});
}

void FlickrBrowserModel::removePhotoFromSet(const QString& setId, const QString& photoId)
{
    simpleEdit(kRemovePhoto, "Removing Photo", QStringLiteral("flickr.photosets.removePhoto"),
               {{QStringLiteral("photoset_id"), setId}, {QStringLiteral("photo_id"), photoId}});
}

// Runs up to three calls in a row. Both changes: setMeta, getPerms, setPerms. Title or description
// only: setMeta under kSetMetaOnly, which ends the chain. Permissions only: getPerms, then
// setPerms. The flags and the id are kept in members because setPerms goes out only from a later
// reply.
void FlickrBrowserModel::setMetaAndPermForPhoto(const QString& photoId, const QString& title, const QString& description,
                                                bool isPublic, bool isFriend, bool isFamily, bool metaChanged,
                                                bool permChanged)
{
    if (!metaChanged && !permChanged)
        return;
    emit busy(localized("Updating Photo"), false);
    m_isPublic = isPublic;
    m_isFriend = isFriend;
    m_isFamily = isFamily;
    m_photoIDforSetPerm = photoId;
    const clients::FlickrArguments meta{{QStringLiteral("photo_id"), photoId},
                                        {QStringLiteral("title"), title},
                                        {QStringLiteral("description"), description}};
    if (metaChanged)
        send({permChanged ? kSetMeta : kSetMetaOnly, QStringLiteral("flickr.photos.setMeta"), meta, true});
    else
        // Who may comment and add notes is read first, so that it is sent back as it was.
        send({kGetPerms, QStringLiteral("flickr.photos.getPerms"), {{QStringLiteral("photo_id"), photoId}}});
}

void FlickrBrowserModel::startUpload(QList<FlickrUploadItem> items, bool single)
{
    m_uploads = std::move(items);
    m_uploadIsSingle = single;
    // An empty list sends nothing: index 0 already equals the size, and uploadNextFile goes
    // straight to the listing.
    m_currentFileSendIndex = 0;
    uploadNextFile();
}

void FlickrBrowserModel::uploadNextFile()
{
    if (!m_uploads)
        return;
    if (m_currentFileSendIndex >= m_uploads->size()) {
        // The queue ends before the listing starts, so a failure of that listing is not taken for
        // a failed upload.
        m_uploads.reset();
        // The upload's alert stands until the listing's answer hides it.
        getAlbumClicked();
        return;
    }
    // The index moves on as the file is taken, so from here it is the file's number counted from
    // 1: the first of three shows as "1 of 3".
    const FlickrUploadItem item = m_uploads->at(m_currentFileSendIndex++);
    const remote::UploadItem& file = item.file;
    // One file that cannot be read ends the whole queue; photos sent before it stay on Flickr.
    if (!file.unreadable.isEmpty()) {
        endUpload(QStringLiteral("\u201C%1\u201D: %2").arg(file.remoteName, file.unreadable));
        return;
    }
    // Unsigned, the service would refuse it: nothing goes.
    if (m_context.authToken().isEmpty()) {
        endUpload(QStringLiteral("\u201C%1\u201D: %2").arg(file.remoteName, localized("Flickr is not signed in.")));
        return;
    }
    const QString type = MyStringsExp::getMIMETypeForExtension(QFileInfo(file.remoteName).suffix().toLower());
    // An upload does not pass through send(), so it sets its own tag.
    m_request->setSessionInfo(kUploadImageStep);
    if (!m_request->uploadImageFile(file.localPath, file.remoteName, type, {{QStringLiteral("is_public"), QStringLiteral("0")}})) {
        endUpload(QStringLiteral("\u201C%1\u201D: %2").arg(file.remoteName, localized("The upload could not be started.")));
        return;
    }
    if (m_uploadIsSingle) {
        emit busy(filledFormat(localized("Uploading file %@"), {file.remoteName}), true);
    } else {
        const QString title = filledFormat(localized("Uploading file %d of %d %@"),
                                           {QString::number(m_currentFileSendIndex), QString::number(m_uploads->size()),
                                            file.remoteName});
        // The first file of several opens the alert; the later ones only change its title.
        if (m_currentFileSendIndex == 1)
            emit busy(title, false);
        else
            emit busyTitle(title);
    }
    emit rowsChanged();
}

// Drops the files still queued and hides the busy alert before showing the reason; an empty reason
// shows no alert.
void FlickrBrowserModel::endUpload(const QString& why)
{
    m_uploads.reset();
    emit idle();
    emit rowsChanged();
    if (!why.isEmpty())
        emit alert(QStringLiteral("Tessadrive"), why);
}

void FlickrBrowserModel::flickrDownloadSelected()
{
    if (m_checked.isEmpty()) {
        emit alert(localized("No Files Selected."), QString());
        return;
    }
    // The queue is a copy, so checks changed while it runs do not alter what is downloaded.
    m_downloadQueue = m_checked;
    m_downloadIndex = 0;
    downloadNextFile();
}

void FlickrBrowserModel::downloadNextFile()
{
    // Records without an id are passed over.
    while (m_downloadIndex < m_downloadQueue.size() && flickrPhotoId(m_downloadQueue.at(m_downloadIndex)).isEmpty())
        ++m_downloadIndex;
    if (m_downloadIndex >= m_downloadQueue.size()) {
        m_downloadQueue.clear();
        emit idle();
        return;
    }
    const QVariantMap photo = m_downloadQueue.at(m_downloadIndex++).toMap();
    const QString title = photo.value(kTitleKey).toString();
    const QString text = filledFormat(localized("Downloading file %d of %d %@"),
                                      {QString::number(m_downloadIndex), QString::number(m_downloadQueue.size()), title});
    if (m_downloadIndex == 1)
        emit busy(text, true);
    else
        emit busyTitle(text);
    const QUrl address = m_context.photoSourceURL(photo, QString());
    if (!address.isValid() || address.isEmpty()) {
        downloadFailed(title, localized("The photo's address cannot be made."));
        return;
    }
    // Only the address's path is looked at, so a query cannot end up in the extension; a path
    // ending in ".JPG" gives "jpg".
    const QString ext = QFileInfo(address.path()).suffix().toLower();
    foundation::URLRequest request(address);
    request.timeoutInterval = std::chrono::seconds(60);
    FileDownload::Events events;
    events.cacheResponse = false;
    events.workFileStem = QStringLiteral("Flickr");
    events.responded = [this](qint64) { emit progress(0); };
    events.finished = [this, title, ext] {
        // The download is read through m_download, with defaults in case it is null: status 0 lies
        // outside 200 to 299 and so ends as a failure.
        const int status = m_download ? m_download->statusCode() : 0;
        const qint64 stated = m_download ? m_download->m_fileSize() : -1;
        const qint64 received = m_download ? m_download->m_downloaded() : 0;
        std::expected<QString, QString> file = m_download ? m_download->closedFile() : std::unexpected(QString());
        if (status < 200 || status > 299) {
            downloadFailed(title, filledFormat(localized("The service answered %@."), {QString::number(status)}));
            return;
        }
        // The sizes are compared only when the service stated one: 900 bytes of a stated 1000 is a
        // failure, while an unknown size passes.
        if (!file || (stated > 0 && received != stated)) {
            downloadFailed(title, file ? localized("The photo arrived cut short.") : file.error());
            return;
        }
        if (m_arrival) {
            // The file is kept only after the library has taken it; a refusal ends the queue with
            // the library's own sentence.
            if (remote::Result<void> entered = m_arrival(*file, title, ext); !entered) {
                downloadFailed(title, entered.error().text);
                return;
            }
            m_download->keepFile();
        }
        // This code runs inside a callback that m_download owns, so destroying it here would
        // destroy the running closure. The next turn releases it and then starts the next file.
        QTimer::singleShot(0, this, [this] {
            m_download.reset();
            downloadNextFile();
        });
    };
    events.failed = [this, title](const QString& reason) { downloadFailed(title, reason); };
    auto started = FileDownload::start(request, std::move(events));
    if (!started) {
        downloadFailed(title, started.error());
        return;
    }
    m_download = std::move(*started);
}

void FlickrBrowserModel::downloadFailed(const QString& title, const QString& reason)
{
    // One failure ends the queue; files that already reached the library stay there.
    m_downloadQueue.clear();
    // The download may be on the stack of its own callback: let it go on a later turn.
    if (m_download)
        QTimer::singleShot(0, this, [gone = std::shared_ptr<FileDownload>(std::move(m_download))] {});
    emit idle();
    emit alert(QStringLiteral("Tessadrive"),
               filledFormat(localized("Error! %@ %@"), {QStringLiteral("\u201C%1\u201D").arg(title), reason}));
}

void FlickrBrowserModel::flickrAPIRequestImageUploadSentBytes(clients::FlickrAPIRequest&, qint64 sent, qint64 total)
{
    // A total of 0 would divide by zero. 250 of 1000 bytes gives 0.25.
    if (total > 0)
        emit progress(float(double(sent) / double(total)));
}

void FlickrBrowserModel::flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request,
                                                                 const QVariantMap& response)
{
    const QString tag = request.sessionInfo();
    if (tag == kGetListSearch) {
        m_photosDictionary = response;
        emit idle();
        // A photo search, the own photos' or by tag, is always followed by the set list.
        // rowsChanged waits for that second reply, so both sections are redrawn together.
        send({kGetListSets, QStringLiteral("flickr.photosets.getList"),
              m_userID && !m_userID().isEmpty() ? clients::FlickrArguments{{QStringLiteral("user_id"), m_userID()}}
                                                : clients::FlickrArguments{}});
    } else if (tag == kGetListSets) {
        m_photosSetsDictionary = response;
        emit idle();
        emit rowsChanged();
    } else if (tag == kGetListRecent || tag == kGetPhotosSet) {
        m_photosDictionary = response;
        emit idle();
        emit rowsChanged();
    } else if (tag == kDeletePhoto || tag == kCreateSet || tag == kUpdateSet || tag == kMovePhoto || tag == kRemovePhoto ||
               tag == kSetMetaOnly || tag == kSetPerms) {
        // idle hides the edit's alert before getAlbumClicked opens the one for the listing.
        emit idle();
        getAlbumClicked();
    } else if (tag == kSetMeta) {
        emit idle();
        emit busy(localized("Updating Permissions"), false);
        send({kGetPerms, QStringLiteral("flickr.photos.getPerms"), {{QStringLiteral("photo_id"), m_photoIDforSetPerm}}});
    } else if (tag == kGetPerms) {
        // Sent back as read: a change of who may see the photo leaves who may comment alone.
        const QString comment = clients::flickrAttribute(response, QStringLiteral("perms.permcomment"));
        const QString addMeta = clients::flickrAttribute(response, QStringLiteral("perms.permaddmeta"));
        // The three flags and the id are those that setMetaAndPermForPhoto put aside; the comment
        // and note permissions come from this reply, or "0" where it has none.
        send({kSetPerms, QStringLiteral("flickr.photos.setPerms"),
              {{QStringLiteral("photo_id"), m_photoIDforSetPerm},
               {QStringLiteral("is_public"), flag(m_isPublic)},
               {QStringLiteral("is_friend"), flag(m_isFriend)},
               {QStringLiteral("is_family"), flag(m_isFamily)},
               {QStringLiteral("perm_comment"), comment.isEmpty() ? QStringLiteral("0") : comment},
               {QStringLiteral("perm_addmeta"), addMeta.isEmpty() ? QStringLiteral("0") : addMeta}},
              true});
    } else if (tag == kUploadImageStep) {
        const QString photoId = clients::flickrText(response, QStringLiteral("photoid"));
        // The index already points past the file just sent: after the second file it is 2, and
        // that file sits at position 1.
        const int position = m_currentFileSendIndex - 1;
        const QString title = m_uploads && position >= 0 && position < m_uploads->size() ? m_uploads->at(position).title
                                                                                        : localized("Photo");
        // This is the same method as an edit's setMeta, but its own tag makes the reply go on to
        // the next file instead of to the permissions.
        send({kSetImagePropertiesStep, QStringLiteral("flickr.photos.setMeta"),
              {{QStringLiteral("photo_id"), photoId},
               {QStringLiteral("title"), title},
               {QStringLiteral("description"), QStringLiteral("Uploaded by Tessadrive")}},
              true});
    } else if (tag == kSetImagePropertiesStep) {
        // The next file waits for this turn to end, so the request is free again.
        QTimer::singleShot(0, this, [this] { uploadNextFile(); });
    }
    // Every reply ends here. Waiting for the next turn lets the request finish with this callback
    // before a parked call is sent.
    QTimer::singleShot(0, this, [this] { sendNext(); });
}

void FlickrBrowserModel::flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest& request,
                                                          const clients::FlickrError& error)
{
    const QString tag = request.sessionInfo();
    // Read before the reset, which would make the answer false.
    const bool uploading = m_uploads.has_value();
    m_uploads.reset();
    // A failure also drops the parked call, since it may depend on the one that failed. The lists
    // already held are left as they were.
    m_waiting.reset();
    emit idle();
    if (uploading)
        emit rowsChanged();
    emit apiFailed(describeFlickrError(error));
    Q_UNUSED(tag);
}

} // namespace photos
