/*
 * Draws a rounded track and, over it, a fill whose width follows the progress value. Both setters
 * store their value and request a repaint, and drawRect works everything out again from the stored
 * style and progress. One height per style serves the initial frame, the fitting size and the
 * drawn bar, so the three agree.
 */
#include "platform/ui/ProgressView.h"

#include <QPainter>
#include <cmath>

namespace ui {

namespace {
double heightForStyle(ProgressViewStyle style) { return style == ProgressViewStyle::Bar ? 11 : 9; }
} // namespace

ProgressView::ProgressView(const Rect& frame, QWidget* parent)
    : View(frame, parent)
{
    setUserInteractionEnabled(false);
}

ProgressView::ProgressView(ProgressViewStyle style, QWidget* parent)
    : ProgressView(Rect(0, 0, 150, heightForStyle(style)), parent)
{
    m_style = style;
}

// Only the look changes here; the frame keeps its height until the caller resizes it, for instance
// with sizeThatFits.
void ProgressView::setProgressViewStyle(ProgressViewStyle style)
{
    m_style = style;
    update();
}

void ProgressView::setProgress(float progress)
{
    // NaN counts as no progress.
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    update();
}

Size ProgressView::sizeThatFits(const Size& size) const
{
    return Size(size.width() > 0 ? size.width() : frame().width(), heightForStyle(m_style));
}

void ProgressView::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = std::min(rect.height(), heightForStyle(m_style));
    // The half-point inset keeps the one-point outline inside the rect. A 150 x 9 rect gives a 149
    // x 8 track at (0.5, 0.5); a taller rect gets the bar centred.
    const Rect track(rect.left() + 0.5, rect.top() + (rect.height() - h) / 2 + 0.5, rect.width() - 1, h - 1);
    const double radius = track.height() / 2;
    const bool bar = m_style == ProgressViewStyle::Bar;
    painter.setPen(QPen(bar ? QColor(60, 60, 60) : QColor(140, 140, 140), 1));
    painter.setBrush(bar ? QColor(90, 90, 90) : QColor(Qt::white));
    painter.drawRoundedRect(track, radius, radius);
    if (m_progress <= 0)
        return;
    // The fill never gets narrower than its own rounded ends.
    const double w = std::max(track.height(), track.width() * double(m_progress));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar ? QColor(200, 200, 200) : QColor(40, 110, 220));
    painter.drawRoundedRect(Rect(track.left(), track.top(), w, track.height()), radius, radius);
}

} // namespace ui
