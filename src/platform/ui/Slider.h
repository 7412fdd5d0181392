#pragma once
// A thumb on a track picking a value between a minimum and a maximum; dragging the thumb sends
// ControlEventValueChanged (on every move when continuous, else once on release).
#include "platform/ui/Control.h"

#include <memory>

namespace ui {

class Slider : public Control {
    Q_OBJECT
public:
    // The slider is 23 points high whatever the frame says.
    explicit Slider(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~Slider() override;

    float value() const;
    // Pinned to the range; sends no event.
    void setValue(float value, bool animated = false);
    float minimumValue() const;
    void setMinimumValue(float value);
    float maximumValue() const;
    void setMaximumValue(float value);
    bool isContinuous() const;
    void setContinuous(bool continuous);

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(const Size& size) const override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const QList<Touch>& touches) override;
    void touchesMoved(const QList<Touch>& touches) override;
    void touchesEnded(const QList<Touch>& touches) override;
    void touchesCancelled(const QList<Touch>& touches) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
