#pragma once
// A picture on the screen, drawn the right way up and fitted as the view's content mode says;
// or a cycle of pictures, as the recorder's reels turn.
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <QList>
#include <memory>

namespace ui {

class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(const Rect& frame = Rect(), QWidget* parent = nullptr);
    // Takes the image's size in points as its frame.
    explicit ImageView(const graphics::Image& image, QWidget* parent = nullptr);
    ~ImageView() override;

    graphics::Image image() const;
    void setImage(const graphics::Image& image);
    graphics::Image highlightedImage() const;
    void setHighlightedImage(const graphics::Image& image);
    bool isHighlighted() const;
    void setHighlighted(bool highlighted);

    // The frames shown in turn while animating; the plain image shows otherwise.
    QList<graphics::Image> animationImages() const;
    void setAnimationImages(const QList<graphics::Image>& images);
    // Seconds per cycle; 0 means a thirtieth of a second per frame.
    double animationDuration() const;
    void setAnimationDuration(double seconds);
    // 0 repeats without end.
    int animationRepeatCount() const;
    void setAnimationRepeatCount(int count);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

    Size sizeThatFits(const Size& size) const override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Where a picture of `imageSize` lands inside `bounds` under a content mode.
Rect contentRectForMode(ViewContentMode mode, const Size& imageSize, const Rect& bounds);

} // namespace ui
