#pragma once
// What a screen is opened with: each screen is named by its kind, and what the opener gives it
// travels in one request. The library's opener carries requests out (library/ScreenOpeners.h);
// screens of the layers beneath it open through openScreen, which hands the request to that
// opener once the library has installed it. A screen that this version does not have yet says
// on standard error what is missing and opens nothing.
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/WebView.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <optional>
#include <variant>

class Accounts;
class Attachment;
class Folder;
class OptionsViewControllerDelegate;
class WebBookmarksViewControllerDelegate;
namespace ui {
class NavigationController;
}

enum class LibraryScreen {
    // Documents (by their extension).
    CHMBrowserController,
    EpubReaderViewController,
    PreviewImageViewController,
    PreviewDocumentViewController,
    ZipPasswordViewController,
    PreviewRarViewController,
    // A row's own screen.
    EditFolderViewController,
    EditAttachmentViewController,
    MediaItemEditViewController,
    PhotoLibEditViewController,
    // The toolbar and the notifications that lead elsewhere.
    NetworkViewController,
    OptionsViewController,
    LoadFromHttpViewController,
    FlickrViewController,
    // The image editor (OCR, or adjusting and cropping).
    CropViewController,
    // A document's actions.
    EditTextDocViewController,
    NewTextDocViewController,
    MoveToFolderViewController,
    DuplicateViewController,
    BluetoothViewController,
    TextToSpeechViewController,
    FlickrAuthorizationViewController,
    SelectLangController,
    T2SLangViewController,
    TranslationSetsTableViewController,
    GoogleWebViewController,
    WebBookmarksViewController,
    GMailWebViewController,
    // Reached from the Actions screen only.
    QueuePlayerViewController,
    AudioRecorderViewController,
    // The connectors, in upload mode for one document.
    ImportGoogleDocsViewController,
    ListController,
    SftpListViewController,
    BoxNetListViewController,
    PicasaViewController,
    ForSharedListViewController,
    WebDavListViewController,
    DropBoxListViewController,
    // The services hub's chooser and the account forms.
    NewNetworkServiceViewController,
    AddEditAccountViewController,
    AddEditFtpAccountViewController,
    AddEditSftpAccountViewController,
    AddGoogleServiceViewController,
    AddEditBoxNetAccountViewController,
    Add4SharedServiceViewController,
};

// The items selected in an album the library list shows: photos, or items of the music library.
using AlbumSelection = QList<std::variant<media::Asset, media::MediaItem>>;

// What the opened screen is given before it shows; each screen reads the fields its kind
// names and no other.
struct ScreenRequest {
    explicit ScreenRequest(LibraryScreen screen_) : screen(screen_) {}
    ScreenRequest& withAttachment(Attachment* a) { attachment = a; return *this; }
    ScreenRequest& withFolder(Folder* f) { folder = f; return *this; }

    LibraryScreen screen;
    Attachment* attachment = nullptr;
    Folder* folder = nullptr;
    // The list the image viewer pages through (it needs the list alive while it shows), and the
    // row it starts at; the file actions screen gets the same list and row.
    const QList<Attachment*>* attachmentsArray = nullptr;
    const QList<media::Asset>* albumsArray = nullptr;
    int m_indexPath = 0;
    // The opened screen's close goes straight back to the root of the stack.
    bool isPopToRootViewController = false;
    // The archive password screen views the archive rather than extracting it.
    bool bIsPreview = false;
    std::optional<media::Asset> photoEntry;
    std::optional<media::MediaItem> mediaItem;
    QUrl m_url;
    // The browser's page as its opener asks for it (method, headers, body); a bare m_url stands
    // for a plain GET of that address.
    std::optional<ui::URLRequest> urlRequest;
    // The screen under the web bookmarks list, told of the chosen bookmark; it outlives the list.
    WebBookmarksViewControllerDelegate* webBookmarksDelegate = nullptr;
    // The Actions screen: opened on an album's selection rather than the checked documents.
    bool isPhotoAlbum = false;
    bool isMediaSel = false;
    // The Actions screen and the screens it opens: the album's selection list itself (the list
    // keeps it alive below them), absent in the library, and the list the Actions screen tells
    // to select a whole album.
    const AlbumSelection* arraySelectedPhotos = nullptr;
    OptionsViewControllerDelegate* optionsDelegate = nullptr;
    // The Flickr screen uploads what waited for its sign-in.
    bool isUploadAvailable = false;
    // The image editor reads the photo's text.
    bool isOCRActions = false;
    // The account a connector, the translation or the Google Docs screen works with.
    Accounts* account = nullptr;
    // The nearby-device screen sends rather than receives.
    bool isSending = false;
    // The Google Docs screen uploads only, and not for text recognition.
    bool biIsOCR = false;
    bool biIsUploadOnly = false;
    // What the speech screen reads aloud.
    QString textToSpeakString;
    // Pushed with animation (the download screen of an opened URL is pushed without).
    bool animated = true;
    // An account form: how many accounts are listed (the new record's place after them), the
    // address a new account starts from (none: the form has no address of its own), and
    // whether the Google form files the account for photos.
    int numberOfAccounts = 0;
    std::optional<QString> addressString;
    bool isPicasa = false;
};

// Hands the request to the installed opener; without one (a screen tested on its own, below the
// library) the request is only observed and reported as not available. False when nothing opened.
bool openScreen(ui::NavigationController& navigation, const ScreenRequest& request);

using ScreenOpener = bool (*)(ui::NavigationController&, const ScreenRequest&);
void installScreenOpener(ScreenOpener opener);

// Tests see every request before it is carried out; none restores the default.
using ScreenRequestObserver = std::function<void(const ScreenRequest&)>;
void setScreenRequestObserverForTesting(ScreenRequestObserver observer);

// For the opener: tells the observer, once per request.
void observeScreenRequest(const ScreenRequest& request);
// For the opener: what a request for a screen this version lacks leaves on standard error.
void reportScreenNotAvailable(LibraryScreen screen);
// A tap that opens nothing must not pass for one that did: tells the user in an alert, and
// standard error, that the screen or operation named (as a user knows it, in English: the
// key of its localised name) is not in this version.
void tellNotInThisVersion(const QString& name);
