#include "app/GradientView.h"

#include <QPainter>

namespace {
// The gradient spans this many points whatever the view's width, and is cut at its ends.
constexpr double kGradientWidth = 300;
constexpr double kGradientHeight = 60;
} // namespace

GradientView::GradientView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
{
    setupGradient();
}

void GradientView::setupGradient()
{
    const QColor c = m_theColor.toRgb();
    QLinearGradient gradient(QPointF(0, 0), QPointF(kGradientWidth, 0));
    gradient.setStops({{0.0, QColor::fromRgbF(1, 1, 1)},
                       {0.5, QColor::fromRgbF(c.redF(), c.greenF(), c.blueF())},
                       {1.0, QColor::fromRgbF(0, 0, 0)}});
    m_gradient = gradient;
}

void GradientView::drawRect(QPainter& painter, const ui::Rect& rect)
{
    ui::View::drawRect(painter, rect);
    painter.fillRect(QRectF(0, 0, kGradientWidth, kGradientHeight).intersected(rect), m_gradient);
}
