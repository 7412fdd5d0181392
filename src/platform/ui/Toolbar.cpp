/*
 * Turns a list of items into a row of buttons on a shaded bar and runs an item's action when a
 * press ends inside its button. Toolbar keeps the items and, for each new list, drops the old
 * buttons, makes one per item in the same order and lays them out from the widths they ask for.
 * The buttons live only until the next list, so other code looks one up by its item when it needs
 * it. The tint is kept by the bar and copied to its buttons.
 */
#include "platform/ui/Toolbar.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ui {

// A valid tint wins over the style; without one, both black styles give the same near-black.
QColor barBaseColour(BarStyle style, const QColor& tint)
{
    if (tint.isValid())
        return tint;
    return style == BarStyle::Default ? QColor(0x6d, 0x84, 0xa2) : QColor(0x1a, 0x1a, 0x1a);
}

void drawBarBackground(QPainter& p, const Rect& rect, BarStyle style, const QColor& tint, bool topEdge)
{
    const QColor base = barBaseColour(style, tint);
    // Shades from the lighter colour at the top down to the base colour. The darker edge line goes
    // on one side only; at the bottom it is raised half a point to stay inside the rectangle.
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base);
    p.fillRect(rect, g);
    p.setPen(base.darker(150));
    if (topEdge)
        p.drawLine(rect.topLeft(), rect.topRight());
    else
        p.drawLine(rect.bottomLeft() - QPointF(0, 0.5), rect.bottomRight() - QPointF(0, 0.5));
}

// Toolbars are asked first because their lists drop a retired button at once, while the widget
// stays a child until it is deleted. The second search finds buttons that sit on other kinds of
// bar.
BarButtonView* barButtonShowing(const BarButtonItem* item, const QWidget* top, bool onScreenOnly)
{
    for (auto* bar : top->findChildren<Toolbar*>())
        if (BarButtonView* b = bar->viewForItem(item); b && (!onScreenOnly || b->isVisible()))
            return b;
    for (auto* b : top->findChildren<BarButtonView*>())
        if (b->item().get() == item && (!onScreenOnly || b->isVisible()))
            return b;
    return nullptr;
}

namespace {

// Measuring and painting both use this font, so a title fits the width computed for it.
QFont buttonTitleFont(const QWidget& button)
{
    QFont f = button.font();
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

} // namespace

// ---------------------------------------------------------------------------------------

BarButtonView::BarButtonView(BarButtonItemRef item, bool backStyle, QWidget* parent)
    : View(Rect(), parent)
    , m_item(std::move(item))
    , m_back(backStyle)
{
    if (View* custom = m_item->customView()) {
        addSubview(custom);
        custom->setFrame(Rect(QPointF(0, 0), custom->frame().size()));
    }
    // The button is the connection's context, so the connection ends with it even if the item
    // lives on.
    connect(m_item.get(), &BarButtonItem::changed, this, [this] { update(); });
}

// The first rule that applies decides: custom view, fixed space, the item's own width, image,
// title. Images and titles get padding and at least 30 points: an image 20 wide gives 32, one 10
// wide gives 30, and a title 40 wide gives 56, or 62 with the back arrow.
double BarButtonView::preferredWidth() const
{
    if (View* custom = m_item->customView())
        return custom->frame().width();
    if (m_item->isFixedSpace())
        return m_item->width();
    if (m_item->width() > 0)
        return m_item->width();
    if (!m_item->image().isNull())
        return std::max(30.0, m_item->image().size().width() + 12);
    return std::max(30.0, QFontMetricsF(buttonTitleFont(*this)).horizontalAdvance(m_item->displayTitle())
                              + (m_back ? 22 : 16));
}

void BarButtonView::retire()
{
    // Detached before the deletion, since a widget deletes its children and the item still refers
    // to this view.
    if (View* custom = m_item->customView())
        custom->setParent(nullptr);
    hide();
    deleteLater();
}

void BarButtonView::drawRect(QPainter& p, const Rect& rect)
{
    if (m_item->customView() || m_item->isFlexibleSpace() || m_item->isFixedSpace())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const bool plain = m_item->style() == BarButtonItemStyle::Plain;
    const QRectF box = rect.adjusted(1, 7, -1, -7);
    // A Done button keeps its blue whatever the tint; the others take a darkened tint, or a
    // grey-blue without one.
    QColor fill = m_item->style() == BarButtonItemStyle::Done ? QColor(0x2f, 0x6b, 0xd6) : m_tint.isValid()
                                                                                          ? m_tint.darker(115)
                                                                                          : QColor(0x50, 0x68, 0x88);
    if (m_pressed)
        fill = fill.darker(130);
    if (!plain || m_back) {
        QPainterPath path;
        // The back shape has its tip at the middle of the left edge, slants over 10 points and
        // rounds only the right corners.
        if (m_back) {
            path.moveTo(box.left(), box.center().y());
            path.lineTo(box.left() + 10, box.top());
            path.lineTo(box.right() - 4, box.top());
            path.quadTo(box.topRight(), box.topRight() + QPointF(0, 4));
            path.lineTo(box.bottomRight() - QPointF(0, 4));
            path.quadTo(box.bottomRight(), box.bottomRight() - QPointF(4, 0));
            path.lineTo(box.left() + 10, box.bottom());
            path.closeSubpath();
        } else {
            path.addRoundedRect(box, 5, 5);
        }
        p.fillPath(path, fill);
        p.setPen(fill.darker(140));
        p.drawPath(path);
    }
    p.setPen(m_item->isEnabled() ? Qt::white : QColor(255, 255, 255, 110));
    if (!m_item->image().isNull()) {
        // Drawn at the image's own size around the button's centre; the bitmap is scaled to that.
        // An image replaces the title.
        const QImage img = m_item->image().uprightBitmap();
        const QSizeF s = m_item->image().size();
        p.drawImage(QRectF(rect.center() - QPointF(s.width() / 2, s.height() / 2), s), img);
        return;
    }
    p.setFont(buttonTitleFont(*this));
    // Cutting 8 points off the left moves a back title's centre 4 points right, away from the tip.
    p.drawText(m_back ? box.adjusted(8, 0, 0, 0) : box, Qt::AlignCenter, m_item->displayTitle());
}

// A disabled item never becomes pressed, so the release that follows does nothing either.
void BarButtonView::mousePressEvent(QMouseEvent*)
{
    if (!m_item->isEnabled())
        return;
    m_pressed = true;
    update();
}

void BarButtonView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release here even when the pointer has left the button; letting go outside
    // cancels the tap.
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && inside) {
        // The action may rebuild the bar and delete this button: hold the item, not the view.
        BarButtonItemRef item = m_item;
        item->trigger();
    }
}

// ---------------------------------------------------------------------------------------

Toolbar::Toolbar(const Rect& frame, QWidget* parent)
    : View(frame, parent)
{
}

void Toolbar::setItems(const QList<BarButtonItemRef>& items, bool)
{
    m_items = items;
    rebuild();
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_style = style;
    update();
}

void Toolbar::setTintColor(const QColor& tint)
{
    m_tint = tint;
    // Each button paints from its own copy of the tint; rebuild() hands the current one to new
    // buttons.
    for (auto* b : m_buttons)
        b->setTint(tint);
    update();
}

BarButtonView* Toolbar::viewForItem(const BarButtonItem* item) const
{
    for (BarButtonView* b : m_buttons)
        if (b->item().get() == item)
            return b;
    return nullptr;
}

void Toolbar::rebuild()
{
    // The old buttons must go first: a custom view used again is let go here and then adopted by
    // its new button. In the other order, retire() would pull it out of the new one.
    for (BarButtonView* b : m_buttons)
        b->retire();
    m_buttons.clear();
    for (const auto& item : m_items) {
        auto* b = new BarButtonView(item, false, this);
        b->setTint(m_tint);
        b->show();
        m_buttons.append(b);
    }
    layoutSubviews();
}

void Toolbar::layoutSubviews()
{
    // Fixed items take their width, with a gap between neighbours (a flexible space between
    // them included); flexible spaces share what is left. A crowded bar narrows its gaps first.
    const double margin = 6;
    double gap = 8;
    double fixedWidth = 0;
    int fixed = 0, flexible = 0;
    for (BarButtonView* b : m_buttons) {
        if (b->item()->isFlexibleSpace()) {
            ++flexible;
        } else {
            ++fixed;
            fixedWidth += b->preferredWidth();
        }
    }
    // Fixed spaces count as fixed items too. With 320 points and items of 60 and 80 around a
    // flexible space, room is 320 - 12 - 140 = 168, the gap stays 8 and the space gets 160.
    const int gaps = std::max(0, fixed - 1);
    const double room = frame().width() - 2 * margin - fixedWidth;
    // Three items totalling 300 in 320 leave room 8 for two gaps, so each becomes 4. With negative
    // room the gap is 0 and the items keep their widths.
    if (gaps > 0 && room < gap * gaps)
        gap = std::max(0.0, room / gaps);
    // Goes to the flexible spaces, or centres a lone item; several items without a flexible space
    // start at the left margin.
    const double spare = std::max(0.0, room - gap * gaps);
    const double flex = flexible ? spare / flexible : 0;
    // With no flexible space the items sit centred, as the platform does for a single item.
    double x = margin + (flexible == 0 && m_buttons.size() == 1 ? spare / 2 : 0);
    bool afterFixed = false;
    for (BarButtonView* b : m_buttons) {
        if (b->item()->isFlexibleSpace()) {
            b->setFrame(Rect(x, 0, flex, frame().height()));
            x += flex;
            continue;
        }
        // The flag stays set across a flexible space, so the gap counted for two fixed items is
        // added once, before the second.
        if (afterFixed)
            x += gap;
        const double w = b->preferredWidth();
        // A custom view keeps its height and is centred: 30 in a bar of 44 starts at 7. Other
        // buttons fill the bar's height, so the tap area is taller than the drawn box.
        const double h = b->item()->customView() ? b->item()->customView()->frame().height() : frame().height();
        b->setFrame(Rect(x, (frame().height() - h) / 2, w, h));
        x += w;
        afterFixed = true;
    }
}

void Toolbar::drawRect(QPainter& p, const Rect& rect) { drawBarBackground(p, rect, m_style, m_tint, true); }

} // namespace ui
