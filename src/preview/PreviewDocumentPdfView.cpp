#include "preview/PreviewDocumentPdfView.h"

#include "platform/foundation/Localization.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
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

// The page text's rule of the web view's find in page: case does not count, and a run of white
// space in the phrase matches any run in the text, line ends included.
QRegularExpression patternFor(const QString& phrase)
{
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words = phrase.trimmed().split(space);
    for (QString& word : words)
        word = QRegularExpression::escape(word);
    QString pattern = words.join(QStringLiteral("\\s+"));
    if (!phrase.isEmpty() && phrase.front().isSpace())
        pattern.prepend(QStringLiteral("\\s+"));
    if (!phrase.isEmpty() && phrase.back().isSpace() && !phrase.trimmed().isEmpty())
        pattern.append(QStringLiteral("\\s+"));
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
}

// The pages' view draws no marks of its own, so they are painted over its viewport, above the
// pages and out of the way of the mouse.
class MarksLayer : public QWidget {
public:
    MarksLayer(QWidget* viewport, std::function<QList<QRectF>()> boxes)
        : QWidget(viewport), boxes(std::move(boxes))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(viewport->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor marker(255, 255, 0, 110);
        for (const QRectF& box : boxes())
            if (box.intersects(rect()))
                painter.fillRect(box, marker);
    }

private:
    std::function<QList<QRectF>()> boxes;
};

} // namespace

PreviewDocumentPdfView::PreviewDocumentPdfView(const ui::Rect& frame, QWidget* parent)
    : View(frame, parent), document(new QPdfDocument(this)), pages(new QPdfView(this))
{
    pages->setPageMode(QPdfView::PageMode::MultiPage);
    pages->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pages->setGeometry(rect());
    // A converted document arrives after its screen is shown, and a child made after its
    // parent is shown stays hidden until told otherwise.
    pages->show();
    pages->viewport()->installEventFilter(this);
    marks = new MarksLayer(pages->viewport(), [this] { return highlightRects(); });
    marks->hide();
    connect(pages->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        marks->update();
        if (scrolled)
            scrolled();
    });
    connect(pages->horizontalScrollBar(), &QScrollBar::valueChanged, marks, qOverload<>(&QWidget::update));
}

PreviewDocumentPdfView::~PreviewDocumentPdfView()
{
    // The document is deleted as a child, after this view and often its screen are gone, and
    // closing it moves the scroll bar back to the top: no one may hear that any more.
    disconnect(pages->verticalScrollBar(), nullptr, this, nullptr);
    scrolled = {};
    doubleTapped = {};
    pages->viewport()->removeEventFilter(this);
}

QString PreviewDocumentPdfView::load(const QString& path)
{
    clearHighlights();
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

void PreviewDocumentPdfView::highlightOrClear(const QString& phrase)
{
    clearHighlights();
    if (phrase.isEmpty() || shownPath.isEmpty())
        return;
    const QRegularExpression pattern = patternFor(phrase);
    for (int page = 0; page < document->pageCount(); ++page) {
        const QString text = document->getAllText(page).text();
        for (auto found = pattern.globalMatch(text); found.hasNext();) {
            const QRegularExpressionMatch match = found.next();
            if (match.capturedLength() == 0)
                continue;
            Highlight highlight{page, {}};
            for (const QPolygonF& line :
                 document->getSelectionAtIndex(page, int(match.capturedStart()), int(match.capturedLength())).bounds())
                highlight.boxes << line.boundingRect();
            highlights << highlight;
        }
    }
    if (highlights.isEmpty())
        return;
    marks->show();
    marks->raise();
    marks->update();

    // As the web view does, the first occurrence comes to the middle, but only when the reader
    // sees none: a mark already in sight keeps the place read.
    const QList<QRectF> shown = highlightRects();
    const QRectF viewport = pages->viewport()->rect();
    if (std::none_of(shown.cbegin(), shown.cend(), [&](const QRectF& box) { return box.intersects(viewport); })
        && !shown.isEmpty()) {
        QScrollBar* bar = pages->verticalScrollBar();
        bar->setValue(bar->value() + int(std::lround(shown.first().center().y() - viewport.height() / 2)));
    }
}

int PreviewDocumentPdfView::highlightCount() const { return int(highlights.size()); }

QList<QRectF> PreviewDocumentPdfView::highlightRects() const
{
    if (highlights.isEmpty())
        return {};
    const QList<QRectF> shownPages = pageRects();
    QList<QRectF> rects;
    for (const Highlight& highlight : highlights) {
        const QRectF shown = shownPages.value(highlight.page);
        const QSizeF points = document->pagePointSize(highlight.page);
        if (points.isEmpty())
            continue;
        const qreal sx = shown.width() / points.width();
        const qreal sy = shown.height() / points.height();
        for (const QRectF& box : highlight.boxes)
            rects << QRectF(shown.x() + box.x() * sx, shown.y() + box.y() * sy, box.width() * sx, box.height() * sy);
    }
    return rects;
}

void PreviewDocumentPdfView::clearHighlights()
{
    highlights.clear();
    marks->hide();
}

// Where the pages' view puts its pages, in its viewport: one under another, each scaled to the
// viewport's width less the side margins, rounded as the view rounds them, centred, with the
// page spacing between them, and moved by the scroll offsets.
QList<QRectF> PreviewDocumentPdfView::pageRects() const
{
    const QMargins margins = pages->documentMargins();
    const int viewportWidth = pages->viewport()->width();
    const qreal resolution = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    QList<QSize> sizes;
    int widest = 0;
    for (int page = 0; page < document->pageCount(); ++page) {
        QSize size = QSizeF(document->pagePointSize(page) * resolution).toSize();
        if (size.width() > 0)
            size *= qreal(viewportWidth - margins.left() - margins.right()) / qreal(size.width());
        widest = std::max(widest, size.width());
        sizes << size;
    }
    const int totalWidth = widest + margins.left() + margins.right();
    const QPoint scrolled(pages->horizontalScrollBar()->value(), pages->verticalScrollBar()->value());
    QList<QRectF> rects;
    int y = margins.top();
    for (const QSize& size : sizes) {
        const int x = (std::max(totalWidth, viewportWidth) - size.width()) / 2;
        rects << QRectF(QPoint(x, y) - scrolled, QSizeF(size));
        y += size.height() + pages->pageSpacing();
    }
    return rects;
}

void PreviewDocumentPdfView::layoutSubviews()
{
    View::layoutSubviews();
    pages->setGeometry(rect());
}

bool PreviewDocumentPdfView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pages->viewport() && event->type() == QEvent::Resize)
        marks->setGeometry(pages->viewport()->rect());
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
