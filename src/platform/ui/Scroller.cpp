/*
 * Works out how far a view may scroll and moves its bounds origin, at once or in a 300 ms glide.
 * The offset is read straight from the view's bounds, and changes go out through the m_apply
 * callback. jumpTo, glideTo and run end the animation under way before they act, while apply
 * leaves it running.
 */
#include "platform/ui/Scroller.h"

#include "platform/ui/View.h"

#include <QPoint>
#include <QVariantAnimation>
#include <algorithm>

namespace ui {

namespace {

constexpr int kGlideMs = 300;
constexpr double kWheelStep = 40; // points per notch of the mouse wheel

} // namespace

Scroller::Scroller(View& view, std::function<void(const Point&)> apply)
    : m_view(view)
    , m_apply(std::move(apply))
{
}

Scroller::~Scroller() { stop(); }

Point Scroller::offset() const { return m_view.bounds().topLeft(); }

Point Scroller::minimumOffset() const { return Point(-m_inset.left, -m_inset.top); }

Point Scroller::maximumOffset() const
{
    // The upper limit is held at or above the lower one, because std::clamp in clamped needs that
    // order: without insets, content 200 wide in a view 320 wide gives -120, raised to 0.
    const Point low = minimumOffset();
    const Size visible = m_view.bounds().size();
    return Point(std::max(low.x(), m_contentSize.width() + m_inset.right - visible.width()),
                 std::max(low.y(), m_contentSize.height() + m_inset.bottom - visible.height()));
}

Point Scroller::clamped(const Point& p) const
{
    const Point low = minimumOffset();
    const Point high = maximumOffset();
    return Point(std::clamp(p.x(), low.x(), high.x()), std::clamp(p.y(), low.y(), high.y()));
}

bool Scroller::scrollsHorizontally() const { return maximumOffset().x() > minimumOffset().x(); }
bool Scroller::scrollsVertically() const { return maximumOffset().y() > minimumOffset().y(); }

void Scroller::apply(const Point& offset) { m_apply(offset); }

void Scroller::jumpTo(const Point& offset)
{
    stop();
    apply(offset);
}

void Scroller::glideTo(const Point& target, std::function<void()> done)
{
    stop();
    // apply runs even when the offset is there already, so the view's own scroll work still
    // happens.
    if (View::animationsInstant() || target == offset()) {
        apply(target);
        if (done)
            done();
        return;
    }
    auto* glide = new QVariantAnimation(&m_view);
    glide->setStartValue(offset());
    glide->setEndValue(target);
    glide->setDuration(kGlideMs);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(glide, &QVariantAnimation::valueChanged, &m_view,
                     [this](const QVariant& v) { apply(v.toPointF()); });
    // finished comes when the glide reaches its end; a glide stopped early drops `done` uncalled.
    QObject::connect(glide, &QVariantAnimation::finished, &m_view, [done = std::move(done)] {
        if (done)
            done();
    });
    run(glide);
}

void Scroller::run(QVariantAnimation* animation)
{
    stop();
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Scroller::stop()
{
    if (!m_animation)
        return;
    m_animation->stop();
    delete m_animation;
}

// Half a notch, 60, gives 20 points.
Point Scroller::wheelDistance(const QPoint& angleDelta) { return QPointF(angleDelta) / 120.0 * kWheelStep; }

} // namespace ui
