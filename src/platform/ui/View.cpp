#include "platform/ui/View.h"

#include "platform/foundation/MainThread.h"
#include "platform/graphics/Transition.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

namespace ui {

namespace {

QRect toPixels(const Rect& r)
{
    // Round the edges, not the size, so that adjacent views meet without gaps.
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    const int right = int(std::lround(r.right()));
    const int bottom = int(std::lround(r.bottom()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Animations

struct PendingChange {
    QPointer<View> view;
    enum Kind { Frame, Alpha, Rotation } kind;
    Rect fromFrame, toFrame;
    // The alpha, or the rotation.
    double fromAlpha = 1, toAlpha = 1;
};

struct AnimationBlock {
    QString id;
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::function<void(const QString&, bool)> didStop;
    QList<PendingChange> changes;
    QList<std::pair<QPointer<View>, ViewAnimationTransition>> transitions;
};

class AnimationRunner {
public:
    static QList<AnimationBlock>& stack()
    {
        static QList<AnimationBlock> blocks;
        return blocks;
    }
    static bool& instant()
    {
        static bool value = false;
        return value;
    }
    static AnimationBlock* current() { return stack().isEmpty() ? nullptr : &stack().last(); }

    static bool recordFrame(View* view, const Rect& from, const Rect& to)
    {
        AnimationBlock* block = current();
        if (!block)
            return false;
        for (auto& c : block->changes)
            if (c.view == view && c.kind == PendingChange::Frame) {
                c.toFrame = to;
                return true;
            }
        block->changes.append({view, PendingChange::Frame, from, to});
        return true;
    }

    static bool recordAlpha(View* view, double from, double to) { return recordNumber(view, PendingChange::Alpha, from, to); }

    static bool recordNumber(View* view, PendingChange::Kind kind, double from, double to)
    {
        AnimationBlock* block = current();
        if (!block)
            return false;
        for (auto& c : block->changes)
            if (c.view == view && c.kind == kind) {
                c.toAlpha = to;
                return true;
            }
        PendingChange change{view, kind, Rect(), Rect()};
        change.fromAlpha = from;
        change.toAlpha = to;
        block->changes.append(change);
        return true;
    }

    static QEasingCurve easing(AnimationCurve curve)
    {
        switch (curve) {
        case AnimationCurve::EaseIn: return QEasingCurve::InQuad;
        case AnimationCurve::EaseOut: return QEasingCurve::OutQuad;
        case AnimationCurve::Linear: return QEasingCurve::Linear;
        case AnimationCurve::EaseInOut: break;
        }
        return QEasingCurve::InOutQuad;
    }

    // Runs `fn` on a later turn of the run loop, outside whatever animation or signal is
    // under way now: the caller's code may then delete any view, the animated ones included.
    static void later(std::function<void()> fn, int ms = 0)
    {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn));
    }

    static void applyAtOnce(const QList<PendingChange>& changes)
    {
        for (const auto& c : changes) {
            if (!c.view)
                continue;
            if (c.kind == PendingChange::Frame)
                c.view->applyFrame(c.toFrame);
            else if (c.kind == PendingChange::Rotation)
                c.view->applyRotation(c.toAlpha);
            else
                c.view->applyAlpha(c.toAlpha);
        }
    }

    // The animations of one block in flight; the last to go reports the block's end.
    struct Flight {
        int remaining = 0;
        bool finished = true; // false once a view went before its animation ended
        std::function<void(bool)> finish;
        void ended()
        {
            if (--remaining == 0)
                later([finish = finish, finished = finished] { finish(finished); });
        }
    };

    // The animation that moves `c`'s view. It belongs to no view: a view that goes stops it,
    // and it is deleted on a later turn, so neither the view's deletion nor a completion that
    // deletes the view ever deletes an animation that is still running its own code.
    static QVariantAnimation* animationFor(const PendingChange& c, const AnimationBlock& block,
                                           const std::shared_ptr<Flight>& flight)
    {
        auto* anim = new QVariantAnimation(QCoreApplication::instance());
        anim->setDuration(int(block.duration * 1000));
        anim->setEasingCurve(easing(block.curve));
        const QPointer<View> view = c.view;
        if (c.kind == PendingChange::Frame) {
            anim->setStartValue(c.fromFrame);
            anim->setEndValue(c.toFrame);
            QObject::connect(anim, &QVariantAnimation::valueChanged, view,
                             [view](const QVariant& v) { view->applyFrame(v.toRectF()); });
        } else {
            anim->setStartValue(c.fromAlpha);
            anim->setEndValue(c.toAlpha);
            const bool rotation = c.kind == PendingChange::Rotation;
            QObject::connect(anim, &QVariantAnimation::valueChanged, view, [view, rotation](const QVariant& v) {
                if (rotation)
                    view->applyRotation(v.toDouble());
                else
                    view->applyAlpha(v.toDouble());
            });
        }
        // Ends once: when it reaches its end value, or when its view goes first.
        const auto end = [flight, over = std::make_shared<bool>(false)](bool reached) {
            if (std::exchange(*over, true))
                return;
            flight->finished = flight->finished && reached;
            flight->ended();
        };
        QObject::connect(anim, &QAbstractAnimation::finished, anim, [anim, end] {
            end(true);
            anim->deleteLater();
        });
        QObject::connect(view, &QObject::destroyed, anim, [anim, end] {
            end(false);
            anim->stop();
            anim->deleteLater();
        });
        return anim;
    }

    static void run(AnimationBlock block)
    {
        const auto finish = [id = block.id, didStop = block.didStop](bool finished) {
            if (didStop)
                didStop(id, finished);
        };
        for (auto& [view, transition] : block.transitions)
            if (view && transition != ViewAnimationTransition::None)
                view->addTransition(graphics::Transition{graphics::TransitionType::Fade, std::nullopt,
                                                         block.duration, graphics::TimingFunction::EaseInEaseOut});
        const double total = block.duration + block.delay;
        if (instant() || total <= 0 || block.changes.isEmpty()) {
            applyAtOnce(block.changes);
            // The platform reports the end of an animation on a later turn, never inside the call.
            later([finish] { finish(true); }, instant() ? 0 : int(total * 1000));
            return;
        }
        auto flight = std::make_shared<Flight>();
        flight->finish = finish;
        flight->remaining = int(block.changes.size()) + 1; // one more while they are being started
        for (const auto& c : block.changes) {
            if (!c.view) {
                flight->ended();
                continue;
            }
            QVariantAnimation* anim = animationFor(c, block, flight);
            if (block.delay > 0)
                QTimer::singleShot(int(block.delay * 1000), anim, [anim] { anim->start(); });
            else
                anim->start();
        }
        flight->ended();
    }
};

void View::animate(double duration, const std::function<void()>& animations,
                   const std::function<void(bool)>& completion, double delay, AnimationCurve curve)
{
    beginAnimations(QString());
    setAnimationDuration(duration);
    setAnimationDelay(delay);
    setAnimationCurve(curve);
    if (completion)
        setAnimationDidStop([completion](const QString&, bool finished) { completion(finished); });
    if (animations)
        animations();
    commitAnimations();
}

void View::beginAnimations(const QString& animationId)
{
    AnimationBlock block;
    block.id = animationId;
    AnimationRunner::stack().append(block);
}

void View::setAnimationDuration(double seconds)
{
    if (auto* b = AnimationRunner::current())
        b->duration = seconds;
}

void View::setAnimationDelay(double seconds)
{
    if (auto* b = AnimationRunner::current())
        b->delay = seconds;
}

void View::setAnimationCurve(AnimationCurve curve)
{
    if (auto* b = AnimationRunner::current())
        b->curve = curve;
}

void View::setAnimationDidStop(std::function<void(const QString&, bool)> didStop)
{
    if (auto* b = AnimationRunner::current())
        b->didStop = std::move(didStop);
}

void View::setAnimationTransitionForView(ViewAnimationTransition transition, View* view)
{
    if (auto* b = AnimationRunner::current())
        b->transitions.append({view, transition});
}

void View::commitAnimations()
{
    if (AnimationRunner::stack().isEmpty())
        return;
    AnimationBlock block = AnimationRunner::stack().takeLast();
    AnimationRunner::run(std::move(block));
}

void View::setAnimationsInstant(bool instant) { AnimationRunner::instant() = instant; }
bool View::animationsInstant() { return AnimationRunner::instant(); }

void View::addTransition(const graphics::Transition& transition, std::function<void(bool)> didStop)
{
    // The old look stays on top as a picture and gives way to the new content. Drawn simply:
    // a fade, or a slide in the transition's direction.
    auto* parent = parentWidget();
    const QImage before = renderedImage();
    const int ms = AnimationRunner::instant() ? 0 : int(transition.duration * 1000);
    if (!parent || before.isNull() || ms == 0) {
        QTimer::singleShot(ms, this, [didStop] {
            if (didStop)
                didStop(true);
        });
        return;
    }
    const Rect start = frame();
    auto* cover = new View(start, parent);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto picture = std::make_shared<QImage>(before);
    cover->show();
    cover->raise();
    auto* anim = new QVariantAnimation(cover);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    const auto type = transition.type;
    const auto side = transition.subtype.value_or(graphics::TransitionSubtype::FromRight);
    QPointer<View> coverRef = cover;
    QObject::connect(anim, &QVariantAnimation::valueChanged, cover, [coverRef, start, type, side](const QVariant& v) {
        const double t = v.toDouble();
        if (type == graphics::TransitionType::Fade) {
            coverRef->applyAlpha(1.0 - t);
            return;
        }
        double dx = 0, dy = 0;
        switch (side) {
        case graphics::TransitionSubtype::FromLeft: dx = start.width() * t; break;
        case graphics::TransitionSubtype::FromRight: dx = -start.width() * t; break;
        case graphics::TransitionSubtype::FromTop: dy = start.height() * t; break;
        case graphics::TransitionSubtype::FromBottom: dy = -start.height() * t; break;
        }
        coverRef->applyFrame(start.translated(dx, dy));
    });
    // The cover paints the old picture.
    struct PicturePainter : QObject {
        std::shared_ptr<QImage> image;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                auto* w = static_cast<QWidget*>(o);
                QPainter p(w);
                p.drawImage(w->rect(), *image);
                return true;
            }
            return false;
        }
    };
    auto* painter = new PicturePainter;
    painter->image = picture;
    painter->setParent(cover);
    cover->installEventFilter(painter);
    QObject::connect(anim, &QAbstractAnimation::finished, cover, [coverRef, didStop] {
        if (didStop)
            didStop(true);
        if (coverRef)
            coverRef->deleteLater();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------------------------------
// The view

View::View(const Rect& frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
{
    TD_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_NoSystemBackground);
    place();
    if (parent && parent->isVisible())
        QWidget::show();
    else if (parent)
        QWidget::setVisible(true);
}

View::~View() = default;

Rect View::frame() const
{
    // Qt keeps whole pixels: the fractions of the frame in points hold while the widget is
    // still where they round to. A window's place is the window manager's to choose.
    if (isWindow() || geometry() == geometryInSuperview())
        return m_frame;
    return Rect(geometry()).translated(superviewOrigin());
}

void View::setFrame(const Rect& frame)
{
    if (AnimationRunner::recordFrame(this, this->frame(), frame))
        return;
    applyFrame(frame);
}

void View::applyFrame(const Rect& frame)
{
    const Size oldSize = this->frame().size();
    m_frame = frame;
    place();
    resizedFrom(oldSize);
}

void View::resizedFrom(const Size& oldSize)
{
    if (oldSize == m_frame.size())
        return;
    resizeSubviewsWithOldSize(oldSize);
    layoutSubviews();
}

Point View::superviewOrigin() const
{
    // A superview's bounds origin (a scroll view's content offset) shifts all its subviews.
    const View* parent = superview();
    return parent ? parent->m_boundsOrigin : Point();
}

QRect View::geometryInSuperview() const { return toPixels(m_frame.translated(-superviewOrigin())); }

void View::place()
{
    m_placing = true;
    QWidget::setGeometry(geometryInSuperview());
    m_placing = false;
}

void View::followWidgetGeometry()
{
    const Rect now = frame();
    if (now == m_frame)
        return;
    const Size oldSize = m_frame.size();
    m_frame = now;
    resizedFrom(oldSize);
}

bool View::event(QEvent* event)
{
    // Moved or resized through QWidget's own calls: the frame, and the subviews, follow.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !m_placing)
        followWidgetGeometry();
    return QWidget::event(event);
}

void View::setBoundsOrigin(const Point& origin)
{
    if (origin == m_boundsOrigin)
        return;
    const QList<View*> views = subviews();
    for (View* v : views)
        v->m_frame = v->frame();
    m_boundsOrigin = origin;
    for (View* v : views)
        v->place();
}

void View::setBounds(const Rect& bounds)
{
    setBoundsOrigin(bounds.topLeft());
    const Point c = center();
    setFrame(Rect(c.x() - bounds.width() / 2, c.y() - bounds.height() / 2, bounds.width(), bounds.height()));
}

void View::setCenter(const Point& c)
{
    const Size size = frame().size();
    setFrame(Rect(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()));
}

View* View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    for (View* v : subviews())
        if (View* found = v->viewWithTag(tag))
            return found;
    return nullptr;
}

QList<View*> View::subviews() const
{
    QList<View*> views;
    for (QObject* child : children())
        if (auto* v = qobject_cast<View*>(child))
            views.append(v);
    return views;
}

View* View::superview() const { return qobject_cast<View*>(parentWidget()); }

namespace {

// Hidden by a call (setHidden, hide), not only for want of a superview on the screen.
bool hiddenByCall(const QWidget* widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

void View::addSubview(View* view)
{
    if (!view)
        return;
    // The frame's numbers stay; in the new superview they may stand for other pixels.
    view->m_frame = view->frame();
    view->setParent(this);
    view->place();
    if (!hiddenByCall(view))
        view->show();
    view->raise();
}

void View::insertSubviewAtIndex(View* view, int index)
{
    addSubview(view);
    const QList<View*> views = subviews();
    // Re-stack: everything from `index` on goes above the new view.
    for (int i = index; i < views.size(); ++i)
        if (views.at(i) != view)
            views.at(i)->raise();
}

void View::insertSubviewBelowSubview(View* view, View* sibling)
{
    addSubview(view);
    if (sibling && sibling->parentWidget() == this)
        view->stackUnder(sibling);
}

void View::insertSubviewAboveSubview(View* view, View* sibling)
{
    addSubview(view);
    if (sibling && sibling->parentWidget() == this) {
        view->stackUnder(sibling);
        sibling->stackUnder(view);
    }
}

void View::bringSubviewToFront(View* view)
{
    if (view && view->parentWidget() == this)
        view->raise();
}

void View::sendSubviewToBack(View* view)
{
    if (view && view->parentWidget() == this)
        view->lower();
}

bool replaceSubview(QPointer<View>& slot, View* view, View& parent)
{
    if (slot == view)
        return false;
    delete slot.data();
    slot = view;
    if (view)
        parent.addSubview(view);
    return true;
}

std::unique_ptr<View> View::removeFromSuperview()
{
    if (isFirstResponder())
        resignFirstResponder();
    m_frame = frame();
    const bool hidden = hiddenByCall(this);
    hide();
    // Leaving the screen with its superview is not being hidden: added again, it shows.
    setAttribute(Qt::WA_WState_ExplicitShowHide, hidden);
    setParent(nullptr);
    return std::unique_ptr<View>(this);
}

bool View::isDescendantOfView(const View* view) const
{
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (w == view)
            return true;
    return false;
}

double View::alpha() const
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void View::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (AnimationRunner::recordAlpha(this, this->alpha(), alpha))
        return;
    applyAlpha(alpha);
}

void View::setRotation(double radians)
{
    if (AnimationRunner::recordNumber(this, PendingChange::Rotation, m_rotation, radians))
        return;
    applyRotation(radians);
}

void View::applyRotation(double radians)
{
    m_rotation = radians;
    update();
}

void View::applyAlpha(double alpha)
{
    // An opacity effect costs a pass of its own: only views that are see-through carry one.
    if (alpha >= 1.0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void View::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

bool View::isUserInteractionEnabled() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }

void View::setUserInteractionEnabled(bool enabled) { setAttribute(Qt::WA_TransparentForMouseEvents, !enabled); }

void View::setContentMode(ViewContentMode mode)
{
    m_contentMode = mode;
    update();
}

void View::setNeedsLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] { layoutIfNeeded(); });
}

void View::layoutIfNeeded()
{
    m_layoutPending = false;
    layoutSubviews();
}

void View::sizeToFit()
{
    const Rect f = frame();
    setFrame(Rect(f.topLeft(), sizeThatFits(f.size())));
}

// A view's own coordinates start at its bounds origin (a scrolled view's content offset).
Point View::convertPointToView(const Point& point, const View* view) const
{
    const QPointF global = mapToGlobal(point - m_boundsOrigin);
    return view ? view->mapFromGlobal(global) + view->m_boundsOrigin : global;
}

Point View::convertPointFromView(const Point& point, const View* view) const
{
    const QPointF global = view ? view->mapToGlobal(point - view->m_boundsOrigin) : point;
    return mapFromGlobal(global) + m_boundsOrigin;
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    return Rect(convertPointToView(rect.topLeft(), view), rect.size());
}

bool View::becomeFirstResponder()
{
    if (!canBecomeFirstResponder() || isCovered())
        return false;
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool View::resignFirstResponder()
{
    if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
        clearFocus();
    return true;
}

bool View::isFirstResponder() const { return hasFocus(); }

namespace {

// Whether the widget lies inside a covered view.
bool isInCoveredView(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto* view = qobject_cast<const View*>(widget))
            return view->isCovered();
    return false;
}

// The last word on keys, which go only to the widget with the keyboard focus: wherever the
// focus comes from (Tab, a widget of Qt's own, a call of the program), it does not stay inside
// a covered view.
void keepFocusOutOfCoveredViews()
{
    static QPointer<QApplication> watched;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || watched == app)
        return;
    watched = app;
    QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) {
        if (now && isInCoveredView(now))
            now->clearFocus();
    });
}

} // namespace

void View::setCovered(bool covered)
{
    m_covered = covered;
    if (!covered)
        return;
    keepFocusOutOfCoveredViews();
    // The focus leaves as if the user had left the field: its editing ends once its delegate
    // agrees, and a field that refuses does not get the keyboard back while it is covered.
    QWidget* focus = window()->focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)))
        focus->clearFocus();
}

bool View::isCovered() const
{
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (auto* view = qobject_cast<const View*>(w); view && view->m_covered)
            return true;
    return false;
}

QImage View::renderedImage() const
{
    if (width() <= 0 || height() <= 0)
        return QImage();
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const_cast<View*>(this)->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void View::drawRect(QPainter& painter, const Rect& rect)
{
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        painter.fillRect(rect, m_backgroundColor);
}

void View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Size size = frame().size();
    if (m_rotation != 0) {
        const QPointF centre(size.width() / 2, size.height() / 2);
        painter.translate(centre);
        painter.rotate(qRadiansToDegrees(m_rotation));
        // The frame is what the turned view covers: turned a quarter, its drawing is the
        // frame's height wide, so that it still fills the frame.
        const double quarters = m_rotation / (M_PI / 2);
        if (std::abs(quarters - std::round(quarters)) < 1e-6 && std::lround(quarters) % 2 != 0)
            size.transpose();
        painter.translate(-QPointF(size.width() / 2, size.height() / 2));
    }
    drawRect(painter, Rect(QPointF(0, 0), size));
}

void View::resizeSubviewsWithOldSize(const Size& oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    const Size size = frame().size();
    const double dw = size.width() - oldSize.width();
    const double dh = size.height() - oldSize.height();
    for (View* v : subviews()) {
        const unsigned mask = v->m_autoresizingMask;
        if (mask == ViewAutoresizingNone)
            continue;
        Rect f = v->frame();
        // Share the change among the flexible parts, in proportion to their present size.
        const auto share = [](double delta, bool a, double sa, bool b, double sb, bool c, double sc,
                              double& outA, double& outB, double& outC) {
            const double total = (a ? sa : 0) + (b ? sb : 0) + (c ? sc : 0);
            const int count = int(a) + int(b) + int(c);
            outA = outB = outC = 0;
            if (count == 0)
                return;
            if (total <= 0) {
                outA = a ? delta / count : 0;
                outB = b ? delta / count : 0;
                outC = c ? delta / count : 0;
                return;
            }
            outA = a ? delta * sa / total : 0;
            outB = b ? delta * sb / total : 0;
            outC = c ? delta * sc / total : 0;
        };
        double dl, dwid, dr;
        share(dw, mask & ViewAutoresizingFlexibleLeftMargin, f.left(), mask & ViewAutoresizingFlexibleWidth,
              f.width(), mask & ViewAutoresizingFlexibleRightMargin, oldSize.width() - f.right(), dl, dwid, dr);
        double dt, dhei, db;
        share(dh, mask & ViewAutoresizingFlexibleTopMargin, f.top(), mask & ViewAutoresizingFlexibleHeight,
              f.height(), mask & ViewAutoresizingFlexibleBottomMargin, oldSize.height() - f.bottom(), dt, dhei, db);
        f = Rect(f.x() + dl, f.y() + dt, f.width() + dwid, f.height() + dhei);
        v->applyFrame(f);
    }
}

void View::touchesBegan(const QList<Touch>&) { m_touchPassedOn = true; }
void View::touchesMoved(const QList<Touch>&) { m_touchPassedOn = true; }
void View::touchesEnded(const QList<Touch>&) { m_touchPassedOn = true; }
void View::touchesCancelled(const QList<Touch>&) { m_touchPassedOn = true; }

void View::deliverTouch(QMouseEvent* event, void (View::*handler)(const QList<Touch>&))
{
    // The handler may close the screen this view belongs to.
    QPointer<View> self = this;
    m_touchPassedOn = false;
    (this->*handler)({Touch{event->position() + m_boundsOrigin, m_touchTapCount}});
    // An ignored mouse event goes on to the parent widget, the superview.
    if (self && m_touchPassedOn)
        event->ignore();
}

void View::mousePressEvent(QMouseEvent* event)
{
    m_touchTapCount = 1;
    deliverTouch(event, &View::touchesBegan);
}

void View::mouseMoveEvent(QMouseEvent* event) { deliverTouch(event, &View::touchesMoved); }

void View::mouseReleaseEvent(QMouseEvent* event) { deliverTouch(event, &View::touchesEnded); }

void View::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_touchTapCount = 2;
    deliverTouch(event, &View::touchesBegan);
}

} // namespace ui
