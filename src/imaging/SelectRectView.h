#pragma once
// The outline of the editor's selection, drawn over the scroll view through the four handles'
// centres. Transparent apart from its lines, and clicks pass through it to what lies below.
#include "platform/ui/View.h"

class SelectRectView : public ui::View {
    Q_OBJECT
public:
    explicit SelectRectView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);
    ~SelectRectView() override;

    // The corners in the view's own coordinates. Setting them does not redraw: the caller
    // sets all four, then calls setNeedsDisplay().
    ui::Point loc00() const { return m_loc00; }
    ui::Point loc10() const { return m_loc10; }
    ui::Point loc01() const { return m_loc01; }
    ui::Point loc11() const { return m_loc11; }
    void setLoc00(const ui::Point& p) { m_loc00 = p; }
    void setLoc10(const ui::Point& p) { m_loc10 = p; }
    void setLoc01(const ui::Point& p) { m_loc01 = p; }
    void setLoc11(const ui::Point& p) { m_loc11 = p; }

protected:
    void drawRect(QPainter& painter, const ui::Rect& rect) override;

private:
    ui::Point m_loc00, m_loc10, m_loc01, m_loc11;
};
