#pragma once
// The scrolling that scroll views and tables share. The content offset is the view's bounds
// origin and is held nowhere else; the scroller keeps it inside the content, moves it at once
// or in a short glide, and runs the view's one scrolling animation. How a drag or a press
// becomes scrolling stays with each view: a table tells taps, swipes and row moves apart.
#include "platform/ui/Geometry.h"

#include <QPointer>
#include <functional>

class QPoint;
class QVariantAnimation;

namespace ui {

class View;

class Scroller {
public:
    // `apply` puts an offset in place: it sets the view's bounds origin and does what the view
    // does when it scrolls. It is called for every step of a glide.
    Scroller(View& view, std::function<void(const Point&)> apply);
    ~Scroller();
    Scroller(const Scroller&) = delete;
    Scroller& operator=(const Scroller&) = delete;

    Point offset() const;
    Size contentSize() const { return m_contentSize; }
    void setContentSize(const Size& size) { m_contentSize = size; }
    EdgeInsets inset() const { return m_inset; }
    void setInset(const EdgeInsets& inset) { m_inset = inset; }
    // Scrolling by the user; the program's own offsets go through regardless.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The offsets that keep the content, with its insets, inside the view.
    Point minimumOffset() const;
    Point maximumOffset() const;
    Point clamped(const Point& offset) const;
    // Content no wider (taller) than the view has nowhere to scroll that way.
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

    // Puts the offset in place now; a glide under way goes on from there.
    void apply(const Point& offset);
    // Puts the offset in place now and ends the animation under way.
    void jumpTo(const Point& offset);
    // Glides to the offset, then calls `done`; at once, with `done` before it returns, when
    // animations are instant or the offset is there already.
    void glideTo(const Point& offset, std::function<void()> done = {});
    // Starts `animation` as the view's one scrolling animation (a glide, or a zoom) in place of
    // the one under way; it deletes itself when it stops.
    void run(QVariantAnimation* animation);
    void stop();

    // How far a turn of the mouse wheel scrolls, in points (a notch is 120).
    static Point wheelDistance(const QPoint& angleDelta);

private:
    View& m_view;
    std::function<void(const Point&)> m_apply;
    Size m_contentSize;
    EdgeInsets m_inset;
    bool m_enabled = true;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace ui
