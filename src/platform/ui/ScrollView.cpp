/*
 * Scrolls content by moving the view's bounds origin, and zooms it by resizing one subview that
 * the delegate names. Mouse events become press, move and release steps, and wheel events become a
 * target offset or a zoom. A Scroller holds the offset, content size and limits, and its callback,
 * applyOffset, moves the bounds, shows the scroll bars and tells the delegate. Zoom steps resize
 * the subview first and then go through applyOffset too. Delegate calls may destroy the view, so
 * several paths hold a QPointer to it and stop when it turns null.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Scroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace ui {

namespace {

constexpr double kDragSlop = 4;
constexpr int kZoomAnimationMs = 300;
constexpr double kIndicatorThickness = 3;
constexpr int kIndicatorShowMs = 600;

// The scroll bars drawn over the content while it moves; a plain widget, so it is no subview.
class Indicators : public QWidget {
public:
    // The widget covers the whole visible area, so it must let mouse events through; otherwise it
    // would take the presses meant for the content under it.
    explicit Indicators(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    Rect horizontal;
    Rect vertical;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        for (const Rect& r : {horizontal, vertical})
            if (!r.isEmpty())
                p.drawRoundedRect(r, kIndicatorThickness / 2, kIndicatorThickness / 2);
    }
};

// With limits 0 and 100, a value of 120 gives 110 and -30 gives -15; values between the limits
// come back unchanged.
double rubberBand(double value, double low, double high)
{
    // Past an edge the content follows the pointer at half its speed.
    if (value < low)
        return low - (low - value) / 2;
    if (value > high)
        return high + (value - high) / 2;
    return value;
}

} // namespace

// State and gesture logic behind the view. The scroller's callback captures this object's address,
// so it must stay where it was allocated.
struct ScrollView::Private {
    explicit Private(ScrollView* view)
        : q(view)
        , scroller(*view, [this](const Point& p) { applyOffset(p); })
    {
    }

    ScrollView* q;
    Scroller scroller;
    ScrollViewDelegate* delegate = nullptr;
    bool pagingEnabled = false;
    bool bounces = true;
    bool bouncesZoom = true;
    bool showsHorizontal = true;
    bool showsVertical = true;
    // The factor already contained in the zooming view's frame. applyZoom divides by it to get the
    // unzoomed size back, so the two must change together.
    double zoom = 1;
    double minimumZoom = 1;
    double maximumZoom = 1;

    // Pressed means the button is down; dragging starts only once the pointer has moved past the
    // slop.
    bool pressed = false;
    bool dragging = false;
    bool decelerating = false;
    // A drag is measured from the press point and the offset at that moment, not step by step, so
    // halved or clamped moves past an edge do not add up to a drift.
    QPointF pressAt;
    Point pressOffset;
    // Wheel angle not yet spent on a page turn, kept between events while paging; it stays below
    // 120 in either direction.
    int wheelRemainder = 0;
    Indicators* indicators = nullptr;
    QTimer* indicatorTimer = nullptr;

    Point offset() const { return scroller.offset(); }
    Size visible() const { return q->frame().size(); }

    void applyOffset(const Point& p)
    {
        // Without this check, a call that moves nothing would still flash the scroll bars and
        // report a scroll to the delegate.
        if (p == offset())
            return;
        q->setBoundsOrigin(p);
        showIndicators();
        q->setNeedsLayout();
        if (delegate)
            delegate->scrollViewDidScroll(*q);
    }

    // The delegate is asked anew each time. A view that is not a direct subview counts as none,
    // since the zoom arithmetic takes its frame to be in this view's coordinates.
    View* zoomingView() const
    {
        View* v = delegate ? delegate->viewForZoomingInScrollView(*q) : nullptr;
        return v && v->superview() == q ? v : nullptr;
    }

    // Scales the zooming view and keeps `anchor` (a point of the view, unzoomed) at `onScreen`
    // (a point of the visible area, from its top-left corner).
    void applyZoom(View* view, double scale, const Point& anchor, const Point& onScreen)
    {
        const Rect f = view->frame();
        // This must come before the zoom field changes: a 200 x 100 frame at zoom 2 gives 100 x
        // 50, which at scale 3 becomes 300 x 150.
        const Size unzoomed = zoom > 0 ? f.size() / zoom : f.size();
        zoom = scale;
        view->setFrame(Rect(f.topLeft(), unzoomed * scale));
        scroller.setContentSize(view->frame().size());
        // With the view at (0, 0), anchor (50, 25), scale 3 and onScreen (100, 50), the offset
        // becomes (50, 25). The clamp that follows wins over the anchor, so near an edge the
        // anchor can land elsewhere. The content size is set first so that the clamp uses the new
        // extent.
        const Point target = f.topLeft() + anchor * scale - onScreen;
        applyOffset(scroller.clamped(target));
        q->setNeedsLayout();
        if (delegate)
            delegate->scrollViewDidZoom(*q);
    }

    // Runs a zoom to `scale` that brings `anchor` of the view to `onScreen`; animated, the scale
    // and the anchor's place move together.
    void zoomTo(double scale, const Point& anchor, const Point& onScreen, bool animated, bool tellEnd)
    {
        View* view = zoomingView();
        if (!view)
            return;
        // std::clamp needs its low bound not above its high one, so a maximum set below the
        // minimum is treated as equal to it. With both at their default of 1 the scale stays 1.
        scale = std::clamp(scale, minimumZoom, std::max(minimumZoom, maximumZoom));
        scroller.stop();
        // The zooming view is looked up again at the end, because the delegate's answer may have
        // changed during the animation; the delegate can therefore receive null.
        const auto finish = [this, tellEnd] {
            View* v = zoomingView();
            if (tellEnd && delegate)
                delegate->scrollViewDidEndZooming(*q, v, zoom);
        };
        // An unanimated zoom sends no end message from here; the wheel handler, which zooms this
        // way, sends its own.
        if (!animated || View::animationsInstant()) {
            applyZoom(view, scale, anchor, onScreen);
            if (animated)
                finish();
            return;
        }
        if (delegate)
            delegate->scrollViewWillBeginZooming(*q, view);
        // Where the anchor is on screen now, so that it glides to its place.
        const Point startScreen = view->frame().topLeft() + anchor * zoom - offset();
        const double startScale = zoom;
        auto* anim = new QVariantAnimation(q);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(kZoomAnimationMs);
        anim->setEasingCurve(QEasingCurve::InOutQuad);
        // The view can be deleted while the animation runs; the remaining steps then do nothing.
        QPointer<View> target = view;
        QObject::connect(anim, &QVariantAnimation::valueChanged, q, [=, this](const QVariant& v) {
            if (!target)
                return;
            const double t = v.toDouble();
            applyZoom(target, startScale + (scale - startScale) * t, anchor, startScreen + (onScreen - startScreen) * t);
        });
        QObject::connect(anim, &QVariantAnimation::finished, q, finish);
        scroller.run(anim);
    }

    // Works out both bars from the offset and shows them, or hides the overlay if neither axis has
    // more content than fits.
    void showIndicators()
    {
        const Size v = visible();
        const Point o = offset();
        const Size contentSize = scroller.contentSize();
        Rect horizontal, vertical;
        if (showsVertical && contentSize.height() > v.height() && v.height() > 0) {
            // The bar's share of the height equals the visible share of the content, but at least
            // 6 points. With 100 visible of 400 the length is 25, and at offset 150 of a range of
            // 300 its top is at 37.5. Clamping the fraction keeps the bar inside the view when the
            // content is pulled past an edge.
            const double length = std::max(2 * kIndicatorThickness, v.height() * v.height() / contentSize.height());
            const double range = contentSize.height() - v.height();
            const double t = std::clamp(o.y() / range, 0.0, 1.0);
            vertical = Rect(v.width() - kIndicatorThickness - 2, (v.height() - length) * t, kIndicatorThickness, length);
        }
        if (showsHorizontal && contentSize.width() > v.width() && v.width() > 0) {
            const double length = std::max(2 * kIndicatorThickness, v.width() * v.width() / contentSize.width());
            const double range = contentSize.width() - v.width();
            const double t = std::clamp(o.x() / range, 0.0, 1.0);
            horizontal = Rect((v.width() - length) * t, v.height() - kIndicatorThickness - 2, length, kIndicatorThickness);
        }
        if (horizontal.isEmpty() && vertical.isEmpty()) {
            indicators->hide();
            return;
        }
        indicators->horizontal = horizontal;
        indicators->vertical = vertical;
        indicators->setGeometry(QRect(QPoint(0, 0), q->size()));
        // Subviews added since the last time would otherwise cover the bars.
        indicators->raise();
        indicators->show();
        indicators->update();
        // Starting the timer again resets it, so the bars stay until 600 ms after the last
        // movement.
        indicatorTimer->start();
    }

    // The offset where a drag comes to rest: inside the content, on a page when paging.
    Point restingOffset(const Point& from) const
    {
        Point p = scroller.clamped(from);
        if (pagingEnabled) {
            const Size page = visible();
            // The nearest page wins: with pages 320 wide, an x of 500 is 1.56 pages and rounds to
            // 640. The second clamp is needed because that can lie beyond the end; if the highest
            // offset is 480, the result is 480.
            if (page.width() > 0)
                p.setX(std::round(p.x() / page.width()) * page.width());
            if (page.height() > 0)
                p.setY(std::round(p.y() / page.height()) * page.height());
            p = scroller.clamped(p);
        }
        return p;
    }

    // Pressing catches content that is still moving: the scroller is stopped before the offset is
    // recorded, so the drag starts from where the content really is.
    void press(const QPointF& at)
    {
        scroller.stop();
        decelerating = false;
        pressed = true;
        dragging = false;
        pressAt = at;
        pressOffset = offset();
    }

    void move(const QPointF& at)
    {
        if (!pressed || !scroller.isEnabled())
            return;
        const QPointF delta = at - pressAt;
        if (!dragging) {
            // Moves shorter than 4 points from the press leave the content still, so a slightly
            // shaky click does not scroll.
            if (std::hypot(delta.x(), delta.y()) < kDragSlop)
                return;
            dragging = true;
            QPointer<ScrollView> self = q;
            if (delegate)
                delegate->scrollViewWillBeginDragging(*q);
            // If the delegate destroyed the view, this object went with it, and no member may be
            // touched any more.
            if (!self)
                return;
        }
        // The offset runs against the pointer: from offset 100, moving the pointer up by 30 gives
        // 130. An axis that does not scroll keeps its present offset.
        Point target = pressOffset - delta;
        const Point low = scroller.minimumOffset();
        const Point high = scroller.maximumOffset();
        target.setX(scroller.scrollsHorizontally() ? (bounces ? rubberBand(target.x(), low.x(), high.x())
                                                     : std::clamp(target.x(), low.x(), high.x()))
                                          : offset().x());
        target.setY(scroller.scrollsVertically() ? (bounces ? rubberBand(target.y(), low.y(), high.y())
                                                   : std::clamp(target.y(), low.y(), high.y()))
                                        : offset().y());
        applyOffset(target);
    }

    void release()
    {
        pressed = false;
        if (!dragging)
            return;
        dragging = false;
        // There is no momentum. The content glides only if it was released past an edge or, when
        // paging, between pages; otherwise it stays where it was let go.
        const Point rest = restingOffset(offset());
        const bool willDecelerate = rest != offset();
        QPointer<ScrollView> self = q;
        if (delegate)
            delegate->scrollViewDidEndDragging(*q, willDecelerate);
        if (!self || !willDecelerate)
            return;
        decelerating = true;
        if (delegate)
            delegate->scrollViewWillBeginDecelerating(*q);
        if (!self)
            return;
        // The callback may run after the view has gone, so it checks the pointer before using any
        // member. The flag is cleared first, so that the delegate already sees isDecelerating() as
        // false.
        scroller.glideTo(rest, [this, self] {
            if (!self)
                return;
            decelerating = false;
            if (delegate)
                delegate->scrollViewDidEndDecelerating(*q);
        });
    }
};

// The scroll bar overlay and its timer are children of the view, so Qt deletes them with it. They
// must exist before the first scroll, because showIndicators uses them unchecked.
ScrollView::ScrollView(const Rect& frame, QWidget* parent)
    : View(frame, parent)
    , d(std::make_unique<Private>(this))
{
    d->indicators = new Indicators(this);
    d->indicatorTimer = new QTimer(this);
    d->indicatorTimer->setSingleShot(true);
    d->indicatorTimer->setInterval(kIndicatorShowMs);
    connect(d->indicatorTimer, &QTimer::timeout, this, [this] {
        // Bars stay up while a drag is held still, though the timer has run out.
        if (!d->dragging)
            d->indicators->hide();
    });
}

ScrollView::~ScrollView() = default;

ScrollViewDelegate* ScrollView::delegate() const { return d->delegate; }
// Kept as a plain pointer and not owned: whoever sets it must clear it before the delegate goes.
void ScrollView::setDelegate(ScrollViewDelegate* delegate) { d->delegate = delegate; }
Size ScrollView::contentSize() const { return d->scroller.contentSize(); }
void ScrollView::setContentSize(const Size& size) { d->scroller.setContentSize(size); }
Point ScrollView::contentOffset() const { return d->offset(); }

// The end message is sent for an animated move only; an unanimated one is reported through
// scrollViewDidScroll alone.
void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    if (!animated) {
        d->scroller.jumpTo(offset);
        return;
    }
    QPointer<ScrollView> self = this;
    d->scroller.glideTo(offset, [this, self] {
        if (self && d->delegate)
            d->delegate->scrollViewDidEndScrollingAnimation(*this);
    });
}

EdgeInsets ScrollView::contentInset() const { return d->scroller.inset(); }
void ScrollView::setContentInset(const EdgeInsets& insets) { d->scroller.setInset(insets); }

// Moves by the least amount that shows the rect. Left and top are checked last, so they win when
// the rect is larger than the view: with 100 visible at offset 0, a rect from 50 to 200 first
// gives 100, then 50.
void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    const Size v = d->visible();
    Point o = d->offset();
    if (rect.right() > o.x() + v.width())
        o.setX(rect.right() - v.width());
    if (rect.left() < o.x())
        o.setX(rect.left());
    if (rect.bottom() > o.y() + v.height())
        o.setY(rect.bottom() - v.height());
    if (rect.top() < o.y())
        o.setY(rect.top());
    setContentOffset(d->scroller.clamped(o), animated);
}

bool ScrollView::isScrollEnabled() const { return d->scroller.isEnabled(); }
void ScrollView::setScrollEnabled(bool enabled) { d->scroller.setEnabled(enabled); }
bool ScrollView::isPagingEnabled() const { return d->pagingEnabled; }
void ScrollView::setPagingEnabled(bool enabled) { d->pagingEnabled = enabled; }
bool ScrollView::bounces() const { return d->bounces; }
void ScrollView::setBounces(bool bounces) { d->bounces = bounces; }
bool ScrollView::bouncesZoom() const { return d->bouncesZoom; }
void ScrollView::setBouncesZoom(bool bounces) { d->bouncesZoom = bounces; }
bool ScrollView::showsHorizontalScrollIndicator() const { return d->showsHorizontal; }
void ScrollView::setShowsHorizontalScrollIndicator(bool shows) { d->showsHorizontal = shows; }
bool ScrollView::showsVerticalScrollIndicator() const { return d->showsVertical; }
void ScrollView::setShowsVerticalScrollIndicator(bool shows) { d->showsVertical = shows; }
bool ScrollView::isDragging() const { return d->dragging; }
bool ScrollView::isDecelerating() const { return d->decelerating; }
double ScrollView::zoomScale() const { return d->zoom; }

void ScrollView::setZoomScale(double scale, bool animated)
{
    View* view = d->zoomingView();
    if (!view)
        return;
    // About the middle of what is shown, in the view's unzoomed coordinates.
    const Size v = d->visible();
    const Point middle(v.width() / 2, v.height() / 2);
    const Point anchor = (d->offset() + middle - view->frame().topLeft()) / d->zoom;
    d->zoomTo(scale, anchor, middle, animated, true);
}

double ScrollView::minimumZoomScale() const { return d->minimumZoom; }
// New limits do not touch the present zoom; they apply from the next zoom on.
void ScrollView::setMinimumZoomScale(double scale) { d->minimumZoom = scale; }
double ScrollView::maximumZoomScale() const { return d->maximumZoom; }
void ScrollView::setMaximumZoomScale(double scale) { d->maximumZoom = scale; }

// The rect is in the zooming view's unzoomed coordinates, since its centre is used as the anchor.
void ScrollView::zoomToRect(const Rect& rect, bool animated)
{
    if (!d->zoomingView() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const Size v = d->visible();
    // The smaller ratio makes the whole rect fit: a 100 x 100 rect in a 300 x 200 view gives 2,
    // not 3. zoomTo then holds the result within the zoom limits.
    const double scale = std::min(v.width() / rect.width(), v.height() / rect.height());
    d->zoomTo(scale, rect.center(), Point(v.width() / 2, v.height() / 2), animated, true);
}

void ScrollView::mousePressEvent(QMouseEvent* event)
{
    d->press(event->position());
    event->accept();
}

// Qt sends the second press of a quick pair as a double click, so without this a drag begun with
// it would not start.
void ScrollView::mouseDoubleClickEvent(QMouseEvent* event)
{
    d->press(event->position());
    event->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent* event)
{
    d->move(event->position());
    event->accept();
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release position is applied as a last move, so the resting place is worked out from
    // where the pointer really ended.
    d->move(event->position());
    d->release();
    event->accept();
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    View* zooming = d->zoomingView();
    if ((event->modifiers() & Qt::ControlModifier) && zooming) {
        // One notch is 120 units and scales by 1.1, so an angle of 240 multiplies the zoom by 1.21
        // and -120 divides it by 1.1.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches == 0)
            return;
        const Point at = event->position();
        // The content point under the pointer, in unzoomed coordinates; passing the pointer's
        // position as its target keeps it there while the scale changes.
        const Point anchor = (d->offset() + at - zooming->frame().topLeft()) / d->zoom;
        QPointer<ScrollView> self = this;
        if (d->delegate)
            d->delegate->scrollViewWillBeginZooming(*this, zooming);
        if (!self)
            return;
        d->zoomTo(d->zoom * std::pow(1.1, notches), anchor, at, false, false);
        if (self && d->delegate)
            d->delegate->scrollViewDidEndZooming(*this, d->zoomingView(), d->zoom);
        event->accept();
        return;
    }
    if (!d->scroller.isEnabled()) {
        event->ignore();
        return;
    }
    QPoint delta = event->angleDelta();
    // Shift swaps the axes, so an ordinary vertical wheel scrolls sideways.
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPoint(delta.y(), delta.x());
    Point target = d->offset();
    if (d->pagingEnabled) {
        // A notch turns one page.
        d->wheelRemainder += delta.y() != 0 ? delta.y() : delta.x();
        // Small steps add up: two events of 80 make 160, which turns one page and keeps 40.
        // Division rounds toward zero and the remainder keeps its sign, so both directions behave
        // alike.
        const int pages = d->wheelRemainder / 120;
        d->wheelRemainder %= 120;
        if (pages == 0) {
            event->accept();
            return;
        }
        const Size page = d->visible();
        // When both axes scroll, pages turn vertically. A positive angle goes back toward the
        // start.
        if (d->scroller.scrollsVertically())
            target.ry() -= pages * page.height();
        else
            target.rx() -= pages * page.width();
        target = d->restingOffset(target);
    } else {
        target -= Scroller::wheelDistance(delta);
        target = d->scroller.clamped(target);
    }
    if (target == d->offset()) {
        // Nothing left to scroll here: the view behind may scroll instead.
        event->ignore();
        return;
    }
    d->scroller.jumpTo(target);
    event->accept();
}

// A hidden overlay needs no resizing here, as showIndicators sets its geometry each time it shows
// it.
void ScrollView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    if (d->indicators->isVisible())
        d->indicators->setGeometry(QRect(QPoint(0, 0), size()));
}

} // namespace ui
