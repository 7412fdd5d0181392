#pragma once
// The colour picker's brightness bar: white at its left end, the colour in the middle, black
// at its right end.
#include "platform/ui/View.h"

#include <QColor>
#include <QLinearGradient>

class GradientView : public ui::View {
    Q_OBJECT
public:
    explicit GradientView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);

    QColor theColor() const { return m_theColor; }
    // Keeps the colour; the bar shows it after the next setupGradient.
    void setTheColor(const QColor& colour) { m_theColor = colour; }
    // Rebuilds the gradient from the colour's red, green and blue, opaque.
    void setupGradient();
    const QLinearGradient& gradient() const { return m_gradient; }

protected:
    void drawRect(QPainter& painter, const ui::Rect& rect) override;

private:
    QColor m_theColor = Qt::yellow;
    QLinearGradient m_gradient;
};
