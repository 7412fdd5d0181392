/*
 * Paints one row of a language wheel by hand: the flag at the left, the name beside it, the speech
 * icon at a fixed place. The setters only store a value and ask for a repaint; drawRect works out
 * the layout anew from the stored values and the current bounds, so the setters may be called in
 * any order.
 */
#include "language/SelectLangView.h"

#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kFlagX = 20;
constexpr double kSoundX = 264;
constexpr double kTitleHeight = 18;
constexpr double kTitleFontSize = 18;
constexpr double kMinimumTitleFontSize = 16;

} // namespace

SelectLangView::SelectLangView(const ui::Rect&, QWidget* parent)
    : ui::View(ui::RectMake(0, 0, kViewWidth, kViewHeight), parent)
{
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setBackgroundColor(Qt::transparent);
}

void SelectLangView::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void SelectLangView::setImage(const graphics::Image& image)
{
    m_image = image;
    update();
}

void SelectLangView::setImageSound(const graphics::Image& image)
{
    m_imageSound = image;
    update();
}

void SelectLangView::drawRect(QPainter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    // Centres the flag: one 24 points high in a 44-point row starts at 10. The speech icon takes
    // the same top edge.
    const double flagY = (b.height() - m_image.size().height()) / 2;
    if (!m_image.isNull())
        painter.drawImage(QRectF(QPointF(kFlagX, flagY), m_image.size()), m_image.uprightBitmap());
    if (!m_imageSound.isNull())
        painter.drawImage(QRectF(QPointF(kSoundX, flagY), m_imageSound.size()), m_imageSound.uprightBitmap());

    // The name shrinks down to 16 points to fit, then loses its tail.
    const QRectF titleRect(m_image.size().width() + kFlagX, (b.height() - kTitleHeight) / 2,
                           b.width() - m_image.size().width() - kFlagX, b.height());
    QFont font = ui::systemFontOfSize(kTitleFontSize);
    // Tries 18, 17 and 16 points and stops at the first that fits. When none does, the font is
    // left at 16, and the elision below measures with it.
    for (double size = kTitleFontSize; size >= kMinimumTitleFontSize; --size) {
        font = ui::systemFontOfSize(size);
        if (QFontMetricsF(font).horizontalAdvance(m_title) <= titleRect.width())
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    // A name that fits comes back unchanged.
    const QString shown = QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}
