/*
 * Shows a two-state switch whose knob can be tapped, dragged or set by code. The state proper is
 * `on`, while `position` is just where the knob is drawn; a drag changes the position alone, and
 * setOn settles both. On release touchesEnded picks the new state, calls setOn to slide the knob
 * there, and then sends the event if the state changed.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Label.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace ui {

namespace {
const Size kSize(94, 27);
constexpr double kKnobWidth = 40;
// A press that moves less than this is a tap.
constexpr double kDragSlop = 4;
} // namespace

struct Switch::Private {
    bool on = false;
    // 0 is off, 1 is on; in between while it slides or is dragged.
    double position = 0;
    // Kept after it has finished, until the next setOn deletes it; as a child of the switch it
    // otherwise goes with the switch.
    QVariantAnimation* animation = nullptr;
    bool tracking = false;
    bool dragged = false;
    double pressX = 0;
    double pressPosition = 0;
};

Switch::Switch(const Rect& frame, QWidget* parent)
    : Control(Rect(frame.topLeft(), kSize), parent)
    , d(std::make_unique<Private>())
{
}

Switch::~Switch() = default;

bool Switch::isOn() const { return d->on; }

void Switch::setOn(bool on, bool animated)
{
    d->on = on;
    const double target = on ? 1 : 0;
    // An earlier slide has to end first, or two animations would both write the position. The knob
    // stays where it had got to, and the new slide starts from there.
    if (d->animation) {
        d->animation->stop();
        delete d->animation;
        d->animation = nullptr;
    }
    if (!animated || View::animationsInstant() || d->position == target) {
        d->position = target;
        update();
        return;
    }
    d->animation = new QVariantAnimation(this);
    d->animation->setStartValue(d->position);
    d->animation->setEndValue(target);
    // The time follows the distance left: a full slide takes 201 ms, one from 0.75 to 1 takes 51
    // ms. The added 1 keeps the duration above zero.
    d->animation->setDuration(int(200 * std::abs(target - d->position)) + 1);
    connect(d->animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        d->position = v.toDouble();
        update();
    });
    d->animation->start();
}

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.topLeft(), kSize)); }

Size Switch::sizeThatFits(const Size&) const { return kSize; }

void Switch::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    painter.setRenderHint(QPainter::Antialiasing);
    const Rect track = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);

    // The knob slides over a strip that shows "ON" on its left and "OFF" on its right.
    const double travel = track.width() - kKnobWidth;
    // At the usual width of 94 the track is 93 wide and the travel 53, so the knob's left edge
    // runs from 0.5 to 53.5.
    const double knobX = track.left() + travel * d->position;
    painter.save();
    painter.setClipPath(clip);
    // Each colour reaches one radius in under the knob, so that no gap shows behind its rounded
    // corners. The clip path cuts off whatever passes the track's ends.
    painter.fillRect(Rect(track.left(), track.top(), knobX + radius - track.left(), track.height()),
                     QColor(0, 120, 230));
    painter.fillRect(Rect(knobX + kKnobWidth - radius, track.top(), track.right(), track.height()),
                     QColor(238, 238, 238));
    painter.setFont(boldSystemFontOfSize(16));
    painter.setPen(Qt::white);
    painter.drawText(Rect(knobX - travel, track.top(), travel, track.height()), Qt::AlignCenter, QStringLiteral("ON"));
    painter.setPen(QColor(120, 120, 120));
    painter.drawText(Rect(knobX + kKnobWidth, track.top(), travel, track.height()), Qt::AlignCenter,
                     QStringLiteral("OFF"));
    painter.restore();

    painter.setPen(QPen(QColor(140, 140, 140), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(isHighlighted() ? QColor(225, 225, 225) : QColor(250, 250, 250));
    painter.drawRoundedRect(Rect(knobX, track.top(), kKnobWidth, track.height()), radius, radius);
    if (!isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 120));
        painter.drawRoundedRect(track, radius, radius);
    }
}

void Switch::touchesBegan(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    d->tracking = true;
    d->dragged = false;
    d->pressX = touches.first().location.x();
    d->pressPosition = d->position;
    setHighlighted(true);
}

void Switch::touchesMoved(const QList<Touch>& touches)
{
    if (!d->tracking || touches.isEmpty())
        return;
    const double dx = touches.first().location.x() - d->pressX;
    // Once the finger has gone 4 points the press stays a drag, even if it comes back to where it
    // began.
    if (!d->dragged && std::abs(dx) < kDragSlop)
        return;
    d->dragged = true;
    // The travel here is 54 points, so 27 points to the right of the off position gives 0.5.
    d->position = std::clamp(d->pressPosition + dx / (frame().width() - kKnobWidth), 0.0, 1.0);
    update();
}

void Switch::touchesEnded(const QList<Touch>&)
{
    if (!d->tracking)
        return;
    d->tracking = false;
    setHighlighted(false);
    // A tap flips the switch; a drag leaves it on the side the knob was let go nearer to.
    const bool on = d->dragged ? d->position >= 0.5 : !d->on;
    // Compared before setOn overwrites the old state. The event goes out after setOn, so a handler
    // that calls isOn() reads the new state.
    const bool changed = on != d->on;
    setOn(on, true);
    if (changed)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::touchesCancelled(const QList<Touch>&)
{
    d->tracking = false;
    setHighlighted(false);
    // Moves have changed the position but not `on`, so this slides the knob back to the side it
    // came from.
    setOn(d->on, true);
}

} // namespace ui
