/*
 * Declares the bar view that shows a title or title view between at most two buttons. It knows
 * nothing of the stack of screens: its owner passes items to showItems and hears of the back
 * button through onBack.
 */
#pragma once
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace ui {

class Label;

class NavigationBar : public View {
    Q_OBJECT
public:
    explicit NavigationBar(const Rect& frame = Rect(), QWidget* parent = nullptr);

    BarStyle barStyle() const { return m_style; }
    void setBarStyle(BarStyle style);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& tint);
    bool isTranslucent() const { return m_style == BarStyle::BlackTranslucent; }

    // Shows `top`, with a back button to `back` when there is one to go back to.
    void showItems(NavigationItem* top, NavigationItem* back);
    // Runs when the back button is used; while it is empty the press does nothing.
    std::function<void()> onBack;

    QString displayedTitle() const;
    BarButtonView* backButton() const { return m_backButton; }
    BarButtonView* leftButton() const { return m_leftButton; }
    BarButtonView* rightButton() const { return m_rightButton; }

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    void rebuild();
    BarStyle m_style = BarStyle::Default;
    QColor m_tint;
    // Items can be destroyed while the bar still refers to them; the pointer then reads as null
    // and displayedTitle gives an empty string.
    QPointer<NavigationItem> m_top;
    QPointer<NavigationItem> m_back;
    // Null while the bar has no such button.
    BarButtonView* m_backButton = nullptr;
    BarButtonView* m_leftButton = nullptr;
    BarButtonView* m_rightButton = nullptr;
    QPointer<View> m_titleView;
    QMetaObject::Connection m_topConnection;
};

} // namespace ui
