#pragma once
// A bar that fills from left to right as work advances.
#include "platform/ui/View.h"

namespace ui {

enum class ProgressViewStyle { Default = 0, Bar = 1 };

class ProgressView : public View {
    Q_OBJECT
public:
    // Sized for the style: 9 points high by default, 11 for the toolbar style.
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default, QWidget* parent = nullptr);
    explicit ProgressView(const Rect& frame, QWidget* parent = nullptr);

    ProgressViewStyle progressViewStyle() const { return m_style; }
    void setProgressViewStyle(ProgressViewStyle style);
    // From 0 to 1; values outside are pinned to the nearer end.
    float progress() const { return m_progress; }
    void setProgress(float progress);

    Size sizeThatFits(const Size& size) const override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    ProgressViewStyle m_style = ProgressViewStyle::Default;
    float m_progress = 0;
};

} // namespace ui
