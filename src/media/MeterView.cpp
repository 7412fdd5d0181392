/*
 * Draws a level as a row of lit segments: the dB value becomes a count, and each counted segment
 * is painted from its picture or, failing that, as a plain coloured rectangle.
 */
#include "media/MeterView.h"

#include "core/ImageResources.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr double kFloor = -48.0;
constexpr double kStepDb = 6.0;
constexpr double kStepPoints = 26.0;
constexpr double kSegmentHeight = 12.0;
// The width a segment takes when its picture is missing.
constexpr double kSegmentWidth = 24.0;

QColor fallbackColour(int segment)
{
    // The same limits as in segmentImageName, to be kept in step: 0 to 3 green, 4 and 5 yellow,
    // red beyond.
    if (segment < 4)
        return QColor(0x2e, 0xb8, 0x2e);
    if (segment < 6)
        return QColor(0xe8, 0xc8, 0x1a);
    return QColor(0xd8, 0x25, 0x1d);
}

} // namespace

MeterView::MeterView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
{
    setBackgroundColor(Qt::transparent);
}

MeterView::~MeterView() = default;

int MeterView::litSegments(double level)
{
    // Plus infinity would keep the loop below from ever ending.
    if (!std::isfinite(level))
        return 0;
    // At -20 dB the quotient is 28 / 6 = 4.67, so 5 segments light; 0 dB gives 8, and nothing caps
    // the count above that.
    int count = 0;
    // Segment i lights while i < (level + 48) / 6: one for each 6 dB above -48.
    while (count < (level - kFloor) / kStepDb)
        ++count;
    return count;
}

QString MeterView::segmentImageName(int segment)
{
    if (segment < 4)
        return QStringLiteral("GreenMeter.png");
    if (segment < 6)
        return QStringLiteral("YellowMeter.png");
    return QStringLiteral("RedMeter.png");
}

void MeterView::drawRect(QPainter& painter, const ui::Rect& rect)
{
    ui::View::drawRect(painter, rect);
    const int lit = litSegments(m_levelValue);
    if (lit == 0)
        return;
    const graphics::Image red = Operations::iphoneIpadImageNamed(QStringLiteral("RedMeter.png"));
    // The red picture's width serves every segment.
    const double width = red.isNull() ? kSegmentWidth : red.size().width();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < lit; ++i) {
        const QRectF target(kStepPoints * i, 0, width, kSegmentHeight);
        const graphics::Image picture = Operations::iphoneIpadImageNamed(segmentImageName(i));
        if (picture.isNull())
            painter.fillRect(target, fallbackColour(i));
        else
            painter.drawImage(target, picture.uprightBitmap());
    }
}
