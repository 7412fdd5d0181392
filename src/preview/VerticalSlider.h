#pragma once
// A bare control whose value, 0 to 1, is where along its width it was last touched; it draws
// nothing, so it is laid over whatever should show the position.
#include "platform/ui/Control.h"

class VerticalSlider : public ui::Control {
    Q_OBJECT
public:
    using ui::Control::Control;

    float value() const { return m_value; }
    // Stores only: nothing is redrawn and no event is sent; `animated` is there for callers
    // that pass it.
    void setValue(float value, bool animated = false);

protected:
    void touchesBegan(const QList<ui::Touch>& touches) override;
    void touchesMoved(const QList<ui::Touch>& touches) override;

private:
    void follow(const QList<ui::Touch>& touches);

    float m_value = 0;
};
