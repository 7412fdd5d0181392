#pragma once
// A PDF as the previewer shows it: its pages one under another, as wide as the view, in a
// scrolled area whose place and height are read and set in the view's own points, as a web
// page's are. The web engine's viewer scrolls the pages inside a frame of its own, where the
// previewer can neither measure the document nor bring it to a place.
#include "platform/ui/View.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

class QPdfDocument;
class QPdfView;
class QWidget;

class PreviewDocumentPdfView : public ui::View {
    Q_OBJECT
public:
    explicit PreviewDocumentPdfView(const ui::Rect& frame, QWidget* parent = nullptr);
    ~PreviewDocumentPdfView() override;

    // Opens the file, replacing the document shown; answers a message for the reader when it
    // cannot be shown.
    [[nodiscard]] QString load(const QString& path);
    QString path() const;
    int pageCount() const;

    // The place: the offset of the view's top in the pages, from 0 to scrollHeight(), the largest
    // offset there is.
    double scrollOffset() const;
    void setScrollOffset(double offset);
    double scrollHeight() const;

    void setScrollAction(std::function<void()> action);
    void setDoubleTapAction(std::function<void()> action);

    QPdfView* pdfView() const;

    // Find in page, as the web view's helper does it: a phrase is marked wherever it occurs and
    // the first occurrence brought into sight when none is; an empty phrase takes the marks away.
    void highlightOrClear(const QString& phrase);
    int highlightCount() const;
    // Every marked occurrence's boxes (one a line it spans), in the viewport's pixels as the
    // pages lie now; those outside the viewport too.
    QList<QRectF> highlightRects() const;

protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Highlight {
        int page;
        QList<QRectF> boxes; // in the page's points, from its top left
    };
    QList<QRectF> pageRects() const;
    void clearHighlights();

    QPdfDocument* document;
    QPdfView* pages;
    QString shownPath;
    std::function<void()> scrolled;
    std::function<void()> doubleTapped;
    QList<Highlight> highlights;
    QWidget* marks;
};
