#pragma once
// A PDF as the previewer shows it: its pages one under another, as wide as the view, in a
// scrolled area whose place and height are read and set in the view's own points, as a web
// page's are. The web engine's viewer scrolls the pages inside a frame of its own, where the
// previewer can neither measure the document nor bring it to a place.
#include "platform/ui/View.h"

#include <QString>
#include <functional>

class QPdfDocument;
class QPdfView;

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

protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPdfDocument* document;
    QPdfView* pages;
    QString shownPath;
    std::function<void()> scrolled;
    std::function<void()> doubleTapped;
};
