/*
 * Shows a remote document list in a two-section table and passes the user's actions to a browser
 * model, which reports back through signals. loadView builds the bars and the table; viewDidLoad
 * then creates the model, links it with the transfers object, connects the signals and schedules
 * the first request. Table callbacks ask the model what a row is, so the row layout is decided
 * there and not here. Detail and new-folder screens call back through delegate methods that
 * forward to the model or the transfers. Previews run outside the model, with their own call
 * handle.
 */
#include "gdocs/ImportGoogleDocsViewController.h"

#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpThemes.h"
#include "core/Notifications.h"
#include "core/UIColorHSVAdditions.h"
#include "gdocs/GoogleDocsEntryLook.h"
#include "gdocs/GoogleDocsTransfers.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "remote/RemoteScreenFrame.h"
#include "remote/RemoteThumbnails.h"

#include <QDir>
#include <QTemporaryFile>
#include <QTimer>

using foundation::filledFormat;
using foundation::localizedString;
using gdocs::GoogleDocsEntry;
using gdocs::RowKind;

namespace {

// The order matters: toggleSortCriteria hands the selected segment's index straight to the model,
// so these titles must stand in the order of the gdocs::SortSegment values.
const QStringList kSortTitles = {QStringLiteral("Date"), QStringLiteral("Name"), QStringLiteral("Type")};
const QString kAddFolderCell = QStringLiteral("AddFolderCell");
const QString kBackCell = QStringLiteral("backCell");
// Used both to build the folder alert and to recognise it when a button is tapped, so the two
// places must keep sharing this one text.
const char* const kDeleteFolderTitle = "Delete Folder ?";

graphics::Image named(const QString& name) { return Operations::iphoneIpadImageNamed(name); }

// The kinds shown by their web page; every other kind is a stored file.
bool hasWebPage(const GoogleDocsEntry& entry)
{
    return entry.kind == QLatin1String("document") || entry.kind == QLatin1String("presentation") ||
           entry.kind == QLatin1String("spreadsheet");
}

// A title's extension as a file name may carry it: letters and digits only, or none.
QString safeExtension(const QString& title)
{
    // The last dot counts: "scan.PDF" gives "pdf" and "a.tar.gz" gives "gz". A dot at index 0, as
    // in ".profile", or no dot at all (-1) gives no extension.
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    const QString ext = title.mid(dot + 1).toLower();
    // isLetterOrNumber also accepts letters outside ASCII, hence the second test. A title such as
    // "a.b/c" is refused for its slash, which would otherwise end up in a path. "notes." passes
    // the loop with an empty text, which the caller treats as no extension.
    for (const QChar c : ext)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return QString();
    return ext;
}

// A call of the document-list service as the thumbnail cache holds its requests.
class ThumbnailCall final : public remote::Request {
public:
    // Takes over the handle, so the running call is held for as long as the cache keeps this
    // request.
    explicit ThumbnailCall(gdocs::CallHandle call)
        : m_call(std::move(call))
    {
    }

private:
    gdocs::CallHandle m_call;
};

} // namespace

ImportGoogleDocsViewController::ImportGoogleDocsViewController(ServiceSource service)
    : m_serviceSource(std::move(service))
{
}

ImportGoogleDocsViewController::~ImportGoogleDocsViewController()
{
    // What is in flight stops before the model it reports to.
    m_transfers.reset();
    // The observer added in viewDidLoad captures this object, so it must be gone before the object
    // is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The table holds plain pointers to this object as its source and delegate. It may already be
    // gone, which the QPointer shows, or outlive this object, and then it must not call back.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

Accounts* ImportGoogleDocsViewController::account() const { return m_account.get(); }
void ImportGoogleDocsViewController::setAccount(Accounts* account) { m_account.set(account); }
Folder* ImportGoogleDocsViewController::folder() const { return m_folder.get(); }
void ImportGoogleDocsViewController::setFolder(Folder* folder) { m_folder.set(folder); }
Attachment* ImportGoogleDocsViewController::attachment() const { return m_attachment.get(); }
void ImportGoogleDocsViewController::setAttachment(Attachment* attachment) { m_attachment.set(attachment); }

// Derived anew at each call. Without a document or an asset the two flags are ignored; with one,
// upload-only wins over OCR, so both flags set give Upload, and neither set gives Translate.
gdocs::Mode ImportGoogleDocsViewController::mode() const
{
    if (!m_attachment.isSet() && !m_photoEntry)
        return gdocs::Mode::Browse;
    if (m_biIsUploadOnly)
        return gdocs::Mode::Upload;
    return m_biIsOCR ? gdocs::Mode::OCR : gdocs::Mode::Translate;
}

// Goes through signedInService with the current account at each call, so callers use this method
// instead of keeping a service of their own.
gdocs::DocListService& ImportGoogleDocsViewController::docsService()
{
    return gdocs::signedInService(m_serviceSource(), m_account.get());
}

// Builds the controls only; the model does not exist yet. The handlers installed here can
// therefore run without one, which is why the actions test m_model first.
void ImportGoogleDocsViewController::loadView()
{
    const remote::RemoteScreenFrame frame = remote::makeRemoteScreenFrame();
    m_theme = frame.theme;
    m_toolbar = frame.toolbar;
    m_title = frame.title;
    // The plain titles are placeholders that viewDidLoad replaces with localised ones.
    m_backButton = ui::BarButtonItem::withTitle(QStringLiteral("Back"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { backClicked(); });
    m_editButton = ui::BarButtonItem::withTitle(QStringLiteral("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { editButtonClicked(); });
    m_refreshButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, this,
                                                        [this](ui::BarButtonItem&) { refreshClicked(); });
    // The equal flexible spaces on both sides push the title towards the middle, with Back on the
    // left and the two actions on the right.
    m_toolbar->setItems({m_backButton, remote::flexibleSpace(), ui::BarButtonItem::withCustomView(m_title),
                         remote::flexibleSpace(), m_refreshButton, m_editButton});
    m_sortControl = remote::addSortBar(*frame.view, remote::kToolbarHeight, kSortTitles, int(gdocs::SortSegment::Date));
    m_sortControl->addTarget(this, [this](ui::Control&) { toggleSortCriteria(); }, ui::ControlEventValueChanged);
    // The table starts below both bars, so its top is the sum of their heights. This object is
    // passed as both data source and delegate.
    m_tableView = remote::addRemoteTable(*frame.view, remote::kToolbarHeight + remote::kSortBarHeight, this, this);
    setView(frame.view);
}

void ImportGoogleDocsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Registered before the table asks for its first entry cell, since those cells are loaded by
    // nib name.
    GoogleDocsTableViewCell::registerNib();
    remote::applyRemoteTheme({view(), m_theme, m_toolbar, m_title}, *m_sortControl, kSortTitles);
    m_backButton->setTitle(localizedString(QStringLiteral("Back")));
    m_editButton->setTitle(localizedString(QStringLiteral("Edit")));
    // Without this, taps on rows are ignored in edit mode, and a folder's details could not be
    // opened from there.
    m_tableView->setAllowsSelectionDuringEditing(true);

    // The mode is set before the transfers are built and before anything is opened. The opener's
    // properties must be in place by now, because a later change of the flags would not reach the
    // model.
    m_model = std::make_unique<gdocs::GoogleDocsBrowserModel>(docsService());
    m_model->setMode(mode());
    // Service, attachment and folder are handed over as functions and so are looked up when a
    // transfer needs them. The asset is copied here, and a later setPhotoEntry does not reach the
    // transfers.
    gdocs::GoogleDocsTransfers::Sources sources;
    sources.service = [this]() -> gdocs::DocListService& { return docsService(); };
    sources.attachment = [this] { return m_attachment.get(); };
    sources.folder = [this] { return m_folder.get(); };
    sources.photoEntry = m_photoEntry;
    sources.alertDelegate = this;
    m_transfers = std::make_unique<gdocs::GoogleDocsTransfers>(*m_model, std::move(sources));
    // The two objects refer to each other: the transfers take the model by reference, and the
    // model gets a plain pointer back. The model must therefore be created first and outlive the
    // transfers.
    m_model->setTransferActions(m_transfers.get());
    using Model = gdocs::GoogleDocsBrowserModel;
    // Connected before the first request is scheduled, so no signal of it is missed.
    connect(m_model.get(), &Model::reloaded, this, &ImportGoogleDocsViewController::updateUI);
    connect(m_model.get(), &Model::titleChanged, this, [this](const QString& title) { m_title->setText(title); });
    connect(m_model.get(), &Model::transition, this, &ImportGoogleDocsViewController::playTransition);
    connect(m_model.get(), &Model::busy, this, &ImportGoogleDocsViewController::showBusy);
    connect(m_model.get(), &Model::idle, this, [] { TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage(); });
    connect(m_model.get(), &Model::failed, this, &ImportGoogleDocsViewController::listingFailed);
    // The connection above only reports later changes, so the title the model already has is set
    // by hand.
    m_title->setText(m_model->title());

    // Without an account record m_thumbnails stays null, and typeImage falls back to the picture
    // of the entry's kind.
    if (const Accounts* record = m_account.get()) {
        // The application's cache when there is an application; a browser without one (a test)
        // keeps its own.
        static QHash<QString, CachedThumbnail> ownCache;
        TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
        m_thumbnails = std::make_unique<remote::RemoteThumbnails>(
            delegate ? delegate->thumbnailCaches().cachedImages() : ownCache, record->objectID().URIRepresentation());
    }
    foundation::NotificationCenter::defaultCenter().observe(this, kTableUpdateDataNotification, [this] { updateUI(); });

    if (mode() == gdocs::Mode::Browse) {
        TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(localizedString(QStringLiteral("Getting document list")),
                                                                     this);
    } else {
        // An asset fills the single placeholder, giving "Uploading file Image". A document uses
        // the longer key with ".%@" appended, so name "report" and extension "pdf" give "Uploading
        // file report.pdf". Both forms are separate localisation keys. If the document's record
        // cannot be fetched, the title stays empty.
        const char* format = mode() == gdocs::Mode::Upload ? "Uploading file %@"
                             : mode() == gdocs::Mode::OCR  ? "Processing OCR %@"
                                                           : "Translating file %@";
        QString title;
        if (m_photoEntry) {
            // These two words are not translated.
            const QString kind = m_photoEntry->type() == media::AssetType::Video ? QStringLiteral("Video")
                                                                                  : QStringLiteral("Image");
            title = filledFormat(localizedString(QString::fromLatin1(format)), {kind});
        } else if (const Attachment* document = m_attachment.get()) {
            title = filledFormat(localizedString(QString::fromLatin1(format) + QStringLiteral(".%@")),
                                 {document->name(), document->ext()});
        }
        TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessageWithProgressBar(title, this);
    }
    // The queue starts a moment after the screen is up, as the busy alert shows.
    QPointer<ImportGoogleDocsViewController> self(this);
    // The timer is bound to this object and does not fire once it is destroyed. The mode is worked
    // out again at that moment: browsing opens the list, the other modes open it for the transfer.
    QTimer::singleShot(100, this, [self] {
        if (!self || !self->m_model)
            return;
        if (self->mode() == gdocs::Mode::Browse)
            self->m_model->open();
        else
            self->m_model->openForTransfer();
    });
}

void ImportGoogleDocsViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent, false);
}

bool ImportGoogleDocsViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

void ImportGoogleDocsViewController::showBusy(const QString& title)
{
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(title, this);
}

// The busy alert is closed before the message is shown, and the table is reloaded so that it
// matches what the model holds after the failure.
void ImportGoogleDocsViewController::listingFailed(const QString& message)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    alert.hideBusyAlertMessage();
    alert.alertWithMessage(message);
    updateUI();
}

void ImportGoogleDocsViewController::playTransition(int animation)
{
    // The value 3 curls the page up; other values curl it down.
    if (!view())
        return;
    ui::View::beginAnimations(QString());
    ui::View::setAnimationDuration(0.75);
    ui::View::setAnimationTransitionForView(
        animation == 3 ? ui::ViewAnimationTransition::CurlUp : ui::ViewAnimationTransition::CurlDown, view());
    ui::View::commitAnimations();
}

void ImportGoogleDocsViewController::updateUI()
{
    // Can be called by a notification or a signal when the table is already gone, hence the test.
    if (m_tableView)
        m_tableView->reloadData();
}

// Actions of the interface.

void ImportGoogleDocsViewController::refreshClicked()
{
    if (m_model)
        m_model->refresh();
}

void ImportGoogleDocsViewController::toggleSortCriteria()
{
    if (m_model && m_sortControl)
        m_model->setSortSegment(m_sortControl->selectedSegmentIndex());
}

// Leaves the whole browser, however deep the folder shown is. Going up one folder level is the job
// of the ".." row.
void ImportGoogleDocsViewController::backClicked()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The "Add New Folder" row exists only in edit mode, so switching the mode also inserts or removes
// a row. Its index is read first, and the model is switched inside the callback, so that the
// table's change and the row count the model reports stay in step.
void ImportGoogleDocsViewController::editButtonClicked()
{
    if (!m_model || !m_tableView)
        return;
    const bool editing = !m_tableView->isEditing();
    m_editButton->setTitle(localizedString(editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
    m_tableView->setEditingWithRow(editing, {0, m_model->addFolderRow()}, [this, editing] { m_model->setEditing(editing); });
}

std::optional<ui::IndexPath> ImportGoogleDocsViewController::rowOfTouch(ui::Control& sender) const
{
    return m_tableView ? m_tableView->indexPathForRowOfTouch(sender) : std::nullopt;
}

// The button sits inside a cell and knows no row, so the row is found from the touch. A folder has
// no preview, and since tapping its row enters it, this button is the way to its details outside
// edit mode.
void ImportGoogleDocsViewController::previewButtonTapped(ui::Control& sender)
{
    const std::optional<ui::IndexPath> indexPath = rowOfTouch(sender);
    if (!indexPath || !m_model)
        return;
    const gdocs::Row row = m_model->rowAt(indexPath->section, indexPath->row);
    if (row.kind == RowKind::Document) {
        // Copied, so the entry stays valid whatever setImportDoc changes in the model.
        const GoogleDocsEntry entry = *row.entry;
        m_model->setImportDoc(entry);
        previewDocument(entry);
    } else if (row.kind == RowKind::Folder) {
        openDetails(*row.entry);
    }
}

void ImportGoogleDocsViewController::downloadButtonTapped(ui::Control&) {}

// The details screen gets its own copy of the entry: what it changes reaches the level shown only
// through the service.
void ImportGoogleDocsViewController::openDetails(const GoogleDocsEntry& entry)
{
    // Both are tested before the screen is allocated, because the push is what hands it over to
    // the navigation.
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model)
        return;
    auto* details = new GDocEntryDetailsViewController;
    details->setImportDoc(entry);
    details->setFoldersLevelArray(m_model->foldersLevelArray());
    details->setGoogleFoldersArray(m_model->googleFoldersArray());
    details->setDelegate(this);
    details->setAccount(m_account.get());
    navigation->pushViewController(details, true);
}

// Preview.

void ImportGoogleDocsViewController::previewDocument(const GoogleDocsEntry& entry)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (!hasWebPage(entry)) {
        previewStoredFile(entry);
        return;
    }
    // Nothing is reported to the user here; an entry without a usable page address is simply not
    // opened.
    if (!entry.alternateLink.isValid() || entry.alternateLink.isEmpty())
        return;
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    ui::URLRequest page;
    page.url = entry.alternateLink;
    request.urlRequest = page;
    openScreen(*navigation, request);
}

// The stored bytes come down with the account's authorisation into a file of the temporary
// folder, which the previewer opens: the token reaches no page and no address field.
void ImportGoogleDocsViewController::previewStoredFile(const GoogleDocsEntry& entry)
{
    // A relative address has no host to download from, so it is refused along with empty and
    // invalid ones.
    if (!entry.contentSrc.isValid() || entry.contentSrc.isEmpty() || entry.contentSrc.isRelative())
        return;
    const QString folder = foundation::temporaryDirectory();
    QDir().mkpath(folder);
    const QString ext = safeExtension(entry.title);
    // The X's are replaced by random characters and the extension is kept after them: "Plan.PDF"
    // becomes something like "preview-aBcDeF.pdf". The title itself never becomes part of the path
    // beyond its checked extension.
    QTemporaryFile file(folder + QStringLiteral("/preview-XXXXXX") + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    // The file object goes out of scope when this method returns, before the download ends. With
    // automatic removal on, the reserved file would be deleted at that point.
    file.setAutoRemove(false);
    if (!file.open())
        return;
    const QString localPath = file.fileName();
    // Only the name is needed from here on; the file is closed so that the download can write to
    // that path.
    file.close();
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(
        filledFormat(localizedString(QStringLiteral("Downloading file %@")), {entry.title}), this);
    m_preview = docsService().fetchFile(entry.contentSrc, localPath, {}, [this, localPath](clients::GoogleDocsResult<void> result) {
        // This runs inside the callback of the very call that m_preview holds, so the handle is
        // given to retireLater and not reset on the spot.
        gdocs::retireLater(m_preview);
        TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
        alert.hideBusyAlertMessage();
        if (!result) {
            // A failed download may leave an empty or partial file, which nothing would open.
            QFile::remove(localPath);
            alert.alertWithMessage(filledFormat(QStringLiteral("Preview failed: %@"), {result.error().reason}));
            return;
        }
        // Looked up again, as this screen may have left the navigation while the download ran.
        ui::NavigationController* navigation = navigationController();
        if (!navigation)
            return;
        ScreenRequest request(LibraryScreen::GoogleWebViewController);
        request.m_url = QUrl::fromLocalFile(localPath);
        openScreen(*navigation, request);
    });
}

// What the details screen asks.

void ImportGoogleDocsViewController::updateDocument(const GoogleDocsEntry& entry)
{
    if (m_model)
        m_model->updateDocument(entry);
}

void ImportGoogleDocsViewController::deleteDocument(const GoogleDocsEntry& entry)
{
    if (m_model)
        m_model->deleteDocument(entry);
}

void ImportGoogleDocsViewController::moveDocToFolder(const std::optional<GoogleDocsEntry>& folder,
                                                     const GoogleDocsEntry& entry, const QList<GoogleDocsEntry>& level)
{
    if (m_model)
        m_model->moveDocToFolder(folder, entry, level);
}

// Goes to the transfers directly, while translation below is started through the model.
void ImportGoogleDocsViewController::downloadDocument(const GoogleDocsEntry& entry, const QString& exportFormat)
{
    if (m_transfers)
        m_transfers->downloadDocument(entry, exportFormat);
}

void ImportGoogleDocsViewController::downloadAndTranslateDocument(const GoogleDocsEntry& entry)
{
    if (m_model)
        m_model->downloadAndTranslateDocument(entry);
}

void ImportGoogleDocsViewController::createNewFolder(const QString& name)
{
    if (m_model)
        m_model->createNewFolder(name);
}

// Handles the busy alerts and the folder question alike, since both name this object as delegate;
// they are told apart by their localised texts.
void ImportGoogleDocsViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    // The busy alert's Cancel closes it; what runs goes on.
    if (MyStringsExp::isEqualToLocalizedString(alertView.message(), QStringLiteral("Please wait..."))) {
        alert.hideBusyAlertMessage();
        return;
    }
    // Index 0 is NO, the cancel button, and 1 is YES. The alert carries no folder: the model uses
    // the one given to askDeleteFolder before the alert was shown.
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), QString::fromLatin1(kDeleteFolderTitle)) &&
        buttonIndex == 1 && m_model)
        m_model->confirmDeleteFolder();
}

// The table.

int ImportGoogleDocsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return m_model ? m_model->numberOfRowsInSection(section) : 0;
}

QString ImportGoogleDocsViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == 0 ? QStringLiteral("Folders") : QStringLiteral("Documents"));
}

// Tries the cheapest answer first: a fixed picture for folders, then the cached thumbnail, then
// the picture of the kind. A null image from the cache leads to that last one, and the table is
// reloaded on the update notification.
graphics::Image ImportGoogleDocsViewController::typeImage(const GoogleDocsEntry& entry)
{
    if (entry.isFolder)
        return named(QStringLiteral("folder"));
    if (m_thumbnails && entry.thumbnailLink.isValid() && !entry.thumbnailLink.isEmpty() && !entry.thumbnailLink.isRelative()) {
        // Copied because the request function may outlive the entry passed in. The same link, as
        // text, is the key under which the cache files the picture.
        const QUrl link = entry.thumbnailLink;
        gdocs::DocListService& service = docsService();
        const graphics::Image picture = m_thumbnails->cachedImageForFile(
            [&service, link](const QString& localPath, remote::Done<void> done) -> std::unique_ptr<remote::Request> {
                return std::make_unique<ThumbnailCall>(
                    service.fetchFile(link, localPath, {}, [done = std::move(done)](clients::GoogleDocsResult<void> result) {
                        // Turns the service's result into the form the cache expects, keeping only
                        // the reason of a failure.
                        if (result)
                            done({});
                        else
                            done(std::unexpected(remote::Failure{result.error().reason}));
                    }));
            },
            link.toString());
        if (!picture.isNull())
            return picture;
    }
    return gdocs::entryKindImage(entry);
}

void ImportGoogleDocsViewController::fillEntryCell(GoogleDocsTableViewCell& cell, const GoogleDocsEntry& entry)
{
    cell.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // Cells are reused, so the image view is created only when the cell does not have one yet.
    if (!qobject_cast<ui::ImageView*>(cell.accessoryView())) {
        auto* accessory = new ui::ImageView(named(QStringLiteral("myAccessory")));
        cell.setAccessoryView(accessory);
    }
    // Text, font and picture are set on each pass, as a reused cell still shows its previous
    // entry.
    gdocs::showEntryLines(cell, entry);
    cell.m_docNameLabel()->setFont(entry.isFolder ? ui::boldSystemFontOfSize(18) : ui::boldSystemFontOfSize(15));
    cell.m_docTypeButton()->setImage(typeImage(entry), ui::ControlStateNormal);
}

ui::TableViewCell* ImportGoogleDocsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath)
{
    const gdocs::Row row = m_model ? m_model->rowAt(indexPath.section, indexPath.row) : gdocs::Row{};
    const QColor first = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    // The table must get a cell for any row it asks about, so a row the model does not know
    // becomes an empty one of the same style.
    if (row.kind == RowKind::AddFolder || row.kind == RowKind::None) {
        ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kAddFolderCell);
        if (!cell)
            cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, kAddFolderCell);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->textLabel()->setText(row.kind == RowKind::AddFolder ? localizedString(QStringLiteral("Add New Folder"))
                                                                  : QString());
        cell->textLabel()->setTextColor(first);
        return cell;
    }
    if (row.kind == RowKind::Up) {
        ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kBackCell);
        if (!cell)
            cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kBackCell);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->textLabel()->setText(QStringLiteral(".."));
        cell->textLabel()->setTextColor(first);
        cell->imageView()->setImage(named(QStringLiteral("Back")));
        return cell;
    }
    // The cast passes null through, so an empty reuse queue and a cell of another class both lead
    // to loading a new one from the nib, with this object as owner.
    auto* cell = qobject_cast<GoogleDocsTableViewCell*>(
        tableView.dequeueReusableCellWithIdentifier(GoogleDocsTableViewCell::kReuseIdentifier));
    if (!cell)
        cell = qobject_cast<GoogleDocsTableViewCell*>(ui::CellNibRegistry::loadCell(GoogleDocsTableViewCell::kNibName, this));
    fillEntryCell(*cell, *row.entry);
    return cell;
}

void ImportGoogleDocsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!m_model)
        return;
    const gdocs::Row row = m_model->rowAt(indexPath.section, indexPath.row);
    switch (row.kind) {
    case RowKind::Document:
        // The model is told which document is current before the details screen opens and starts
        // calling back.
        m_model->setImportDoc(*row.entry);
        openDetails(*row.entry);
        return;
    case RowKind::Folder:
        // In edit mode a tap shows the folder's details; otherwise it enters the folder and
        // replaces the level shown.
        if (tableView.isEditing())
            openDetails(*row.entry);
        else
            m_model->enterFolder(*row.entry);
        return;
    case RowKind::Up: m_model->goUp(); return;
    case RowKind::AddFolder:
        if (ui::NavigationController* navigation = navigationController()) {
            // The name typed there comes back through createNewFolder, which passes it to the
            // model.
            auto* dialog = new NewWebDavFolderViewController;
            dialog->setDelegate(this);
            navigation->pushViewController(dialog, true);
        }
        return;
    case RowKind::None: return;
    }
}

bool ImportGoogleDocsViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    const RowKind kind = m_model ? m_model->rowAt(indexPath.section, indexPath.row).kind : RowKind::None;
    // "Add New Folder" counts as editable so that it can show its insert control; the ".." row
    // gets none.
    return kind != RowKind::Up && kind != RowKind::None;
}

ui::TableViewCellEditingStyle ImportGoogleDocsViewController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath)
{
    switch (m_model ? m_model->rowAt(indexPath.section, indexPath.row).kind : RowKind::None) {
    case RowKind::Document:
    case RowKind::Folder: return ui::TableViewCellEditingStyle::Delete;
    case RowKind::AddFolder: return ui::TableViewCellEditingStyle::Insert;
    case RowKind::Up:
    case RowKind::None: break;
    }
    return ui::TableViewCellEditingStyle::None;
}

void ImportGoogleDocsViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                                const ui::IndexPath& indexPath)
{
    // An insert is ignored here: the new-folder screen opens from a tap on the row, in
    // tableViewDidSelectRowAtIndexPath.
    if (style != ui::TableViewCellEditingStyle::Delete || !m_model)
        return;
    const gdocs::Row row = m_model->rowAt(indexPath.section, indexPath.row);
    if (row.kind == RowKind::Document) {
        m_model->deleteDocument(*row.entry);
    } else if (row.kind == RowKind::Folder) {
        // The copy keeps the title available for the question after the model has been called.
        const GoogleDocsEntry folder = *row.entry;
        // Must come before the alert is shown, because confirmDeleteFolder takes no argument and
        // relies on the folder noted here.
        m_model->askDeleteFolder(folder);
        auto* alert = new ui::AlertView(
            localizedString(QString::fromLatin1(kDeleteFolderTitle)),
            filledFormat(localizedString(QStringLiteral("Delete the Folder \"%@\"?")), {folder.title}), this,
            localizedString(QStringLiteral("NO")), {localizedString(QStringLiteral("YES"))});
        alert->show();
    }
}
