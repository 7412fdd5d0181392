/*
 * Builds the action menus for one document as lists of rows, in the order they are appended.
 * localActionRows covers what is done on the device, networkActionRows what sends the document
 * elsewhere, including rows for each account. Both decide by extension and keep nothing between
 * calls.
 */
#include "library/EditAttachmentRows.h"
#include "hub/ServiceTable.h"

#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"

#include <QStringList>

namespace {

// A null account marks an action that belongs to no particular account.
ActionRow row(const char* name, const char* image, Accounts* account = nullptr)
{
    return {QString::fromLatin1(name), QString::fromLatin1(image), account};
}

// Exact comparison: "PNG" is not found in a list that holds "png".
bool isOneOf(const QString& ext, const QStringList& list)
{
    return list.contains(ext);
}

// These kinds get a Preview row even where canPreviewExt turns them down.
const QStringList kReaders{"chm", "fb2", "pdb", "epub", "zip", "cbz", "rar", "cbr"};
const QStringList kToPdf{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg", "txt"};
const QStringList kPasteboard{"txt", "csv", "html", "tsv", "tab", "xcards", "mov", "ppt",
                              "doc", "xls", "pdf", "gif", "png", "jpeg", "jpg"};
const QStringList kPhotoLibrary{"png", "gif", "jpg", "jpeg"};
const QStringList kTranslate{"doc", "docx", "txt", "rtf", "csv", "tsv", "tab", "html"};
const QStringList kPicasa{"jpeg", "jpg", "png", "gif", "bmp", "mov", "mpeg", "avi", "mpg", "wmv", "mp4", "qt"};
const QStringList kFlickr{"jpeg", "jpg", "png", "gif", "bmp", "mov"};


// Adds the rows one account offers for this extension, possibly none. Google Docs can give two, as
// translating and uploading are tested separately: a "txt" gets Translate whatever
// canUploadToGDocs says. Each row carries the account, so that the action knows which one to use.
void appendAccountRows(QList<ActionRow>& rows, const QString& ext, Accounts* account)
{
    const QString service = account->serviceName();
    if (service == QLatin1String("Google Docs")) {
        if (isOneOf(ext, kTranslate))
            rows.append(row("Translate", "uploadtranslate", account));
        if (MyStringsExp::canUploadToGDocs(ext))
            rows.append(row("Upload to Google", "GDocs", account));
        // Returns even if no row was added, so that an unsuitable document does not reach the
        // general rule at the end, which does not look at the extension.
        return;
    }
    if (service == QLatin1String("Picasa")) {
        if (isOneOf(ext, kPicasa))
            rows.append(row("Upload to Picasa", "Picasa", account));
        return;
    }
    // Every other service takes whatever the document is.
    if (const hub::ServiceEntry* known = hub::serviceEntry(service))
        rows.append(ActionRow{known->uploadTitle, known->hubIcon, account});
}

} // namespace

// Several tests are independent, so one extension can collect many rows. A "txt", for example,
// gets at least zip compression, both PDF exports, Move to Folder, Duplicate, Copy to Pasteboard
// and Delete. Printing needs both a device that can print and a suitable kind.
QList<ActionRow> localActionRows(const QString& ext, bool printingAvailable)
{
    QList<ActionRow> rows;
    const bool image = MyStringsExp::isImageExt(ext);
    if (MyStringsExp::isMediaExt(ext))
        rows.append(row("Play", "playSel"));
    if (isOneOf(ext, kReaders) || MyStringsExp::canPreviewExt(ext))
        rows.append(row("Preview", "Preview"));
    if (MyStringsExp::canEditExt(ext))
        rows.append(row("Edit", "EditDoc"));
    if (printingAvailable && MyStringsExp::canPrintExt(ext))
        rows.append(row("Print", "printer"));
    if (image)
        rows.append(row("OCR", "uploadOCR"));
    if (ext == QLatin1String("rar") || ext == QLatin1String("cbr"))
        rows.append(row("UnRar", "zip"));
    // Zip archives are offered unpacking in place of compression. The else belongs to this test
    // alone, so a "rar" gets both UnRar and Compress to Zip.
    if (ext == QLatin1String("zip") || ext == QLatin1String("cbz"))
        rows.append(row("UnZip", "zip"));
    else
        rows.append(row("Compress to Zip", "zip"));
    if (isOneOf(ext, kToPdf)) {
        rows.append(row("Exp. to PDF(Portrait)", "ToPdf"));
        rows.append(row("Exp. to PDF(Landscape)", "ToPdfLands"));
    }
    rows.append(row("Move to Folder", "MoveToFolder"));
    if (image)
        rows.append(row("Adjust, Crop", "colorsEdit"));
    rows.append(row("Duplicate", "Duplicate"));
    if (isOneOf(ext, kPasteboard))
        rows.append(row("Copy to Pasteboard", "Clipboard"));
    if (isOneOf(ext, kPhotoLibrary))
        rows.append(row("Save to Photo Library", "PhotoLib"));
    rows.append(row("Delete", "trash_can"));
    return rows;
}

// Email and Bluetooth are offered for any extension. Account rows stand between them in the order
// of accounts, and two Picasa accounts give a "jpg" two upload rows, each tied to its own account.
// The Flickr row depends on the extension alone and carries no account.
QList<ActionRow> networkActionRows(const QString& ext, const QList<Accounts*>& accounts)
{
    QList<ActionRow> rows{row("Email", "emailDoc")};
    if (ext == QLatin1String("txt"))
        rows.append(row("Text To Speech", "textToSpeech"));
    for (Accounts* account : accounts)
        appendAccountRows(rows, ext, account);
    if (isOneOf(ext, kFlickr))
        rows.append(row("Upload to Flickr", "flickr"));
    rows.append(row("Send to Bluetooth", "Bluetooth"));
    return rows;
}
