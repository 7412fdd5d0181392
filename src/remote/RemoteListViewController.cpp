/*
 * Runs a browser screen over a remote account: an address field, a sort bar and a table of folders
 * and files whose rows come from a RemoteBrowserModel. User actions set the address or call the
 * model, which answers by signals; the handlers then refresh the rows and show, retitle or hide
 * the shared busy alert. The model is made in viewDidLoad and stays null when the account is gone,
 * so the table methods and several actions test for it. Uploads go through startUpload, whether
 * they begin at the prompt, a folder row or the actions sheet. Files fetched for preview or print
 * end in fetched(), while downloads enter the library through the arrival callback.
 */
#include "remote/RemoteListViewController.h"

#include "app/DocumentPrinting.h"
#include "app/TessadriveAppDelegate.h"
#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/Notifications.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"
#include "remote/RemoteLibrary.h"
#include "remote/RemoteRowCells.h"
#include "remote/RemoteScreenFrame.h"
#include "remote/RemoteThumbnails.h"

#include <QFile>
#include <QTimer>
#include <QFileInfo>

using foundation::localizedString;
using remote::Entry;
using remote::RemoteBrowserModel;

namespace {

constexpr double kBarHeight = remote::kToolbarHeight;
// The heights stack: the address bar starts at kBarHeight, the sort bar 40 below that, and the
// table under the sum of all three.
constexpr double kAddressHeight = 40;
constexpr double kSortHeight = remote::kSortBarHeight;

// The values are the table's section numbers. The row methods test for FoldersSection and mostly
// treat anything else as files, so a third section would need changes there.
enum Section { FoldersSection = 0, FilesSection = 1 };

const QString kDirCell = QStringLiteral("DirCell");
const QString kListCell = QStringLiteral("ListCell");

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

// The position of a title is its sort key: loadView preselects by int(SortKey::Name), and
// toggleSortCriteria casts the selected index back to a SortKey. Reordering the titles alone would
// sort by the wrong column.
const QStringList kSortTitles = {QStringLiteral("Date"), QStringLiteral("Name"), QStringLiteral("Type"),
                                 QStringLiteral("Size")};

// Gives "JPG" for "photo.JPG" and nothing for ".profile" or a name without a dot. The case is
// kept, so callers that compare the result lower it themselves.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Handed to printFile for "txt" files; other types are printed without an encoding.
constexpr quint32 kUtf8Encoding = 4;


} // namespace

// Stores the two sources without using them. The factory is called once the account is known, in
// viewDidLoad, and again for each folder picker.
RemoteListViewController::RemoteListViewController(StoreContextSource context, BackendFactory backend)
    : m_context(std::move(context))
    , m_backendFactory(std::move(backend))
{
}

RemoteListViewController::~RemoteListViewController() = default;

// The records sit in holders and are read through get() at each use, because a record can go while
// the screen is up. Code below that needs the account tests it for null every time.
Folder* RemoteListViewController::folder() const { return m_folder.get(); }
void RemoteListViewController::setFolder(Folder* folder) { m_folder.set(folder); }
Accounts* RemoteListViewController::account() const { return m_account.get(); }
void RemoteListViewController::setAccount(Accounts* account) { m_account.set(account); }
Attachment* RemoteListViewController::attachment() const { return m_attachment.get(); }
void RemoteListViewController::setAttachment(Attachment* attachment) { m_attachment.set(attachment); }

// Builds the views and keeps the frame's parts for viewDidLoad, which themes them. The table gets
// this screen as its source before a model exists, which is why the row methods must answer with
// no rows while m_model is null.
void RemoteListViewController::loadView()
{
    const remote::RemoteScreenFrame frame = remote::makeRemoteScreenFrame();
    ui::View* view = frame.view;
    const double width = view->bounds().width();
    m_theme = frame.theme;
    m_toolbar = frame.toolbar;
    m_title = frame.title;
    m_backButton = ui::BarButtonItem::withTitle(QStringLiteral("Back"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { backAction(); });
    m_actionsButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                        [this](ui::BarButtonItem&) { importAction(); });
    m_toolbar->setItems({m_backButton, remote::flexibleSpace(), ui::BarButtonItem::withCustomView(m_title),
                         remote::flexibleSpace(), m_actionsButton});

    // The address of the folder shown, editable, and the button that lists what it names.
    auto* addressBar = new ui::Toolbar(ui::RectMake(0, kBarHeight, width, kAddressHeight));
    addressBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // The field leaves 80 of the width to the List button: a view 320 wide gives a field of 240.
    m_urlText = new ui::TextField(ui::RectMake(0, 0, width - 80, 30));
    m_urlText->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    m_urlText->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    m_urlText->setReturnKeyType(ui::ReturnKeyType::Go);
    m_urlText->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    m_urlText->setKeyboardType(ui::KeyboardType::URL);
    m_urlText->setDelegate(this);
    // A service whose folders are found by the program's own walk, not by a typed path, shows
    // the path without letting it be edited.
    m_urlText->setEnabled(addressIsEditable());
    m_listButton = ui::BarButtonItem::withTitle(QStringLiteral("List"), ui::BarButtonItemStyle::Bordered, this,
                                                [this](ui::BarButtonItem&) { listAction(); });
    addressBar->setItems({ui::BarButtonItem::withCustomView(m_urlText), m_listButton});
    view->addSubview(addressBar);

    m_sortControl = remote::addSortBar(*view, kBarHeight + kAddressHeight, kSortTitles, int(remote::SortKey::Name));
    m_sortControl->addTarget(this, [this](ui::Control&) { toggleSortCriteria(); }, ui::ControlEventValueChanged);
    m_tableView = remote::addRemoteTable(*view, kBarHeight + kAddressHeight + kSortHeight, this, this);
    setView(view);
}

// The order matters: the model is made, its signals are connected and the arrival callback is set
// before the first listing starts, since the answer to that listing comes back through those
// signals. The thumbnails come earlier too, because drawing the listed rows asks for them.
void RemoteListViewController::viewDidLoad()
{
    DropBoxTableViewCell::registerNib();
    remote::applyRemoteTheme({view(), m_theme, m_toolbar, m_title}, *m_sortControl, kSortTitles);
    Accounts* account = m_account.get();
    m_title->setText(account ? screenTitle(*account) : QString());
    m_backButton->setTitle(localizedString(QStringLiteral("Back")));
    m_listButton->setTitle(localizedString(QStringLiteral("List")));

    // Raised once per load and lowered by the first listing that succeeds, so the question does
    // not return with each folder opened.
    isUploadHerePrompt = m_isUploadAvailable;
    animationWhenFinish = ui::ViewAnimationTransition::None;
    if (!account) {
        // The record went while the screen was on its way: there is nothing to list.
        TessadriveAlert::sharedTessadriveAlert().alertWithMessage(localizedString(QStringLiteral("The account no longer exists.")));
        return;
    }
    m_model = std::make_unique<RemoteBrowserModel>(m_backendFactory(*account));
    connect(m_model.get(), &RemoteBrowserModel::listed, this, &RemoteListViewController::listed);
    // Redraws the table alone; the alert, the address and the page animation are left to listed().
    connect(m_model.get(), &RemoteBrowserModel::rowsChanged, this, [this] { m_tableView->reloadData(); });
    connect(m_model.get(), &RemoteBrowserModel::failed, this, &RemoteListViewController::failed);
    connect(m_model.get(), &RemoteBrowserModel::succeeded, this, &RemoteListViewController::succeeded);
    connect(m_model.get(), &RemoteBrowserModel::queueItemStarted, this, &RemoteListViewController::queueItemStarted);
    connect(m_model.get(), &RemoteBrowserModel::fetched, this, &RemoteListViewController::fetched);
    connect(m_model.get(), &RemoteBrowserModel::progress, this, [](qint64 done, qint64 total) {
        // A total of 0 or less gives no usable fraction, so the bar stays where it is. With 256 of
        // 1024 done it is set to 0.25.
        if (total > 0)
            TessadriveAlert::sharedTessadriveAlert().updateProgress(float(double(done) / double(total)));
    });
    // The context and the folder are looked up when a file arrives, not when the callback is set,
    // because the library may have closed or the folder changed in between. The error goes back to
    // the model as the result instead of being shown from here.
    m_model->setArrival([this](const QString& path, const Entry& entry, int) -> remote::Result<void> {
        store::ManagedObjectContext* context = contextOf(m_context);
        if (!context)
            return std::unexpected(remote::Failure{localizedString("The library is not open.")});
        return remote::enterDownloadedFile(*context, path, entry, m_folder.get());
    });
    // The application's cache when there is an application; a browser without one (a test)
    // keeps its own.
    static QHash<QString, CachedThumbnail> ownCache;
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    m_thumbnails = std::make_unique<remote::RemoteThumbnails>(
        delegate ? delegate->thumbnailCaches().cachedImages() : ownCache, account->objectID().URIRepresentation());
    m_pictureReloads = std::make_unique<remote::PictureReloads>(m_tableView);
    m_urlText->setText(account->address());
    startFirstListing();
}

void RemoteListViewController::startFirstListing() { listWithBusyAlert(); }

void RemoteListViewController::listWithBusyAlert()
{
    listDir();
    showBusy("Getting Folders list");
}

// Passes on the shared alert's answer, so the screen keeps its orientation while an alert is up.
// showBusyTitled reads the same answer to learn whether one is showing.
bool RemoteListViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate();
}

void RemoteListViewController::showBusy(const char* title)
{
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertMessage(localizedString(QString::fromLatin1(title)), this);
}

// Takes the address from the field, so callers must fill the field first. A missing final slash is
// added and written back: "docs/a" becomes "docs/a/", and an empty field becomes "/".
void RemoteListViewController::listDir()
{
    if (!m_model)
        return;
    QString address = m_urlText->text();
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    m_urlText->setText(address);
    m_model->listDir(address);
}

// Stores the address on the account record, from which viewDidLoad fills the field the next time.
// Without an account or an open library nothing is stored and browsing goes on.
void RemoteListViewController::setCurrentAddress(const QString& address)
{
    Accounts* account = m_account.get();
    store::ManagedObjectContext* context = contextOf(m_context);
    if (!account || !context)
        return;
    account->setAddress(address);
    saveOrExit(*context);
}

void RemoteListViewController::listed()
{
    // A relist after a change lists the folder shown, which may not be what the field was
    // left holding after a failed listing: the field and the account follow the rows.
    const QString shown = m_model->listedAddress();
    // Text still being typed is left alone. The inner test spares a save when the account already
    // holds the address shown.
    if (!m_urlText->isEditing() && m_urlText->text() != shown) {
        m_urlText->setText(shown);
        if (Accounts* account = m_account.get(); account && account->address() != shown)
            setCurrentAddress(shown);
    }
    m_tableView->reloadData();
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // openFolder picks the transition and this listing uses it up. Without the reset to None, a
    // relist after a delete or a rename would turn the page again.
    if (animationWhenFinish != ui::ViewAnimationTransition::None) {
        ui::View::beginAnimations(QString());
        ui::View::setAnimationDuration(0.75);
        ui::View::setAnimationTransitionForView(animationWhenFinish, view());
        ui::View::commitAnimations();
        animationWhenFinish = ui::ViewAnimationTransition::None;
    }
    // The flag goes down before the question is put. The answer comes back through
    // alertViewClickedButtonAtIndex, which knows this alert by its title.
    if (isUploadHerePrompt) {
        isUploadHerePrompt = false;
        TessadriveAlert::sharedTessadriveAlert().uploadHereAlertMessageDelegate(this);
    }
}

// Hides the busy alert first, because a failed operation may have no listing after it to do so.
// Then it restores the address if need be, and last picks a message for the operation.
void RemoteListViewController::failed(RemoteBrowserModel::Operation operation, const QString& reason)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    alert.hideBusyAlertMessage();
    // An address that cannot be typed is the walk's: it goes back to the folder still shown,
    // which the List button then lists again.
    if (operation == RemoteBrowserModel::Operation::List && !addressIsEditable()) {
        if (const QString shown = m_model->listedAddress(); !shown.isEmpty() && m_urlText->text() != shown) {
            m_urlText->setText(shown);
            setCurrentAddress(shown);
        }
    }
    // Returning true means the failure has been dealt with, and the general message is left out.
    // By now the busy alert is hidden and the address restored, so handleFailure can put up an
    // alert of its own.
    if (handleFailure(operation, reason))
        return;
    QString format;
    switch (operation) {
    case RemoteBrowserModel::Operation::List: format = localizedString(QStringLiteral("Listing Failed. %@")); break;
    case RemoteBrowserModel::Operation::MakeFolder: format = QStringLiteral("Create Folder Failed. %@"); break;
    case RemoteBrowserModel::Operation::Delete: format = QStringLiteral("Delete File Failed. %@"); break;
    case RemoteBrowserModel::Operation::Move:
    case RemoteBrowserModel::Operation::Rename: format = QStringLiteral("Move Failed %@"); break;
    // m_uploadIsSingle was set by startUpload for the queue now running, and it picks the wording
    // here as it does in queueItemStarted.
    case RemoteBrowserModel::Operation::Upload:
        format = m_uploadIsSingle ? QStringLiteral("Upload Failed. %@") : QStringLiteral("Upload File Failed. %@");
        break;
    case RemoteBrowserModel::Operation::Download:
    case RemoteBrowserModel::Operation::Preview:
    case RemoteBrowserModel::Operation::Print: format = QStringLiteral("Download Failed. %@"); break;
    }
    alert.alertWithMessage(foundation::filledFormat(format, {reason}));
}

void RemoteListViewController::succeeded(RemoteBrowserModel::Operation operation)
{
    // A download changes nothing on the server: no listing follows to hide the alert. The
    // others are relisted, and the listing hides it.
    if (operation == RemoteBrowserModel::Operation::Download)
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
}

// Retitles an alert that is already up instead of adding another, so a queue keeps one alert from
// its first item to its last. The bar goes back to 0 because each file counts its own progress.
void RemoteListViewController::showBusyTitled(const QString& title, bool withProgress)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    if (!alert.shouldAutorotate()) { // an alert of the queue is up already
        alert.updateAlertTitle(title);
        if (withProgress)
            alert.updateProgress(0);
        return;
    }
    if (withProgress)
        alert.showBusyAlertMessageWithProgressBar(title, this);
    else
        alert.showBusyAlertMessage(title, this);
}

void RemoteListViewController::queueItemStarted(RemoteBrowserModel::Operation operation, int position, int count,
                                                const QString& name)
{
    // Deleting and moving put this text inside their own title: item 2 of 5 named a.txt gives "2
    // of 5 a.txt", which then fills the %@ of "Deleting file %@".
    const QString of = foundation::filledFormat(QStringLiteral("%d of %d %@"), {QString::number(position), QString::number(count), name});
    switch (operation) {
    case RemoteBrowserModel::Operation::Upload:
        // A lone photo or media item is named without a count. An attachment is not marked single,
        // so its title reads "1 of 1" before the name.
        if (m_uploadIsSingle)
            showBusyTitled(foundation::filledFormat(localizedString("Uploading file %@"), {name}), true);
        else
            showBusyTitled(foundation::filledFormat(localizedString("Uploading file %d of %d %@"),
                                  {QString::number(position), QString::number(count), name}),
                           true);
        break;
    case RemoteBrowserModel::Operation::Download:
        showBusyTitled(foundation::filledFormat(localizedString("Downloading file %d of %d %@"),
                              {QString::number(position), QString::number(count), name}),
                       true);
        break;
    case RemoteBrowserModel::Operation::Delete: showBusyTitled(foundation::filledFormat(localizedString("Deleting file %@"), {of}), false); break;
    case RemoteBrowserModel::Operation::Move: showBusyTitled(foundation::filledFormat(localizedString("Moving file %@"), {of}), false); break;
    // The remaining operations get no queue title: their starters, such as previewDocument and
    // createNewFolder, put up the alert themselves.
    default: break;
    }
}

// Receives a file that was fetched to be used at once: printed, played or shown in the viewer.
// Files meant for the library go through the arrival callback set in viewDidLoad.
void RemoteListViewController::fetched(RemoteBrowserModel::Operation operation, const QString& localPath,
                                       const Entry& entry)
{
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    const QString ext = extensionOf(entry.displayName()).toLower();
    if (operation == RemoteBrowserModel::Operation::Print) {
        // A file that cannot be printed prints nothing, without a message, as the print panel
        // that fetched the address itself did.
        (void)printFile(localPath, entry.displayName(),
                        ext == QLatin1String("txt") ? std::optional<quint32>(kUtf8Encoding) : std::nullopt);
        // The copy goes as soon as printFile returns, so printFile must have taken what it needs
        // from the file by then.
        QFile::remove(localPath);
        return;
    }
    // previewDocument lets through types that can be played or previewed, so a preview that is not
    // playable is left to the viewer.
    if (MyStringsExp::canPlayExt(ext)) {
        playFile(localPath, entry.displayName());
        return;
    }
    // Shown from the copy fetched with the account's client: the viewer never holds the
    // account's password.
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    ui::URLRequest page;
    page.url = QUrl::fromLocalFile(localPath);
    request.urlRequest = page;
    openScreen(*navigation, request);
}

void RemoteListViewController::playFile(const QString& localPath, const QString& name)
{
    m_playback.play(*this, localPath, name, [this](media::MoviePlayer* player) { m_playback.forget(player); });
}

// An empty image is a normal answer: tableViewCellForRowAtIndexPath then draws the picture for the
// file's type.
graphics::Image RemoteListViewController::cachedImageForFile(const Entry& entry)
{
    if (!m_model || !m_thumbnails || !entry.hasThumbnail)
        return {};
    return m_thumbnails->cachedImageForFile(m_model->backend(), m_model->addressOf(entry));
}

// The result points into the model's own rows and holds until they change. Callers that go on to
// change the model therefore copy the entry first, as openFolder and tableViewCommitEditingStyle
// do. A null result covers a missing model as well as a row out of range, so a caller with an
// entry in hand may use m_model.
const Entry* RemoteListViewController::entryAt(const ui::IndexPath& indexPath) const
{
    if (!m_model)
        return nullptr;
    const QList<Entry>& rows = indexPath.section == FoldersSection ? m_model->dirEntries() : m_model->listEntries();
    return indexPath.row >= 0 && indexPath.row < rows.size() ? &rows.at(indexPath.row) : nullptr;
}

// Finds the row from where the touch fell, so a button in a reused cell needs no stored row
// number. The result is empty when the touch lies on no row.
std::optional<ui::IndexPath> RemoteListViewController::rowOf(ui::Control& sender) const
{
    return m_tableView->indexPathForRowAtPoint(sender.lastTouchLocationInView(m_tableView));
}

int RemoteListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    if (!m_model)
        return 0;
    return int(section == FoldersSection ? m_model->dirEntries().size() : m_model->listEntries().size());
}

QString RemoteListViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == FoldersSection ? QStringLiteral("Folders") : QStringLiteral("Files"));
}

ui::TableViewCell* RemoteListViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath)
{
    const Entry* entry = entryAt(indexPath);
    // The table has to be given a cell for any row it asks about, so a row out of range is drawn
    // from this blank entry. It is declared outside the test because the pointer to it is used
    // until the method ends.
    const Entry empty;
    if (!entry)
        entry = &empty;
    if (entry->isUpRow())
        return upRowCell(tableView);
    const bool isFolder = indexPath.section == FoldersSection;
    DropBoxTableViewCell* cell = entryRowCell(tableView, isFolder ? kDirCell : kListCell, this, *entry, m_model->backend());
    // Both kinds of row set the button image and the accessory even when there is nothing to show,
    // so that a cell reused from another row or mode keeps nothing of its earlier content.
    if (isFolder) {
        if (m_isUploadAvailable) {
            cell->checkButton()->setImage(named("upload"), ui::ControlStateNormal);
            cell->setAccessoryView(nullptr);
        } else {
            cell->checkButton()->setImage(graphics::Image(), ui::ControlStateNormal);
            cell->setAccessoryView(new ui::ImageView(named("myAccessory")));
        }
    } else {
        graphics::Image picture = entry->hasThumbnail ? cachedImageForFile(*entry) : graphics::Image();
        if (picture.isNull())
            picture = MyStringsExp::getImageForExt(extensionOf(entry->displayName()));
        cell->m_docTypeImg()->setImage(picture, ui::ControlStateNormal);
        cell->checkButton()->setImage(named(m_model->isChecked(*entry) ? "checkAll" : "uncheckAll"),
                                      ui::ControlStateNormal);
        cell->setAccessoryView(nullptr);
    }
    return cell;
}

void RemoteListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const Entry* entry = entryAt(indexPath);
    if (!entry)
        return;
    if (indexPath.section == FoldersSection)
        openFolder(*entry);
    else
        openDetails(*entry);
}

void RemoteListViewController::openFolder(const Entry& entry)
{
    // The argument may refer to a row of the model, and the listing started below replaces those
    // rows, hence the copy.
    const Entry chosen = entry;
    // Only chosen here: listed() plays the transition once the new rows are in. Going up curls the
    // page down, going into a folder curls it up.
    animationWhenFinish = chosen.isUpRow() ? ui::ViewAnimationTransition::CurlDown : ui::ViewAnimationTransition::CurlUp;
    const QString address = m_model->addressForFolderRow(chosen);
    // The field must hold the new address before listWithBusyAlert runs, since listDir reads it
    // from there.
    m_urlText->setText(address);
    setCurrentAddress(address);
    listWithBusyAlert();
}

// Gives the details screen the entry, the current folder and the texts the backend makes for date
// and mode, then takes its requests back as its delegate. The up row stands for no item of its own
// and is turned away.
void RemoteListViewController::openDetails(const Entry& entry)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model || entry.isUpRow())
        return;
    auto* details = makeDetails();
    details->setDelegate(this);
    details->setListEntry(entry);
    details->setDirEntries(m_model->dirEntries());
    details->setUrlString(m_model->currentFolder());
    details->setEntryTexts(m_model->backend().dateText(entry), m_model->backend().modeText(entry));
    // The source may be asked for a picture after this browser is gone. The QPointer then reads as
    // null and an empty image is returned; the entry is captured by value for the same reason.
    if (entry.hasThumbnail && detailsShowPicture())
        details->setPictureSource([self = QPointer<RemoteListViewController>(this), entry] {
            return self ? self->cachedImageForFile(entry) : graphics::Image();
        });
    // The details screen is passed as the picker's delegate, so the folder chosen goes to it.
    // moveSelectedAction passes this browser instead.
    details->setFolderPickerFactory([this](WebDavDetailsViewController& screen) -> ui::ViewController* {
        return makeFolderPicker(&screen);
    });
    navigation->pushViewController(details, true);
}

void RemoteListViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                                 const ui::IndexPath& indexPath)
{
    const Entry* entry = entryAt(indexPath);
    if (!entry || entry->isUpRow())
        return;
    if (indexPath.section == FilesSection) {
        // The entry lives in the model's rows, so the model is given a copy to work from while it
        // changes its checks.
        const Entry toggled = *entry;
        m_model->toggleCheck(toggled);
        return;
    }
    // From here on the row is a folder, and its button means "upload into this folder", which
    // applies in upload mode alone.
    if (!m_isUploadAvailable)
        return;
    const QString address = m_model->addressForFolderRow(*entry);
    m_urlText->setText(address);
    setCurrentAddress(address);
    // False means that no queue was started, so in upload mode there is nothing left to do here
    // and the screen closes behind the message.
    if (!startUpload(address)) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("No Files Selected."));
        if (ui::NavigationController* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    }
}

// A tap on the row's button counts as a tap on its accessory, so checking a file and uploading
// into a folder each have one path.
void RemoteListViewController::checkButtonTapped(ui::Control& sender)
{
    if (const auto indexPath = rowOf(sender))
        tableViewAccessoryButtonTappedForRowWithIndexPath(*m_tableView, *indexPath);
}

void RemoteListViewController::previewButtonTapped(ui::Control& sender)
{
    const auto indexPath = rowOf(sender);
    if (!indexPath)
        return;
    if (const Entry* entry = entryAt(*indexPath)) {
        // A folder has no content to preview, so its button opens the details instead; for the up
        // row openDetails does nothing.
        if (indexPath->section == FilesSection)
            previewDocument(*entry);
        else
            openDetails(*entry);
    }
}

bool RemoteListViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    const Entry* entry = entryAt(indexPath);
    // The test of entry also guards m_model, because entryAt returns null when there is no model.
    return entry && m_model->canDelete(*entry);
}

ui::TableViewCellEditingStyle RemoteListViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                                             const ui::IndexPath& indexPath)
{
    return tableViewCanEditRowAtIndexPath(tableView, indexPath) ? ui::TableViewCellEditingStyle::Delete
                                                                : ui::TableViewCellEditingStyle::None;
}

void RemoteListViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                          const ui::IndexPath& indexPath)
{
    const Entry* entry = entryAt(indexPath);
    // canDelete is asked again because the commit comes after the row was offered for editing, and
    // the rows may have changed since.
    if (style != ui::TableViewCellEditingStyle::Delete || !entry || !m_model->canDelete(*entry))
        return;
    const Entry doomed = *entry;
    // An href ending in a slash marks a folder: "docs/" gives "Deleting Folder", "docs/a.txt"
    // gives "Deleting File".
    showBusy(doomed.href.endsWith(QLatin1Char('/')) ? "Deleting Folder" : "Deleting File");
    m_model->deleteEntry(doomed);
}

bool RemoteListViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    listWithBusyAlert();
    return true;
}

void RemoteListViewController::textFieldDidEndEditing(ui::TextField& textField)
{
    // Only the address field names a folder: a prompt's field (a password) must never become
    // the account's address.
    if (&textField == m_urlText)
        setCurrentAddress(textField.text());
}

void RemoteListViewController::listAction()
{
    // Ending the edit first lets textFieldDidEndEditing store the typed address, and leaves
    // listed() free to correct the field, which it does not do during editing.
    if (m_urlText->isEditing())
        m_urlText->resignFirstResponder();
    listWithBusyAlert();
}

void RemoteListViewController::backAction()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void RemoteListViewController::toggleSortCriteria()
{
    // The clamp keeps the index within the four titles before the cast: -1, for no selection,
    // becomes 0, the Date segment.
    if (m_model)
        m_model->setSortKey(remote::SortKey(std::clamp(m_sortControl->selectedSegmentIndex(), 0, 3)));
}

// Tells the alerts apart by their text, compared in localized form: the busy alert by its message,
// the upload question by its title, and the rest go to handleAlert. Changing one of these texts
// where the alert is made breaks the match here.
void RemoteListViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    TessadriveAlert& alert = TessadriveAlert::sharedTessadriveAlert();
    // A button pressed on the busy alert abandons the browser and goes back to the root screen.
    if (MyStringsExp::isEqualToLocalizedString(alertView.message(), QStringLiteral("Please wait..."))) {
        alert.hideBusyAlertMessage();
        if (ui::NavigationController* navigation = navigationController())
            navigation->popToRootViewControllerAnimated(true);
        return;
    }
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), QStringLiteral("Upload Here?"))) {
        alert.hideBusyAlertMessage();
        // The upload starts 200 ms later, once this handler has returned, because it puts up an
        // alert of its own through the same shared object. With this as the timer's context, Qt
        // drops the call if the screen is destroyed first.
        if (buttonIndex != alertView.cancelButtonIndex())
            QTimer::singleShot(200, this, [this] { uploadHere(); });
        return;
    }
    handleAlert(alertView, buttonIndex);
}

void RemoteListViewController::importAction()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_model)
        return;
    navigation->pushViewController(makeActionsSheet(!m_model->arrayFilesToGet().isEmpty(), m_isUploadAvailable), true);
}

// importAction pushes the actions sheet onto the navigation stack, so closing it is a pop. The
// comparison with this keeps a call made with no sheet on top from popping the browser itself.
void RemoteListViewController::closeSheet(bool animated)
{
    ui::NavigationController* navigation = navigationController();
    if (navigation && navigation->topViewController() != this)
        navigation->popViewControllerAnimated(animated);
}

void RemoteListViewController::createFolderAction()
{
    // Closed without animation because another screen is pushed straight after; actions that stay
    // in the browser close the sheet with one.
    closeSheet(false);
    auto* dialog = new NewWebDavFolderViewController;
    dialog->setDelegate(this);
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(dialog, true);
}

void RemoteListViewController::createNewFolder(const QString& name)
{
    if (!m_model)
        return;
    showBusy("Creating Folder");
    m_model->createNewFolder(name);
}

void RemoteListViewController::selectAllAction()
{
    closeSheet(true);
    m_model->checkAllFiles();
}

void RemoteListViewController::unSelectAllAction()
{
    closeSheet(true);
    m_model->uncheckAll();
}

void RemoteListViewController::downloadSelectedAction()
{
    closeSheet(true);
    if (m_model->arrayFilesToGet().isEmpty()) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("No Files Selected."));
        return;
    }
    // No alert is put up here: queueItemStarted shows one with the first file and retitles it for
    // those that follow. deleteSelectedAction relies on the same.
    m_model->downloadChecked();
}

void RemoteListViewController::uploadHereAction()
{
    closeSheet(true);
    if (!uploadHere())
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("No Files Selected."));
}

void RemoteListViewController::deleteSelectedAction()
{
    closeSheet(true);
    m_model->deleteChecked();
}

void RemoteListViewController::moveSelectedAction()
{
    closeSheet(false);
    ui::NavigationController* navigation = navigationController();
    // makeFolderPicker returns null when the account or the model is gone, and then nothing is
    // pushed. The folder chosen comes back through moveToFolder.
    if (WebDavMoveToFolderViewController* picker = navigation ? makeFolderPicker(this) : nullptr)
        navigation->pushViewController(picker, true);
}

// The picker gets a backend of its own from the factory, so browsing in it leaves this screen's
// model and rows alone. It starts from the folder shown here and its subfolders.
WebDavMoveToFolderViewController* RemoteListViewController::makeFolderPicker(WebDavMoveToFolderDelegate* delegate)
{
    Accounts* account = m_account.get();
    if (!account || !m_model)
        return nullptr;
    auto* picker = makeFolderPickerFor(m_backendFactory(*account));
    picker->setDelegate(delegate);
    picker->setUrlString(m_model->currentFolder());
    picker->setDirEntries(m_model->dirEntries());
    return picker;
}

bool RemoteListViewController::uploadHere()
{
    return m_model && startUpload(m_model->currentFolder());
}

// Returns true once a queue has been handed to the model, even an empty one from an empty album
// selection. False means no open library, no model or no checked document, and callers turn it
// into a message.
bool RemoteListViewController::startUpload(const QString& folderAddress)
{
    store::ManagedObjectContext* context = contextOf(m_context);
    if (!context || !m_model)
        return false;
    remote::UploadSources sources{m_attachment.get(), m_photoEntry, m_mediaItem, m_arraySelectedPhotos};
    std::optional<QList<remote::UploadItem>> items = remote::generateUploadList(*context, sources);
    if (!items)
        return false;
    // Set before the queue starts, because queueItemStarted and failed() read it to choose their
    // texts.
    m_uploadIsSingle = m_photoEntry || m_mediaItem;
    m_model->uploadQueue(std::move(*items), folderAddress);
    return true;
}

void RemoteListViewController::moveToFolder(const QString& address)
{
    // Popping to this screen, rather than by one step, removes whatever the picker pushed on top
    // of itself as well.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToViewController(this, false);
    m_model->moveChecked(address);
}

void RemoteListViewController::previewDocument(const Entry& entry)
{
    const QString ext = extensionOf(entry.displayName()).toLower();
    // A type that can be neither played nor previewed is ignored before anything is fetched. For
    // the others the copy arrives in fetched().
    if (!MyStringsExp::canPlayExt(ext) && !MyStringsExp::canPreviewExt(ext))
        return;
    m_model->fetchEntry(entry, RemoteBrowserModel::Operation::Preview);
    showBusyTitled(foundation::filledFormat(localizedString("Downloading file %@"), {entry.displayName()}), true);
}

void RemoteListViewController::printDocument(const Entry& entry)
{
    // Without a print controller the fetched file would have no use, so the request stops before
    // the transfer.
    if (!ui::PrintInteractionController::sharedPrintController())
        return;
    m_model->fetchEntry(entry, RemoteBrowserModel::Operation::Print);
    showBusyTitled(foundation::filledFormat(localizedString("Downloading file %@"), {entry.displayName()}), true);
}

// Unlike a preview, the file is kept: the arrival callback moves it into the library, and
// succeeded() hides the alert because no listing follows.
void RemoteListViewController::downloadDocument(const Entry& entry)
{
    m_model->fetchEntry(entry, RemoteBrowserModel::Operation::Download);
    showBusyTitled(foundation::filledFormat(localizedString("Downloading file %@"), {entry.displayName()}), true);
}

void RemoteListViewController::deleteDocument(const Entry& entry)
{
    // Requests from the details screen do not pass the table's editing check, so the rule is
    // applied here again.
    if (!m_model->canDelete(entry))
        return;
    m_model->deleteEntry(entry);
    showBusyTitled(localizedString(entry.href.endsWith(QLatin1Char('/')) ? "Deleting Folder" : "Deleting File"), false);
}

void RemoteListViewController::updateDocument(const Entry& entry, const QString& newName)
{
    // An empty name is dropped without a message. After a rename, the listing that follows hides
    // the alert.
    if (newName.isEmpty())
        return;
    m_model->renameEntry(entry, newName);
    showBusyTitled(localizedString(entry.href.endsWith(QLatin1Char('/')) ? "Updating Folder" : "Updating File"), false);
}

// Moves the one entry given, whatever is checked; moveToFolder is the counterpart for checked
// files. Note the order of arguments: the address comes first here and last in moveEntry.
void RemoteListViewController::moveDocToFolder(const QString& address, const Entry& entry)
{
    m_model->moveEntry(entry, address);
    showBusyTitled(localizedString("Moving File"), false);
}
