/*
 * Builds and runs the view of a slide show: a zooming scroll view with the picture, a snapshot
 * image above it and a toolbar on top. Buttons, taps and swipes are passed on through the Actions
 * callbacks, while the lock button is handled here and kept in the user defaults. To change
 * pictures with an effect, freeze() covers the view with a picture of the old screen,
 * showPicture() puts the new one underneath, and fadeIn() or transitionIn() uncovers it. Both of
 * these end with the picture opaque and the snapshot transparent, the state the next change starts
 * from.
 */
#include "preview/SlideShowChrome.h"

#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "preview/CenteredUIScrollView.h"
#include "preview/PreviewImageModel.h"
#include "preview/SelectSlideShowOptionViewController.h"
#include "preview/SlideShowZoomModel.h"

#include <QMouseEvent>
#include <cmath>
#include <utility>

namespace preview {

namespace {

constexpr double kToolbarHeight = 44;
// A press that moves less than this is a tap; a mostly horizontal one longer than kSwipe a swipe.
constexpr double kTapSlop = 8;
constexpr double kSwipe = 40;

graphics::Image lockImage(bool locked)
{
    return Operations::barImageNamed(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22"));
}

} // namespace

SlideShowChrome::SlideShowChrome(Actions actions, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    auto* scroll = new CenteredUIScrollView(ui::RectMake(0, 0, frame.width(), frame.height()));
    scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    // The filter sees the scroll view's mouse events before the scroll view does, so eventFilter()
    // can read taps and swipes and hold back a double click.
    scroll->installEventFilter(this);
    root->addSubview(scroll);
    // The picture takes no clicks: they reach the scroll view, where they are read once.
    auto* picture = new ui::ImageView(ui::Rect());
    scroll->addSubview(picture);

    // Holds the old screen over everything but the bars while the view changes to another picture.
    auto* snapshot = new ui::ImageView(ui::RectMake(0, 0, frame.width(), frame.height()));
    snapshot->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // It lies over the scroll view even when transparent, so it must let touches through or the
    // picture could not be tapped or dragged.
    snapshot->setUserInteractionEnabled(false);
    snapshot->setAlpha(0);
    root->addSubview(snapshot);

    // Added last, so it lies above the snapshot. The bar sits on the bottom edge: in a frame 480
    // high it starts at 436. The flexible top margin keeps it there when the root changes height.
    auto* toolbar = new ui::Toolbar(ui::RectMake(0, frame.height() - kToolbarHeight, frame.width(), kToolbarHeight));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);

    // The action is copied into the handler, so the button does not depend on m_actions later; an
    // empty action makes a button that does nothing.
    const auto call = [](const std::function<void()>& action) {
        return [action](ui::BarButtonItem&) {
            if (action)
                action();
        };
    };
    m_back = ui::BarButtonItem::withTitle(foundation::localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                          call(m_actions.back));
    m_backward = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Rewind, this, call(m_actions.backward));
    m_play = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Play, this, call(m_actions.play));
    m_forward = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FastForward, this, call(m_actions.forward));
    // Created without an image; viewDidLoad() sets the one that matches the stored lock.
    m_lock = ui::BarButtonItem::withImage(graphics::Image(), ui::BarButtonItemStyle::Plain, this,
                                          [this](ui::BarButtonItem&) { lockScreen(); });
    // Each call makes a new space, one for each gap, which spreads the five buttons evenly across
    // the bar.
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    toolbar->setItems({m_back, flexible(), m_backward, flexible(), m_play, flexible(), m_forward, flexible(), m_lock});

    m_root = root;
    m_scroll = scroll;
    m_picture = picture;
    m_snapshot = snapshot;
    m_toolBar = toolbar;
}

SlideShowChrome::~SlideShowChrome() = default;

ui::View* SlideShowChrome::root() const { return m_root; }
CenteredUIScrollView* SlideShowChrome::imageScrollView() const { return m_scroll; }
ui::ImageView* SlideShowChrome::m_imageView() const { return m_picture; }
ui::ImageView* SlideShowChrome::m_imageView1() const { return m_snapshot; }
ui::Toolbar* SlideShowChrome::mToolBar() const { return m_toolBar; }

// Applies what depends on settings, the bar style and the lock image, and connects the scroll view
// to its delegate and to the view it zooms. Showing a picture relies on that last link, because
// the scroll view scales and centres its tile container.
void SlideShowChrome::viewDidLoad(ui::ScrollViewDelegate* delegate)
{
    m_toolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    m_back->setTitle(foundation::localizedString("Back"));
    m_lock->setImage(lockImage(isScreenLocked()));
    m_scroll->setBouncesZoom(true);
    m_scroll->setDelegate(delegate);
    m_scroll->setScrollEnabled(true);
    m_picture->setUserInteractionEnabled(true);
    m_scroll->setTileContainerView(m_picture);
}

bool SlideShowChrome::isScreenLocked()
{
    // Read from the defaults at each call and not cached, so a change made elsewhere takes effect
    // at once.
    return foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsScreenLocked);
}

void SlideShowChrome::lockScreen()
{
    const bool locked = !isScreenLocked();
    foundation::UserDefaults::standardUserDefaults().setBool(locked, SettingsKeys::IsScreenLocked);
    m_lock->setImage(lockImage(locked));
}

// Both must agree: the alert object has to allow rotation and the user must not have locked the
// screen.
bool SlideShowChrome::mayRotate() { return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate() && !isScreenLocked(); }

void SlideShowChrome::hideBars()
{
    auto& application = ui::Application::sharedApplication();
    if (!application.isStatusBarHidden())
        application.setStatusBarHidden(true, false);
    m_toolBar->setHidden(true);
}

// Acts only while the status bar is hidden, the state hideBars() leaves behind. The toolbar comes
// back alone; the status bar stays hidden.
void SlideShowChrome::showToolBar()
{
    if (ui::Application::sharedApplication().isStatusBarHidden())
        m_toolBar->setHidden(false);
}

void SlideShowChrome::showPicture(const graphics::Image& picture)
{
    // The frame is the picture's own size at scale 1.
    m_scroll->setMinimumZoomScale(1);
    // Both limits are pinned to 1 before the scale is set, so limits left over from the last
    // picture can't keep it from reaching 1.
    m_scroll->setMaximumZoomScale(1);
    m_scroll->setZoomScale(1);
    m_picture->setImage(picture);
    const QSizeF size = picture.size();
    m_picture->setFrame(ui::RectMake(0, 0, size.width(), size.height()));
    m_scroll->setContentSize(size);
    // Needs the new frame and a scale of 1, both set above. The picture then opens at the smallest
    // scale of its own range, and centring comes last because it depends on the size after
    // zooming.
    setMaxMinZoomScalesForCurrentBounds();
    m_scroll->setZoomScale(m_scroll->minimumZoomScale());
    m_scroll->centreTileContainer();
}

void SlideShowChrome::setMaxMinZoomScalesForCurrentBounds()
{
    // The frame grows and shrinks with the zoom, so dividing by the scale gives the picture's own
    // size: a frame of 400 by 300 at scale 0.5 stands for 800 by 600. That lets the range be
    // worked out at any zoom, for example after the bounds change. The current scale is not set
    // here.
    const QSizeF unzoomed = m_picture->frame().size() / m_scroll->zoomScale();
    const ZoomRange range = zoomRangeFor(m_scroll->bounds().size(), unzoomed, ui::Screen::mainScreen().scale());
    m_scroll->setMaximumZoomScale(range.maximum);
    m_scroll->setMinimumZoomScale(range.minimum);
}

bool SlideShowChrome::zoomForDoubleTap(const ui::Point& location)
{
    CenteredUIScrollView& scroll = *m_scroll;
    // The target comes from the present scale and the limits last set. None means there is nothing
    // to zoom to: the view is left alone and the caller gets false.
    const std::optional<double> target =
        doubleTapZoom(scroll.zoomScale(), ZoomRange{scroll.minimumZoomScale(), scroll.maximumZoomScale()});
    if (!target)
        return false;
    // Around the point of the picture under the tap, wherever the picture lies in the view.
    const ZoomedScroll now{scroll.bounds().size(), scroll.contentOffset(), scroll.contentSize(), scroll.zoomScale(),
                           m_picture->frame().topLeft()};
    // The tap is a point in the view, but the zoom rectangle is in the picture's coordinates, so
    // offset, scale and the picture's position have to be taken out first.
    const QPointF center = SlideShowZoomModel::picturePointOf(location, now);
    scroll.zoomToRect(SlideShowZoomModel::zoomRectForScale(*target, center, scroll.frame().size()), true);
    return true;
}

// The snapshot is made opaque before the picture is made transparent, so the swap underneath does
// not show. Call it before showPicture(), and follow with fadeIn() or transitionIn(), or the old
// screen stays up.
void SlideShowChrome::freeze(const graphics::Image& screenPicture)
{
    m_snapshot->setAlpha(0);
    m_snapshot->setImage(screenPicture);
    // The root may have changed size since the snapshot view was made, so it is fitted to the
    // present bounds each time.
    m_snapshot->setFrame(m_root->bounds());
    m_snapshot->setAlpha(1);
    m_picture->setAlpha(0);
    m_scroll->setMinimumZoomScale(1);
    m_scroll->setMaximumZoomScale(1);
    m_scroll->setZoomScale(1);
}

void SlideShowChrome::fadeIn(double seconds)
{
    QPointer<ui::ImageView> picture = m_picture;
    QPointer<ui::ImageView> snapshot = m_snapshot;
    // Alpha changes made between begin and commit are animated together, so the new picture comes
    // up while the old screen fades over the same time.
    ui::View::beginAnimations(QStringLiteral("Reset"));
    ui::View::setAnimationDuration(seconds);
    if (picture)
        picture->setAlpha(1);
    if (snapshot)
        snapshot->setAlpha(0);
    ui::View::commitAnimations();
}

void SlideShowChrome::transitionIn(const std::function<unsigned()>& draw)
{
    const graphics::Transition transition = MyStringsExp::getCurrentTransition(draw);
    m_lastTransition = transition;
    // A count and not a flag, because a transition may start before the last has ended: with two
    // running, the first to finish leaves 1. It goes up before the transition is added, so a
    // completion can't lower it first.
    ++m_runningTransitions;
    QPointer<SlideShowChrome> self = this;
    m_root->addTransition(transition, [self](bool) {
        if (self)
            --self->m_runningTransitions;
    });
    // The alphas switch after the transition is added, so that it leads from the frozen screen to
    // the new picture.
    m_picture->setAlpha(1);
    m_snapshot->setAlpha(0);
}

void SlideShowChrome::presentOptions(ui::ViewController& screen, SelectSlideShowOptionDelegate* delegate)
{
    auto* sheet = new SelectSlideShowOptionViewController;
    sheet->setDelegate(delegate);
    // The navigation controller presents the sheet when there is one, otherwise the screen itself.
    // dismissOptions() chooses by the same rule, so the sheet is dismissed by the controller that
    // presented it.
    ui::ViewController* presenter = screen.navigationController();
    (presenter ? presenter : &screen)->presentModalViewController(sheet, true);
}

void SlideShowChrome::dismissOptions(ui::ViewController& screen)
{
    ui::ViewController* presenter = screen.navigationController();
    (presenter ? presenter : &screen)->dismissModalViewControllerAnimated(true);
}

bool SlideShowChrome::eventFilter(QObject* watched, QEvent* event)
{
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Only left-button events of the scroll view go further. Mouse moves carry no button, so
    // dragging stays with the scroll view.
    if (!mouse || !m_scroll || watched != m_scroll || mouse->button() != Qt::LeftButton)
        return false;
    // Screen coordinates keep the measured distance independent of what moves inside the view
    // during the drag.
    const QPointF global = mouse->globalPosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressAt = global;
        break;
    case QEvent::MouseButtonDblClick:
        // Qt sends press, release, double click, release. The last release would be read as
        // another tap, so it is marked to be skipped. The first release has already called
        // singleTap by then, so a double click brings one singleTap and then doubleTap.
        m_ignoreRelease = true;
        if (m_actions.doubleTap)
            m_actions.doubleTap(m_scroll->mapFromGlobal(global));
        // The scroll view would take the second click for a new press, which stops the zoom.
        return true;
    case QEvent::MouseButtonRelease: {
        if (std::exchange(m_ignoreRelease, false))
            break;
        const QPointF moved = global - m_pressAt;
        // A picture wider than the view is dragged, not swiped.
        const bool fitsAcross = m_scroll->contentSize().width() <= m_scroll->bounds().width() + 1;
        // Under 8 in both directions is a tap. A swipe needs more than 40 across and more than
        // twice the movement down: 60 left and 20 down swipes, 60 left and 35 down does nothing,
        // as 60 is not above 70. The callback gets true for a movement to the left.
        if (std::abs(moved.x()) < kTapSlop && std::abs(moved.y()) < kTapSlop) {
            if (m_actions.singleTap)
                m_actions.singleTap();
        } else if (fitsAcross && std::abs(moved.x()) > kSwipe && std::abs(moved.x()) > 2 * std::abs(moved.y())) {
            if (m_actions.swipe)
                m_actions.swipe(moved.x() < 0);
        }
        break;
    }
    default: break;
    }
    // Apart from the double click, events are only watched: the scroll view still receives them
    // and can drag the picture.
    return false;
}

} // namespace preview
