/*
 * Shows one photo or video with what can be done with it, and runs the row the user taps. When the
 * view loads, the asset's kind, extension and size are read once; they decide which rows exist,
 * and later actions reuse the stored extension and size. Taps go by section to localActions or
 * networkActions, which match the row's name and then act here or push a screen through a
 * ScreenRequest. PDF export is split in two: a worker draws a temporary file, and finishPdfExport
 * then moves it into the library. The asset, and the album with its index for the preview, have to
 * be set before the view loads.
 */
#include "media/PhotoLibEditViewController.h"

#include "app/DocumentPrinting.h"
#include "app/MoviePlayback.h"
#include "app/OutgoingMail.h"
#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/PdfExport.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "hub/ServiceTable.h"
#include "media/ActionRowCell.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/system/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/Toolbar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>

using foundation::localizedString;
using UIColor_HSVAdditions::getCurrentThemeText1Color;
using UIColor_HSVAdditions::getCurrentThemeTextColor;

namespace {

// The name stays an untranslated key, because localActions and networkActions compare it
// literally.
AssetActionRow row(const char* name, const char* image, Accounts* account = nullptr)
{
    return {QString::fromLatin1(name), QString::fromLatin1(image), account};
}

// Extensions that get the OCR, crop and PDF rows. This list and the two below are in lower case
// and are searched with the lower-cased extension from fillHeaderAndRows.
const QStringList kImages{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg"};
// Decides whether a Picasa account gets a row: "mp4" does, "tiff" does not.
const QStringList kPicasa{"jpeg", "jpg", "png", "gif", "bmp", "mov", "mpeg", "avi", "mpg", "wmv", "mp4", "qt"};
// Decides whether the Flickr row is added, which depends on no stored account.
const QStringList kFlickr{"jpeg", "jpg", "png", "gif", "bmp", "mov"};


// The pasteboard type an asset of this extension is copied as; none for the others.
std::optional<QString> pasteboardTypeFor(const QString& ext)
{
    // The results are uniform type identifiers, compared against a lower-case extension. A "bmp"
    // or "mp4" gives none, and copyToPasteboard stops there.
    if (ext == QLatin1String("mov"))
        return QStringLiteral("com.apple.quicktime-movie");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("public.jpeg");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("public.gif");
    if (ext == QLatin1String("png"))
        return QStringLiteral("public.png");
    return std::nullopt;
}

QString kindWord(media::AssetType type)
{
    // There is no default case, so a compiler can warn when a new type is added; whatever is not
    // handled falls through to "Unknown".
    switch (type) {
    case media::AssetType::Photo:
        return localizedString(QStringLiteral("Photo"));
    case media::AssetType::Video:
        return localizedString(QStringLiteral("Video"));
    case media::AssetType::Unknown:
        break;
    }
    return localizedString(QStringLiteral("Unknown"));
}

void showMessage(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

} // namespace

// The screen's state. The views are QPointers and turn null when a view is destroyed, so the
// accessors and the destructor can be used before loading and after the views are gone.
struct PhotoLibEditViewController::Private {
    std::optional<media::Asset> photoEntry;
    // Not owned and not copied: the list must outlive each use of the Preview row, which passes
    // this pointer on.
    const QList<media::Asset>* albumsArray = nullptr;
    // Goes to the viewer together with albumsArray. It is not used to find photoEntry, so whoever
    // sets the three has to keep them in agreement.
    int m_indexPath = 0;
    QList<AssetActionRow> actionsArray;
    QList<AssetActionRow> networkArray;
    // Worked out once, when the view loads; a size of 0 or no extension leaves the rows empty.
    std::optional<QString> ext;
    // In bytes. Copying to the pasteboard and mailing both refuse to start while it is 0.
    qint64 size = 0;

    ThemedScreen screen;
    QPointer<ui::ImageView> m_docTypeImg;
    QPointer<ui::Label> m_lbName;
    QPointer<ui::Label> m_lbExt;
    QPointer<ui::Label> m_lbSize;
    QPointer<ui::Label> m_lbCreatedDate;
    QPointer<ui::TableView> tableView;
    MoviePlayback playback;
};

PhotoLibEditViewController::PhotoLibEditViewController()
    : d(std::make_unique<Private>())
{
}

PhotoLibEditViewController::~PhotoLibEditViewController()
{
    // A table that is still alive is detached, since a later callback would reach an object whose
    // row lists are gone.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

const std::optional<media::Asset>& PhotoLibEditViewController::photoEntry() const { return d->photoEntry; }
// Stores the asset and nothing more. The extension, size and rows are worked out in
// fillHeaderAndRows, so an asset set after loading would be acted on with the former one's values.
void PhotoLibEditViewController::setPhotoEntry(const std::optional<media::Asset>& asset) { d->photoEntry = asset; }
const QList<media::Asset>* PhotoLibEditViewController::albumsArray() const { return d->albumsArray; }
void PhotoLibEditViewController::setAlbumsArray(const QList<media::Asset>* assets) { d->albumsArray = assets; }
int PhotoLibEditViewController::m_indexPath() const { return d->m_indexPath; }
void PhotoLibEditViewController::setM_indexPath(int index) { d->m_indexPath = index; }
const QList<AssetActionRow>& PhotoLibEditViewController::actionsArray() const { return d->actionsArray; }
const QList<AssetActionRow>& PhotoLibEditViewController::networkArray() const { return d->networkArray; }

ui::TableView* PhotoLibEditViewController::tableView() const { return d->tableView; }
ui::Label* PhotoLibEditViewController::m_lbName() const { return d->m_lbName; }
ui::Label* PhotoLibEditViewController::m_lbExt() const { return d->m_lbExt; }
ui::Label* PhotoLibEditViewController::m_lbCreatedDate() const { return d->m_lbCreatedDate; }
ui::Label* PhotoLibEditViewController::m_lbSize() const { return d->m_lbSize; }
ui::ImageView* PhotoLibEditViewController::m_docTypeImg() const { return d->m_docTypeImg; }
ui::ImageView* PhotoLibEditViewController::miv_theme() const { return d->screen.theme; }
ui::Label* PhotoLibEditViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef PhotoLibEditViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Toolbar* PhotoLibEditViewController::m_topToolBar() const { return d->screen.toolbar; }

// ---------------------------------------------------------------------------------------------
// Views

void PhotoLibEditViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); });
    ui::View* root = d->screen.root;
    // The picture runs from y = 54 to 134. The lines of text, each 20 high, start at 54, 79 and
    // 104, so the last ends at 124 beside the picture, and the table starts at 144.
    constexpr double kTop = 44 + 10;
    constexpr double kPictureSide = 80;
    d->m_docTypeImg = new ui::ImageView(ui::RectMake(10, kTop, kPictureSide, kPictureSide));
    d->m_docTypeImg->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root->addSubview(d->m_docTypeImg);
    const double textLeft = 20 + kPictureSide;
    // On a root 320 wide the text starts at x = 100 and is 320 - 100 - 10 = 210 wide.
    const double textWidth = root->frame().width() - textLeft - 10;
    d->m_lbName = addHeaderLabel(*root, ui::RectMake(textLeft, kTop, textWidth, 20));
    // Over the name line: it holds no text once the extension has joined the name.
    d->m_lbExt = addHeaderLabel(*root, ui::RectMake(textLeft, kTop, textWidth, 20));
    d->m_lbSize = addHeaderLabel(*root, ui::RectMake(textLeft, kTop + 25, textWidth, 20));
    d->m_lbCreatedDate = addHeaderLabel(*root, ui::RectMake(textLeft, kTop + 50, textWidth, 20));
    d->tableView = addDetailsTable(*root, kTop + kPictureSide + 10, this);
    setView(root);
}

void PhotoLibEditViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString(QStringLiteral("Actions")));
    fillHeaderAndRows();
    // The table was made in loadView with both lists empty, so it has to read them again.
    d->tableView->reloadData();
}

void PhotoLibEditViewController::fillHeaderAndRows()
{
    // Each early return below leaves the header as far as it got and both lists empty: no asset
    // leaves everything blank, no extension still shows kind, date and thumbnail, and an unknown
    // kind shows the size as well.
    d->actionsArray.clear();
    d->networkArray.clear();
    if (!d->photoEntry)
        return;
    const media::Asset& asset = *d->photoEntry;
    const media::AssetType type = asset.type();
    const QString kind = kindWord(type);
    // Stands alone when there is no extension; otherwise it is replaced below by a name such as
    // "Photo.jpg".
    d->m_lbName->setText(kind);
    d->m_lbName->setTextColor(getCurrentThemeTextColor());
    d->m_lbCreatedDate->setText(QLocale().toString(asset.date(), QLocale::ShortFormat));
    d->m_lbCreatedDate->setTextColor(getCurrentThemeText1Color());
    d->m_docTypeImg->setImage(graphics::Image(asset.thumbnail()));

    // An address whose "ext=" names nothing is as good as none: there is no type to act by.
    const std::optional<QString> ext = media::assetURLExtension(asset);
    if (!ext || ext->isEmpty())
        return;
    // Lower case, so that "JPG" matches the lists above, the pasteboard types and the names
    // compared later.
    d->ext = ext->toLower();
    d->m_lbName->setText(kind + QLatin1Char('.') + *d->ext);
    d->m_lbExt->setText(QString());

    // 64 bits: a video of several GiB shows its size rather than a wrapped or missing one.
    d->size = asset.defaultRepresentation().size();
    if (d->size <= 0)
        return;
    const QString sizeText = Bytes::prettyBytes(d->size);
    // An empty text from prettyBytes is shown as a dash, so the line is not left blank.
    d->m_lbSize->setText(sizeText.isEmpty() ? QStringLiteral("-") : sizeText);
    d->m_lbSize->setTextColor(getCurrentThemeTextColor());
    if (type == media::AssetType::Unknown)
        return;

    const QString& e = *d->ext;
    // Two separate questions: photo is what the library says of the asset, image is what its
    // extension says. A photo with the extension "heic" gets Preview, and Print where printing is
    // available, but not OCR, crop or PDF. A "jpg" photo with printing available gets all eight
    // local rows that are not Play.
    const bool photo = type == media::AssetType::Photo;
    const bool image = kImages.contains(e);
    if (type == media::AssetType::Video)
        d->actionsArray.append(row("Play", "playSel"));
    if (photo)
        d->actionsArray.append(row("Preview", "Preview"));
    if (photo && ui::PrintInteractionController::isPrintingAvailable())
        d->actionsArray.append(row("Print", "printer"));
    if (image) {
        d->actionsArray.append(row("OCR", "uploadOCR"));
        d->actionsArray.append(row("Adjust, Crop", "colorsEdit"));
        d->actionsArray.append(row("Exp. to PDF(Portrait)", "ToPdf"));
        d->actionsArray.append(row("Exp. to PDF(Landscape)", "ToPdfLands"));
    }
    d->actionsArray.append(row("Copy to Folder", "MoveToFolder"));
    d->actionsArray.append(row("Copy to Pasteboard", "Clipboard"));

    // The order of these appends is the order on screen: Email, the accounts, Flickr where the
    // extension allows it, then Bluetooth.
    d->networkArray.append(row("Email", "emailDoc"));
    fetchNetworksForExt(e);
    if (kFlickr.contains(e))
        d->networkArray.append(row("Upload to Flickr", "flickr"));
    d->networkArray.append(row("Send to Bluetooth", "Bluetooth"));
}

void PhotoLibEditViewController::fetchNetworksForExt(const QString& ext)
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    // Without a store there are no account rows; the caller still adds the others.
    if (!context)
        return;
    // Both answers depend on the extension alone, so they are worked out once, before the loop.
    const bool googleTakes = MyStringsExp::canUploadToGDocs(ext);
    const bool picasaTakes = kPicasa.contains(ext);
    const QList<Accounts*> accounts = fetchOrExit<Accounts>(
        *context, {QString::fromLatin1(Accounts::kEntityName), std::nullopt, {{QStringLiteral("orderedBy"), true}}});
    for (Accounts* account : accounts) {
        const QString service = account->serviceName();
        const hub::ServiceEntry* known = hub::serviceEntry(service);
        // The unknown service is tested first, because known is dereferenced below. The extension
        // limits just Google Docs and Picasa: for a "tiff", a Picasa account is skipped while a
        // Dropbox one known to the table stays.
        if (!known || (service == QLatin1String("Google Docs") && !googleTakes) ||
            (service == QLatin1String("Picasa") && !picasaTakes))
            continue;
        // The account is what openConnector later works from. Two accounts of one service give
        // rows that differ in this pointer alone.
        d->networkArray.append(AssetActionRow{known->uploadTitle, known->hubIcon, account});
    }
}

// Serves the back button and also finishPdfExport, which leaves the screen this way.
void PhotoLibEditViewController::cancel(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------
// Table

QString PhotoLibEditViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == 0 ? QStringLiteral("Local") : QStringLiteral("Network"));
}

int PhotoLibEditViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return int(section == 0 ? d->actionsArray.size() : d->networkArray.size());
}

ui::TableViewCell* PhotoLibEditViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath)
{
    const bool local = indexPath.section == 0;
    // value() answers an index past the end with an empty row, where at() would fail.
    const AssetActionRow row = (local ? d->actionsArray : d->networkArray).value(indexPath.row);
    return actionRowCell(tableView, local, row.name, row.image, row.account);
}

void PhotoLibEditViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Done before the action, which may cover this screen with another.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        // at() demands a valid index, so a row beyond the end of the list is ignored.
        if (indexPath.row < d->actionsArray.size())
            localActions(d->actionsArray.at(indexPath.row));
    } else if (indexPath.row < d->networkArray.size()) {
        networkActions(d->networkArray.at(indexPath.row));
    }
}

// ---------------------------------------------------------------------------------------------
// Local actions

bool PhotoLibEditViewController::open(ScreenRequest request)
{
    ui::NavigationController* navigation = navigationController();
    // The request is taken by value so that the asset can be filled in here, and callers need not
    // set it. The preview and the Flickr sign-in go to openScreen directly and so do not carry it.
    request.photoEntry = d->photoEntry;
    return navigation && openScreen(*navigation, request);
}

void PhotoLibEditViewController::localActions(const AssetActionRow& row)
{
    // play() dereferences the asset without a test and relies on this one.
    if (!d->photoEntry)
        return;
    const QString& name = row.name;
    if (name == QLatin1String("Copy to Folder")) {
        open(ScreenRequest(LibraryScreen::MoveToFolderViewController));
    } else if (name == QLatin1String("Play")) {
        play();
    } else if (name == QLatin1String("Print")) {
        printDocument();
    } else if (name == QLatin1String("Preview")) {
        ScreenRequest request(LibraryScreen::PreviewImageViewController);
        request.albumsArray = d->albumsArray;
        request.m_indexPath = d->m_indexPath;
        request.isPopToRootViewController = false;
        ui::NavigationController* navigation = navigationController();
        // The viewer pages through the album, not this one photo.
        if (navigation)
            openScreen(*navigation, request);
    } else if (name == QLatin1String("OCR") || name == QLatin1String("Adjust, Crop")) {
        // OCR and adjusting share one screen, and the flag tells it which of the two was asked
        // for.
        ScreenRequest request(LibraryScreen::CropViewController);
        request.isOCRActions = name == QLatin1String("OCR");
        open(request);
    } else if (name == QLatin1String("Exp. to PDF(Portrait)")) {
        converImageToPdf(true);
    } else if (name == QLatin1String("Exp. to PDF(Landscape)")) {
        converImageToPdf(false);
    } else if (name == QLatin1String("Copy to Pasteboard")) {
        copyToPasteboard();
    }
}

void PhotoLibEditViewController::play()
{
    const media::Asset& asset = *d->photoEntry;
    // The asset's date, written as text, serves as the title of the playback.
    d->playback.play(*this, asset.filePath(), MyStringsExp::dateAsStringFor(asset),
                     [this](media::MoviePlayer* player) { moviePlayBackDidFinish(player); });
}

void PhotoLibEditViewController::moviePlayBackDidFinish(media::MoviePlayer* player) { d->playback.forget(player); }

void PhotoLibEditViewController::printDocument()
{
    // Ends quietly when there is no asset or no print controller. A failure in the printing itself
    // is reported below, while success shows nothing here.
    if (!d->photoEntry || !ui::PrintInteractionController::sharedPrintController())
        return;
    const media::Asset& asset = *d->photoEntry;
    if (const auto printed = printFile(asset.filePath(), MyStringsExp::dateAsStringFor(asset)); !printed)
        showMessage(localizedString(QStringLiteral("File not printed.")), printed.error());
}

void PhotoLibEditViewController::copyToPasteboard()
{
    // The extension and size were stored at loading and stay unset when fillHeaderAndRows returned
    // early.
    if (!d->photoEntry || !d->ext || d->size <= 0)
        return;
    const std::optional<QString> type = pasteboardTypeFor(*d->ext);
    if (!type)
        return;
    // The whole file is held in memory here, unlike in mailing, which attaches by path.
    const std::optional<QByteArray> bytes = d->photoEntry->defaultRepresentation().wholeFile();
    if (!bytes)
        return;
    // The four types are known ones, and none is the text type that could be refused.
    if (!ui::Pasteboard::generalPasteboard().setDataForPasteboardType(*bytes, *type))
        return;
    // Reached once the pasteboard has accepted the data, so the message does not appear for a copy
    // that failed.
    showMessage(localizedString(QStringLiteral("File into Pasteboard!")));
}

// ---------------------------------------------------------------------------------------------
// PDF export: drawn on a worker into the work file behind a busy alert; the new document is
// made on the main thread once the file is complete.

void PhotoLibEditViewController::converImageToPdf(bool portrait)
{
    if (!d->photoEntry)
        return;
    // Stays up for the whole export. finishPdfExport takes it down as its first step, whatever the
    // outcome.
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString(QStringLiteral("Processing")));
    // Taken here so that the worker has its own copy and does not read d, which belongs to the
    // main thread.
    const media::AssetRepresentation representation = d->photoEntry->defaultRepresentation();
    // The name is the same for each export, so two running at once would write to the same file.
    const QString work = QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("temp.pdf"));
    // The work answers false when the asset gave no bytes: that ends the export without a word.
    foundation::runInBackground(
        foundation::Receiver(this),
        [representation, work, portrait]() -> std::expected<bool, QString> {
            // The folder has to exist before the PDF can be written into it.
            QDir().mkpath(QFileInfo(work).absolutePath());
            // Removes what an earlier export may have left, so that an old PDF cannot be taken for
            // the result of this one.
            QFile::remove(work);
            const std::optional<QByteArray> bytes = representation.wholeFile();
            if (!bytes)
                return false;
            // The worker's answer has three forms: true for a finished file, false for no bytes,
            // and an error text that finishPdfExport shows.
            if (auto written = imageToPdf(*bytes, work, portrait); !written)
                return std::unexpected(written.error());
            return true;
        },
        [this, work, portrait](std::expected<bool, QString> drawn) { finishPdfExport(work, portrait, drawn); });
}

// Must stay static and free of the screen's state: the worker calls it from a lambda that does not
// capture this.
std::expected<void, QString> PhotoLibEditViewController::imageToPdf(const QByteArray& data, const QString& pdfPath,
                                                                    bool portrait)
{
    // Turned upright before drawing, so that a photo stored sideways with an orientation mark does
    // not land sideways on the page. Data that cannot be decoded shows up as a null image in the
    // test below.
    const QImage upright = graphics::Image::imageWithData(data).uprightBitmap();
    if (upright.isNull())
        return std::unexpected(localizedString(QStringLiteral("The picture could not be read.")));
    return PdfExport::writeImagePdf(upright, pdfPath, portrait);
}

void PhotoLibEditViewController::finishPdfExport(const QString& work, bool portrait, const std::expected<bool, QString>& drawn)
{
    // Comes before every return and before any other alert, or the busy alert would stay up.
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    // Tests first that there is an answer and then that it is false. An error has no value to read
    // and falls through to the message below. There is no work file to remove in this case, since
    // the worker deleted the old one and wrote none.
    if (drawn && !*drawn) {
        cancel();
        return;
    }
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    store::ManagedObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    // Through the library's allocator: the new document takes a free name of its own, so no
    // other document's file is ever replaced by the PDF.
    const QString name = portrait ? QStringLiteral("New PDF(Portrait)") : QStringLiteral("New PDF(Landscape)");
    // Picks the first obstacle: the worker's error, then a library that cannot be opened, and
    // otherwise the move. All three end in one type, so a single test below handles every failure.
    std::expected<Attachment*, LibraryCopyError> made =
        !drawn ? std::unexpected(LibraryCopyError{drawn.error()})
        : !context ? std::unexpected(LibraryCopyError{localizedString(QStringLiteral("The library cannot be opened."))})
                   : moveFileIntoLibrary(*context, work, name, QStringLiteral("pdf"), nullptr);
    // Clears away a file that was not moved. After a move that took the file along there is
    // nothing left to delete, and remove() just answers false.
    QFile::remove(work);
    if (!made) {
        // On failure the screen stays open, so the user can try again; success goes back to the
        // screen before.
        showMessage(localizedString(QStringLiteral("PDF not made.")), made.error().message);
        return;
    }
    cancel();
}

// ---------------------------------------------------------------------------------------------
// Network actions

void PhotoLibEditViewController::networkActions(const AssetActionRow& row)
{
    // Holds for all the rows below, so openConnector and uploadToFlickr need no test of the asset
    // themselves.
    if (!d->photoEntry)
        return;
    const QString& name = row.name;
    // Email and Bluetooth come before the connection test, so neither is held back when the
    // network is down.
    if (name == QLatin1String("Email")) {
        if (ui::MailComposeViewController::canSendMail())
            displayComposerSheet();
        return;
    }
    if (name == QLatin1String("Send to Bluetooth")) {
        ScreenRequest request(LibraryScreen::BluetoothViewController);
        request.isSending = true;
        open(request);
        return;
    }
    if (sys::internetConnectionStatus() == sys::NetworkStatus::NotReachable) {
        showMessage(localizedString(QStringLiteral("Network Connection Error")),
                    localizedString(QStringLiteral("You require an internet connection to use this feature.")));
        return;
    }
    // The Flickr row has no account, and openConnector gives up without one, so it must be singled
    // out here.
    if (name == QLatin1String("Upload to Flickr"))
        uploadToFlickr();
    else
        openConnector(row);
}

void PhotoLibEditViewController::openConnector(const AssetActionRow& row)
{
    if (!row.account)
        return;
    // Looked up anew from the account, as the row keeps the service's title and icon but not its
    // entry.
    const hub::ServiceEntry* service = hub::serviceEntry(row.account->serviceName());
    if (!service)
        return;
    // open() adds the asset to the request.
    open(hub::browserRequest(*service, row.account, nullptr, hub::BrowserMode::Upload));
}

void PhotoLibEditViewController::uploadToFlickr()
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    // A token that is not empty counts as being signed in, and the upload screen opens at once
    // with the asset.
    if (delegate && !delegate->flickrContext().authToken().isEmpty()) {
        ScreenRequest request(LibraryScreen::FlickrViewController);
        request.isUploadAvailable = true;
        open(request);
        return;
    }
    // The asset waits for the sign-in; the library list opens the Flickr screen with it then.
    if (delegate) {
        // The waiting attachment is cleared as the asset is set, so that one thing alone waits for
        // the sign-in and not a leftover document too.
        delegate->setAttachment(nullptr);
        delegate->setPhotoEntry(d->photoEntry);
    }
    ui::NavigationController* navigation = navigationController();
    if (navigation)
        openScreen(*navigation, ScreenRequest(LibraryScreen::FlickrAuthorizationViewController));
}

void PhotoLibEditViewController::displayComposerSheet()
{
    // The extension gives the attachment its name and MIME type, so nothing is composed without
    // it.
    if (!d->photoEntry || !d->ext || d->size <= 0)
        return;
    const media::Asset& asset = *d->photoEntry;
    // Attached by path and read as the mail is written: a video of gigabytes is never held in
    // memory, let alone twice. One that cannot be read now is not offered.
    QFile file(asset.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Opened just to learn whether it can be read; the sheet is given the path, not this handle.
    file.close();
    auto* composer = new ui::MailComposeViewController(OutgoingMail::smtpServerFromSettings());
    composer->setMailComposeDelegate(this);
    composer->setSubject(localizedString(QStringLiteral("Please find attached requested file")));
    // Whatever is not a video is called an image, so the attachment arrives as "Video.mov" or
    // "Image.jpg", for example.
    const QString base = asset.type() == media::AssetType::Video ? QStringLiteral("Video") : QStringLiteral("Image");
    composer->addAttachmentFile(asset.filePath(), MyStringsExp::getMIMETypeForExtension(*d->ext),
                                base + QLatin1Char('.') + *d->ext);
    composer->setMessageBody(QStringLiteral("<html><body bgcolor=\"#FFFFFF\"><div><br/>") +
                                 OutgoingMail::createdWithFooter() + QStringLiteral("</div></body></html>"),
                             true);
    presentModalViewController(composer, true);
}

void PhotoLibEditViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                          int result, const QString&)
{
    // Unhooked first, so that no second result reaches this screen while the alert is shown and
    // the sheet is dismissed.
    controller.setMailComposeDelegate(nullptr);
    OutgoingMail::showResultAlert(result);
    dismissModalViewControllerAnimated(true);
}
