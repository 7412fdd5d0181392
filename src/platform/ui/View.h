#pragma once
// The view: a rectangle of the screen in points, with a tag, subviews found by tag, opacity,
// autoresizing and animations. A QWidget underneath, so it draws and takes input as any
// widget does; its frame is kept in floating points and only rounded for Qt.
//
// What QWidget already holds (hidden, the frame's pixels, see-through for touches, opacity) is
// held there only, so a view answers the same whether it is asked as a view or as a widget.
#include "platform/ui/Geometry.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QImage;
class QPainter;
template <typename T>
class QPointer;

namespace graphics {
struct Transition;
}

namespace ui {

enum AutoresizingMask : unsigned {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1 << 0,
    ViewAutoresizingFlexibleWidth = 1 << 1,
    ViewAutoresizingFlexibleRightMargin = 1 << 2,
    ViewAutoresizingFlexibleTopMargin = 1 << 3,
    ViewAutoresizingFlexibleHeight = 1 << 4,
    ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, TopLeft };

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// The two page turns of a view transition; the layer transitions are graphics::Transition.
enum class ViewAnimationTransition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown };

struct Touch {
    Point location;   // in the receiving view's own coordinates (from its bounds origin)
    int tapCount = 1;
};

class View : public QWidget {
    Q_OBJECT
public:
    explicit View(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~View() override;

    // Geometry, in points in the superview's coordinates. The frame follows the widget when
    // QWidget's own calls (move, resize, setGeometry) have placed it.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(m_boundsOrigin, frame().size()); }
    // Keeps the centre, as the platform does when only the size changes.
    void setBounds(const Rect& bounds);
    Point center() const { return frame().center(); }
    void setCenter(const Point& center);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant, depth first, that carries the tag.
    View* viewWithTag(int tag);

    // Subviews: the views among the children, back to front.
    QList<View*> subviews() const;
    View* superview() const;
    // Takes ownership: the subview is the child of this view from now on.
    void addSubview(View* view);
    void insertSubviewAtIndex(View* view, int index);
    void insertSubviewBelowSubview(View* view, View* sibling);
    void insertSubviewAboveSubview(View* view, View* sibling);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    // Leaves the view without a parent and hands it to the caller, who may add it elsewhere;
    // dropping the result deletes it.
    std::unique_ptr<View> removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // Hidden is QWidget's own (isHidden, setHidden): a view hidden by a call stays hidden when
    // it moves to another superview; one that was not shows there. A view not yet added or
    // shown is hidden, as any widget without a parent is.

    // The opacity effect's opacity; 1 without one.
    double alpha() const;
    void setAlpha(double alpha);
    // A turn of the view's own drawing about its centre, in radians (its subviews do not
    // turn); animatable.
    double rotation() const { return m_rotation; }
    void setRotation(double radians);
    QColor backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const QColor& colour);
    bool clipsToBounds() const { return true; }
    // Touches pass through a view without it to what lies below (Qt's see-through attribute).
    bool isUserInteractionEnabled() const;
    void setUserInteractionEnabled(bool enabled);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    ViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ViewContentMode mode);

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    void setNeedsLayout();
    void layoutIfNeeded();
    void setNeedsDisplay() { update(); }
    virtual Size sizeThatFits(const Size& size) const { return frame().size(); }
    void sizeToFit();

    Point convertPointToView(const Point& point, const View* view) const;
    Point convertPointFromView(const Point& point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;

    // First responder: the view that takes the keyboard. Refused while the view is covered.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // A screen's view is covered while another screen lies over it (pushed over it, or
    // presented over it). Nothing inside a covered view gets keys: covering takes the
    // keyboard away from it, and no view in it becomes first responder until it is uncovered.
    void setCovered(bool covered);
    // This view or one of its superviews is covered.
    bool isCovered() const;

    // A picture of the view as drawn now (for transitions and screen pictures).
    QImage renderedImage() const;

    // Block animations. Changes of frame, centre and alpha made inside `animations` move from
    // their old value to the new one over `duration`; `completion` runs once they have ended,
    // always on a later run-loop turn, and may remove or delete the animated views. A view
    // deleted meanwhile ends its animations early and `finished` is false.
    static void animate(double duration, const std::function<void()>& animations,
                        const std::function<void(bool finished)>& completion = {}, double delay = 0,
                        AnimationCurve curve = AnimationCurve::EaseInOut);

    // The older begin/commit form, with a delegate told when the animations stopped.
    static void beginAnimations(const QString& animationId);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationDidStop(std::function<void(const QString& animationId, bool finished)> didStop);
    static void setAnimationTransitionForView(ViewAnimationTransition transition, View* view);
    static void commitAnimations();

    // Animations run at their full length unless a test makes them instant (completion on the
    // next turn).
    static void setAnimationsInstant(bool instant);
    static bool animationsInstant();

    // A layer transition: the view's present look is kept and gives way to what the view
    // shows after the current run-loop turn, with the transition's effect. `didStop` runs when
    // the effect has ended.
    void addTransition(const graphics::Transition& transition, std::function<void(bool finished)> didStop = {});

protected:
    // Lays out subviews after a size change; the default applies autoresizing.
    virtual void layoutSubviews() {}
    // Draws the content; the default fills the background colour.
    virtual void drawRect(QPainter& painter, const Rect& rect);

    // A view that does not take a touch passes it on to its superview, as the platform's
    // responder chain does; an override that calls these passes the touch on as well.
    virtual void touchesBegan(const QList<Touch>& touches);
    virtual void touchesMoved(const QList<Touch>& touches);
    virtual void touchesEnded(const QList<Touch>& touches);
    virtual void touchesCancelled(const QList<Touch>& touches);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // A scrolled view's content offset: where its own coordinates start. The frame stays, so
    // this never takes part in an animation of the frame.
    void setBoundsOrigin(const Point& origin);

    // Applies a frame without animating it (animations call this on every step).
    void applyFrame(const Rect& frame);
    void applyAlpha(double alpha);
    void applyRotation(double radians);

private:
    friend class AnimationRunner;
    void resizeSubviewsWithOldSize(const Size& oldSize);
    // Autoresizes the subviews and lays them out when the size is not `oldSize` any more.
    void resizedFrom(const Size& oldSize);
    QRect geometryInSuperview() const;
    Point superviewOrigin() const;
    // Puts the widget where the frame says, without taking it for a move by someone else.
    void place();
    void followWidgetGeometry();
    void deliverTouch(QMouseEvent* event, void (View::*handler)(const QList<Touch>&));

    // The frame as last set in points; frame() tells whether the widget is still there.
    Rect m_frame;
    Point m_boundsOrigin;
    int m_tag = 0;
    double m_rotation = 0;
    QColor m_backgroundColor;
    bool m_opaque = false;
    bool m_placing = false;
    ViewContentMode m_contentMode = ViewContentMode::ScaleToFill;
    unsigned m_autoresizingMask = ViewAutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_layoutPending = false;
    int m_touchTapCount = 1;
    bool m_touchPassedOn = false;
    bool m_covered = false;
};

// Hands `view` to `parent` in place of the view `slot` held, which is deleted. False, and
// nothing done, when the slot holds `view` already.
bool replaceSubview(QPointer<View>& slot, View* view, View& parent);

} // namespace ui
