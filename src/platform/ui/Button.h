#pragma once
// A tappable button with a title and pictures per state; a tap that ends inside it sends
// ControlEventTouchUpInside to its targets.
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <memory>

namespace ui {

class ImageView;
class Label;

enum class ButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

// States combine as bits; what is not set for a state falls back to the normal state's.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

class Button : public Control {
    Q_OBJECT
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~Button() override;

    // The caller adds the button to a view, which then owns it. The icon types come at their
    // own size.
    static std::unique_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const;

    void setTitle(const QString& title, unsigned state);
    QString titleForState(unsigned state) const;
    void setTitleColor(const QColor& colour, unsigned state);
    QColor titleColorForState(unsigned state) const;
    void setImage(const graphics::Image& image, unsigned state);
    graphics::Image imageForState(unsigned state) const;
    // Drawn stretched over the whole button, under the image and the title.
    void setBackgroundImage(const graphics::Image& image, unsigned state);
    graphics::Image backgroundImageForState(unsigned state) const;

    // What the present state shows.
    unsigned state() const;
    QString currentTitle() const;
    graphics::Image currentImage() const;

    Label* titleLabel() const;
    ImageView* imageView() const;

    // Without a picture of their own, a pressed button's image darkens and a disabled one's fades.
    bool adjustsImageWhenHighlighted() const;
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const;
    void setAdjustsImageWhenDisabled(bool adjusts);

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    Size sizeThatFits(const Size& size) const override;

protected:
    void changeEvent(QEvent* event) override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const QList<Touch>& touches) override;
    void touchesMoved(const QList<Touch>& touches) override;
    void touchesEnded(const QList<Touch>& touches) override;
    void touchesCancelled(const QList<Touch>& touches) override;

private:
    void refresh();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
