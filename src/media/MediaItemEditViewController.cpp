/*
 * Builds the screen of actions for one music item and carries out the row the user taps. loadView
 * makes the views, then viewDidLoad fills the header and the two row lists from the item and the
 * stored accounts. The table callbacks read those lists by index, so a row's place in its list is
 * its place on screen. A tap goes by section to localActions or networkActions, which tell rows
 * apart by name or account and then play, mail, or push another screen with a ScreenRequest that
 * carries the item. Without an item the rows are still listed, but tapping them does nothing.
 */
#include "media/MediaItemEditViewController.h"
#include "media/ActionRowCell.h"

#include "core/MyStringsExpPaths.h"
#include "hub/ServiceTable.h"

#include "app/MoviePlayback.h"
#include "app/OutgoingMail.h"
#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/system/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <cmath>
#include <expected>

using foundation::localizedString;
using UIColor_HSVAdditions::getCurrentThemeText1Color;
using UIColor_HSVAdditions::getCurrentThemeTextColor;

namespace {


// The browser of each service an upload row can name, in the order they are tried.
std::optional<LibraryScreen> connectorFor(const QString& serviceName)
{
    // Built on the first call and kept. Names are matched whole and case-sensitively, so "iCloud"
    // passes over the first four entries and gives the WebDAV browser, which six service names
    // share.
    static const QList<std::pair<QStringList, LibraryScreen>> connectors{
        {{"FTP"}, LibraryScreen::ListController},
        {{"SFTP"}, LibraryScreen::SftpListViewController},
        {{"Box.net"}, LibraryScreen::BoxNetListViewController},
        {{"4Shared"}, LibraryScreen::ForSharedListViewController},
        {{"mobileme (iDisk)", "iCloud", "SwissDisk", "myDisk", "myDrive", "Other WebDAV"},
         LibraryScreen::WebDavListViewController},
        {{"Dropbox"}, LibraryScreen::DropBoxListViewController},
    };
    for (const auto& [names, screen] : connectors)
        if (names.contains(serviceName))
            return screen;
    // openConnector opens nothing for a name without an entry. The rows themselves come from
    // hub::serviceEntry, so a service added there needs its name here too before its row can lead
    // anywhere.
    return std::nullopt;
}

void showMessage(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

// The item's file when it can be read, else why not, in the user's words.
std::expected<QString, QString> readableFile(const media::MediaItem& item)
{
    // The extension is taken from the address, not from the file on disk, and is what follows the
    // last dot: "song.live.mp3" gives "mp3". Using the path leaves out any query after it.
    const QString ext = QFileInfo(item.assetURL().path()).suffix();
    if (item.assetURL().isEmpty() || ext.isEmpty())
        return std::unexpected(localizedString("The item has no audio file."));
    // Looked up at each use rather than when the screen opens, because the file can go away in
    // between. A folder of that name is refused as well.
    const QFileInfo file(item.filePath());
    if (!file.isFile() || !file.isReadable())
        return std::unexpected(localizedString("The item's audio file is no longer there."));
    return file.absoluteFilePath();
}

} // namespace

// The screen's state. The views are held through QPointer, which turns null when a view is
// destroyed, so the accessors give null before loadView and after the views are gone.
struct MediaItemEditViewController::Private {
    std::optional<media::MediaItem> mediaItem;
    QList<MediaItemRow> actionsArray;
    // The accounts these rows point to come from the fetch in fetchNetworksForExt; the rows refer
    // to them and do not delete them.
    QList<MediaItemRow> networkArray;

    ThemedScreen screen;
    QPointer<ui::ImageView> m_docTypeImg;
    QPointer<ui::Label> m_lbName;
    QPointer<ui::Label> m_lbExt;
    QPointer<ui::Label> m_lbSize;
    QPointer<ui::Label> m_lbCreatedDate;
    QPointer<ui::TableView> tableView;
    MoviePlayback playback;
};

MediaItemEditViewController::MediaItemEditViewController()
    : d(std::make_unique<Private>())
{
}

MediaItemEditViewController::~MediaItemEditViewController()
{
    // A table that is still alive is detached first, since a callback arriving after this
    // destructor would look for row lists that no longer exist.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    // The cast gives null both when nothing is presented and when the modal screen is of another
    // kind. A mail sheet still open was given this screen as its delegate and must not report to
    // it any more.
    if (auto* composer = dynamic_cast<ui::MailComposeViewController*>(modalViewController()))
        composer->setMailComposeDelegate(nullptr);
}

const std::optional<media::MediaItem>& MediaItemEditViewController::mediaItem() const { return d->mediaItem; }
// Stores the item and refreshes nothing. Set after the view has loaded, it would change what the
// actions work on while the header still described the former item.
void MediaItemEditViewController::setMediaItem(const std::optional<media::MediaItem>& item) { d->mediaItem = item; }
const QList<MediaItemRow>& MediaItemEditViewController::actionsArray() const { return d->actionsArray; }
const QList<MediaItemRow>& MediaItemEditViewController::networkArray() const { return d->networkArray; }

ui::TableView* MediaItemEditViewController::tableView() const { return d->tableView; }
ui::Label* MediaItemEditViewController::m_lbName() const { return d->m_lbName; }
ui::Label* MediaItemEditViewController::m_lbExt() const { return d->m_lbExt; }
ui::Label* MediaItemEditViewController::m_lbCreatedDate() const { return d->m_lbCreatedDate; }
ui::Label* MediaItemEditViewController::m_lbSize() const { return d->m_lbSize; }
ui::ImageView* MediaItemEditViewController::m_docTypeImg() const { return d->m_docTypeImg; }
ui::ImageView* MediaItemEditViewController::miv_theme() const { return d->screen.theme; }
ui::Label* MediaItemEditViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef MediaItemEditViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* MediaItemEditViewController::m_topToolBar() const { return d->screen.toolbar; }

QString MediaItemEditViewController::durationText(double seconds) { return MyStringsExp::playingTimeText(seconds); }

QString MediaItemEditViewController::typeWord(qint64 mediaType) { return MyStringsExp::mediaKindText(mediaType); }

// Depends on the given accounts and the service table alone, and keeps the accounts in their given
// order. With Dropbox, Picasa and FTP accounts, the first and last known to the table, the result
// is four rows: Email, Dropbox, FTP, Bluetooth.
QList<MediaItemRow> MediaItemEditViewController::networkRows(const QList<Accounts*>& accounts)
{
    QList<MediaItemRow> rows{{QStringLiteral("Email"), QStringLiteral("emailDoc")}};
    // Every service takes a music item but the two of documents and photos.
    for (Accounts* account : accounts) {
        const QString service = account->serviceName();
        if (service == QLatin1String("Google Docs") || service == QLatin1String("Picasa"))
            continue;
        // An account of a service the table does not know is left out, as there is no title or
        // icon for it. Two accounts of one service make two rows with the same title, told apart
        // by their account pointer.
        if (const hub::ServiceEntry* known = hub::serviceEntry(service))
            rows.append({known->uploadTitle, known->hubIcon, account});
    }
    rows.append({QStringLiteral("Send to Bluetooth"), QStringLiteral("Bluetooth")});
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Views

void MediaItemEditViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); });
    ui::View* root = d->screen.root;
    // The picture runs from y = 54 to 134. The four labels below, each 20 high at 54, 74, 94 and
    // 114, fill exactly that height, and the table starts 10 under it at 144. Changing the
    // picture's side means placing the labels anew.
    constexpr double kTop = 44 + 10;
    constexpr double kPictureSide = 80;
    d->m_docTypeImg = new ui::ImageView(ui::RectMake(10, kTop, kPictureSide, kPictureSide));
    d->m_docTypeImg->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root->addSubview(d->m_docTypeImg);
    // Text starts at x = 100, 10 to the right of the picture, and ends 10 short of the edge: a
    // root 320 wide leaves labels of 210.
    const double left = 20 + kPictureSide;
    const double width = root->frame().width() - left - 10;
    d->m_lbName = addHeaderLabel(*root, ui::RectMake(left, kTop, width, 20));
    d->m_lbExt = addHeaderLabel(*root, ui::RectMake(left, kTop + 20, width, 20));
    d->m_lbSize = addHeaderLabel(*root, ui::RectMake(left, kTop + 40, width, 20));
    d->m_lbCreatedDate = addHeaderLabel(*root, ui::RectMake(left, kTop + 60, width, 20));
    d->tableView = addDetailsTable(*root, kTop + kPictureSide + 10, this);
    setView(root);
}

void MediaItemEditViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Actions"));
    fillHeader();
    // These names are compared literally in localActions, so a name changed here must be changed
    // there too, or its row does nothing.
    d->actionsArray = {{QStringLiteral("Play"), QStringLiteral("playSel")},
                       {QStringLiteral("Copy to Folder"), QStringLiteral("MoveToFolder")}};
    fetchNetworksForExt();
    // Both lists were still empty when loadView made the table, so it has to read them again now.
    d->tableView->reloadData();
}

void MediaItemEditViewController::fillHeader()
{
    // The picture and colours are set even without an item; the texts further down need one.
    d->m_docTypeImg->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("Audio")));
    d->m_lbName->setTextColor(getCurrentThemeTextColor());
    d->m_lbExt->setTextColor(getCurrentThemeText1Color());
    d->m_lbCreatedDate->setTextColor(getCurrentThemeText1Color());
    d->m_lbSize->setTextColor(getCurrentThemeTextColor());
    if (!d->mediaItem)
        return;
    const media::MediaItem& item = *d->mediaItem;
    d->m_lbName->setText(item.valueForProperty(media::MPMediaItemPropertyTitle).toString());
    d->m_lbExt->setText(typeWord(item.valueForProperty(media::MPMediaItemPropertyMediaType).toLongLong()));
    // An item with no valid last play leaves the label empty. A valid one is converted to local
    // time before it is written in the user's short format.
    const QDateTime played = item.valueForProperty(media::MPMediaItemPropertyLastPlayedDate).toDateTime();
    d->m_lbCreatedDate->setText(played.isValid() ? QLocale().toString(played.toLocalTime(), QLocale::ShortFormat) : QString());
    d->m_lbSize->setText(durationText(item.valueForProperty(media::MPMediaItemPropertyPlaybackDuration).toDouble()));
}

void MediaItemEditViewController::fetchNetworksForExt()
{
    // Without a delegate or a store the account list is merely empty, and networkRows still gives
    // the Email and Bluetooth rows.
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    const QList<Accounts*> accounts =
        context ? fetchOrExit<Accounts>(*context, {QString::fromLatin1(Accounts::kEntityName), std::nullopt,
                                                   {{QStringLiteral("orderedBy"), true}}})
                : QList<Accounts*>();
    d->networkArray = networkRows(accounts);
}

// The sender is ignored, so the back button and other code can both call this. Outside a
// navigation controller it does nothing.
void MediaItemEditViewController::cancel(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------
// Table

QString MediaItemEditViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == 0 ? "Local" : "Network");
}

int MediaItemEditViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return int(section == 0 ? d->actionsArray.size() : d->networkArray.size());
}

ui::TableViewCell* MediaItemEditViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath)
{
    const bool local = indexPath.section == 0;
    // value() gives an empty row for an index past the end, where at() would fail.
    const MediaItemRow row = (local ? d->actionsArray : d->networkArray).value(indexPath.row);
    return actionRowCell(tableView, local, row.name, row.image, row.account);
}

void MediaItemEditViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Deselected before the action runs, since the action may cover this screen with another one.
    tableView.deselectRowAtIndexPath(indexPath, true);
    const QList<MediaItemRow>& rows = indexPath.section == 0 ? d->actionsArray : d->networkArray;
    // Needed before at(), which demands a valid index.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    if (indexPath.section == 0)
        localActions(rows.at(indexPath.row));
    else
        networkActions(rows.at(indexPath.row));
}

// ---------------------------------------------------------------------------------------------
// Actions

bool MediaItemEditViewController::open(const ScreenRequest& request)
{
    // False when no navigation controller holds this screen, or when openScreen itself answers
    // false. The callers here ignore the answer.
    ui::NavigationController* navigation = navigationController();
    return navigation && openScreen(*navigation, request);
}

void MediaItemEditViewController::localActions(const MediaItemRow& row)
{
    // play() dereferences the item without a test of its own and relies on this one.
    if (!d->mediaItem)
        return;
    if (row.name == QLatin1String("Copy to Folder")) {
        ScreenRequest request(LibraryScreen::MoveToFolderViewController);
        request.mediaItem = d->mediaItem;
        open(request);
    } else if (row.name == QLatin1String("Play")) {
        play();
    }
}

void MediaItemEditViewController::networkActions(const MediaItemRow& row)
{
    // displayComposerSheet relies on this test in the same way.
    if (!d->mediaItem)
        return;
    // Email and Bluetooth are dealt with before the connection test below, so neither is held back
    // when the network is down.
    if (row.name == QLatin1String("Email")) {
        if (ui::MailComposeViewController::canSendMail())
            displayComposerSheet();
        return;
    }
    if (row.name == QLatin1String("Send to Bluetooth")) {
        ScreenRequest request(LibraryScreen::BluetoothViewController);
        request.mediaItem = d->mediaItem;
        request.isSending = true;
        open(request);
        return;
    }
    if (sys::internetConnectionStatus() == sys::NetworkStatus::NotReachable) {
        showMessage(localizedString("Network Connection Error"),
                    localizedString("You require an internet connection to use this feature."));
        return;
    }
    openConnector(row);
}

void MediaItemEditViewController::openConnector(const MediaItemRow& row)
{
    if (!row.account)
        return;
    // Chosen by the account's service name, not by the row's title, which is text for display.
    const std::optional<LibraryScreen> screen = connectorFor(row.account->serviceName());
    if (!screen)
        return;
    ScreenRequest request(*screen);
    request.mediaItem = d->mediaItem;
    request.isUploadAvailable = true;
    request.account = row.account;
    open(request);
}

void MediaItemEditViewController::play()
{
    // Holds either the path or the reason there is none, which goes straight into the alert.
    const auto file = readableFile(*d->mediaItem);
    if (!file) {
        showMessage(localizedString("Cannot Play"), file.error());
        return;
    }
    d->playback.play(*this, *file, d->mediaItem->title(), [this](media::MoviePlayer* player) { moviePlayBackDidFinish(player); });
}

void MediaItemEditViewController::moviePlayBackDidFinish(media::MoviePlayer* player) { d->playback.forget(player); }

// The item's file goes as it is: the same bytes the library plays, under its title and the
// extension of its address, so that the mail's attachment plays as the item does.
void MediaItemEditViewController::displayComposerSheet()
{
    const media::MediaItem& item = *d->mediaItem;
    const auto file = readableFile(item);
    if (!file) {
        showMessage(localizedString("File not attached."), file.error());
        return;
    }
    // Lower case serves both the MIME lookup and the attachment's name: an address ending in
    // ".MP3" under the title "Song" is sent as "Song.mp3". It cannot be empty here, because
    // readableFile has refused such an item.
    const QString ext = QFileInfo(item.assetURL().path()).suffix().toLower();
    const QString title = item.valueForProperty(media::MPMediaItemPropertyTitle).toString();
    auto* composer = new ui::MailComposeViewController(OutgoingMail::smtpServerFromSettings());
    // The sheet reports back to this screen until its result arrives or the destructor clears the
    // link.
    composer->setMailComposeDelegate(this);
    composer->setSubject(localizedString("Please find attached requested file"));
    composer->addAttachmentFile(*file, MyStringsExp::getMIMETypeForExtension(ext), title + QLatin1Char('.') + ext);
    composer->setMessageBody(QStringLiteral("<html><body bgcolor=\"#FFFFFF\"><div><br/>") + OutgoingMail::createdWithFooter() +
                                 QStringLiteral("</div></body></html>"),
                             true);
    presentModalViewController(composer, true);
}

void MediaItemEditViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                            int result, const QString&)
{
    // Unhooked first, so the sheet cannot report a second time while the alert is shown and it is
    // being dismissed.
    controller.setMailComposeDelegate(nullptr);
    OutgoingMail::showResultAlert(result);
    dismissModalViewControllerAnimated(true);
}
