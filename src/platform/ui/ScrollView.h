#pragma once
// A window onto content larger than itself. The content is the scroll view's subviews, laid
// out in content coordinates; the content offset is the scroll view's bounds origin. A drag with
// the mouse or the wheel scrolls it; Ctrl with the wheel zooms the delegate's zooming view.
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset, the scroll view's own and the screen's.
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // After an animated setContentOffset or scrollRectToVisible.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The subview that zooming scales; none means the content does not zoom.
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    // After a zoom of the user's, or an animated setZoomScale or zoomToRect.
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
};

class ScrollView : public View {
    Q_OBJECT
public:
    explicit ScrollView(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~ScrollView() override;

    // Not owned: the owner clears it with setDelegate(nullptr) before it goes.
    ScrollViewDelegate* delegate() const;
    void setDelegate(ScrollViewDelegate* delegate);

    Size contentSize() const;
    void setContentSize(const Size& size);
    // Any offset is taken as given; only scrolling by the user keeps to the content's edges.
    Point contentOffset() const;
    void setContentOffset(const Point& offset, bool animated = false);
    EdgeInsets contentInset() const;
    void setContentInset(const EdgeInsets& insets);
    // Scrolls as little as needed to show the rectangle (in content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);
    // Scrolling by the user comes to rest on whole pages of the bounds' size.
    bool isPagingEnabled() const;
    void setPagingEnabled(bool enabled);
    // A drag may pull past the content's edges; the content springs back on release.
    bool bounces() const;
    void setBounces(bool bounces);
    bool bouncesZoom() const;
    void setBouncesZoom(bool bounces);
    bool showsHorizontalScrollIndicator() const;
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const;
    void setShowsVerticalScrollIndicator(bool shows);
    bool isDragging() const;
    bool isDecelerating() const;

    // The zooming view's frame is its unzoomed size times the zoom scale; the content size
    // follows the zooming view's frame.
    double zoomScale() const;
    // Pinned to the minimum and maximum. Zooms about the middle of the visible area.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const;
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const;
    void setMaximumZoomScale(double scale);
    // Zooms so that the rectangle (in the zooming view's unzoomed coordinates) fills the view
    // as far as the scale limits allow, centred.
    void zoomToRect(const Rect& rect, bool animated);

protected:
    // The scroll view takes the presses that reach it (on itself, or passed on by subviews
    // that do not handle touches) and scrolls with them.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
