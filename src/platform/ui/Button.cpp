/*
 * Keeps a button's titles, colours and pictures in maps keyed by the exact combination of state
 * bits, and shows those for the present state through a label and an image view. The setters and
 * state changes end in refresh(), which picks the values, veils the image if needed, lays out the
 * two subviews and asks for a repaint. Icon types leave both subviews blank; drawRect() paints
 * them, as it does the background and the rounded plate. The touch handlers drive the highlight
 * and send the control events.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QEvent>
#include <QPainter>
#include <map>

namespace ui {

namespace {

const QColor kRoundedTitle(50, 79, 133);
const QColor kBlue(35, 110, 225);

// Custom and RoundedRect end at an empty Size(), which is how isIcon() tells them from the drawn
// types. A new drawn type needs a size here as well as a case in drawRect().
Size iconSize(ButtonType type)
{
    switch (type) {
    case ButtonType::DetailDisclosure: return Size(29, 31);
    case ButtonType::InfoLight:
    case ButtonType::InfoDark: return Size(18, 19);
    case ButtonType::ContactAdd: return Size(29, 29);
    case ButtonType::Custom:
    case ButtonType::RoundedRect: break;
    }
    return Size();
}

bool isIcon(ButtonType type) { return !iconSize(type).isEmpty(); }

// Tries the exact bit mask, then the normal state, then the fallback; a partly matching state is
// not tried. With pictures for Normal (0) and Selected (4), a pressed, selected button asks for 1
// | 4 = 5 and gets the normal picture.
template <typename T>
T lookup(const std::map<unsigned, T>& values, unsigned state, const T& fallback = T())
{
    if (auto it = values.find(state); it != values.end())
        return it->second;
    if (auto it = values.find(ControlStateNormal); it != values.end())
        return it->second;
    return fallback;
}

// The same picture with a veil: darker for a pressed button, fainter for a disabled one.
graphics::Image adjusted(const graphics::Image& image, bool darken)
{
    QImage bitmap = image.uprightBitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bitmap);
    if (darken) {
        // SourceAtop keeps the picture's own alpha, so clear areas stay clear. Black at 100/255
        // leaves about 61% of each colour: an opaque 255 becomes about 155.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(bitmap.rect(), QColor(0, 0, 0, 100));
    } else {
        // DestinationIn ignores the fill's colour and scales the picture's alpha by 90/255, to
        // about 35%.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(bitmap.rect(), QColor(0, 0, 0, 90));
    }
    p.end();
    // The bitmap was taken upright, so the orientation is Up; passing the scale on keeps the size
    // in points unchanged.
    return graphics::Image(bitmap, graphics::ImageOrientation::Up, image.scale());
}

} // namespace

struct Button::Private {
    ButtonType type = ButtonType::Custom;
    std::map<unsigned, QString> titles;
    std::map<unsigned, QColor> titleColours;
    std::map<unsigned, graphics::Image> images;
    std::map<unsigned, graphics::Image> backgrounds;
    // Both subviews belong to the view tree through addSubview(); these pointers only reach them.
    Label* titleLabel = nullptr;
    ImageView* imageView = nullptr;
    bool adjustsWhenHighlighted = true;
    bool adjustsWhenDisabled = true;
    bool tracking = false;

    QColor defaultTitleColour(unsigned state) const
    {
        if (type == ButtonType::RoundedRect)
            return (state & ControlStateHighlighted) ? QColor(Qt::white) : kRoundedTitle;
        return Qt::white;
    }
};

Button::Button(ButtonType type, const Rect& frame, QWidget* parent)
    : Control(frame, parent)
    , d(std::make_unique<Private>())
{
    d->type = type;
    d->imageView = new ImageView(Rect());
    addSubview(d->imageView);
    d->titleLabel = new Label(Rect());
    d->titleLabel->setFont(boldSystemFontOfSize(15));
    d->titleLabel->setTextAlignment(TextAlignment::Center);
    d->titleLabel->setLineBreakMode(LineBreakMode::MiddleTruncation);
    addSubview(d->titleLabel);
    // Both subviews must exist by now, as refresh() writes to each of them.
    refresh();
}

// Defaulted here because unique_ptr must see the whole of Private to delete it.
Button::~Button() = default;

std::unique_ptr<Button> Button::buttonWithType(ButtonType type)
{
    // For Custom and RoundedRect this size is empty, so the caller has to set a frame.
    return std::make_unique<Button>(type, Rect(QPointF(0, 0), iconSize(type)));
}

ButtonType Button::buttonType() const { return d->type; }

void Button::setTitle(const QString& title, unsigned state)
{
    // An empty title is stored too and counts as the state's own, so it hides the normal title
    // instead of falling back to it.
    d->titles[state] = title;
    refresh();
}

QString Button::titleForState(unsigned state) const { return lookup(d->titles, state); }

void Button::setTitleColor(const QColor& colour, unsigned state)
{
    d->titleColours[state] = colour;
    refresh();
}

QColor Button::titleColorForState(unsigned state) const
{
    if (auto it = d->titleColours.find(state); it != d->titleColours.end())
        return it->second;
    // A pressed rounded button is filled blue, so it takes the default white before the normal
    // state's colour is considered. With red set for Normal only, a pressed RoundedRect title is
    // white while a pressed Custom title stays red.
    if (state == ControlStateNormal || (d->type == ButtonType::RoundedRect && (state & ControlStateHighlighted)))
        return d->defaultTitleColour(state);
    return lookup(d->titleColours, state, d->defaultTitleColour(ControlStateNormal));
}

void Button::setImage(const graphics::Image& image, unsigned state)
{
    d->images[state] = image;
    refresh();
}

graphics::Image Button::imageForState(unsigned state) const { return lookup(d->images, state); }

void Button::setBackgroundImage(const graphics::Image& image, unsigned state)
{
    d->backgrounds[state] = image;
    refresh();
}

graphics::Image Button::backgroundImageForState(unsigned state) const { return lookup(d->backgrounds, state); }

unsigned Button::state() const
{
    // Normal is 0, the absence of the other bits; a disabled, selected button yields 2 | 4 = 6.
    unsigned s = ControlStateNormal;
    if (isHighlighted())
        s |= ControlStateHighlighted;
    if (!isEnabled())
        s |= ControlStateDisabled;
    if (isSelected())
        s |= ControlStateSelected;
    return s;
}

QString Button::currentTitle() const { return titleForState(state()); }
graphics::Image Button::currentImage() const { return imageForState(state()); }
Label* Button::titleLabel() const { return d->titleLabel; }
ImageView* Button::imageView() const { return d->imageView; }
bool Button::adjustsImageWhenHighlighted() const { return d->adjustsWhenHighlighted; }

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    d->adjustsWhenHighlighted = adjusts;
    refresh();
}

bool Button::adjustsImageWhenDisabled() const { return d->adjustsWhenDisabled; }

void Button::setAdjustsImageWhenDisabled(bool adjusts)
{
    d->adjustsWhenDisabled = adjusts;
    refresh();
}

void Button::changeEvent(QEvent* event)
{
    Control::changeEvent(event);
    // Enabling goes through QWidget, not through an override here, so this event is what brings
    // the refresh, also when a parent's change disables the button.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void Button::setSelected(bool selected)
{
    // The base stores the flag first, since refresh() reads it back through state().
    Control::setSelected(selected);
    refresh();
}

void Button::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh()
{
    const unsigned s = state();
    const bool icon = isIcon(d->type);
    d->titleLabel->setText(icon ? QString() : currentTitle());
    d->titleLabel->setTextColor(titleColorForState(s));

    graphics::Image image = icon ? graphics::Image() : currentImage();
    if (!image.isNull()) {
        // A picture registered for this exact mask is shown as it is; only a fallback is veiled.
        // With both bits set, darkening comes before fading.
        if ((s & ControlStateHighlighted) && d->adjustsWhenHighlighted && !d->images.contains(s))
            image = adjusted(image, true);
        else if ((s & ControlStateDisabled) && d->adjustsWhenDisabled && !d->images.contains(s))
            image = adjusted(image, false);
    }
    d->imageView->setImage(image);
    // Layout measures the text and image just set, so it must follow them.
    layoutSubviews();
    update();
}

void Button::layoutSubviews()
{
    const Rect content(QPointF(0, 0), frame().size());
    const graphics::Image image = d->imageView->image();
    // A picture larger than the button is squeezed into it, each side on its own; the image
    // view's content mode decides how it is drawn there.
    Size imageSize = image.isNull() ? Size(0, 0) : image.size();
    imageSize = Size(std::min(imageSize.width(), content.width()), std::min(imageSize.height(), content.height()));
    const bool hasTitle = !d->titleLabel->text().isEmpty();
    Size titleSize = hasTitle ? d->titleLabel->sizeThatFits(content.size()) : Size(0, 0);
    // The image takes its width first; the title gets what is left, at least zero, and is
    // truncated by the label.
    titleSize.setWidth(std::min(titleSize.width(), std::max(0.0, content.width() - imageSize.width())));
    titleSize.setHeight(std::min(titleSize.height(), content.height()));

    // Image and title are centred as one block with no gap. In a 100 x 40 button, a 20 x 20 image
    // and a 40 x 18 title give x = (100 - 20 - 40) / 2 = 20, so the image sits at (20, 10) and the
    // title at (40, 11).
    const double x = content.left() + (content.width() - imageSize.width() - titleSize.width()) / 2;
    const double cy = content.center().y();
    d->imageView->setFrame(Rect(x, cy - imageSize.height() / 2, imageSize.width(), imageSize.height()));
    d->imageView->setHidden(image.isNull());
    d->titleLabel->setFrame(
        Rect(x + imageSize.width(), cy - titleSize.height() / 2, titleSize.width(), titleSize.height()));
    d->titleLabel->setHidden(!hasTitle);
}

Size Button::sizeThatFits(const Size& size) const
{
    if (isIcon(d->type))
        return iconSize(d->type);
    const graphics::Image image = currentImage();
    const Size imageSize = image.isNull() ? Size(0, 0) : image.size();
    const Size titleSize = currentTitle().isEmpty() ? Size(0, 0) : d->titleLabel->sizeThatFits(size);
    Size fit(imageSize.width() + titleSize.width(), std::max(imageSize.height(), titleSize.height()));
    // Only the rounded plate adds a margin: a 20 x 20 image beside a 40 x 18 title needs 60 x 20,
    // or 80 x 34 when rounded.
    if (d->type == ButtonType::RoundedRect)
        fit += Size(20, 14);
    return fit;
}

void Button::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isHighlighted();
    const graphics::Image background = backgroundImageForState(state());
    if (!background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, background.uprightBitmap());
        // refresh() veils only the image, so the background is darkened here, under the same flag
        // and the same exact-mask rule.
        if (pressed && d->adjustsWhenHighlighted && !d->backgrounds.contains(state()))
            painter.fillRect(rect, QColor(0, 0, 0, 60));
    } else if (d->type == ButtonType::RoundedRect) {
        // Moved in by half the pen's width, the outline stays within the rectangle and is not cut
        // at its edge.
        const Rect r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(150, 150, 155), 1));
        painter.setBrush(pressed ? kBlue : QColor(Qt::white));
        painter.drawRoundedRect(r, 9, 9);
    }
    if (!isIcon(d->type))
        return;

    const Size icon = iconSize(d->type);
    // The circle must fit both the icon's own size and the space given: a 29 x 31 DetailDisclosure
    // gets a side of 29.
    const double side = std::min({icon.width(), icon.height(), rect.width(), rect.height()});
    const Rect circle(rect.center() - QPointF(side / 2, side / 2), Size(side, side));
    const QColor veil = pressed ? QColor(0, 0, 0, 70) : QColor(Qt::transparent);
    QPen pen(Qt::white, std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (d->type) {
    case ButtonType::DetailDisclosure:
    case ButtonType::ContactAdd: {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(kBlue);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        painter.setPen(pen);
        const QPointF c = circle.center();
        const double a = side / 5;
        if (d->type == ButtonType::DetailDisclosure) {
            // With a side of 29, a is 5.8 and the chevron runs from (-2.9, -5.8) through (2.9, 0)
            // to (-2.9, 5.8) around the centre.
            painter.drawPolyline(QPolygonF({c + QPointF(-a / 2, -a), c + QPointF(a / 2, 0), c + QPointF(-a / 2, a)}));
        } else {
            painter.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
            painter.drawLine(c + QPointF(0, -a), c + QPointF(0, a));
        }
        break;
    }
    case ButtonType::InfoLight:
    case ButtonType::InfoDark: {
        const QColor ink = d->type == ButtonType::InfoLight ? QColor(Qt::white) : QColor(70, 70, 70);
        pen.setColor(ink);
        pen.setWidthF(1.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        QFont font = boldSystemFontOfSize(side * 0.7);
        font.setFamily(QStringLiteral("serif"));
        painter.setFont(font);
        painter.drawText(circle, Qt::AlignCenter, QStringLiteral("i"));
        break;
    }
    case ButtonType::Custom:
    case ButtonType::RoundedRect: break;
    }
    // Painted last, so that the veil shades the glyph along with the disc.
    if (pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(veil);
        painter.drawEllipse(circle);
    }
}

void Button::touchesBegan(const QList<Touch>&)
{
    d->tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Button::touchesMoved(const QList<Touch>& touches)
{
    if (!d->tracking || touches.isEmpty())
        return;
    // Sliding out only drops the highlight. Tracking goes on, so sliding back in lights the button
    // again.
    setHighlighted(Rect(QPointF(0, 0), frame().size()).contains(touches.first().location));
}

void Button::touchesEnded(const QList<Touch>& touches)
{
    if (!d->tracking)
        return;
    // The state is reset before the actions run, because an action may destroy the button; nothing
    // may use its members after the send.
    d->tracking = false;
    setHighlighted(false);
    if (!touches.isEmpty() && Rect(QPointF(0, 0), frame().size()).contains(touches.first().location))
        sendActionsForControlEvents(ControlEventTouchUpInside);
}

void Button::touchesCancelled(const QList<Touch>&)
{
    // With tracking off, a later end of this touch sends nothing.
    d->tracking = false;
    setHighlighted(false);
}

} // namespace ui
