/*
 * Paints a still picture, its highlighted variant or a running cycle of frames, placed by the
 * view's content mode. The picture setters turn each image upright as it arrives and keep it in
 * the private state, from which drawRect later picks one. A timer steps the frame index and asks
 * for a repaint, and whether it is active is what counts as animating. Frames have to be set
 * before startAnimating, which does nothing without them.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace ui {

Rect contentRectForMode(ViewContentMode mode, const Size& imageSize, const Rect& bounds)
{
    const double iw = imageSize.width();
    const double ih = imageSize.height();
    // Keeps the divisions below from dividing by zero; the result is an empty rectangle.
    if (iw <= 0 || ih <= 0)
        return Rect();
    switch (mode) {
    case ViewContentMode::ScaleToFill: return bounds;
    case ViewContentMode::ScaleAspectFit:
    case ViewContentMode::ScaleAspectFill: {
        const double sx = bounds.width() / iw;
        const double sy = bounds.height() / ih;
        const double s = mode == ViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const Size size(iw * s, ih * s);
        return Rect(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    case ViewContentMode::Center:
        return Rect(bounds.center() - QPointF(iw / 2, ih / 2), imageSize);
    case ViewContentMode::TopLeft: return Rect(bounds.topLeft(), imageSize);
    }
    return bounds;
}

namespace {

// The upright bitmap is made once per image, not on every paint.
struct Picture {
    graphics::Image image;
    QImage upright;

    void set(const graphics::Image& i)
    {
        image = i;
        upright = i.isNull() ? QImage() : i.uprightBitmap();
    }
};

} // namespace

struct ImageView::Private {
    Picture image;
    Picture highlighted;
    bool isHighlighted = false;
    QList<Picture> frames;
    double animationDuration = 0;
    int repeatCount = 0;
    QTimer* timer = nullptr;
    int frame = 0;
    int cycles = 0;

    double frameSeconds() const
    {
        if (frames.isEmpty())
            return 0;
        // Without a duration, 12 frames last 12 / 30 = 0.4 seconds, about 0.033 each; a duration
        // of 1 over 4 frames gives 0.25 each.
        const double total = animationDuration > 0 ? animationDuration : frames.size() / 30.0;
        return total / frames.size();
    }
};

ImageView::ImageView(const Rect& frame, QWidget* parent)
    : View(frame, parent)
    , d(std::make_unique<Private>())
{
    setUserInteractionEnabled(false);
    d->timer = new QTimer(this);
    connect(d->timer, &QTimer::timeout, this, [this] {
        if (d->frames.isEmpty()) {
            stopAnimating();
            return;
        }
        if (++d->frame >= d->frames.size()) {
            d->frame = 0;
            // Cycles are counted only under a limit. With 3 frames and a repeat count of 2, the
            // sixth tick brings the counter to 2 and stops the timer.
            if (d->repeatCount > 0 && ++d->cycles >= d->repeatCount) {
                stopAnimating();
                return;
            }
        }
        update();
    });
}

// Delegates first, so that the private state and its timer exist when setImage runs.
ImageView::ImageView(const graphics::Image& image, QWidget* parent)
    : ImageView(Rect(QPointF(0, 0), image.size()), parent)
{
    setImage(image);
}

ImageView::~ImageView() = default;

graphics::Image ImageView::image() const { return d->image.image; }

void ImageView::setImage(const graphics::Image& image)
{
    d->image.set(image);
    update();
}

graphics::Image ImageView::highlightedImage() const { return d->highlighted.image; }

void ImageView::setHighlightedImage(const graphics::Image& image)
{
    d->highlighted.set(image);
    update();
}

bool ImageView::isHighlighted() const { return d->isHighlighted; }

void ImageView::setHighlighted(bool highlighted)
{
    d->isHighlighted = highlighted;
    update();
}

QList<graphics::Image> ImageView::animationImages() const
{
    QList<graphics::Image> images;
    for (const auto& p : d->frames)
        images.append(p.image);
    return images;
}

// A running timer is started afresh because its interval depends on the number of frames; cycles
// already counted stay counted.
void ImageView::setAnimationImages(const QList<graphics::Image>& images)
{
    d->frames.clear();
    for (const auto& image : images) {
        Picture p;
        p.set(image);
        d->frames.append(p);
    }
    d->frame = 0;
    if (d->frames.isEmpty())
        stopAnimating();
    else if (isAnimating())
        d->timer->start(std::max(1, int(std::lround(d->frameSeconds() * 1000))));
    update();
}

double ImageView::animationDuration() const { return d->animationDuration; }
// A running timer keeps its interval until startAnimating or setAnimationImages starts it again.
void ImageView::setAnimationDuration(double seconds) { d->animationDuration = std::max(0.0, seconds); }
int ImageView::animationRepeatCount() const { return d->repeatCount; }
void ImageView::setAnimationRepeatCount(int count) { d->repeatCount = std::max(0, count); }

void ImageView::startAnimating()
{
    if (d->frames.isEmpty())
        return;
    d->frame = 0;
    d->cycles = 0;
    // At least 1 ms, as a QTimer with an interval of 0 fires whenever the event loop is idle.
    d->timer->start(std::max(1, int(std::lround(d->frameSeconds() * 1000))));
    update();
}

void ImageView::stopAnimating()
{
    d->timer->stop();
    d->frame = 0;
    update();
}

bool ImageView::isAnimating() const { return d->timer->isActive(); }

Size ImageView::sizeThatFits(const Size&) const
{
    return d->image.image.isNull() ? Size(0, 0) : d->image.image.size();
}

void ImageView::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    const Picture* picture = &d->image;
    // A running animation wins over the highlight, and a highlight with no picture of its own
    // falls back to the plain image.
    if (isAnimating() && d->frame < d->frames.size())
        picture = &d->frames.at(d->frame);
    else if (d->isHighlighted && !d->highlighted.upright.isNull())
        picture = &d->highlighted;
    if (picture->upright.isNull())
        return;
    const Rect target = contentRectForMode(contentMode(), picture->image.size(), rect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture->upright);
}

} // namespace ui
