#pragma once
// The bars: the navigation bar at the top of a navigation controller and the toolbar at the
// bottom. Both draw their items as buttons that run the item's action on a tap.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <QList>

namespace ui {

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

// One item on a bar; a custom view item shows its own view instead.
class BarButtonView : public View {
    Q_OBJECT
public:
    BarButtonView(BarButtonItemRef item, bool backStyle, QWidget* parent);
    BarButtonItemRef item() const { return m_item; }
    double preferredWidth() const;
    void setTint(const QColor& tint) { m_tint = tint; update(); }
    // Takes the button off its bar: hidden now, deleted on a later turn (its own tap may be
    // what led here); a custom view goes back to its item.
    void retire();

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BarButtonItemRef m_item;
    bool m_back;
    bool m_pressed = false;
    QColor m_tint;
};

class Toolbar : public View {
    Q_OBJECT
public:
    explicit Toolbar(const Rect& frame = Rect(), QWidget* parent = nullptr);

    QList<BarButtonItemRef> items() const { return m_items; }
    void setItems(const QList<BarButtonItemRef>& items, bool animated = false);
    BarStyle barStyle() const { return m_style; }
    void setBarStyle(BarStyle style);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& tint);
    bool isTranslucent() const { return m_style == BarStyle::BlackTranslucent; }

    // The button shown for an item, for screens that anchor a sheet or popover on it.
    BarButtonView* viewForItem(const BarButtonItem* item) const;

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    void rebuild();
    QList<BarButtonItemRef> m_items;
    QList<BarButtonView*> m_buttons;
    BarStyle m_style = BarStyle::Default;
    QColor m_tint;
};

// The button showing `item` on a bar inside `top` (a toolbar's own buttons first), or nullptr;
// with `onScreenOnly`, only a visible one.
BarButtonView* barButtonShowing(const BarButtonItem* item, const QWidget* top, bool onScreenOnly);

// Bar colours shared by the navigation bar and the toolbar.
QColor barBaseColour(BarStyle style, const QColor& tint);
void drawBarBackground(QPainter& painter, const Rect& rect, BarStyle style, const QColor& tint, bool topEdge);

} // namespace ui
