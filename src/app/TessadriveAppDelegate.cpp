#include "app/TessadriveAppDelegate.h"

#include "app/ApplicationLock.h"
#include "app/ExternalDisplay.h"
#include "core/AccountServiceRule.h"
#include "core/BuildSettings.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpAccounts.h"
#include "core/MyStringsExpPaths.h"
#include "core/NoFollow.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLibrary.h"
#include "core/SettingsKeysServices.h"
#include "core/StoreFailure.h"
#include "core/ThumbnailCaches.h"
#include "platform/clients/BoxNetSettings.h"
#include "platform/clients/DropboxRestClient.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrSettings.h"
#include "platform/clients/GoogleDocsSettings.h"
#include "platform/clients/ForSharedSettings.h"
#include "platform/clients/PicasaSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DirectoryListing.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStore.h"
#include "platform/system/HandOver.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

static void initManualResource()
{
    // The manual lives in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(manual);
}

namespace {

TessadriveAppDelegate* g_delegate = nullptr;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// What the user hears of links found where the program empties, moves or imports: it does not
// follow them, since what they point at may not be ours (another user's, or outside the home).
QString linksLeftAlone(const QStringList& paths)
{
    return foundation::localizedString("Tessadrive does not follow links; these were left alone:") + QLatin1Char('\n')
        + paths.join(QLatin1Char('\n'));
}

// The same for links met while looking through the home at launch and activation, each told
// of once rather than at every look for as long as it stays; empty when all were told before.
QString newLinksLeftAlone(const QStringList& paths)
{
    const QStringList untold = NoFollow::linksNotToldYet(paths);
    return untold.isEmpty() ? QString() : linksLeftAlone(untold);
}

// Names with a leading dot are the system's own or ours in the making (the `.copy-` files of a
// copy under way), never documents.
// The steps of the Flickr sign-in, told apart by the request's session info.
const QString kGetAuthTokenStep = QStringLiteral("kGetAuthTokenStep");
const QString kCheckTokenStep = QStringLiteral("kCheckTokenStep");

bool isHiddenName(const QString& fileName) { return fileName.startsWith(QLatin1Char('.')); }

// The store's last words reach a desktop user as a modal message over whatever window is there;
// without a window system the console line stands alone.
void showStoreFailure(const QString& message)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QStringLiteral("Tessadrive"), message);
}

} // namespace

void TessadriveAppDelegate::initialize()
{
    RegisteredSettings::registerDefaults();
    clients::DropboxSettings::registerDefaults();
    clients::FlickrSettings::registerDefaults();
    clients::BoxNetSettings::registerDefaults();
    clients::GoogleDocsSettings::registerDefaults();
    clients::ForSharedSettings::registerDefaults();
    clients::PicasaSettings::registerDefaults();
}

TessadriveAppDelegate* TessadriveAppDelegate::sharedDelegate() { return g_delegate; }

ThumbnailCaches& thumbnailCachesOr(std::unique_ptr<ThumbnailCaches>& own)
{
    if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate())
        return delegate->thumbnailCaches();
    if (!own)
        own = std::make_unique<ThumbnailCaches>();
    return *own;
}

class TessadriveAppDelegate::FlickrListener : public clients::FlickrAPIRequestDelegate {
public:
    explicit FlickrListener(TessadriveAppDelegate& owner) : m_owner(owner) {}
    void flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request, const QVariantMap& response) override
    {
        m_owner.flickrAPIRequestDidCompleteWithResponse(request, response);
    }
    void flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest& request, const clients::FlickrError& error) override
    {
        m_owner.flickrAPIRequestDidFailWithError(request, error);
    }

private:
    TessadriveAppDelegate& m_owner;
};

TessadriveAppDelegate::TessadriveAppDelegate(foundation::Clock& clock)
    : m_thumbnailCaches(std::make_unique<ThumbnailCaches>()),
      m_applicationLock(std::make_unique<ApplicationLock>(clock)),
      m_externalDisplay(std::make_unique<ExternalDisplay>(clock, [this] { return ExternalDisplay::pictureOfWindow(m_window); }))
{
    g_delegate = this;
    installStoreFailureNotice(&showStoreFailure);
}

TessadriveAppDelegate::~TessadriveAppDelegate()
{
    if (m_flickrRequest)
        m_flickrRequest->setDelegate(nullptr);
    if (g_delegate == this)
        g_delegate = nullptr;
    delete m_window.data();
}

QString TessadriveAppDelegate::applicationDocumentsDirectory() const
{
    const QString dir = foundation::applicationSupportDirectory();
    return QDir().mkpath(dir) ? dir : QString();
}

store::ManagedObjectContext* TessadriveAppDelegate::managedObjectContext()
{
    if (m_context || m_storeTried)
        return m_context.get();
    m_storeTried = true;
    const QString dir = applicationDocumentsDirectory();
    if (dir.isEmpty()) {
        reportToUser(foundation::localizedString("The folder of the document store cannot be made:") + QLatin1Char('\n')
                     + foundation::applicationSupportDirectory());
        return nullptr;
    }
    const QString path = dir + QLatin1Char('/') + QLatin1String(kStoreFileName);
    auto opened = store::PersistentStore::open(tessadriveManagedObjectModel(), path);
    if (!opened) {
        // Never started over: a read-only or locked file is the user's to mend, and the
        // library in it is still whole.
        reportToUser(foundation::localizedString("The document store cannot be opened.") + QLatin1Char('\n')
                     + storeFailureMessage(opened.error(), path));
        return nullptr;
    }
    // A store set aside leaves the library empty; its files stay in Documents and come back
    // with the next import scan.
    for (const QString& notice : storeOpenNotices((*opened)->openResult(), path))
        reportToUser(notice);
    m_context = std::make_unique<store::ManagedObjectContext>(*opened);
    if (auto mark = RegisteredSettings::reconcileFirstLaunchMark(**opened); !mark)
        exitForStoreError(mark.error());
    return m_context.get();
}

ui::Window* TessadriveAppDelegate::window() const { return m_window; }

ui::NavigationController* TessadriveAppDelegate::navigationController() const { return m_navigationController; }

void TessadriveAppDelegate::setWindow(ui::Window* window, ui::NavigationController* navigationController)
{
    m_window = window;
    m_navigationController = navigationController;
}

void TessadriveAppDelegate::reportToUser(const QString& message)
{
    if (message.isEmpty())
        return;
    std::fprintf(stderr, "tessadrive: %s\n", qPrintable(message));
    if (QCoreApplication::instance() && QCoreApplication::instance()->inherits("QApplication")) {
        auto* alert = new ui::AlertView(QStringLiteral("Tessadrive"), message, nullptr, foundation::localizedString("OK"));
        alert->show();
    }
}

void TessadriveAppDelegate::applicationDidFinishLaunching()
{
    m_externalDisplay->hideExternalWindow();
    if (const QString problem = RegisteredSettings::settingsFileProblem(); !problem.isEmpty())
        reportToUser(problem);
    if (!managedObjectContext()) {
        auto* alert = new ui::AlertView(QStringLiteral("Tessadrive"), foundation::localizedString("Unable to get managedObjectContext!"),
                                        nullptr, foundation::localizedString("OK"));
        alert->show();
    }
    if (auto moved = RegisteredSettings::moveSecretsOutOfSettings(); !moved)
        reportToUser(foundation::localizedString("These passwords could not be moved into the credential store and stay "
                                                 "in the clear in the settings file:")
                     + QLatin1Char('\n') + moved.error().message);
    // Before anything adds a document: what an add stopped by a crash left is not one.
    removeInterruptedWrites();
    convertAccountsAtFirstLoad();
    addManualAtFirstLoad();
    if (m_window)
        m_window->makeKeyAndVisible();
    m_externalDisplay->offerSizeChoice();
    emptyTemporaryDirectory();
    QTimer::singleShot(0, this, [this] { _applicationDidFinishLaunchingContinued(); });
}

void TessadriveAppDelegate::emptyTemporaryDirectory()
{
    const QString tmp = foundation::temporaryDirectory();
    if (NoFollow::isLink(tmp)) {
        reportToUser(newLinksLeftAlone({tmp}));
        return;
    }
    NoFollow::removeContents(tmp);
}

void TessadriveAppDelegate::applicationDidBecomeActive()
{
    m_applicationLock->applicationDidBecomeActive(m_window);
    if (defaults().integerForKey(SettingsKeys::FirstLaunchKey) <= 48)
        return;
    // The lock covers the window at once; the scan of a large folder waits until the window
    // has shown its first frame.
    if (ui::Application::sharedApplication().isFirstFramePending())
        ui::Application::sharedApplication().afterFirstFrame(this, [this] { checkForNewFilesToAdd(true); });
    else
        checkForNewFilesToAdd(true);
}

void TessadriveAppDelegate::applicationWillTerminate()
{
    if (m_context && m_context->hasChanges())
        saveOrExit(*m_context);
}

void TessadriveAppDelegate::applicationDidReceiveMemoryWarning() { m_thumbnailCaches->removeAllObjects(); }

// ---------------------------------------------------------------------------------------
// Photo albums

const QList<media::AssetsGroup>& TessadriveAppDelegate::assetGroups()
{
    if (!m_assetGroups)
        refreshAssetsGroups();
    return *m_assetGroups;
}

void TessadriveAppDelegate::refreshAssetsGroups()
{
    if (!m_assetsLibrary)
        m_assetsLibrary = std::make_unique<media::AssetsLibrary>();
    m_assetGroups.emplace();
    enumerateAssetGroups();
}

void TessadriveAppDelegate::enumerateAssetGroups()
{
    QPointer<TessadriveAppDelegate> self = this;
    m_assetsLibrary->enumerateGroupsWithTypes(
        media::ALAssetsGroupAll,
        [self](const media::AssetsGroup* group, bool&) {
            if (!self)
                return;
            if (group && self->m_assetGroups)
                self->m_assetGroups->append(*group);
            foundation::NotificationCenter::defaultCenter().post(kTableUpdateDataAssetNotification);
        },
        [self](const media::Error&) {
            if (self)
                foundation::NotificationCenter::defaultCenter().post(kAlertAboutLocationServices);
        });
}

// ---------------------------------------------------------------------------------------
// First launch

namespace {

QString accountIdentity(const QString& service, const QString& alias, const QString& login, const QString& address)
{
    return QStringList{service, alias, login, address}.join(QLatin1Char('\n'));
}

// A manual of this version is one with the bundle's very bytes; one an earlier version added
// stays beside it.
bool hasManualOfThisVersion(store::ManagedObjectContext& context, QFile& manual)
{
    using store::Predicate;
    const QList<Attachment*> named = fetchOrExit<Attachment>(
        context, {QString::fromLatin1(Attachment::kEntityName),
                  Predicate::equal(QStringLiteral("name"), QStringLiteral("Tessadrive Manual"))
                      && Predicate::equal(QStringLiteral("ext"), QStringLiteral("pdf"))});
    if (named.isEmpty() || !manual.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bundled = manual.readAll();
    manual.close();
    for (const Attachment* record : named) {
        QFile copy(MyStringsExp::getFilePathForAttachment(*record));
        if (copy.size() == bundled.size() && copy.open(QIODevice::ReadOnly) && copy.readAll() == bundled)
            return true;
    }
    return false;
}

} // namespace

void TessadriveAppDelegate::convertAccountsAtFirstLoad()
{
    // The store first: opening it brings back a first-launch mark the settings lost.
    store::ManagedObjectContext* context = managedObjectContext();
    if (!context || defaults().integerForKey(SettingsKeys::FirstLaunchKey) > 42)
        return;
    // A conversion that runs again (its marks lost, or a save that failed) adds only the
    // accounts that are not there yet, after those that are.
    const QList<Accounts*> existing =
        fetchOrExit<Accounts>(*context, store::FetchRequest{QString::fromLatin1(Accounts::kEntityName)});
    QSet<QString> present;
    for (const Accounts* account : existing)
        present.insert(accountIdentity(account->serviceName(), account->alias(), account->login(), account->address()));
    qint64 counter = existing.size();
    const auto make = [&](const QString& service, const QString& alias, const QString& login, const QString& password,
                          const QString& address) {
        if (present.contains(accountIdentity(service, alias, login, address)))
            return;
        auto* account = context->insertNewObject<Accounts>();
        account->setServiceName(service);
        account->setAlias(alias);
        account->setLogin(login);
        account->setPassword(password);
        account->setAddress(address);
        account->setOrderedBy(counter++);
        account->setSelected(0);
    };
    using namespace MyStringsExp;
    for (int n = 0; n < 8; ++n)
        if (isGoogleLoginValidForIndex(n)) {
            make(QStringLiteral("Google Docs"), getGoogleAliasForIndex(n), getGoogleLoginForIndex(n),
                 getGooglePasswordForIndex(n), QString(""));
            make(QStringLiteral("Picasa"), getGoogleAliasForIndex(n), getGoogleLoginForIndex(n),
                 getGooglePasswordForIndex(n), QString(""));
        }
    for (int n = 0; n < 8; ++n)
        if (isDropBoxLoginValidForIndex(n))
            make(QStringLiteral("Dropbox"), getDropBoxAliasForIndex(n), getDropBoxLoginForIndex(n),
                 getDropBoxPasswordForIndex(n), getDropBoxAddressForIndex(n));
    for (int n = 0; n < 8; ++n)
        if (isWebDavLoginValidForIndex(n))
            make(AccountServiceRule::serviceNameForAddress(getWebDavAddressForIndex(n)), getWebDavAliasForIndex(n),
                 getWebDavLoginForIndex(n), getWebDavPasswordForIndex(n), getWebDavAddressForIndex(n));
    for (int n = 0; n < 8; ++n)
        if (isFtpLoginValidForIndex(n))
            make(QStringLiteral("FTP"), getFtpAliasForIndex(n), getFtpLoginForIndex(n), getFtpPasswordForIndex(n),
                 getFtpAddressForIndex(n));
    // One save for the whole conversion: a failure part-way would otherwise leave some
    // accounts behind and convert them again on the next launch.
    saveOrExit(*context);
}

void TessadriveAppDelegate::addManualAtFirstLoad()
{
    if (defaults().integerForKey(SettingsKeys::FirstLaunchKey) > 48)
        return;
    // Hand-overs still waiting in the Inbox are taken in rather than thrown away; a link there
    // is only removed, and an Inbox that is itself a link is not emptied at all.
    const QString inbox = foundation::inboxDirectory();
    if (NoFollow::isLink(inbox)) {
        reportToUser(newLinksLeftAlone({inbox}));
    } else {
        QStringList links;
        for (const QFileInfo& entry : QDir(inbox).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (entry.isSymLink())
                links << entry.absoluteFilePath();
            else if (!isHiddenName(entry.fileName()))
                handFileToLibrary(entry.absoluteFilePath(), false);
        }
        if (!links.isEmpty())
            reportToUser(newLinksLeftAlone(links));
        NoFollow::removeContents(inbox);
        QDir().mkpath(inbox);
    }

    // What the user copied into Documents while the program was away becomes documents too.
    checkForNewFilesToAdd(true);

    store::ManagedObjectContext* context = managedObjectContext();
    // Without a store nothing was done: the next start that has one runs the steps again.
    if (!context)
        return;
    initManualResource();
    QFile manual(QStringLiteral(":/manual/TessadriveManualv49.pdf"));
    if (manual.exists() && !hasManualOfThisVersion(*context, manual)) {
        if (auto added = copyFileIntoLibrary(*context, manual.fileName(), QStringLiteral("Tessadrive Manual"),
                                             QStringLiteral("pdf"), nullptr);
            !added)
            std::fprintf(stderr, "tessadrive: %s\n", qPrintable(added.error().message));
    }
    if (auto marked = RegisteredSettings::setFirstLaunchMark(49, context->persistentStore()); !marked)
        exitForStoreError(marked.error());
}

// ---------------------------------------------------------------------------------------
// Import scan

namespace {

// The shown name and the extension of a file: "Notes.TXT" is Notes and txt.
std::pair<QString, QString> nameAndExt(const QString& fileName)
{
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    if (dot <= 0)
        return {fileName, QString("")};
    return {fileName.left(dot), fileName.mid(dot + 1).toLower()};
}

} // namespace

namespace {

// A folder whose last change is this recent may still be changing within the same tick of
// the file system's clock: a scan of it is not trusted to stay current.
constexpr qint64 kSettledNanoseconds = 2'000'000'000;

bool isSettled(qint64 modifiedNanoseconds)
{
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000 - modifiedNanoseconds > kSettledNanoseconds;
}

bool isDirectory(const QString& path, foundation::DirectoryEntry::Type type)
{
    using Type = foundation::DirectoryEntry::Type;
    // A link counts as what it points to, as a directory test that follows it would say.
    return type == Type::Directory || (type == Type::Link && QFileInfo(path).isDir());
}

} // namespace

void TessadriveAppDelegate::checkForNewFilesToAdd(bool add)
{
    std::lock_guard lock(m_directoryLock);
    store::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
        return;
    }
    const QString documents = foundation::documentsDirectory();
    // Nothing entered, left or was renamed in the folder since a scan that found nothing to
    // take in: nothing can be new, and no record need be read.
    const std::optional<qint64> quiet = std::exchange(m_quietDocumentsFolder, std::nullopt);
    if (add && quiet && foundation::directoryModifiedNanoseconds(documents).value_or(-1) == *quiet) {
        m_quietDocumentsFolder = quiet;
        foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
        return;
    }
    // The records' file names straight from the store, oldest first: making 100,000 records
    // (and a date of each) only to name their files would cost seconds.
    const auto records = LibraryNames::recordNames(*context);
    if (!records)
        exitForStoreError(records.error());
    const QStringList& recordNames = records->names;
    // One listing of the folder serves every question below: the directory says what each
    // entry is, so no file is looked up one by one. A listing that fails counts as empty.
    const auto listing = foundation::listDirectory(documents);
    std::vector<foundation::DirectoryEntry> entries = listing ? listing->entries : std::vector<foundation::DirectoryEntry>{};
    QStringList entryNames;
    entryNames.reserve(qsizetype(entries.size()));
    for (const foundation::DirectoryEntry& entry : entries)
        entryNames << entry.name;
    auto names = LibraryNames::fromRecordNames(recordNames, entryNames);
    // What no record names, in the order of names, as the scan has always gone through it.
    const size_t listed = entries.size();
    std::erase_if(entries, [&](const foundation::DirectoryEntry& entry) { return names.isRecordName(entry.name); });
    // Every record's file is there (names are unique): none waits for its file.
    const bool everyRecordHasItsFile = qsizetype(listed - entries.size()) == names.recordNameCount();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return QString::compare(a.name, b.name) < 0; });

    // A scan cut short (the program killed between saving its records and moving their files)
    // left records without files and the files under their old names: those are finished here
    // rather than imported twice. Files whose names differ only in the case of the extension
    // (zz.TXT, zz.txt) wait under one key; the scan gave them their records in listing order,
    // one second apart, so in listing order they take the records back oldest first.
    QHash<QString, QList<Attachment*>> waitingForFile;
    if (add && !entries.empty() && !everyRecordHasItsFile) {
        const QSet<QString> present(entryNames.cbegin(), entryNames.cend());
        const store::EntityDescription* entity = context->model().entity(QString::fromLatin1(Attachment::kEntityName));
        for (qsizetype row = 0; row < recordNames.size(); ++row) { // oldest first
            if (present.contains(recordNames.at(row)))
                continue;
            const auto record = context->existingObjectWithID({entity, records->rows[size_t(row)]});
            if (!record)
                continue;
            auto* a = static_cast<Attachment*>(*record);
            waitingForFile[a->name() + QLatin1Char('\n') + a->ext()].append(a);
        }
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<FileToAdd> pending;
    QStringList links;
    bool finishedCutShort = false;
    for (const foundation::DirectoryEntry& entry : entries) {
        const QString path = documents + QLatin1Char('/') + entry.name;
        const bool directory = isDirectory(path, entry.type);
        if (!add) {
            if (!(directory && entry.name == QLatin1String("Inbox")))
                NoFollow::remove(path);
            continue;
        }
        if (entry.type == foundation::DirectoryEntry::Type::Link) {
            if (!directory)
                links << path;
            continue;
        }
        if (directory || entry.type != foundation::DirectoryEntry::Type::File || isHiddenName(entry.name))
            continue;
        const auto [name, ext] = nameAndExt(entry.name);
        const auto waiting = waitingForFile.find(name + QLatin1Char('\n') + ext);
        if (waiting != waitingForFile.end() && !waiting->isEmpty()) {
            giveFileBackToRecord(*waiting->takeFirst(), path);
            finishedCutShort = true;
            continue;
        }
        pending.append({path, name, ext});
    }
    // Called without links too: links told of before and gone since are forgotten.
    reportToUser(newLinksLeftAlone(links));
    // Until the folder changes, the next activations need not look again.
    if (add && listing && pending.isEmpty() && !finishedCutShort && isSettled(listing->modifiedNanoseconds))
        m_quietDocumentsFolder = listing->modifiedNanoseconds;
    if (pending.isEmpty()) {
        foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
        return;
    }
    const FilesAdded added = importFilesIntoLibrary(*context, names, pending, now);
    QStringList failed;
    for (const auto& [path, error] : added.failed)
        failed << QFileInfo(path).fileName();
    if (!failed.isEmpty()) {
        reportToUser(foundation::localizedString("These files could not be added to the library:") + QLatin1Char('\n')
                     + failed.join(QLatin1Char('\n')));
    }
    foundation::NotificationCenter::defaultCenter().post(newFileUploaded);
}

// ---------------------------------------------------------------------------------------
// Opened URLs

Attachment* TessadriveAppDelegate::handFileToLibrary(const QString& path, bool announce)
{
    store::ManagedObjectContext* context = managedObjectContext();
    const QFileInfo source(path);
    // The Inbox itself may be the link: what shows through it is not ours to move.
    for (const QString& step : {source.absoluteFilePath(), source.absolutePath()}) {
        if (NoFollow::isLink(step)) {
            reportToUser(linksLeftAlone({step}));
            return nullptr;
        }
    }
    if (!context || !source.isFile())
        return nullptr;
    const auto [name, ext] = nameAndExt(source.fileName());
    const auto added = moveFileIntoLibrary(*context, source.absoluteFilePath(), name, ext, nullptr);
    if (!added) {
        reportToUser(foundation::localizedString("The file could not be added to the library:") + QLatin1Char(' ') + source.fileName());
        return nullptr;
    }
    Attachment* record = *added;
    if (announce)
        foundation::NotificationCenter::defaultCenter().post(kHandlePreviewAttachmentLNotification, record->objectID());
    return record;
}

void TessadriveAppDelegate::handleFileOpenURL(const QUrl& url)
{
    // Only what the platform placed in the Inbox is moved into the library: a file:// URL from
    // elsewhere could otherwise take any file of the user's.
    if (!sys::isInboxFileURL(url)) {
        reportToUser(foundation::localizedString("Only files handed over to Tessadrive can be opened:") + QLatin1Char(' ')
                     + url.toDisplayString());
        return;
    }
    handFileToLibrary(url.toLocalFile(), true);
}

void TessadriveAppDelegate::notifyHandleOpenURL(const QUrl& url)
{
    foundation::NotificationCenter::defaultCenter().post(kHandleOpenURLNotification, url);
}

bool TessadriveAppDelegate::applicationHandleOpenURL(const QUrl& url)
{
    if (url.isEmpty())
        return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.startsWith(QLatin1String("td://auth?&frob="))) {
        // Anyone can hand the program such a URL: it signs in only once, and only while a
        // sign-in the program started is waiting for it.
        if (!requestFlickrToken(url.query(QUrl::FullyDecoded).mid(6)))
            std::fputs("tessadrive: a sign-in callback arrived while no sign-in was waiting; ignored\n", stderr);
        return true;
    }
    if (text.startsWith(QLatin1String("file://")))
        handleFileOpenURL(url);
    else
        notifyHandleOpenURL(url);
    return true;
}

// ---------------------------------------------------------------------------------------
// Flickr sign-in state

clients::FlickrAPIContext& TessadriveAppDelegate::flickrContext()
{
    if (!m_flickrContext) {
        m_flickrContext = std::make_unique<clients::FlickrAPIContext>();
        const QString stored = RegisteredSettings::secretForKey(kStoredAuthTokenKeyName);
        if (!stored.isEmpty())
            m_flickrContext->setAuthToken(stored);
    }
    return *m_flickrContext;
}

clients::FlickrAPIRequest& TessadriveAppDelegate::flickrRequest()
{
    if (!m_flickrRequest) {
        m_flickrListener = std::make_unique<FlickrListener>(*this);
        m_flickrRequest = std::make_unique<clients::FlickrAPIRequest>(flickrContext());
        m_flickrRequest->setDelegate(m_flickrListener.get());
    }
    return *m_flickrRequest;
}

void TessadriveAppDelegate::setAndStoreFlickrAuthToken(const QString& token)
{
    flickrContext().setAuthToken(token);
    const auto stored = token.isEmpty() ? RegisteredSettings::removeSecret(kStoredAuthTokenKeyName)
                                        : RegisteredSettings::setSecret(token, kStoredAuthTokenKeyName);
    if (!stored)
        std::fprintf(stderr, "tessadrive: the Flickr sign-in could not be kept: %s\n", qPrintable(stored.error().message));
}

void TessadriveAppDelegate::setAttachment(const Attachment* attachment)
{
    m_parkedAttachment = attachment ? std::optional(attachment->objectID()) : std::nullopt;
}

bool TessadriveAppDelegate::requestFlickrToken(const QString& frob)
{
    if (!m_flickrSignInPending || frob.isEmpty())
        return false;
    m_flickrSignInPending = false;
    clients::FlickrAPIRequest& request = flickrRequest();
    request.setSessionInfo(kGetAuthTokenStep);
    return request.callAPIMethodWithGET(QStringLiteral("flickr.auth.getToken"), {{QStringLiteral("frob"), frob}});
}

void TessadriveAppDelegate::_applicationDidFinishLaunchingContinued()
{
    clients::FlickrAPIRequest& request = flickrRequest();
    if (!request.sessionInfo().isEmpty())
        return; // a call is under way
    if (flickrContext().authToken().isEmpty())
        return;
    request.setSessionInfo(kCheckTokenStep);
    if (!request.callAPIMethodWithGET(QStringLiteral("flickr.auth.checkToken")))
        std::fputs("tessadrive: the Flickr sign-in could not be checked\n", stderr);
}

void TessadriveAppDelegate::flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request,
                                                                    const QVariantMap& response)
{
    if (request.sessionInfo() == kGetAuthTokenStep) {
        setAndStoreFlickrAuthToken(clients::flickrText(response, QStringLiteral("auth.token")));
        m_flickrUserName = clients::flickrAttribute(response, QStringLiteral("auth.user.username"));
        m_flickrUserID = clients::flickrAttribute(response, QStringLiteral("auth.user.nsid"));
        foundation::NotificationCenter::defaultCenter().post(kLoadFlickrViewNotification);
    } else if (request.sessionInfo() == kCheckTokenStep) {
        m_flickrUserName = clients::flickrAttribute(response, QStringLiteral("auth.user.username"));
        m_flickrUserID = clients::flickrAttribute(response, QStringLiteral("auth.user.nsid"));
    }
}

void TessadriveAppDelegate::flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest& request,
                                                             const clients::FlickrError& error)
{
    // Only the service's word that the token is no longer valid signs out: starting without a
    // network, or a server having a bad moment, must not.
    if (request.sessionInfo() == kCheckTokenStep && error.kind == clients::FlickrError::Kind::Service
        && error.code == clients::kFlickrInvalidAuthTokenCode)
        setAndStoreFlickrAuthToken(QString());
}

// ---------------------------------------------------------------------------------------------
// Translation and flash cards

namespace {

TessadriveAppDelegate::TranslatePhraseHook& translatePhraseHook()
{
    static TessadriveAppDelegate::TranslatePhraseHook hook;
    return hook;
}

TessadriveAppDelegate::TranslatePhraseImplementation& translatePhraseImplementation()
{
    static TessadriveAppDelegate::TranslatePhraseImplementation implementation;
    return implementation;
}

TessadriveAppDelegate::AddTranslatedPhraseHook& addTranslatedPhraseHook()
{
    static TessadriveAppDelegate::AddTranslatedPhraseHook hook;
    return hook;
}

TessadriveAppDelegate::AddTranslatedPhraseImplementation& addTranslatedPhraseImplementation()
{
    static TessadriveAppDelegate::AddTranslatedPhraseImplementation implementation;
    return implementation;
}

} // namespace

void TessadriveAppDelegate::setTranslatePhraseForTesting(TranslatePhraseHook hook) { translatePhraseHook() = std::move(hook); }

void TessadriveAppDelegate::setAddTranslatedPhraseForTesting(AddTranslatedPhraseHook hook)
{
    addTranslatedPhraseHook() = std::move(hook);
}

void TessadriveAppDelegate::installTranslatePhrase(TranslatePhraseImplementation implementation)
{
    translatePhraseImplementation() = std::move(implementation);
}

void TessadriveAppDelegate::installAddTranslatedPhrase(AddTranslatedPhraseImplementation implementation)
{
    addTranslatedPhraseImplementation() = std::move(implementation);
}

bool TessadriveAppDelegate::translatePhrase(const QString& phrase)
{
    if (translatePhraseHook())
        return translatePhraseHook()(phrase);
    if (translatePhraseImplementation())
        return translatePhraseImplementation()(*this, phrase);
    // No made-up translation stands in for the service this version lacks.
    std::fputs("tessadrive: Translation is not available in this version\n", stderr);
    return false;
}

void TessadriveAppDelegate::didFinishTranslatePhraseWithResult(const QString& phrase,
                                                              const std::optional<QString>& translation)
{
    TD_ASSERT_MAIN_THREAD();
    foundation::NotificationCenter::defaultCenter().post(kTranslateNotification, TranslationResult{phrase, translation});
}

bool TessadriveAppDelegate::addTranslatedPhrase(const QString& phrase, const QString& translation)
{
    if (addTranslatedPhraseHook())
        return addTranslatedPhraseHook()(phrase, translation);
    if (addTranslatedPhraseImplementation())
        return addTranslatedPhraseImplementation()(*this, phrase, translation);
    std::fputs("tessadrive: Flash cards are not available in this version\n", stderr);
    return false;
}
