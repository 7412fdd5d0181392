/*
 * Turns a selection into PdfItem records, draws them into a temporary PDF and files that PDF in
 * the library. converToPdf is the entry: it fills the list from one of two collectors, raises the
 * busy alert and hands the list to drawItems on a worker. The outcome, a Drawn or an error text,
 * travels back to finish, which takes the alert down, moves the file and pops the screen. The two
 * halves share no mutable object, only the path of the work file, so the file has to be closed
 * before finish moves it.
 */
#include "hub/SelectionPdf.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "core/PdfExport.h"
#include "core/StoreFailure.h"
#include "hub/SelectionOperations.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace SelectionPdf {
namespace {

using foundation::localizedString;

// The Actions screen offers the PDF rows for "jpeg" photos too, so the run takes them.
const QSet<QString> kImageTypes{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg"};
const QString kTextType = QStringLiteral("txt");

// Gives none for a file that does not open, a read that breaks off, or bytes that do not decode.
// drawItems treats the three alike: the item's name goes on the unreadable list and the run
// continues.
std::optional<QString> readText(const PdfItem& item)
{
    QFile file(item.path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own and returns what it got so far, so without this test
    // a text cut short by a read error would pass as complete.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    auto text = foundation::decodeText(bytes, item.encoding);
    if (!text)
        return std::nullopt;
    return *text;
}

// Three sources in order: the document's file when there is no photo, then the photo's whole file,
// and the photo's thumbnail when those bytes cannot be had. The first two go through
// uprightBitmap. The result is not tested for null here.
QImage loadImage(const PdfItem& item)
{
    if (!item.photo)
        return graphics::Image::imageWithContentsOfFile(item.path).uprightBitmap();
    if (const auto bytes = imageDataFor(*item.photo))
        return graphics::Image::imageWithData(*bytes).uprightBitmap();
    return item.photo->thumbnail();
}

QString documentName(bool portrait)
{
    return portrait ? QStringLiteral("New PDF(Portrait)") : QStringLiteral("New PDF(Landscape)");
}

// On the main thread once the worker is done: the new document, or an alert and none.
void finish(QPointer<ui::ViewController> screen, Folder* folder, const QString& work, bool portrait,
            const std::expected<Drawn, QString>& drawn)
{
    TessadriveAlert& alerts = TessadriveAlert::sharedTessadriveAlert();
    // Down before any other alert goes up, and on every path, since converToPdf raised it without
    // a cancel button.
    alerts.hideBusyAlertMessage();
    store::ManagedObjectContext* context = applicationContext();
    const QString notMade = localizedString("PDF not made.");
    if (!drawn) {
        alerts.alertWithTitle(notMade, drawn.error());
    } else if (drawn->pages == 0) {
        // An empty PDF would only look like a result.
        alerts.alertWithTitle(notMade, localizedString("Nothing selected can be put in a PDF: check images or text documents."));
    } else if (context) {
        // Reached only with at least one page. A failed move takes precedence over the list of
        // unreadable texts, because with no document made that list would mean nothing.
        const auto made = moveFileIntoLibrary(*context, work, documentName(portrait),
                                              QStringLiteral("pdf"), folder);
        if (!made)
            alerts.alertWithTitle(notMade, made.error().message);
        else if (!drawn->unreadable.isEmpty())
            alerts.alertWithTitle(localizedString("Not every document is in the PDF."),
                                  localizedString("These could not be read in their encoding: %1")
                                      .arg(drawn->unreadable.join(QStringLiteral(", "))));
    }
    // Clears what a failed or empty run left behind. If the file is already gone, QFile::remove
    // merely returns false.
    QFile::remove(work);
    // The QPointer is null when the screen was destroyed during the run, and a screen may also
    // have left its navigation controller by now; in both cases there is nothing to pop.
    if (screen && screen->navigationController())
        screen->navigationController()->popViewControllerAnimated(true);
}

} // namespace

QList<PdfItem> checkedDocumentItems(store::ManagedObjectContext& context)
{
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    request.sortDescriptors = {{QStringLiteral("orderedBy"), true}};
    QList<PdfItem> items;
    for (const Attachment* document : fetchOrExit<Attachment>(context, request)) {
        // Lowered for the comparisons only, so "Scan.PNG" is accepted as an image while the name
        // built below keeps the record's spelling.
        const QString ext = document->ext().toLower();
        if (ext != kTextType && !kImageTypes.contains(ext))
            continue;
        PdfItem item;
        item.kind = ext == kTextType ? PdfItem::Kind::Text : PdfItem::Kind::Image;
        item.name = document->name() + QLatin1Char('.') + document->ext();
        item.path = MyStringsExp::getFilePathForAttachment(*document);
        // A missing or zero encoding leaves the UTF-8 default of PdfItem in place.
        if (const auto encoding = document->encoding(); encoding && *encoding != 0)
            item.encoding = quint32(*encoding);
        items.append(item);
    }
    return items;
}

// Entries of the selection that are not photos, and photos whose type is unknown or not in
// kImageTypes, are passed over silently. The kind stays at its default, Image, and the filled
// photo field is what steers loadImage away from the empty path.
QList<PdfItem> selectedPhotoItems(const AlbumSelection& selection)
{
    QList<PdfItem> items;
    for (const auto& selected : selection) {
        const auto* photo = std::get_if<media::Asset>(&selected);
        if (!photo)
            continue;
        const auto type = media::assetURLExtension(*photo);
        if (!type || !kImageTypes.contains(type->toLower()))
            continue;
        PdfItem item;
        item.name = photo->defaultRepresentation().filename();
        item.photo = *photo;
        items.append(item);
    }
    return items;
}

// Runs on the worker. An unreadable text is noted and skipped, but the first page that cannot be
// added ends the run. With a picture, an undecodable text and a good text, the result holds the
// pages of the first and third and one name in unreadable.
std::expected<Drawn, QString> drawItems(const QList<PdfItem>& items, const QString& pdfPath, bool portrait)
{
    PdfExport::Document pdf;
    if (auto opened = pdf.open(pdfPath, portrait); !opened)
        return std::unexpected(opened.error());
    Drawn drawn;
    for (const PdfItem& item : items) {
        // Starts out as success. The text branch overwrites it only on failure, as addText yields
        // a page count where addImagePage yields nothing.
        std::expected<void, QString> added;
        if (item.kind == PdfItem::Kind::Text) {
            const auto text = readText(item);
            if (!text) {
                drawn.unreadable.append(item.name);
                continue;
            }
            if (auto pages = pdf.addText(*text); !pages)
                added = std::unexpected(pages.error());
        } else {
            added = pdf.addImagePage(loadImage(item));
        }
        if (!added)
            return std::unexpected(added.error());
    }
    // Closed explicitly so that a failure while finishing the file is reported instead of a PDF
    // being handed on as complete.
    if (auto closed = pdf.close(); !closed)
        return std::unexpected(closed.error());
    drawn.pages = pdf.pageCount();
    return drawn;
}

std::optional<QByteArray> imageDataFor(const media::Asset& asset) { return asset.defaultRepresentation().wholeFile(); }

void converToPdf(const ActionSelection& selection, bool portrait)
{
    store::ManagedObjectContext* context = applicationContext();
    // Leaves before the busy alert is shown, since no run would follow to take it down.
    if (!context)
        return;
    // An album selection without a photo list leaves this empty. The run still goes ahead, and
    // finish tells the user that no PDF was made.
    QList<PdfItem> items;
    if (!selection.isPhotoAlbum)
        items = checkedDocumentItems(*context);
    else if (selection.arraySelectedPhotos)
        items = selectedPhotoItems(*selection.arraySelectedPhotos);

    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    const QString work = QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("temp.pdf"));
    // The application, not the screen, receives the end: the busy alert must go whatever
    // became of the screen meanwhile.
    foundation::runInBackground(
        foundation::Receiver(QCoreApplication::instance()),
        [items = std::move(items), work, portrait] {
            // The folder has to exist before the PDF is opened, and a file left under this fixed
            // name by an earlier run is removed first.
            QDir().mkpath(QFileInfo(work).absolutePath());
            QFile::remove(work);
            return drawItems(items, work, portrait);
        },
        [screen = QPointer<ui::ViewController>(selection.screen), folder = selection.folder, work,
         portrait](std::expected<Drawn, QString> drawn) { finish(screen, folder, work, portrait, drawn); });
}

} // namespace SelectionPdf
