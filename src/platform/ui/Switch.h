#pragma once
// The on/off switch; a tap flips it and sends ControlEventValueChanged.
#include "platform/ui/Control.h"

#include <memory>

namespace ui {

class Switch : public Control {
    Q_OBJECT
public:
    // The switch has one size (94 by 27 points); the frame's size is ignored.
    explicit Switch(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~Switch() override;

    bool isOn() const;
    // Sends no event: only the person's touch does.
    void setOn(bool on, bool animated = false);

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
