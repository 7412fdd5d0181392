/*
 * Keeps an ordered list of segments and draws them as equal shares of the control's width;
 * segmentAt divides the width the same way to turn a press into an index. The selected and pressed
 * fields are indices into that list, so inserting and removing segments has to keep the selection
 * on the same segment. touchesBegan makes the choice and sends the event, and touchesEnded only
 * undoes it for a momentary control. Changes made by the program repaint the control but send no
 * event.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

// Holds a title or a picture. The upright bitmap is made once, when the segment is created, so
// that painting need not make it again; the image itself stays for its size and for
// imageForSegmentAtIndex.
struct Segment {
    QString title;
    graphics::Image image;
    QImage upright;
    bool enabled = true;
};

Segment titled(const QString& title) { return Segment{title, {}, {}, true}; }

// A null image leaves the bitmap null as well, and drawRect then draws the empty title instead.
Segment pictured(const graphics::Image& image)
{
    return Segment{{}, image, image.isNull() ? QImage() : image.uprightBitmap(), true};
}

double heightForStyle(SegmentedControlStyle style)
{
    switch (style) {
    case SegmentedControlStyle::Bar: return 30;
    case SegmentedControlStyle::Bezeled: return 40;
    case SegmentedControlStyle::Plain:
    case SegmentedControlStyle::Bordered: break;
    }
    return 44;
}

// Shared by sizeThatFits and drawRect, so titles are measured in the font they are drawn in.
QFont fontForStyle(SegmentedControlStyle style)
{
    return boldSystemFontOfSize(style == SegmentedControlStyle::Bar ? 12 : 14);
}

} // namespace

struct SegmentedControl::Private {
    QList<Segment> segments;
    SegmentedControlStyle style = SegmentedControlStyle::Plain;
    QColor tint;
    bool momentary = false;
    int selected = SegmentedControlNoSegment;
    int pressed = SegmentedControlNoSegment;

    bool valid(int i) const { return i >= 0 && i < segments.size(); }

    void insert(Segment segment, int index)
    {
        index = std::clamp(index, 0, int(segments.size()));
        segments.insert(index, std::move(segment));
        // A selection at or after the new segment moves up with its segment: with 1 selected,
        // inserting at 1 makes it 2, while inserting at 2 leaves it. No selection, -1, is below
        // any pinned index and stays as it is.
        if (selected >= index)
            ++selected;
    }

    // A segment shows a title or a picture, not both; it stays enabled or disabled.
    void replace(int index, Segment segment)
    {
        // The index must be valid here; setTitle and setImage check it before they call.
        segment.enabled = segments.at(index).enabled;
        segments[index] = std::move(segment);
    }
};

SegmentedControl::SegmentedControl(const QStringList& titles, const Rect& frame, QWidget* parent)
    : Control(frame, parent)
    , d(std::make_unique<Private>())
{
    for (const QString& t : titles)
        d->segments.append(titled(t));
    // Comes after the segments are added, because the size depends on them.
    if (frame.isEmpty())
        sizeToFit();
}

SegmentedControl::~SegmentedControl() = default;

SegmentedControlStyle SegmentedControl::segmentedControlStyle() const { return d->style; }

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style)
{
    d->style = style;
    // Each style has its own height, whatever the frame said.
    const Rect f = frame();
    setFrame(Rect(f.x(), f.y(), f.width(), heightForStyle(style)));
    update();
}

QColor SegmentedControl::tintColor() const { return d->tint; }

void SegmentedControl::setTintColor(const QColor& colour)
{
    d->tint = colour;
    update();
}

bool SegmentedControl::isMomentary() const { return d->momentary; }

void SegmentedControl::setMomentary(bool momentary)
{
    d->momentary = momentary;
    // A momentary control holds no lasting choice, so an earlier one is dropped, without an event.
    if (momentary)
        d->selected = SegmentedControlNoSegment;
    update();
}

int SegmentedControl::selectedSegmentIndex() const { return d->selected; }

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index outside the list, SegmentedControlNoSegment included, clears the selection.
    d->selected = d->valid(index) ? index : SegmentedControlNoSegment;
    update();
}

int SegmentedControl::numberOfSegments() const { return int(d->segments.size()); }

void SegmentedControl::insertSegmentWithTitle(const QString& title, int index, bool)
{
    // The frame is not changed, so the segments become narrower to make room for the new one.
    d->insert(titled(title), index);
    update();
}

void SegmentedControl::insertSegmentWithImage(const graphics::Image& image, int index, bool)
{
    d->insert(pictured(image), index);
    update();
}

void SegmentedControl::removeSegmentAtIndex(int index, bool)
{
    if (!d->valid(index))
        return;
    d->segments.removeAt(index);
    // Later segments have moved down by one, so a selection after the gap follows: with 2
    // selected, removing 0 makes it 1, and removing 3 leaves it at 2.
    if (d->selected == index)
        d->selected = SegmentedControlNoSegment;
    else if (d->selected > index)
        --d->selected;
    // The pressed index may now mean another segment, so the press is forgotten and its release
    // does nothing.
    d->pressed = SegmentedControlNoSegment;
    update();
}

void SegmentedControl::removeAllSegments()
{
    d->segments.clear();
    d->selected = SegmentedControlNoSegment;
    d->pressed = SegmentedControlNoSegment;
    update();
}

void SegmentedControl::setTitle(const QString& title, int segment)
{
    if (!d->valid(segment))
        return;
    d->replace(segment, titled(title));
    update();
}

QString SegmentedControl::titleForSegmentAtIndex(int segment) const
{
    return d->valid(segment) ? d->segments.at(segment).title : QString();
}

void SegmentedControl::setImage(const graphics::Image& image, int segment)
{
    if (!d->valid(segment))
        return;
    d->replace(segment, pictured(image));
    update();
}

graphics::Image SegmentedControl::imageForSegmentAtIndex(int segment) const
{
    return d->valid(segment) ? d->segments.at(segment).image : graphics::Image();
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (!d->valid(segment))
        return;
    // Disabling bars new presses and fades the segment, but a chosen segment stays chosen.
    d->segments[segment].enabled = enabled;
    update();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const
{
    return d->valid(segment) && d->segments.at(segment).enabled;
}

Size SegmentedControl::sizeThatFits(const Size&) const
{
    const QFontMetricsF metrics(fontForStyle(d->style));
    // All segments get the width of the widest, with 20 points of room around its content and at
    // least 30 in all. Titles 40 and 55.2 wide need 75.2, rounded up to 76, so the control is 152
    // wide. A control without segments is sized as if it had one.
    double widest = 30;
    for (const Segment& s : d->segments) {
        const double w = s.image.isNull() ? metrics.horizontalAdvance(s.title) : s.image.size().width();
        widest = std::max(widest, w + 20);
    }
    return Size(std::ceil(widest) * std::max(1, numberOfSegments()), heightForStyle(d->style));
}

int SegmentedControl::segmentAt(const Point& point) const
{
    const int n = numberOfSegments();
    const double w = frame().width();
    // The right and bottom edges are outside. The check on the width also guards the division
    // below.
    if (n == 0 || w <= 0 || point.x() < 0 || point.x() >= w || point.y() < 0 || point.y() >= frame().height())
        return SegmentedControlNoSegment;
    // In 300 points with 3 segments, x 99 gives 0 and x 100 gives 1. The clamp keeps a rounding
    // error at the far edge inside the list.
    return std::clamp(int(point.x() * n / w), 0, n - 1);
}

void SegmentedControl::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    const int n = numberOfSegments();
    if (n == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bar = d->style == SegmentedControlStyle::Bar;
    const QColor tint = d->tint.isValid() ? d->tint : bar ? QColor(109, 132, 162) : QColor(40, 110, 220);
    const Rect outline = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bar ? 5 : 8;
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);
    painter.save();
    // Cuts the square fills of the end segments to the rounded corners. The outline is drawn after
    // restore, since the clip would cut off the outer half of its pen.
    painter.setClipPath(shape);
    painter.setFont(fontForStyle(d->style));
    const double w = outline.width() / n;
    for (int i = 0; i < n; ++i) {
        const Segment& s = d->segments.at(i);
        const Rect r(outline.left() + i * w, outline.top(), w, outline.height());
        const bool on = i == d->selected || i == d->pressed;
        // In the Bar style the whole row is tinted and the chosen segment is darker; in the others
        // the row is white and only the chosen segment is tinted.
        QColor fill = bar ? tint : QColor(Qt::white);
        if (on)
            fill = bar ? tint.darker(140) : tint;
        painter.fillRect(r, fill);
        QColor ink = on || bar ? QColor(Qt::white) : QColor(80, 80, 80);
        if (!s.enabled || !isEnabled())
            ink.setAlpha(110);
        if (!s.upright.isNull()) {
            const Size size = s.image.size();
            const Rect target(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
            // A picture takes no pen colour, so it fades by opacity instead, about 0.43 when
            // disabled. It is set back to 1 for what is drawn next.
            painter.setOpacity(ink.alphaF());
            painter.drawImage(target, s.upright);
            painter.setOpacity(1);
        } else {
            painter.setPen(ink);
            const QString text = painter.fontMetrics().elidedText(s.title, Qt::ElideRight, int(r.width() - 6));
            painter.drawText(r, Qt::AlignCenter, text);
        }
        // Each segment but the first draws the line on its left, after both neighbouring fills, so
        // neither covers it.
        if (i > 0) {
            painter.setPen(QPen(bar ? tint.darker(170) : QColor(150, 150, 150), 1));
            painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
        }
    }
    painter.restore();
    painter.setPen(QPen(bar ? tint.darker(170) : QColor(150, 150, 150), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void SegmentedControl::touchesBegan(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const int i = segmentAt(touches.first().location);
    if (!d->valid(i) || !d->segments.at(i).enabled)
        return;
    // The choice is made when the press comes down, not when it is let go.
    if (d->momentary) {
        // The state is set before the event goes out, so a receiver that asks for
        // selectedSegmentIndex gets the new segment. Because the release clears it, pressing the
        // same segment again sends another event.
        d->pressed = i;
        d->selected = i;
        update();
        sendActionsForControlEvents(ControlEventValueChanged);
        return;
    }
    if (i == d->selected)
        return;
    d->selected = i;
    update();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::touchesEnded(const QList<Touch>&)
{
    // Only a momentary press sets pressed, so for other controls the release ends here and the
    // choice stays.
    if (d->pressed == SegmentedControlNoSegment)
        return;
    d->pressed = SegmentedControlNoSegment;
    d->selected = SegmentedControlNoSegment;
    update();
}

// The event went out on the press and is not taken back; cancelling only clears the highlight.
void SegmentedControl::touchesCancelled(const QList<Touch>& touches) { touchesEnded(touches); }

} // namespace ui
