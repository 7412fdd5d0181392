#include "preview/VerticalSlider.h"

#include <algorithm>

void VerticalSlider::setValue(float value, bool /*animated*/)
{
    m_value = value;
}

void VerticalSlider::touchesBegan(const QList<ui::Touch>& touches)
{
    follow(touches);
}

void VerticalSlider::touchesMoved(const QList<ui::Touch>& touches)
{
    follow(touches);
}

void VerticalSlider::follow(const QList<ui::Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const double width = frame().size().width();
    // A control squeezed to no width has no place along it to tell; it reads as its start.
    const double x = std::clamp(touches.first().location.x(), 0.0, std::max(width, 0.0));
    m_value = width > 0 ? float(x / width) : 0.0f;
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}
