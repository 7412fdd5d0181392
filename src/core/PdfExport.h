#pragma once
// The PDF the library makes of its documents: letter pages of 612 x 792 points (792 x 612 on
// their side), content inset by 72 points, a picture centred and never enlarged, text flowed
// page after page with "Page n" centred in the bottom band. Drawing touches no screen and no
// record, so it runs on a worker.
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <expected>
#include <memory>

class QImage;

namespace PdfExport {

struct PageFormat {
    QSizeF page;
    QRectF content;
};
PageFormat pageFormat(bool portrait);

// Where a picture of `image` points goes on a page: centred in the content, scaled to fit
// within it less 10 points, never above its own size.
QRectF imageRect(QSizeF image, bool portrait);

// The font texts are flowed in.
QFont textFont();

// One PDF made item by item: every picture and every text begins a page of its own, and the
// page numbers run on from one item to the next. A document that is closed without a page
// has none.
class Document {
public:
    explicit Document(QFont font = textFont());
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    [[nodiscard]] std::expected<void, QString> open(const QString& pdfPath, bool portrait);
    // One page holding the picture; a null image leaves the page with only its number. A
    // picture exported on its own is the whole document, and its page goes unnumbered.
    enum class Numbering { Numbered, Unnumbered };
    [[nodiscard]] std::expected<void, QString> addImagePage(const QImage& image,
                                                            Numbering numbering = Numbering::Numbered);
    // The text flowed over as many pages as it takes (an empty text takes one); answers how
    // many. A line that would not fit even on an empty page ends it with an error.
    [[nodiscard]] std::expected<int, QString> addText(const QString& text);
    int pageCount() const;
    [[nodiscard]] std::expected<void, QString> close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One page holding the picture (drawn upright) and no page number; a picture that does not
// decode gives an empty page.
[[nodiscard]] std::expected<void, QString> writeImagePdf(const QImage& image, const QString& pdfPath, bool portrait);

// The text flowed over numbered pages; an empty text gives one page that shows "Page 1".
// Answers the number of pages.
[[nodiscard]] std::expected<int, QString> writeTextPdf(const QString& text, const QString& pdfPath, bool portrait);

} // namespace PdfExport
