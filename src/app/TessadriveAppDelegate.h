#pragma once
// The root object of the program: it brings the document store, the settings and the window
// up in a fixed order, imports new files on activation, takes URLs and files handed over, and
// saves when the program ends.
#include "core/ShareSource.h"
#include "platform/foundation/Clock.h"
#include "platform/media/Asset.h"
#include "platform/store/ManagedObjectContext.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

class ApplicationLock;
class Attachment;
class ExternalDisplay;
class ThumbnailCaches;

namespace clients {
class FlickrAPIContext;
class FlickrAPIRequest;
struct FlickrError;
} // namespace clients

namespace media {
class AssetsLibrary;
}

namespace ui {
class NavigationController;
class Window;
} // namespace ui

class TessadriveAppDelegate : public QObject, public ShareSource {
    Q_OBJECT
public:
    // Registers every default setting; runs once per process, before any other code of the
    // application touches the settings.
    static void initialize();

    // The one delegate of the process, once made.
    static TessadriveAppDelegate* sharedDelegate();

    // The lock's lock-outs are timed by `clock`, which outlives the delegate.
    explicit TessadriveAppDelegate(foundation::Clock& clock = foundation::Clock::system());
    ~TessadriveAppDelegate() override;

    // The store's context, opened on first use; nullptr when no store could be opened.
    store::ManagedObjectContext* managedObjectContext() override;
    // The application-support folder, made when missing; empty when it cannot be made.
    QString applicationDocumentsDirectory() const;

    ui::Window* window() const;
    ui::NavigationController* navigationController() const;
    // Takes the window over (it carries the navigation controller as its root).
    void setWindow(ui::Window* window, ui::NavigationController* navigationController);

    // The lock over the window, shown at every activation while it is on.
    ApplicationLock& applicationLock() { return *m_applicationLock; }

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();
    bool applicationHandleOpenURL(const QUrl& url);

    void convertAccountsAtFirstLoad();
    void addManualAtFirstLoad();
    void checkForNewFilesToAdd(bool add);
    void handleFileOpenURL(const QUrl& url);
    void notifyHandleOpenURL(const QUrl& url);

    // The mirror of the window on a second screen.
    ExternalDisplay& externalDisplay() { return *m_externalDisplay; }

    // The serial operation queue and the two thumbnail caches.
    ThumbnailCaches& thumbnailCaches() { return *m_thumbnailCaches; }

    // The photo albums, in the order the library delivered them: empty at the first call,
    // which starts the enumeration; each album that arrives is announced.
    const QList<media::AssetsGroup>& assetGroups() override;
    void refreshAssetsGroups();
    // The web-sharing mode the server's connections read at every request: 0 every document,
    // 1 the checked documents, 2 the photo library.
    int iSharedAllFiles() const override { return m_iSharedAllFiles; }
    void setISharedAllFiles(int mode) { m_iSharedAllFiles = mode; }
    // The photos of the album the web server shows.
    const QList<media::Asset>& assets() const override { return m_assets; }
    void setAssets(const QList<media::Asset>& assets) override { m_assets = assets; }

    // Flickr sign-in state. The context carries the stored token; a non-empty token means
    // signed in.
    clients::FlickrAPIContext& flickrContext();
    clients::FlickrAPIRequest& flickrRequest();
    void setAndStoreFlickrAuthToken(const QString& token);
    QString flickrUserName() const { return m_flickrUserName; }
    QString flickrUserID() const { return m_flickrUserID; }
    // The sign-in page calls this when it starts; only then is one callback taken.
    void beginFlickrSignIn() { m_flickrSignInPending = true; }
    bool isFlickrSignInPending() const { return m_flickrSignInPending; }
    // Starts "flickr.auth.getToken" for a frob of a sign-in the program started.
    bool requestFlickrToken(const QString& frob);
    // What waits for the Flickr screen while the user signs in. The document is held by its
    // id, so a document deleted meanwhile is simply gone.
    std::optional<store::ObjectID> attachment() const { return m_parkedAttachment; }
    void setAttachment(const Attachment* attachment);
    std::optional<media::Asset> photoEntry() const { return m_parkedPhoto; }
    void setPhotoEntry(const std::optional<media::Asset>& asset) { m_parkedPhoto = asset; }
    void _applicationDidFinishLaunchingContinued();
    // What the Flickr request answered (the sign-in's steps).
    void flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request, const QVariantMap& response);
    void flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest& request, const clients::FlickrError& error);

    // Asks for the translation of a phrase; its result comes as kTranslateNotification. False
    // when no request went out, and nothing will come.
    bool translatePhrase(const QString& phrase);
    // Files the pair as a flash card of the present pair of languages; false when not filed.
    bool addTranslatedPhrase(const QString& phrase, const QString& translation);
    // Tests take the two calls over; none gives them back.
    using TranslatePhraseHook = std::function<bool(const QString& phrase)>;
    using AddTranslatedPhraseHook = std::function<bool(const QString& phrase, const QString& translation)>;
    static void setTranslatePhraseForTesting(TranslatePhraseHook hook);
    static void setAddTranslatedPhraseForTesting(AddTranslatedPhraseHook hook);
    // How a phrase is translated: the language layer, above this one, installs it at start-up
    // (it queues the request on operationQueue()). Without one, no request goes out.
    using TranslatePhraseImplementation = std::function<bool(TessadriveAppDelegate&, const QString& phrase)>;
    static void installTranslatePhrase(TranslatePhraseImplementation implementation);
    // How a pair is filed as a flash card: installed by the language layer in the same way.
    using AddTranslatedPhraseImplementation =
        std::function<bool(TessadriveAppDelegate&, const QString& phrase, const QString& translation)>;
    static void installAddTranslatedPhrase(AddTranslatedPhraseImplementation implementation);
    // A translation ended, with the translated text or nothing: posts kTranslateNotification.
    // Main thread.
    void didFinishTranslatePhraseWithResult(const QString& phrase, const std::optional<QString>& translation);

private:
    // Takes a file into the library root as a new document (moved, never replacing another
    // document's file); nullptr, with a message, when it cannot.
    Attachment* handFileToLibrary(const QString& path, bool announce);
    void reportToUser(const QString& message);
    void emptyTemporaryDirectory();

    // Hands the Flickr request's answers to the two calls above.
    class FlickrListener;

    std::unique_ptr<ThumbnailCaches> m_thumbnailCaches;
    std::unique_ptr<store::ManagedObjectContext> m_context;
    bool m_storeTried = false;
    QPointer<ui::Window> m_window;
    QPointer<ui::NavigationController> m_navigationController;
    std::unique_ptr<ApplicationLock> m_applicationLock;
    std::mutex m_directoryLock;
    // When the library folder last changed, as a scan that found nothing to take in saw it.
    std::optional<qint64> m_quietDocumentsFolder;
    std::unique_ptr<ExternalDisplay> m_externalDisplay;
    void enumerateAssetGroups();
    std::unique_ptr<media::AssetsLibrary> m_assetsLibrary;
    std::unique_ptr<clients::FlickrAPIContext> m_flickrContext;
    std::unique_ptr<FlickrListener> m_flickrListener;
    std::unique_ptr<clients::FlickrAPIRequest> m_flickrRequest;
    QString m_flickrUserName;
    QString m_flickrUserID;
    bool m_flickrSignInPending = false;
    std::optional<store::ObjectID> m_parkedAttachment;
    std::optional<media::Asset> m_parkedPhoto;
    std::optional<QList<media::AssetsGroup>> m_assetGroups;
    QList<media::Asset> m_assets;
    int m_iSharedAllFiles = 0;
};

// The application's thumbnail caches; where no application runs (a test), the caller's own,
// made in `own` on first use.
ThumbnailCaches& thumbnailCachesOr(std::unique_ptr<ThumbnailCaches>& own);
