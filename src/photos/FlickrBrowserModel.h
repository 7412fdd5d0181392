#pragma once
// The rules of the Flickr browser without its widgets: which list shows (the account's own
// photos, a set's, "Recent", "Interesting" or a tag search) and the sets above it, the checked
// photos (kept across every change of list), the calls of the Flickr REST client tagged by what
// they are for and the dispatch of their replies, the upload queue (each photo sent, then named),
// the download queue into the library, and the photo and set edits with their listing after.
//
// One call at a time goes out on the browser's request; a call asked for while another runs
// (the set list that follows a photo search, say) waits for it and goes next, so no action of
// the user is lost and every reply is taken as what it was asked for. Destroying the model
// cancels its call and download; nothing is reported after that.
#include "app/FileDownload.h"
#include "platform/clients/FlickrAPI.h"
#include "remote/RemoteBackend.h"
#include "remote/RemoteBrowserModel.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace photos {

// The call tags: what a reply of the browser's request answers.
namespace flickrtags {
inline const QString kGetListSearch = QStringLiteral("kGetListSearch");
inline const QString kGetListSets = QStringLiteral("kGetListSets");
inline const QString kGetListRecent = QStringLiteral("kGetListRecent");
inline const QString kGetPhotosSet = QStringLiteral("kGetPhotosSet");
inline const QString kDeletePhoto = QStringLiteral("kDeletePhoto");
inline const QString kCreateSet = QStringLiteral("kCreateSet");
inline const QString kUpdateSet = QStringLiteral("kUpdateSet");
inline const QString kMovePhoto = QStringLiteral("kMovePhoto");
inline const QString kRemovePhoto = QStringLiteral("kRemovePhoto");
inline const QString kSetMeta = QStringLiteral("kSetMeta");
inline const QString kSetMetaOnly = QStringLiteral("kSetMetaOnly");
inline const QString kGetPerms = QStringLiteral("kGetPerms");
inline const QString kSetPerms = QStringLiteral("kSetPerms");
inline const QString kUploadImageStep = QStringLiteral("kUploadImageStep");
inline const QString kSetImagePropertiesStep = QStringLiteral("kSetImagePropertiesStep");
} // namespace flickrtags

// One item of an upload: its file (or why it cannot go, with its name) and the title the photo
// is given once it is up.
struct FlickrUploadItem {
    remote::UploadItem file;
    QString title;
};

// The photo's "id", or empty for a record without one.
QString flickrPhotoId(const QVariant& photo);

class FlickrBrowserModel : public QObject, public clients::FlickrAPIRequestDelegate {
    Q_OBJECT
public:
    // Takes a downloaded file, complete at a work file of its own, into the library as a
    // document named `name` with the extension `ext`; the error is a sentence for the user.
    using Arrival = std::function<remote::Result<void>(const QString& localPath, const QString& name, const QString& ext)>;

    // `context` (the application's Flickr context: keys, addresses, the token) outlives the
    // model; `userID` answers the signed-in account's id at each call.
    FlickrBrowserModel(clients::FlickrAPIContext& context, std::function<QString()> userID, QObject* parent = nullptr);
    ~FlickrBrowserModel() override;

    // -1 the own photos; 0 to n-1 a set; n "Recent"; n+1 "Interesting"; n+2 a tag search.
    int selectedSet() const { return m_selectedSet; }
    bool isPhotoset() const { return m_isPhotoset; }
    const QVariantMap& photosDictionary() const { return m_photosDictionary; }
    const QVariantMap& photosSetsDictionary() const { return m_photosSetsDictionary; }
    // The photo records of the list shown, and the set records, each a list also when the
    // reply held one.
    QVariantList photos() const;
    QVariantList sets() const;
    // The text of a set record's child element ("title", "description").
    static QString setText(const QVariantMap& set, const QString& element);
    // The title the screen shows for the list.
    QString listTitle() const;

    // Section 0: one ".." row while a set or a list other than the own photos shows, else the
    // sets, "Recent" and "Interesting".
    int setSectionRows() const;
    bool showsUpRow() const { return m_selectedSet >= 0; }
    // Photo rows may be deleted only in the own photos and in a set.
    bool canDeletePhotos() const;

    // The listings.
    void getAlbumClicked();
    void openSetRow(int row);
    // False (nothing sent) for an empty text.
    bool tagSearch(const QString& text);

    // Checks: records of any list, compared by content.
    const QVariantList& arrayFilesToGet() const { return m_checked; }
    bool isChecked(const QVariantMap& photo) const { return m_checked.contains(photo); }
    void toggleCheck(const QVariantMap& photo);
    void flickrSelectAll();
    void flickrUnSelectAll();

    // The edits; each lists the own photos again when it succeeds.
    void deletePhoto(const QString& photoId);
    void createPhotoSet(const QString& photoId, const QString& title, const QString& description);
    void updatePhotoSet(const QString& setId, const QString& title, const QString& description);
    void addPhotoToSet(const QString& setId, const QString& photoId);
    void removePhotoFromSet(const QString& setId, const QString& photoId);
    void setMetaAndPermForPhoto(const QString& photoId, const QString& title, const QString& description, bool isPublic,
                                bool isFriend, bool isFamily, bool metaChanged, bool permChanged);

    // The upload queue: each file sent, then titled; `single` shows a progress bar.
    void startUpload(QList<FlickrUploadItem> items, bool single);
    bool isUploading() const { return m_uploads.has_value(); }

    // The checked photos into the library, one after another.
    void setArrival(Arrival arrival) { m_arrival = std::move(arrival); }
    void flickrDownloadSelected();
    bool isDownloading() const { return m_download != nullptr; }

    // Nothing in flight or waiting.
    bool isIdle() const;

    // clients::FlickrAPIRequestDelegate
    void flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request, const QVariantMap& response) override;
    void flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest& request, const clients::FlickrError& error) override;
    void flickrAPIRequestImageUploadSentBytes(clients::FlickrAPIRequest& request, qint64 sent, qint64 total) override;

signals:
    // The busy alert: shown with its text (and a progress bar), retitled, moved, hidden.
    void busy(const QString& text, bool withProgressBar);
    void busyTitle(const QString& text);
    void progress(float fraction);
    void idle();
    // The lists, their order or the checks changed.
    void rowsChanged();
    // "API Failed" with the service's words; a titled alert ("No Files Selected.", "Tessadrive").
    void apiFailed(const QString& description);
    void alert(const QString& title, const QString& message);

private:
    struct Call {
        QString tag;
        QString method;
        clients::FlickrArguments arguments;
        bool post = false;
    };
    void send(Call call);
    void sendNext();
    void simpleEdit(const QString& tag, const char* busyText, const QString& method, clients::FlickrArguments arguments);
    void listOwnPhotos();
    void uploadNextFile();
    void endUpload(const QString& why = QString());
    void downloadNextFile();
    void downloadFailed(const QString& title, const QString& reason);

    clients::FlickrAPIContext& m_context;
    std::function<QString()> m_userID;
    std::unique_ptr<clients::FlickrAPIRequest> m_request;
    std::optional<Call> m_waiting;

    int m_selectedSet = -1;
    bool m_isPhotoset = false;
    QVariantMap m_photosDictionary;
    QVariantMap m_photosSetsDictionary;
    QString m_listTitle;
    QVariantList m_checked;

    // The pending permission change.
    bool m_isPublic = false, m_isFriend = false, m_isFamily = false;
    QString m_photoIDforSetPerm;

    std::optional<QList<FlickrUploadItem>> m_uploads;
    int m_currentFileSendIndex = 0;
    bool m_uploadIsSingle = false;

    Arrival m_arrival;
    QVariantList m_downloadQueue;
    int m_downloadIndex = 0;
    std::unique_ptr<FileDownload> m_download;
};

} // namespace photos
