#pragma once
// One PDF of the whole selection: the checked images and texts of the library, or the photos
// selected in an album. What to draw is taken from the store on the main thread; the drawing
// runs on a worker into a work file, which then becomes a new document of the screen's folder.
#include "app/ScreenRequest.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/media/Asset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

struct ActionSelection;
namespace store {
class ManagedObjectContext;
}

namespace SelectionPdf {

// One source of pages, copied out of its record or album so the worker touches neither.
struct PdfItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;
    QString name; // what a message calls it
    QString path; // a document's file; empty for a photo
    quint32 encoding = foundation::UTF8StringEncoding;
    std::optional<media::Asset> photo;
};

// The checked documents that give pages, in ascending `orderedBy`.
QList<PdfItem> checkedDocumentItems(store::ManagedObjectContext& context);
// The album's photos that give pages, in the order they were selected.
QList<PdfItem> selectedPhotoItems(const AlbumSelection& selection);

struct Drawn {
    int pages = 0;
    QStringList unreadable; // texts left out: not readable in their encoding
};
// The items drawn one after another into `pdfPath`. A text that cannot be laid out ends the
// run with an error; a picture that does not decode still takes its page.
[[nodiscard]] std::expected<Drawn, QString> drawItems(const QList<PdfItem>& items, const QString& pdfPath, bool portrait);

// Every byte of the photo's file, or none when it is empty or cannot be read.
std::optional<QByteArray> imageDataFor(const media::Asset& asset);

// The whole run behind the busy alert, ending with the new document and the Actions screen
// popped, or with an alert and no document.
void converToPdf(const ActionSelection& selection, bool portrait);

} // namespace SelectionPdf
