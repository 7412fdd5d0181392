/*
 * Paints a title bar for a pair of navigation items and keeps its button widgets in step with
 * them. showItems stores the pair and subscribes to the top item; a change it signals, like
 * showItems itself, runs rebuild, which retires the old buttons, makes new ones, adopts the title
 * view and lays them out. drawRect then fits the title text between the button frames that
 * layoutSubviews set, so layout has to come before painting.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/foundation/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <utility>

namespace ui {

NavigationBar::NavigationBar(const Rect& frame, QWidget* parent)
    : View(frame, parent)
{
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_style = style;
    update();
}

void NavigationBar::setTintColor(const QColor& tint)
{
    m_tint = tint;
    for (BarButtonView* b : {m_backButton, m_leftButton, m_rightButton})
        if (b)
            b->setTint(tint);
    update();
}

void NavigationBar::showItems(NavigationItem* top, NavigationItem* back)
{
    // Otherwise the previous top item would go on triggering rebuilds after it left the bar.
    if (m_topConnection)
        disconnect(m_topConnection);
    m_top = top;
    m_back = back;
    if (top)
        m_topConnection = connect(top, &NavigationItem::changed, this, [this] { rebuild(); });
    rebuild();
}

QString NavigationBar::displayedTitle() const { return m_top ? m_top->title() : QString(); }

void NavigationBar::rebuild()
{
    // The member is nulled before its button retires, so the rest of the rebuild never sees a
    // button that is on its way out.
    for (BarButtonView** b : {&m_backButton, &m_leftButton, &m_rightButton})
        if (*b)
            std::exchange(*b, nullptr)->retire();
    // The old title view is hidden only while it is still a child of this bar and is not about to
    // be shown again; one that moved to another parent is left alone.
    if (m_titleView && m_titleView->parentWidget() == this && (!m_top || m_top->titleView() != m_titleView))
        m_titleView->hide();
    m_titleView = nullptr;
    if (!m_top) {
        update();
        return;
    }
    const auto makeButton = [this](BarButtonItemRef item, bool back) {
        auto* b = new BarButtonView(std::move(item), back, this);
        b->setTint(m_tint);
        b->show();
        return b;
    };
    // A left item takes the place of the back button, so the two are never both made.
    if (m_top->leftBarButtonItem()) {
        m_leftButton = makeButton(m_top->leftBarButtonItem(), false);
    } else if (m_back && !m_top->hidesBackButton()) {
        BarButtonItemRef backItem = m_back->backBarButtonItem();
        if (!backItem) {
            const QString title = m_back->title().isEmpty() ? foundation::localizedString(QStringLiteral("Back"))
                                                            : m_back->title();
            backItem = BarButtonItem::withTitle(title, BarButtonItemStyle::Bordered, nullptr, {});
        }
        m_backButton = makeButton(backItem, true);
        // The back button always goes back; an item's own action is not what it does here.
        m_backButton->item()->setAction(this, [this](BarButtonItem&) {
            if (onBack)
                onBack();
        });
    }
    if (m_top->rightBarButtonItem())
        m_rightButton = makeButton(m_top->rightBarButtonItem(), false);
    if (View* tv = m_top->titleView()) {
        m_titleView = tv;
        addSubview(tv);
        tv->show();
    }
    layoutSubviews();
    update();
}

void NavigationBar::layoutSubviews()
{
    const double h = frame().height();
    double left = 5, right = frame().width() - 5;
    for (BarButtonView* b : {m_backButton, m_leftButton}) {
        if (!b)
            continue;
        // A button gets at most a third of the bar: in a bar 320 wide, one that prefers 150 gets
        // about 106.7.
        const double w = std::min(b->preferredWidth(), frame().width() / 3);
        b->setFrame(Rect(left, 0, w, h));
        left += w + 5;
    }
    if (m_rightButton) {
        const double w = std::min(m_rightButton->preferredWidth(), frame().width() / 3);
        m_rightButton->setFrame(Rect(right - w, 0, w, h));
        right -= w + 5;
    }
    if (m_titleView) {
        const Size s = m_titleView->frame().size();
        // Centred on the bar, then pushed clear of the buttons. With a bar 320 wide, a view 200
        // wide, left at 100 and right at 315, the centred x of 60 becomes 100. The inner max keeps
        // the upper bound from dropping below the lower one when the view is wider than the gap;
        // the left edge wins then.
        const double x = std::clamp(frame().width() / 2 - s.width() / 2, left, std::max(left, right - s.width()));
        m_titleView->setFrame(Rect(x, (h - s.height()) / 2, s.width(), s.height()));
    }
}

void NavigationBar::drawRect(QPainter& p, const Rect& rect)
{
    drawBarBackground(p, rect, m_style, m_tint, false);
    if (!m_top || m_titleView)
        return;
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    // Centred on the bar, but never under the buttons.
    double left = 8, right = rect.width() - 8;
    for (BarButtonView* b : {m_backButton, m_leftButton})
        if (b)
            left = std::max(left, b->frame().right() + 6);
    if (m_rightButton)
        right = std::min(right, m_rightButton->frame().left() - 6);
    const QString text = QFontMetricsF(f).elidedText(m_top->title(), Qt::ElideRight, std::max(0.0, right - left));
    const double w = QFontMetricsF(f).horizontalAdvance(text);
    double x = rect.width() / 2 - w / 2;
    x = std::clamp(x, left, std::max(left, right - w));
    // A dark copy one pixel higher goes down first, so the white text over it looks engraved.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(x, -1, w + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 0, w + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace ui
