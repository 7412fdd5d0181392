/*
 * Runs the actions screen of one library document: its picture, size, date and editable name stand
 * above a table of local and network actions. loadView builds the views, then viewDidLoad fills
 * them and computes both row lists, so the document must be set before the view loads. A tapped
 * row goes to localActions or networkActions, which choose the work by the row's English name.
 * Many rows end in open(), which hands a ScreenRequest to another library screen; the others work
 * on the document's file from here. Leaving through cancel() first commits the typed name, and a
 * refused name keeps the screen in place.
 */
#include "library/EditAttachmentViewController.h"

#include "app/DocumentPrinting.h"
#include "app/OpenInApplications.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/BuildSettings.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/PdfExport.h"
#include "core/StoreFailure.h"
#include "core/ThumbnailCaches.h"
#include "core/UIColorHSVAdditions.h"
#include "library/AttachmentTableViewCell.h"
#include "library/LibraryMail.h"
#include "library/LibraryMailSheet.h"
#include "app/MoviePlayback.h"
#include "library/NameFieldViewController.h"
#include "library/ScreenOpeners.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/graphics/Image.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/system/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "readers/OfficeConversion.h"
#include "readers/RarExtraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <expected>
#include <optional>
#include <cstdio>

using foundation::localizedString;
using UIColor_HSVAdditions::getCurrentThemeText1Color;
using UIColor_HSVAdditions::getCurrentThemeTextColor;

namespace {

// Serves both as the alert's title and as the key by which alertViewClickedButtonAtIndex
// recognises that alert, so both places must use this one constant.
const QString kDeleteFileTitle = QStringLiteral("Delete File ?");

// copyToPasteboard compares the chosen type with this one to decide whether the bytes must be
// turned into UTF-8 first.
const QString kPlainTextType = QStringLiteral("public.utf8-plain-text");

// The pasteboard type a document of this extension is copied as; none for the others.
std::optional<QString> pasteboardTypeFor(const QString& ext)
{
    // Extensions are matched as whole, case-sensitive strings: "csv" passes the first eight
    // entries and matches the plain text one, while "docx" finds nothing although "doc" is listed.
    static const QList<std::pair<QStringList, QString>> types{
        {{"mov"}, QStringLiteral("com.apple.quicktime-movie")},
        {{"jpg", "jpeg"}, QStringLiteral("public.jpeg")},
        {{"gif"}, QStringLiteral("public.gif")},
        {{"png"}, QStringLiteral("public.png")},
        {{"pdf"}, QStringLiteral("com.adobe.pdf")},
        {{"ppt"}, QStringLiteral("com.microsoft.powerpoint.ppt")},
        {{"doc"}, QStringLiteral("com.microsoft.word.doc")},
        {{"xls"}, QStringLiteral("com.microsoft.excel.xls")},
        {{"txt", "csv", "html", "tab", "xcards", "tsv"}, kPlainTextType},
    };
    for (const auto& [extensions, type] : types)
        if (extensions.contains(ext))
            return type;
    // copyToPasteboard takes this as nothing to copy and returns without a message.
    return std::nullopt;
}

// Loads the file into memory in one piece. A file that cannot be opened comes back as Qt's own
// error text, which callers pass on to the user; an empty file is a success with no bytes.
std::expected<QByteArray, QString> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    return file.readAll();
}

// A text document's encoding; none chosen reads as UTF-8.
quint32 textEncodingOf(const Attachment& document)
{
    // A missing encoding and a stored 0 both become 0 here, so the next line needs one test for
    // the two cases.
    const quint32 chosen = quint32(document.encoding().value_or(0));
    return chosen == 0 ? foundation::UTF8StringEncoding : chosen;
}

// Takes text that is already localised. The message may be left out for a notice that is all
// title, such as the one after a copy to the pasteboard.
void showMessage(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

// The connector screen of each service an upload row can name, in the order they are tried.
std::optional<LibraryScreen> connectorFor(const QString& serviceName)
{
    // Service names must match the account's text exactly. Several services may share a screen:
    // "iCloud" and "SwissDisk" both give WebDavListViewController. A name outside the table gives
    // none, and openConnector then opens nothing.
    static const QList<std::pair<QStringList, LibraryScreen>> connectors{
        {{"Google Docs"}, LibraryScreen::ImportGoogleDocsViewController},
        {{"FTP"}, LibraryScreen::ListController},
        {{"SFTP"}, LibraryScreen::SftpListViewController},
        {{"Box.net"}, LibraryScreen::BoxNetListViewController},
        {{"Picasa"}, LibraryScreen::PicasaViewController},
        {{"4Shared"}, LibraryScreen::ForSharedListViewController},
        {{"mobileme (iDisk)", "iCloud", "SwissDisk", "myDisk", "myDrive", "Other WebDAV"},
         LibraryScreen::WebDavListViewController},
        {{"Dropbox"}, LibraryScreen::DropBoxListViewController},
    };
    for (const auto& [names, screen] : connectors)
        if (names.contains(serviceName))
            return screen;
    return std::nullopt;
}

} // namespace

// The views are held by QPointer because the view tree owns them: each pointer is null before
// loadView and turns null again if its view is destroyed first.
struct EditAttachmentViewController::Private {
    // The mail sheet needs its screen when it is constructed, which is why this struct cannot be
    // default-constructed.
    explicit Private(ui::ViewController& screen)
        : mailSheet(screen)
    {
    }

    // Besides the record, this reference supplies the store context that saving, renaming,
    // deleting and the account fetch work in. Its record can be gone after a delete, so code that
    // runs later asks for it again and tests for null.
    store::RecordRef<Attachment> attachment;
    store::RecordRef<Folder> folder;
    // Borrowed from whoever opened the screen and read at the moment of a preview, so the list
    // must live as long as this screen can be tapped. Null means there is no list to page through.
    const QList<Attachment*>* attachmentsArray = nullptr;
    // Preview does not rely on this row; it searches the list again when tapped.
    int m_indexPath = 0;
    // The rows of section 0, built once in viewDidLoad from the document's extension.
    QList<ActionRow> actionsArray;
    // The rows of section 1. Upload rows hold plain pointers to fetched account records, which
    // this list does not own.
    QList<ActionRow> networkArray;

    ThemedScreen screen;
    ui::BarButtonItemRef mbBarButtonOpenIn;
    QPointer<ui::ImageView> m_docTypeImg;
    QPointer<ui::TextField> mtfName;
    QPointer<ui::Label> m_lbSize;
    QPointer<ui::Label> m_lbCreatedDate;
    QPointer<ui::TableView> tableView;
    // Made at the first "Open In..." and then reused. It is a member because the menu is still in
    // use after clickOpen has returned.
    std::unique_ptr<ui::DocumentInteractionController> docInteractionController;
    MoviePlayback playback;
    LibraryMailSheet mailSheet;
};

// Private receives the screen while it is still being constructed, so nothing here may call on its
// views yet.
EditAttachmentViewController::EditAttachmentViewController()
    : d(std::make_unique<Private>(*this))
{
}

// The table and the name field hold plain links back to this screen and may still exist at this
// point. Clearing the links keeps them from calling into an object that is half destroyed.
EditAttachmentViewController::~EditAttachmentViewController()
{
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    if (d->mtfName)
        d->mtfName->setDelegate(nullptr);
    // The controller is destroyed together with d, after this body has run, so its link is cut
    // while it still exists.
    if (d->docInteractionController)
        d->docInteractionController->setDelegate(nullptr);
}

// Null when no document was set or its record is gone; callers reached by a late callback have to
// test it.
Attachment* EditAttachmentViewController::attachment() const { return d->attachment.get(); }
void EditAttachmentViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
Folder* EditAttachmentViewController::folder() const { return d->folder.get(); }
void EditAttachmentViewController::setFolder(Folder* folder) { d->folder.set(folder); }
// Keeps the pointer, not a copy of the list, so later changes to the list are seen here.
void EditAttachmentViewController::setAttachmentsArray(const QList<Attachment*>* attachments) { d->attachmentsArray = attachments; }
int EditAttachmentViewController::m_indexPath() const { return d->m_indexPath; }
void EditAttachmentViewController::setM_indexPath(int row) { d->m_indexPath = row; }
const QList<ActionRow>& EditAttachmentViewController::actionsArray() const { return d->actionsArray; }
const QList<ActionRow>& EditAttachmentViewController::networkArray() const { return d->networkArray; }

// This and the other view getters give null until loadView has run.
ui::TableView* EditAttachmentViewController::tableView() const { return d->tableView; }
ui::TextField* EditAttachmentViewController::mtfName() const { return d->mtfName; }
ui::Label* EditAttachmentViewController::m_lbCreatedDate() const { return d->m_lbCreatedDate; }
ui::Label* EditAttachmentViewController::m_lbSize() const { return d->m_lbSize; }
ui::ImageView* EditAttachmentViewController::m_docTypeImg() const { return d->m_docTypeImg; }
ui::ImageView* EditAttachmentViewController::miv_theme() const { return d->screen.theme; }
ui::Label* EditAttachmentViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef EditAttachmentViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef EditAttachmentViewController::mbBarButtonOpenIn() const { return d->mbBarButtonOpenIn; }
ui::Toolbar* EditAttachmentViewController::m_topToolBar() const { return d->screen.toolbar; }

// ---------------------------------------------------------------------------------------------
// Views

void EditAttachmentViewController::loadView()
{
    // Created before the themed screen because makeThemedScreen takes it as an argument. The title
    // is the plain English key until viewDidLoad puts the localised one in its place.
    d->mbBarButtonOpenIn = ui::BarButtonItem::withTitle(QStringLiteral("Open In..."), ui::BarButtonItemStyle::Bordered,
                                                        this, [this](ui::BarButtonItem& sender) { clickOpen(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->mbBarButtonOpenIn);
    ui::View* root = d->screen.root;
    // The header comes before the table, since header.bottom tells addDetailsTable where the table
    // begins.
    const DocumentHeader header = addDocumentHeader(*root, this);
    d->m_docTypeImg = header.picture;
    d->mtfName = header.name;
    d->m_lbSize = header.size;
    d->m_lbCreatedDate = header.date;
    d->tableView = addDetailsTable(*root, header.bottom, this);
    setView(root);
}

void EditAttachmentViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Edit"));
    d->mbBarButtonOpenIn->setTitle(localizedString("Open In..."));
    fillHeader();

    Attachment* document = attachment();
    // Without a document the extension is empty and rows may still be listed, but tapping them
    // does nothing: both action methods return when there is no document.
    const QString ext = document ? document->ext() : QString();
    d->actionsArray = localActionRows(ext, ui::PrintInteractionController::isPrintingAvailable());
    // The field shows the full file name; commitName later splits the text back into name and
    // extension.
    d->mtfName->setText(document ? MyStringsExp::getFileNameForAttachment(*document) : QString());
    fetchNetworks();
    // Comes last, once both row lists are filled, because the table asks for its counts and cells
    // from them.
    d->tableView->reloadData();
}

void EditAttachmentViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Set at each appearance rather than once at load, so the style is restored after coming back
    // from a screen that used another one.
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent, false);
}

// Fills the size, picture and date. The picture is the record's stored thumbnail where the
// document takes one, and the icon for its extension otherwise.
void EditAttachmentViewController::fillHeader()
{
    Attachment* document = attachment();
    if (!document)
        return;
    const QString path = MyStringsExp::getFilePathForAttachment(*document);
    // Gives the size twice: as text for the label and as a count that documentTakesThumbnail
    // weighs along with the extension and path.
    const MyStringsExp::PrettySize size = MyStringsExp::prettySize(path);
    d->m_lbSize->setText(size.text);
    d->m_lbSize->setTextColor(getCurrentThemeTextColor());

    const QString ext = document->ext();
    graphics::Image picture;
    if (documentTakesThumbnail(ext, size.count, path)) {
        // The thumbnail is made on the first visit and stored in the record; later visits find it
        // there and skip decoding the full picture.
        if (document->thumbnailImage().isNull()) {
            const graphics::Image thumbnail =
                thumbnailOfImage(graphics::Image::imageWithContentsOfFile(path), kDocumentThumbnailSide);
            // A file that does not decode keeps its type icon and gets no thumbnail.
            if (!thumbnail.isNull()) {
                document->setThumbnailImage(thumbnail);
                // Saves only when a new thumbnail was made, so merely opening the screen again
                // writes nothing to the store.
                saveOrExit(*d->attachment.context());
            }
        }
        // Still null if decoding failed above; the icon choice below covers that case as well as
        // documents that take no thumbnail.
        picture = document->thumbnailImage();
    }
    d->m_docTypeImg->setImage(picture.isNull() ? MyStringsExp::getImageForExt(ext) : picture);

    // A document without a creation date passes a null QDateTime to the formatter.
    d->m_lbCreatedDate->setText(AttachmentTableViewCell::formattedDate(document->created().value_or(QDateTime())));
    d->m_lbCreatedDate->setTextColor(getCurrentThemeText1Color());
}

// Builds the network rows from the stored accounts, in their orderedBy order. Without a context no
// accounts are fetched, and the rows come from an empty list.
void EditAttachmentViewController::fetchNetworks()
{
    store::ManagedObjectContext* context = d->attachment.context();
    const Attachment* document = attachment();
    const QList<Accounts*> accounts =
        context ? fetchOrExit<Accounts>(*context, {QString::fromLatin1(Accounts::kEntityName), std::nullopt,
                                                   {{QStringLiteral("orderedBy"), true}}})
                : QList<Accounts*>();
    d->networkArray = networkActionRows(document ? document->ext() : QString(), accounts);
}

// ---------------------------------------------------------------------------------------------
// Leaving, and the name

bool EditAttachmentViewController::commitName()
{
    // Ends the editing before the text is read below, so the name judged is the finished one.
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    Attachment* document = attachment();
    // Having nothing to rename counts as success; returning false would keep the user on a screen
    // that cannot be left.
    if (!document || !d->mtfName)
        return true;
    const QString text = d->mtfName->text();
    // Splits the text so that each part can be compared with the record. For a document named
    // "report" with extension "txt", the text "report.txt" is unchanged and skips the refusal
    // test, while "notes.txt" goes through it.
    const TypedFileName typed = typedFileName(text);
    // A name kept from before is not judged again: only a changed one can be refused.
    const bool changed = typed.name != document->name() || typed.ext != document->ext();
    // refusedName is given the alert's title, and no further message is shown here when it
    // refuses.
    if (changed && refusedName(typed.name, localizedString("File not renamed.")))
        return false;
    // Runs for an unchanged name too, with the text exactly as it stands in the field.
    const auto renamed = renameAttachment(*d->attachment.context(), *document, text);
    if (!renamed) {
        // The screen stays, so the user can read why and type another name.
        showMessage(localizedString("File not renamed."), renamed.error().message);
        return false;
    }
    // True means the screen may be left; cancel() pops it only on this result.
    return true;
}

// Shared by the toolbar button and the keyboard's return key, hence the ignored sender. The name
// is committed before the pop, so a refusal leaves the typed text in view.
void EditAttachmentViewController::cancel(QObject*)
{
    if (!commitName())
        return;
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// The return key does more than close the keyboard: it commits the name and leaves the screen if
// the name is accepted.
bool EditAttachmentViewController::textFieldShouldReturn(ui::TextField&)
{
    cancel();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Table

QString EditAttachmentViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == 0 ? "Local" : "Network");
}

int EditAttachmentViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    // Has to agree with the list tableViewCellForRowAtIndexPath reads for the same section: 0 is
    // local, any other section is network.
    return int(section == 0 ? d->actionsArray.size() : d->networkArray.size());
}

ui::TableViewCell* EditAttachmentViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath)
{
    const bool local = indexPath.section == 0;
    // Each section has its own reuse identifier because their cells differ in style. With a shared
    // one, a network row could receive a Default cell that was not made for the second line of
    // text.
    const QString identifier = local ? QStringLiteral("RootFolderCell") : QStringLiteral("NetworkCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new ui::TableViewCell(local ? ui::TableViewCellStyle::Default : ui::TableViewCellStyle::Subtitle, identifier);
        // The accessory is the same for every row, so it is set once when the cell is made and
        // survives reuse.
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setAccessoryView(new ui::ImageView(Operations::iphoneIpadImageNamed(QStringLiteral("myAccessory"))));
    }
    // value() gives an empty row for an index past the end, so a stale index shows a blank cell
    // instead of reading outside the list.
    const ActionRow row = (local ? d->actionsArray : d->networkArray).value(indexPath.row);
    cell->textLabel()->setTextColor(getCurrentThemeTextColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setText(localizedString(row.name));
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(row.image));
    if (!local) {
        QString detail;
        // An account with alias "Work" and login "anna" shows "Work:anna"; with no alias it shows
        // "anna". The login tells two accounts of one service apart.
        if (row.account)
            detail = row.account->alias().isEmpty() ? row.account->login()
                                                    : QStringLiteral("%1:%2").arg(row.account->alias(), row.account->login());
        // Set even when empty, since a reused cell still carries the detail text of the row it
        // showed before.
        cell->detailTextLabel()->setText(detail);
        cell->detailTextLabel()->setTextColor(getCurrentThemeText1Color());
    }
    return cell;
}

void EditAttachmentViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Clears the highlight before the action runs, as the action may cover this screen with
    // another.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        // at() requires a valid index, so the row is checked against the current list first.
        if (indexPath.row < d->actionsArray.size())
            localActions(d->actionsArray.at(indexPath.row));
    } else if (indexPath.row < d->networkArray.size()) {
        // The row is passed as a reference into the list, so an action must not refill the list
        // while it still reads the row.
        networkActions(d->networkArray.at(indexPath.row));
    }
}

// ---------------------------------------------------------------------------------------------
// Local actions

bool EditAttachmentViewController::open(ScreenRequest request)
{
    // Without a navigation controller nothing opens and the result is false. The actions here
    // ignore that result, so a screen that cannot open shows no message from this class.
    ui::NavigationController* navigation = navigationController();
    return navigation && openLibraryScreen(*navigation, request);
}

// Names are compared exactly with the English keys in the rows, so a row renamed in the list must
// be renamed here too; an unmatched name does nothing. The null test at the top also serves the
// helpers called from here, several of which use attachment() without testing it.
void EditAttachmentViewController::localActions(const ActionRow& row)
{
    Attachment* document = attachment();
    if (!document)
        return;
    const QString& name = row.name;
    if (name == QLatin1String("Move to Folder")) {
        open(ScreenRequest(LibraryScreen::MoveToFolderViewController).withAttachment(document));
    } else if (name == QLatin1String("Play")) {
        play();
    } else if (name == QLatin1String("Preview")) {
        preview();
    } else if (name == QLatin1String("Save to Photo Library")) {
        saveToPhotoLibrary();
    } else if (name == QLatin1String("Print")) {
        printDocument();
    } else if (name == QLatin1String("OCR") || name == QLatin1String("Adjust, Crop")) {
        // Two rows share the crop screen, and isOCRActions tells it which was tapped: true for
        // "OCR", false for "Adjust, Crop".
        ScreenRequest request = ScreenRequest(LibraryScreen::CropViewController).withAttachment(document).withFolder(folder());
        request.isOCRActions = name == QLatin1String("OCR");
        open(request);
    } else if (name == QLatin1String("Edit")) {
        open(ScreenRequest(LibraryScreen::EditTextDocViewController).withAttachment(document));
    } else if (name == QLatin1String("Delete")) {
        confirmDelete();
    } else if (name == QLatin1String("Duplicate")) {
        open(ScreenRequest(LibraryScreen::DuplicateViewController).withAttachment(document));
    } else if (name == QLatin1String("Copy to Pasteboard")) {
        copyToPasteboard();
    } else if (name.startsWith(QLatin1String("Exp. to PDF"))) {
        // "Exp. to PDF(Portrait)" gives true; any other name with the same beginning gives false
        // and is drawn in the other orientation.
        const bool portrait = name == QLatin1String("Exp. to PDF(Portrait)");
        // Only "txt" is drawn as text; a document of any other extension that offers this row is
        // decoded as an image.
        if (document->ext() == QLatin1String("txt"))
            converTextToPdf(portrait);
        else
            converImageToPdf(portrait);
    } else if (name == QLatin1String("UnZip")) {
        unZip();
    } else if (name == QLatin1String("Compress to Zip")) {
        zip();
    } else if (name == QLatin1String("UnRar")) {
        unRar();
    }
}

// Starts from the general document viewer and swaps in a special screen where the extension has
// one. The document must exist, which localActions has checked.
void EditAttachmentViewController::preview()
{
    Attachment* document = attachment();
    const QString ext = document->ext();
    ScreenRequest request = ScreenRequest(LibraryScreen::PreviewDocumentViewController).withAttachment(document);
    if (ext == QLatin1String("zip") || ext == QLatin1String("cbz")) {
        request.screen = LibraryScreen::ZipPasswordViewController;
        // The same password screen also serves zip() and unZip(), which leave this flag at its
        // default.
        request.bIsPreview = true;
    } else if (ext == QLatin1String("rar") || ext == QLatin1String("cbr")) {
        request.screen = LibraryScreen::PreviewRarViewController;
    } else if (ext.compare(QLatin1String("chm"), Qt::CaseInsensitive) == 0) {
        request.screen = LibraryScreen::CHMBrowserController;
    } else if (ext.compare(QLatin1String("epub"), Qt::CaseInsensitive) == 0) {
        request.screen = LibraryScreen::EpubReaderViewController;
    } else if (MyStringsExp::isImageExt(ext)) {
        // The row is found now: the list may have been fetched again since this screen opened.
        request.screen = LibraryScreen::PreviewImageViewController;
        // The image viewer gets the list and a row instead of a single document, so that it can
        // page through the neighbours.
        request.attachment = nullptr;
        request.attachmentsArray = d->attachmentsArray;
        // The search compares record pointers: the third document in the list gives 2. A missing
        // list and a document that is not in it both give -1, and then nothing opens.
        request.m_indexPath = d->attachmentsArray ? int(d->attachmentsArray->indexOf(document)) : -1;
        if (request.m_indexPath < 0) {
            std::fprintf(stderr, "tessadrive: the document is no longer in the list the viewer pages through\n");
            return;
        }
    }
    open(request);
}

void EditAttachmentViewController::saveToPhotoLibrary()
{
    Attachment* document = attachment();
    // Decoded before the busy alert goes up, so a picture that cannot be read returns early
    // without leaving that alert on screen.
    const QImage image(MyStringsExp::getFilePathForAttachment(*document));
    if (image.isNull()) {
        showMessage(localizedString("Save Failed"), localizedString("The picture could not be read."));
        return;
    }
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    auto* library = new media::AssetsLibrary;
    // The library object must outlive this call, because the write reports back later. As a child
    // of the screen it is also released if the screen goes first.
    library->setParent(this);
    library->writeImageToSavedPhotosAlbum(image, graphics::ImageOrientation::Up,
                                          [library](const QUrl&, const std::optional<media::Error>& error) {
                                              // The busy alert comes down before the result is
                                              // shown, on success and on failure alike.
                                              TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
                                              if (error)
                                                  showMessage(localizedString("Save Failed"), error->message);
                                              else
                                                  showMessage(localizedString("Success"), localizedString("Image Saved"));
                                              // Deferred because this callback is running on
                                              // behalf of that very object.
                                              library->deleteLater();
                                          });
}

// Only asks the question. The deletion follows from alertViewClickedButtonAtIndex when the user
// chooses OK.
void EditAttachmentViewController::confirmDelete()
{
    auto* alert = new ui::AlertView(localizedString(kDeleteFileTitle), QString(), this, localizedString("Cancel"),
                                    {localizedString("OK")});
    alert->show();
}

void EditAttachmentViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    // The alert is not kept in a member, so it is recognised by its localised title. Button 1 is
    // OK, the first button after Cancel; any other index leaves the document alone.
    if (MyStringsExp::isEqualToLocalizedString(alertView.title(), kDeleteFileTitle) && buttonIndex == 1)
        deleteAttachment();
}

void EditAttachmentViewController::deleteAttachment()
{
    Attachment* document = attachment();
    // Tested again because the record may have gone while the alert was waiting for an answer.
    if (!document)
        return;
    store::ManagedObjectContext& context = *d->attachment.context();
    deleteDocument(context, document);
    // Leaves directly rather than through cancel(): with the record deleted there is nothing to
    // rename, and a typed name is dropped.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// The password screen tells by the document's type whether it zips the document or unzips it.
void EditAttachmentViewController::zip()
{
    // The folder goes along with the document, unlike in preview(), which sends the document
    // alone.
    open(ScreenRequest(LibraryScreen::ZipPasswordViewController).withAttachment(attachment()).withFolder(folder()));
}

void EditAttachmentViewController::unZip() { zip(); }

void EditAttachmentViewController::unRar()
{
    if (const Attachment* document = attachment())
        rarextraction::extractAllIntoLibrary(navigationController(), *document, folder());
}

// ---------------------------------------------------------------------------------------------
// PDF export: drawn on a worker into the work file behind a busy alert; the new document is
// made on the main thread once the file is complete.

void EditAttachmentViewController::converImageToPdf(bool portrait)
{
    // The path is read from the record before the work starts. The drawing function captures just
    // plain values, so the worker never touches the record or the screen.
    const QString source = MyStringsExp::getFilePathForAttachment(*attachment());
    exportToPdf([source, portrait](const QString& pdf) -> std::expected<void, QString> {
        return PdfExport::writeImagePdf(graphics::Image::imageWithContentsOfFile(source).uprightBitmap(), pdf, portrait);
    });
}

void EditAttachmentViewController::converTextToPdf(bool portrait)
{
    const Attachment* document = attachment();
    const QString source = MyStringsExp::getFilePathForAttachment(*document);
    // Copied here for the same reason as the path: the worker must not ask the record for it.
    const quint32 encoding = textEncodingOf(*document);
    exportToPdf([source, encoding, portrait](const QString& pdf) -> std::expected<void, QString> {
        // Reading, decoding and drawing can each fail, and the first failure ends the work with
        // its own message, which finishPdfExport shows.
        const auto bytes = readWholeFile(source);
        if (!bytes)
            return std::unexpected(bytes.error());
        const auto text = foundation::decodeText(*bytes, encoding);
        if (!text)
            return std::unexpected(foundation::localizedString("The text cannot be read in its encoding."));
        // The result's value is not needed here, only whether the pages were written.
        const auto pages = PdfExport::writeTextPdf(*text, pdf, portrait);
        if (!pages)
            return std::unexpected(pages.error());
        return {};
    });
}

// Common path of both exports: draw receives the work file's path, writes the PDF there and
// returns an error text on failure. It runs on the worker, so it must not use views or records.
void EditAttachmentViewController::exportToPdf(std::function<std::expected<void, QString>(const QString&)> draw)
{
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    // Every export uses this one file name, so what an earlier run left there is removed before
    // drawing begins.
    const QString work = QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("temp.pdf"));
    foundation::runInBackground(
        foundation::Receiver(this),
        [draw = std::move(draw), work] {
            // The folder is created first, since drawing into a missing folder would fail.
            QDir().mkpath(QFileInfo(work).absolutePath());
            QFile::remove(work);
            return draw(work);
        },
        [this, work](std::expected<void, QString> drawn) { finishPdfExport(work, drawn); });
}

void EditAttachmentViewController::finishPdfExport(const QString& work, const std::expected<void, QString>& drawn)
{
    // Done before any outcome is looked at, so no path out of this method leaves the busy alert
    // standing.
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    const Attachment* source = attachment();
    // A PDF that was not written, or a source deleted meanwhile, makes no document: a record
    // without its file would be worse than none.
    std::expected<Attachment*, LibraryCopyError> made =
        !drawn ? std::unexpected(LibraryCopyError{drawn.error()})
        : !source ? std::unexpected(LibraryCopyError{localizedString("The document is no longer in the library.")})
                  : moveFileIntoLibrary(*d->attachment.context(), work, source->name(), QStringLiteral("pdf"), folder());
    // Clears what a failed drawing or move left behind. After a successful move the file is
    // already gone, and removing a missing file just returns false.
    QFile::remove(work);
    if (!made) {
        showMessage(localizedString("PDF not made."), made.error().message);
        return;
    }
    // Leaves on success without going through commitName, so a name typed but not yet committed is
    // dropped; after a failure the screen stays.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------
// Network actions

void EditAttachmentViewController::networkActions(const ActionRow& row)
{
    Attachment* document = attachment();
    if (!document)
        return;
    const QString& name = row.name;
    // "Email" and "Send to Bluetooth" are handled before the connection test on purpose: placed
    // after it, they would be refused whenever the internet cannot be reached.
    if (name == QLatin1String("Email")) {
        displayComposerSheet();
        return;
    }
    if (name == QLatin1String("Send to Bluetooth")) {
        ScreenRequest request = ScreenRequest(LibraryScreen::BluetoothViewController).withAttachment(document);
        request.isSending = true;
        open(request);
        return;
    }
    // Everything below needs the internet, so one test covers it all, including the upload rows.
    if (sys::internetConnectionStatus() == sys::NetworkStatus::NotReachable) {
        showMessage(localizedString("Network Connection Error"),
                    localizedString("You require an internet connection to use this feature."));
        return;
    }
    if (name == QLatin1String("Text To Speech")) {
        open(ScreenRequest(LibraryScreen::TextToSpeechViewController).withAttachment(document).withFolder(folder()));
    } else if (name == QLatin1String("Upload to Flickr")) {
        uploadToFlickr();
    } else if (name == QLatin1String("Translate")) {
        ScreenRequest request = ScreenRequest(LibraryScreen::SelectLangController).withAttachment(document).withFolder(folder());
        request.account = row.account;
        open(request);
    } else {
        // Any name not matched above is taken for an upload row, whose account rather than its
        // title decides the screen.
        openConnector(row);
    }
}

void EditAttachmentViewController::openConnector(const ActionRow& row)
{
    // Upload rows carry an account; a row without one that falls through to here ends quietly.
    if (!row.account)
        return;
    const std::optional<LibraryScreen> screen = connectorFor(row.account->serviceName());
    if (!screen)
        return;
    ScreenRequest request = ScreenRequest(*screen).withAttachment(attachment()).withFolder(folder());
    request.account = row.account;
    // The Google Docs screen has its own upload flag, while the other connectors share
    // isUploadAvailable. Setting the wrong one would leave the screen without its upload request.
    if (*screen == LibraryScreen::ImportGoogleDocsViewController)
        request.biIsUploadOnly = true;
    else
        request.isUploadAvailable = true;
    open(request);
}

void EditAttachmentViewController::uploadToFlickr()
{
    TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
    // A stored token means the user has signed in, so the upload screen opens at once. Without a
    // token, or without a delegate, the sign-in screen opens instead.
    if (delegate && !delegate->flickrContext().authToken().isEmpty()) {
        ScreenRequest request = ScreenRequest(LibraryScreen::FlickrViewController).withAttachment(attachment()).withFolder(folder());
        request.isUploadAvailable = true;
        open(request);
        return;
    }
    // The document waits for the sign-in; the library list opens the Flickr screen with it then.
    if (delegate) {
        delegate->setAttachment(attachment());
        // Cleared so that the document is the one thing waiting, not a photo entry left from an
        // earlier request.
        delegate->setPhotoEntry(std::nullopt);
    }
    open(ScreenRequest(LibraryScreen::FlickrAuthorizationViewController));
}

void EditAttachmentViewController::displayComposerSheet()
{
    // Nothing opens and no message appears when this device cannot send mail.
    if (!ui::MailComposeViewController::canSendMail())
        return;
    d->mailSheet.offer(LibraryMail::oneDocument(*attachment()), LibraryMail::documentSubject());
}

// ---------------------------------------------------------------------------------------------
// The desktop's services: playing, the pasteboard, printing, other programs

void EditAttachmentViewController::play()
{
    const Attachment* document = attachment();
    // The finish callback hands the player back to moviePlayBackDidFinish, which lets playback
    // forget it.
    d->playback.play(*this, MyStringsExp::getFilePathForAttachment(*document), MyStringsExp::getFileNameForAttachment(*document),
                     [this](media::MoviePlayer* player) { moviePlayBackDidFinish(player); });
}

void EditAttachmentViewController::moviePlayBackDidFinish(media::MoviePlayer* player) { d->playback.forget(player); }

void EditAttachmentViewController::copyToPasteboard()
{
    const Attachment* document = attachment();
    // The type is settled before the file is read, so an extension that cannot be copied costs no
    // reading.
    const std::optional<QString> type = pasteboardTypeFor(document->ext());
    if (!type)
        return;
    const auto bytes = readWholeFile(MyStringsExp::getFilePathForAttachment(*document));
    if (!bytes) {
        showMessage(localizedString("File not copied."), bytes.error());
        return;
    }
    QByteArray data = *bytes;
    // In a Latin-1 document the letter é is the single byte E9; decoded and written again as UTF-8
    // it becomes C3 A9. Pictures and office files skip this and are copied byte for byte.
    if (*type == kPlainTextType) {
        // Other programs read the pasteboard's text as UTF-8: the document is read in its own
        // encoding first.
        const auto text = foundation::decodeText(data, textEncodingOf(*document));
        // Stops before the pasteboard is touched, so its earlier content stays when the text
        // cannot be decoded.
        if (!text) {
            showMessage(localizedString("File not copied."), localizedString("The text cannot be read in its encoding."));
            return;
        }
        data = text->toUtf8();
    }
    // The data is UTF-8 text or a known type by now: neither refusal can happen.
    if (!ui::Pasteboard::generalPasteboard().setDataForPasteboardType(data, *type))
        return;
    showMessage(localizedString("File into Pasteboard!"));
}

void EditAttachmentViewController::printDocument()
{
    const Attachment* document = attachment();
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    if (!controller)
        return;
    const QString path = MyStringsExp::getFilePathForAttachment(*document);
    // Copied out of the record because the rich text path prints later, after this method has
    // returned.
    const QString jobName = document->name();
    const QString ext = document->ext();
    if (ext == QLatin1String("rtf")) {
        // Rich text is printed as the office suite lays it out, the way the previewer shows it.
        TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
        auto* conversion = new OfficeConversion(this);
        // Runs when the conversion ends, so the job name is captured by value. The alert comes
        // down and the converter is released before the result is tested, which covers both
        // outcomes.
        conversion->convert(path, ext, [this, conversion, jobName](OfficeConversion::Result pdf) {
            TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
            conversion->deleteLater();
            if (!pdf)
                return showMessage(localizedString("File not printed."), pdf.error().message);
            // What gets printed is the converted PDF, under the name of the original document.
            printData(pdf->path, jobName);
        });
        return;
    }
    // An encoding is passed for "txt" alone; every other extension is printed without one.
    const auto printed = printFile(path, jobName, ext == QLatin1String("txt") ? std::optional(textEncodingOf(*document))
                                                                              : std::nullopt);
    if (!printed)
        showMessage(localizedString("File not printed."), printed.error());
}

// Prints a finished file that needs no text encoding, such as the PDF from the conversion above.
void EditAttachmentViewController::printData(const QString& path, const QString& jobName)
{
    if (const auto printed = printFile(path, jobName); !printed)
        showMessage(localizedString("File not printed."), printed.error());
}

void EditAttachmentViewController::clickOpen(QObject*)
{
    const Attachment* document = attachment();
    if (!document)
        return;
    // Must come before the menu is presented: the first call creates the controller that the next
    // line uses.
    setupDocumentControllerWithURL(QUrl::fromLocalFile(MyStringsExp::getFilePathForAttachment(*document)));
    d->docInteractionController->presentOpenInMenuFromBarButtonItem(d->mbBarButtonOpenIn.get(), true);
}

// Null until "Open In..." has been used for the first time; this screen keeps ownership.
ui::DocumentInteractionController* EditAttachmentViewController::docInteractionController() const
{
    return d->docInteractionController.get();
}

void EditAttachmentViewController::setupDocumentControllerWithURL(const QUrl& url)
{
    // An existing controller is pointed at the new file instead of being replaced, so its link to
    // this screen stays as it was set up.
    if (d->docInteractionController) {
        d->docInteractionController->setURL(url);
        return;
    }
    d->docInteractionController = makeOpenInController(url, this);
}

// Reacts just when the chosen program is this one; for any other program there is nothing to do
// here.
void EditAttachmentViewController::documentInteractionControllerWillBeginSendingToApplication(ui::DocumentInteractionController&,
                                                                                                const QString& bundleIdentifier)
{
    // Sent to this program itself: the user names the copy it becomes.
    if (bundleIdentifier == BuildSettings::bundleIdentifier())
        open(ScreenRequest(LibraryScreen::DuplicateViewController).withAttachment(attachment()));
}
