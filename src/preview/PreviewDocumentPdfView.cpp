#include "preview/PreviewDocumentPdfView.h"

#include "platform/foundation/Localization.h"

#include <QEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace {

QString loadFailure(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None: return {};
    case QPdfDocument::Error::FileNotFound:
        return foundation::localizedString("This document is no longer in the library.");
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return foundation::localizedString("This PDF is protected by a password and cannot be shown.");
    case QPdfDocument::Error::InvalidFileFormat:
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown: break;
    }
    return foundation::localizedString("This PDF cannot be shown: the file is damaged or is not a PDF.");
}

} // namespace

PreviewDocumentPdfView::PreviewDocumentPdfView(const ui::Rect& frame, QWidget* parent)
    : View(frame, parent), document(new QPdfDocument(this)), pages(new QPdfView(this))
{
    pages->setPageMode(QPdfView::PageMode::MultiPage);
    pages->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pages->setGeometry(rect());
    pages->viewport()->installEventFilter(this);
    connect(pages->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (scrolled)
            scrolled();
    });
}

PreviewDocumentPdfView::~PreviewDocumentPdfView() = default;

QString PreviewDocumentPdfView::load(const QString& path)
{
    pages->setDocument(nullptr);
    document->close();
    shownPath.clear();
    const QString failure = loadFailure(document->load(path));
    if (!failure.isEmpty()) {
        document->close();
        return failure;
    }
    shownPath = path;
    pages->setDocument(document);
    return {};
}

QString PreviewDocumentPdfView::path() const { return shownPath; }
int PreviewDocumentPdfView::pageCount() const { return shownPath.isEmpty() ? 0 : document->pageCount(); }

double PreviewDocumentPdfView::scrollOffset() const { return pages->verticalScrollBar()->value(); }

void PreviewDocumentPdfView::setScrollOffset(double offset)
{
    pages->verticalScrollBar()->setValue(int(std::lround(offset)));
}

double PreviewDocumentPdfView::scrollHeight() const { return pages->verticalScrollBar()->maximum(); }

void PreviewDocumentPdfView::setScrollAction(std::function<void()> action) { scrolled = std::move(action); }
void PreviewDocumentPdfView::setDoubleTapAction(std::function<void()> action) { doubleTapped = std::move(action); }

QPdfView* PreviewDocumentPdfView::pdfView() const { return pages; }

void PreviewDocumentPdfView::layoutSubviews()
{
    View::layoutSubviews();
    pages->setGeometry(rect());
}

bool PreviewDocumentPdfView::eventFilter(QObject* watched, QEvent* event)
{
    // On a later turn, as the web view does: the action may hide or move the view under the click.
    if (watched == pages->viewport() && event->type() == QEvent::MouseButtonDblClick && doubleTapped) {
        const QPointer<PreviewDocumentPdfView> alive = this;
        QTimer::singleShot(0, this, [alive] {
            if (alive && alive->doubleTapped)
                alive->doubleTapped();
        });
    }
    return View::eventFilter(watched, event);
}
