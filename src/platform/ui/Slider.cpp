/*
 * Draws a thumb on a track and turns a drag of that thumb into a number. A press near the thumb
 * starts tracking, each move maps the pointer's x back to a value, and release or cancellation
 * ends tracking. drawRect and touchesBegan place the thumb from fraction(), and touchesMoved runs
 * the same sum backwards, so the three must keep the same travel: the width less one thumb.
 * Setters and drags alike pass the value through clamped().
 */
#include "platform/ui/Slider.h"

#include <QPainter>
#include <cmath>

namespace ui {

namespace {
constexpr double kHeight = 23;
constexpr double kThumb = 23;
// The thumb can be caught a little outside its circle.
constexpr double kThumbSlop = 8;
} // namespace

struct Slider::Private {
    float value = 0;
    float minimum = 0;
    float maximum = 1;
    bool continuous = true;
    bool tracking = false;
    bool changedWhileTracking = false;
    // Where on the thumb it was caught, so it does not jump under the pointer.
    double grabOffset = 0;

    // NaN compares false with everything, so std::clamp would hand it straight back; it becomes
    // the minimum instead. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires.
    float clamped(float v) const
    {
        if (std::isnan(v))
            return minimum;
        return std::clamp(v, minimum, std::max(minimum, maximum));
    }
    // Where the value lies in the range, from 0 to 1: 15 in a range of 10 to 20 gives 0.5. An
    // empty range gives 0 rather than a division by zero.
    double fraction() const { return maximum > minimum ? (value - minimum) / double(maximum - minimum) : 0.0; }
};

Slider::Slider(const Rect& frame, QWidget* parent)
    : Control(Rect(frame.x(), frame.y(), frame.width(), kHeight), parent)
    , d(std::make_unique<Private>())
{
}

Slider::~Slider() = default;

float Slider::value() const { return d->value; }

void Slider::setValue(float value, bool)
{
    d->value = d->clamped(value);
    update();
}

float Slider::minimumValue() const { return d->minimum; }

void Slider::setMinimumValue(float value)
{
    d->minimum = value;
    // The other end gives way: a range of 0 to 1 given a minimum of 5 becomes 5 to 5, and the
    // value follows to 5.
    if (d->maximum < value)
        d->maximum = value;
    d->value = d->clamped(d->value);
    update();
}

float Slider::maximumValue() const { return d->maximum; }

void Slider::setMaximumValue(float value)
{
    d->maximum = value;
    if (d->minimum > value)
        d->minimum = value;
    d->value = d->clamped(d->value);
    update();
}

bool Slider::isContinuous() const { return d->continuous; }
void Slider::setContinuous(bool continuous) { d->continuous = continuous; }

void Slider::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.x(), frame.y(), frame.width(), kHeight)); }

Size Slider::sizeThatFits(const Size& size) const
{
    return Size(size.width() > 0 ? size.width() : frame().width(), kHeight);
}

void Slider::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    painter.setRenderHint(QPainter::Antialiasing);
    const double travel = std::max(0.0, rect.width() - kThumb);
    const double cy = rect.center().y();
    // The thumb's left edge. At a width of 123 the travel is 100, so a fraction of 0.5 puts the
    // edge at 50.
    const double thumbX = rect.left() + travel * d->fraction();
    const Rect track(rect.left() + 2, cy - 4.5, rect.width() - 4, 9);
    painter.setPen(QPen(QColor(130, 130, 130), 1));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(track, 4.5, 4.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(40, 110, 220) : QColor(160, 170, 190));
    // The filled part ends under the thumb's centre, where the thumb drawn afterwards hides its
    // rounded end.
    painter.drawRoundedRect(Rect(track.left(), track.top(), thumbX + kThumb / 2 - track.left(), track.height()), 4.5,
                            4.5);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(d->tracking ? QColor(220, 220, 220) : QColor(252, 252, 252));
    painter.drawEllipse(Rect(thumbX + 0.5, cy - kThumb / 2 + 0.5, kThumb - 1, kThumb - 1));
}

void Slider::touchesBegan(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const double travel = std::max(0.0, frame().width() - kThumb);
    const double thumbCentre = kThumb / 2 + travel * d->fraction();
    const double x = touches.first().location.x();
    // The press must fall within 19.5 points of the thumb's centre (11.5 plus 8). Otherwise
    // tracking stays off and the later moves and the release are ignored.
    if (std::abs(x - thumbCentre) > kThumb / 2 + kThumbSlop)
        return;
    d->tracking = true;
    d->changedWhileTracking = false;
    d->grabOffset = x - thumbCentre;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Slider::touchesMoved(const QList<Touch>& touches)
{
    if (!d->tracking || touches.isEmpty())
        return;
    const double travel = frame().width() - kThumb;
    if (travel <= 0)
        return;
    const double fraction = (touches.first().location.x() - d->grabOffset - kThumb / 2) / travel;
    const float v = d->clamped(float(d->minimum + std::clamp(fraction, 0.0, 1.0) * (d->maximum - d->minimum)));
    // Dragging on past an end gives the same clamped value, so it sends no further events.
    if (v == d->value)
        return;
    d->value = v;
    d->changedWhileTracking = true;
    update();
    if (d->continuous)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::touchesEnded(const QList<Touch>& touches)
{
    if (!d->tracking)
        return;
    // The release point counts as a last move. This has to come before tracking is cleared,
    // because touchesMoved ignores touches when not tracking.
    touchesMoved(touches);
    d->tracking = false;
    setHighlighted(false);
    if (d->changedWhileTracking && !d->continuous)
        sendActionsForControlEvents(ControlEventValueChanged);
    if (!touches.isEmpty() && Rect(QPointF(0, 0), frame().size()).contains(touches.first().location))
        sendActionsForControlEvents(ControlEventTouchUpInside);
}

void Slider::touchesCancelled(const QList<Touch>&)
{
    d->tracking = false;
    setHighlighted(false);
}

} // namespace ui
