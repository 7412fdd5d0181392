#pragma once
// What the picture slide shows (the image viewer of the library and the remote photo shows)
// carry around their picture: the views (a centring zoom view holding the picture, the frozen
// screen laid over it while the picture changes, the tool bar with Back, backward, play,
// forward and the rotation lock), the clicks read as taps, double taps and swipes, the bars
// that hide and come back, the rotation lock, the options sheet, the reveal of a new picture
// (a cross-fade or the options' transition), the zoom limits and the double tap's zoom. A
// screen makes one in loadView, takes root() as its view, and keeps its own list, loading,
// idle count and rotation.
#include "platform/graphics/Image.h"
#include "platform/graphics/Transition.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <functional>
#include <optional>

namespace ui {
class ImageView;
class ScrollViewDelegate;
class Toolbar;
class View;
class ViewController;
} // namespace ui

class CenteredUIScrollView;
class SelectSlideShowOptionDelegate;

namespace preview {

class SlideShowChrome : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> back, backward, play, forward;
        std::function<void()> singleTap;
        // At the point in the scroll view's own coordinates.
        std::function<void(const ui::Point&)> doubleTap;
        // A swipe to the left brings the next picture.
        std::function<void(bool toNext)> swipe;
    };

    // Builds the views; the screen takes root() over with setView.
    explicit SlideShowChrome(Actions actions, QObject* parent = nullptr);
    ~SlideShowChrome() override;

    ui::View* root() const;
    CenteredUIScrollView* imageScrollView() const;
    ui::ImageView* m_imageView() const;
    ui::ImageView* m_imageView1() const;
    ui::Toolbar* mToolBar() const;
    ui::BarButtonItemRef mBarButtonBack() const { return m_back; }
    ui::BarButtonItemRef mBarButtonBackward() const { return m_backward; }
    ui::BarButtonItemRef mBarButtonPlay() const { return m_play; }
    ui::BarButtonItemRef mBarButtonForward() const { return m_forward; }
    ui::BarButtonItemRef mBarButtonLock() const { return m_lock; }

    // As the view loads: the theme's bar style, "Back", the lock's picture for the setting, and
    // the zoom view's delegate (the screen clears it as it goes).
    void viewDidLoad(ui::ScrollViewDelegate* delegate);

    // The rotation lock, shared with every viewer and reader: flipped here, read by all.
    static bool isScreenLocked();
    void lockScreen();
    // No rotation while the lock is on or a busy alert shows.
    static bool mayRotate();

    // The status bar (when it shows) and the tool bar hidden; the tool bar back while the
    // status bar stays hidden, as on every screen of the program.
    void hideBars();
    void showToolBar();

    // The picture at its own size at scale 1, its zoom range set for the view, shown whole
    // and centred.
    void showPicture(const graphics::Image& picture);
    void setMaxMinZoomScalesForCurrentBounds();
    // Toggles between the whole picture and its largest scale around the point tapped; false
    // when the picture cannot zoom.
    bool zoomForDoubleTap(const ui::Point& location);

    // The screen as it was laid over the picture, which goes to alpha 0 at scale 1.
    void freeze(const graphics::Image& screenPicture);
    // The new picture fades in over the frozen screen ("Reset"), or comes in by the options'
    // transition; the random one draws from `draw` when it is set.
    void fadeIn(double seconds);
    void transitionIn(const std::function<unsigned()>& draw);
    std::optional<graphics::Transition> lastTransition() const { return m_lastTransition; }
    int runningTransitions() const { return m_runningTransitions; }

    // The options sheet, presented by the screen's navigation controller (or the screen).
    static void presentOptions(ui::ViewController& screen, SelectSlideShowOptionDelegate* delegate);
    static void dismissOptions(ui::ViewController& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Actions m_actions;
    QPointer<ui::View> m_root;
    QPointer<CenteredUIScrollView> m_scroll;
    QPointer<ui::ImageView> m_picture;
    QPointer<ui::ImageView> m_snapshot;
    QPointer<ui::Toolbar> m_toolBar;
    ui::BarButtonItemRef m_back, m_backward, m_play, m_forward, m_lock;
    std::optional<graphics::Transition> m_lastTransition;
    int m_runningTransitions = 0;
    QPointF m_pressAt;
    bool m_ignoreRelease = false;
};

} // namespace preview
