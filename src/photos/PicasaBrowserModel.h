#pragma once
// The rules of the Picasa browser without its widgets: which of its three views shows (the
// account's albums, one album's photos, the photos a search found), the two lists and their
// order, what an upload run sends into an album, which content of a photo a download takes, and
// the changes to albums and photos with what is listed after each. The screen keeps the views,
// alerts and navigation and tells the model what the user did; the model answers with its
// signals, its messages worded as the user reads them.
//
// Requests: a listing (albums, an album's photos, a search, an album's feed before an upload),
// an upload run, a download and a change each hold a call of their own, so a download or a
// change may run beside a listing. A new listing replaces the one in flight; destroying the model
// cancels everything, and nothing is reported after that.
#include "app/ScreenRequest.h"
#include "photos/PhotoService.h"
#include "remote/RemoteBrowserModel.h"

#include <QObject>

#include <functional>
#include <optional>

class Attachment;
namespace store {
class ManagedObjectContext;
}

namespace photos {

// The sort segments, in order.
enum class SortKey { Date = 0, Name = 1, Type = 2, Size = 3 };

// The four orders; negative when `a` comes first. Albums compare with albums and photos with
// photos; any other pair is the same.
int picasaCompareDate(const PicasaEntry& a, const PicasaEntry& b);
int picasaCompareName(const PicasaEntry& a, const PicasaEntry& b);
int picasaCompareType(const PicasaEntry& a, const PicasaEntry& b);
int picasaCompareSize(const PicasaEntry& a, const PicasaEntry& b);

// An album's access text for the new-album form's segment: "private", "protected", "public",
// and "all" for 3 and anything else.
QString accessText(quint32 index);

// A media content's address that makes a URL, or none.
std::optional<QUrl> usableURL(const QUrl& url);
// The address of an entry's first thumbnail, when it makes a URL: a photo without one cannot be
// opened, and a row without one shows no picture.
std::optional<QUrl> firstThumbnailURL(const PicasaEntry& entry);
// What a download of the photo takes: its first "video/mpeg4" content as "mp4", else its first
// content with the extension of its address (as written), or of its type when the address has
// none; none when it has no content.
struct MediaChoice {
    QUrl url;
    QString format;
};
std::optional<MediaChoice> downloadChoice(const PicasaEntry& photo);
// The content a tap on a photo's picture plays: its first "video/mpeg4" content with a usable
// address.
std::optional<QUrl> videoToPlay(const PicasaEntry& photo);

// The items an upload run sends: their names and files (streamed, never read whole), or why an
// item cannot go, which stops the run there.
using UploadItem = remote::UploadItem;

// What the browser was opened to send, tested in this order: one photo, several photos, one
// document of any type; without any, the checked documents that are pictures ("png", "tif",
// "tiff", "bmp", "gif", "jpg", "jpeg", as stored), by their custom order.
struct PicasaUploadSources {
    Attachment* attachment = nullptr;
    std::optional<media::Asset> photoEntry;
    const AlbumSelection* arraySelectedPhotos = nullptr;
};
// The items in order, an item that cannot go carrying why (with its name); none when there is
// nothing to send. An empty selection is a run of nothing.
std::optional<QList<UploadItem>> picasaUploadList(store::ManagedObjectContext& context,
                                                  const PicasaUploadSources& sources);

class PicasaBrowserModel : public QObject {
    Q_OBJECT
public:
    enum class View { Albums, Album, Search };
    Q_ENUM(View)

    // The items of the next upload run, or none when there is nothing to send.
    using UploadList = std::function<std::optional<QList<UploadItem>>()>;
    // Takes a downloaded file, complete at a work file of its own, into the library as a
    // document named `name` with the extension `ext`; the error is a sentence for the user.
    using Arrival = std::function<remote::Result<void>(const QString& localPath, const QString& name, const QString& ext)>;

    // `service` outlives the model; the account's login and password are set on it before each
    // request, as the service is shared with every Picasa screen.
    PicasaBrowserModel(PhotoService& service, QString login, QString password, QObject* parent = nullptr);
    ~PicasaBrowserModel() override;

    PhotoService& service();

    View view() const;
    const QList<PicasaEntry>& albums() const { return m_albums; }
    const QList<PicasaEntry>& photos() const { return m_photos; }
    // The album open, or picked for an upload.
    const std::optional<PicasaEntry>& selectedAlbum() const { return m_selectedAlbum; }
    bool isShowingSearched() const { return m_isShowingSearched; }
    // The last album listing's feed (its post link is where new albums go, its entries the
    // albums as listed); none before one succeeded.
    const std::optional<PicasaFeed>& userAlbumFeed() const { return m_userAlbumFeed; }

    SortKey sortKey() const { return m_sortKey; }
    void setSortKey(SortKey key);

    // Section 0: the albums (and "Add New Album" while editing) in the album list, else one ".."
    // row.
    int albumSectionRows(bool editing) const;
    bool isUpRow(int row) const { return view() != View::Albums && row == 0; }
    bool isAddAlbumRow(int row) const { return view() == View::Albums && row == int(m_albums.size()); }

    // The listings. Each empties what it replaces before it asks.
    void fetchAllAlbums();
    void fetchSelectedAlbum();
    // The album of that row of the album list becomes the open one and is listed.
    void openAlbum(int row);
    // The ".." row: back to the album list, the search forgotten.
    void goUp();
    // Refresh: the open album, else the albums; a search shown stays shown.
    void refresh();
    // False (and nothing sent) for an empty text.
    bool search(const QString& text);
    bool isListing() const { return m_listing != nullptr; }

    // The upload into the album of that row: its feed is fetched for the upload address, then
    // the items go one after another; at the end the album opens.
    // `single`: the list is the one photo the browser was opened with, titled without numbers.
    void setUploadList(UploadList list, bool single)
    {
        m_uploadList = std::move(list);
        m_uploadIsSingle = single;
    }
    void uploadIntoAlbum(int row);
    bool isUploading() const { return m_upload != nullptr || m_uploadItems.has_value(); }

    // The photo's chosen content into the library, through the arrival.
    void setArrival(Arrival arrival) { m_arrival = std::move(arrival); }
    void downloadImageForPhoto(const PicasaEntry& photo);
    bool isDownloading() const { return m_download != nullptr; }

    // The changes; each ends with what it affects listed again (an album's change only redraws).
    void newAlbumNamed(const QString& name, const QString& description, quint32 access);
    // An entry as a details screen left it, nothing sent: the lists show it in place of the one
    // listed, until the next listing.
    void keepChangedEntry(const PicasaEntry& entry);
    // The entry as the details screen changed it; the list shows the change at once.
    void updateAlbumNamed(const PicasaEntry& album);
    void deleteAlbum(const PicasaEntry& album);
    void updatePhoto(const PicasaEntry& photo);
    void deletePhoto(const PicasaEntry& photo);
    bool isChanging() const { return m_change != nullptr; }

    // No request of any kind is in flight or due.
    bool isIdle() const;

signals:
    // A listing (or an upload's album feed) began and ended; the screen's busy alert follows.
    void listingStarted();
    void listingEnded();
    // The lists, the view or their order changed.
    void rowsChanged();
    // A plain alert, worded; the busy alert is to be hidden first.
    void message(const QString& text);
    // An upload run found nothing to send.
    void nothingToUpload();
    // Item `position` of `count` of a run is on its way; `single` for the one photo the browser
    // was opened with.
    void uploadItemStarted(int position, int count, const QString& name, bool single);
    void uploadProgress(qint64 sent, qint64 total);
    // The run is over, sent whole or stopped (a message says why).
    void uploadEnded();
    void downloadStarted(const QString& title);
    // `size` is the photo's stated size, 0 when it has none.
    void downloadProgress(qint64 received, qint64 size);
    void downloadEnded();
    // A change other than a new album began (its busy text) and ended.
    void changeStarted(const QString& busyText);
    void changeEnded();

private:
    void prepare();
    void sortFetchedArrays();
    void startChange(const QString& busyText, std::function<CallHandle(PhotoService&, PhotoDone<void>)> ask,
                     const char* failure, std::function<void()> after);
    void startListing(std::function<CallHandle(PhotoService&, PhotoDone<PicasaFeed>)> ask,
                      std::function<void(PicasaFeed)> arrived);
    void photosArrived(PicasaFeed feed);
    void nextUploadItem();
    void endUpload(const QString& why = QString());
    static void retire(CallHandle& call);

    PhotoService& m_service;
    QString m_login;
    QString m_password;

    QList<PicasaEntry> m_albums;
    QList<PicasaEntry> m_photos;
    std::optional<PicasaEntry> m_selectedAlbum;
    bool m_isShowingSearched = false;
    std::optional<PicasaFeed> m_userAlbumFeed;
    SortKey m_sortKey = SortKey::Date;

    CallHandle m_listing;
    quint64 m_listingGeneration = 0;

    UploadList m_uploadList;
    std::optional<QList<UploadItem>> m_uploadItems;
    QUrl m_uploadAddress;
    int m_currentFileSendIndex = 0;
    bool m_uploadIsSingle = false;
    CallHandle m_upload;

    Arrival m_arrival;
    CallHandle m_download;
    QString m_downloadPath;

    CallHandle m_change;
};

} // namespace photos
