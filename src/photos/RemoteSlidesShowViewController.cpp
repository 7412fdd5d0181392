/*
 * Runs a full-screen slide show in which a change of photo is an asynchronous fetch. Buttons,
 * swipes and a repeating timer move the index in d->model, freeze the screen and start the fetch;
 * photoArrived then hands the picture to the chrome and reveals it. While d->fetch is set, further
 * moves and ticks are ignored. loadView has to run before viewDidLoad, which makes the model and
 * the timer. leave stops the timers, the fetch and the play state, and serves the back button,
 * unloading and destruction alike.
 */
#include "photos/RemoteSlidesShowViewController.h"

#include "app/UIImageOperations.h"
#include "photos/RemotePhotoFetch.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "preview/CenteredUIScrollView.h"
#include "preview/PreviewImageModel.h"
#include "preview/SlideShowChrome.h"
#include "preview/SlideShowMusicPlayer.h"
#include "preview/SlideShowZoomModel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

using preview::PreviewImageModel;
using preview::SlideShowChrome;
using preview::SlideShowZoomModel;
using preview::TickAction;

// The period of timerFired and so the unit of the idle count: ten ticks take 5 seconds.
constexpr std::chrono::milliseconds kTick{500};
// How long a single tap waits before it shows the bars, which leaves time for a second tap to turn
// it into a double one.
constexpr std::chrono::milliseconds kShowToolBarDelay{500};
constexpr double kForwardFadeSeconds = 1.0;

// What the screen shows now within `view`, as the screen's own picture has it. The window draws
// its content upright in every orientation, so the picture needs no turn; a view that is not on
// a screen gives its own drawing.
graphics::Image screenPictureOf(const ui::View& view)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && view.isVisible() && view.window()->screen() == screen) {
        const graphics::Image shot = Operations::imageWithScreenContents();
        const qreal ratio = shot.bitmap().devicePixelRatio();
        // The view's global position less the screen's origin is its place within the screen's
        // picture.
        const QRect area(view.mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft(), view.size());
        // From the view's units to bitmap pixels: at a ratio of 2, a view at (10, 20) of 300 by
        // 200 is cut from (20, 40) at 600 by 400. The corner is rounded because the ratio can be a
        // fraction.
        const QRect pixels(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)), area.size() * ratio);
        // QImage::copy fills whatever lies outside the bitmap with blank pixels, so a view partly
        // off the screen takes the fallback below instead, as does a failed shot.
        if (!shot.isNull() && shot.bitmap().rect().contains(pixels)) {
            QImage part = shot.bitmap().copy(pixels);
            // With the ratio set, a cut of 600 by 400 pixels measures 300 by 200 again, the size
            // of the view.
            part.setDevicePixelRatio(ratio);
            return graphics::Image(std::move(part), graphics::ImageOrientation::Up, ratio);
        }
    }
    return graphics::Image(view.renderedImage());
}

} // namespace

// The timers and the fetch hold callbacks that capture the controller, so they must not outlive
// it.
struct RemoteSlidesShowViewController::Private {
    // Not owned. The constructor puts the system clock here when it is given none, so later uses
    // need no check.
    foundation::Clock* clock = nullptr;
    std::unique_ptr<foundation::Timer> mTimer;
    std::unique_ptr<foundation::Timer> pendingShowToolBar;
    int startIndex = 0;
    // Made when the view loads, from the list the opener set.
    std::optional<PreviewImageModel> model;
    // A QPointer turns null when the chrome is destroyed, and the outlet accessors then return
    // null as they do before loading.
    QPointer<SlideShowChrome> chrome;
    SlideShowZoomModel zoom;
    preview::ZoomRange zoomRangeBeforeRotation;
    // Set while a photo is on its way, and read as the busy flag by changePhoto, timerFired and
    // viewDidAppear.
    std::unique_ptr<photos::RemotePhotoFetch> fetch;
    // Cleared by a single tap and set by a double one, so the delayed showToolBar can tell that
    // its tap became a double tap.
    bool bDoubleClick = false;
    // Written by fades only: after a tick's transition it still holds the seconds of the last
    // fade.
    std::optional<double> lastFadeSeconds;
    std::function<unsigned()> draw;
};

RemoteSlidesShowViewController::RemoteSlidesShowViewController(foundation::Clock* clock)
    : d(std::make_unique<Private>())
{
    d->clock = clock ? clock : &foundation::Clock::system();
}

RemoteSlidesShowViewController::~RemoteSlidesShowViewController()
{
    // Drops the timers and the fetch before anything else goes, since their callbacks use this
    // object.
    leave();
    // The scroll view can still be alive here and must not call a delegate that is going away.
    if (CenteredUIScrollView* scroll = imageScrollView())
        scroll->setDelegate(nullptr);
}

int RemoteSlidesShowViewController::m_indexPath() const { return d->model ? d->model->index() : d->startIndex; }
// Read when viewDidLoad makes the model. A value set later does not move the model, and
// m_indexPath goes on answering with the model's index; a view loaded again starts from this
// value.
void RemoteSlidesShowViewController::setM_indexPath(int index) { d->startIndex = index; }

CenteredUIScrollView* RemoteSlidesShowViewController::imageScrollView() const { return d->chrome ? d->chrome->imageScrollView() : nullptr; }
ui::ImageView* RemoteSlidesShowViewController::m_imageView() const { return d->chrome ? d->chrome->m_imageView() : nullptr; }
ui::ImageView* RemoteSlidesShowViewController::m_imageView1() const { return d->chrome ? d->chrome->m_imageView1() : nullptr; }
ui::Toolbar* RemoteSlidesShowViewController::mToolBar() const { return d->chrome ? d->chrome->mToolBar() : nullptr; }
ui::BarButtonItemRef RemoteSlidesShowViewController::mBarButtonBack() const { return d->chrome ? d->chrome->mBarButtonBack() : nullptr; }
ui::BarButtonItemRef RemoteSlidesShowViewController::mBarButtonLock() const { return d->chrome ? d->chrome->mBarButtonLock() : nullptr; }
ui::BarButtonItemRef RemoteSlidesShowViewController::mBarButtonForward() const { return d->chrome ? d->chrome->mBarButtonForward() : nullptr; }
ui::BarButtonItemRef RemoteSlidesShowViewController::mBarButtonPlay() const { return d->chrome ? d->chrome->mBarButtonPlay() : nullptr; }
ui::BarButtonItemRef RemoteSlidesShowViewController::mBarButtonBackward() const { return d->chrome ? d->chrome->mBarButtonBackward() : nullptr; }

bool RemoteSlidesShowViewController::isPlaying() const { return d->model && d->model->isPlaying(); }
int RemoteSlidesShowViewController::m_timerVal() const { return d->model ? d->model->idleTicks() : 0; }
bool RemoteSlidesShowViewController::isFetching() const { return d->fetch != nullptr; }
std::optional<double> RemoteSlidesShowViewController::lastFadeSeconds() const { return d->lastFadeSeconds; }
std::optional<graphics::Transition> RemoteSlidesShowViewController::lastTransition() const
{
    return d->chrome ? d->chrome->lastTransition() : std::nullopt;
}
int RemoteSlidesShowViewController::runningTransitions() const { return d->chrome ? d->chrome->runningTransitions() : 0; }
void RemoteSlidesShowViewController::setTransitionDraw(std::function<unsigned()> draw) { d->draw = std::move(draw); }

// Without a model these four answer false. The two set methods only move the index; changePhoto is
// what adds the freeze and the fetch.
bool RemoteSlidesShowViewController::isForwardAvalable() const { return d->model && d->model->isForwardAvailable(); }
bool RemoteSlidesShowViewController::isBackwardAvalable() const { return d->model && d->model->isBackwardAvailable(); }
bool RemoteSlidesShowViewController::setForwardIndex() { return d->model && d->model->stepForward(); }
bool RemoteSlidesShowViewController::setBackwardIndex() { return d->model && d->model->stepBackward(); }

void RemoteSlidesShowViewController::loadView()
{
    // The callbacks lead into the public action methods, so a gesture and a direct call take the
    // same path. A swipe towards the next photo is passed on as Left.
    d->chrome = new SlideShowChrome(
        {.back = [this] { cancelAction(); },
         .backward = [this] { backwardAction(); },
         .play = [this] { playAction(); },
         .forward = [this] { forwardAction(); },
         .singleTap = [this] { handleSingleTap(); },
         .doubleTap = [this](const ui::Point& at) { handleDoubleTap(at); },
         .swipe = [this](bool toNext) { handleSwipeFrom(toNext ? SwipeDirection::Left : SwipeDirection::Right); }},
        this);
    setView(d->chrome->root());
}

void RemoteSlidesShowViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->chrome->viewDidLoad(this);
    // photoCount and isPagedTo are pure virtual here, so the model cannot be made in the
    // constructor. The count is taken once, while isPagedTo is asked whenever the model calls the
    // lambda.
    d->model.emplace(photoCount(), [this](int i) { return isPagedTo(i); }, d->startIndex);
    d->model->resetIdleTicks();
    // Repeats until leave drops it. Ticks that come before the first photo are ignored while its
    // fetch runs.
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });
    // Needs the model made above: without one both paging buttons would be disabled.
    updatePagingItems();
    d->model->setPlaying(false);
    // Either this or viewDidAppear asks for the first photo, never both: the same virtual method
    // decides in each place.
    if (!fetchesOnEveryAppearance())
        loadImageToImageView(Change::Appearance);
}

void RemoteSlidesShowViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // A photo already on its way is this one: a change under way keeps its reveal.
    if (fetchesOnEveryAppearance() && !d->fetch)
        loadImageToImageView(Change::Appearance);
}

// Returns whether a fetch was started, not whether a photo came. Without an address it returns
// false and the callers do nothing more, so a screen already frozen stays so until a later photo
// arrives.
bool RemoteSlidesShowViewController::loadImageToImageView(Change change)
{
    if (!d->model)
        return false;
    const std::optional<QUrl> url = photoURL(d->model->index());
    if (!url)
        return false;
    // The change is captured with the request, so the photo is revealed in the manner of the move
    // that asked for it.
    d->fetch = std::make_unique<photos::RemotePhotoFetch>(*url, [this, change](photos::PhotoFetchOutcome outcome) {
        // Reset on failure as well, or paging and ticks would stay blocked. The outcome is this
        // lambda's own parameter and outlives the fetch destroyed here.
        d->fetch.reset();
        if (outcome)
            photoArrived(change, *outcome);
    });
    return true;
}

// A photo that does not come leaves the frozen screen, the paging items and the idle count (0
// since the change) as they are.
void RemoteSlidesShowViewController::photoArrived(Change change, const graphics::Image& photo)
{
    d->chrome->showPicture(photo);
    // An appearance freezes nothing and moves no index, so there is nothing to reveal and the
    // paging items still hold.
    if (change == Change::Appearance)
        return;
    updatePagingItems();
    reveal(change);
}

void RemoteSlidesShowViewController::setMaxMinZoomScalesForCurrentBounds() { d->chrome->setMaxMinZoomScalesForCurrentBounds(); }

void RemoteSlidesShowViewController::updatePagingItems()
{
    // The items are null until loadView has made the chrome, so this must not be called earlier.
    mBarButtonForward()->setEnabled(isForwardAvalable());
    mBarButtonBackward()->setEnabled(isBackwardAvalable());
}

void RemoteSlidesShowViewController::changePhoto(Change change)
{
    // One photo at a time: a move asked for while one is on its way is dropped.
    if (!d->model || d->fetch)
        return;
    // The index moves before the fetch, because loadImageToImageView asks for the photo at the
    // current index. A failed fetch does not move it back. At an end of the list the step returns
    // false, and nothing is frozen or fetched.
    const bool moved = change == Change::Backward ? setBackwardIndex() : setForwardIndex();
    if (!moved)
        return;
    // Has to come before the new picture is shown, since it captures what is on the screen now.
    freezeScreen();
    loadImageToImageView(change);
}

void RemoteSlidesShowViewController::freezeScreen() { d->chrome->freeze(screenPictureOf(*view())); }

void RemoteSlidesShowViewController::reveal(Change change)
{
    if (change == Change::Tick) {
        d->chrome->transitionIn(d->draw);
        return;
    }
    const double seconds = change == Change::Backward ? backwardFadeSeconds() : kForwardFadeSeconds;
    d->lastFadeSeconds = seconds;
    d->chrome->fadeIn(seconds);
}

void RemoteSlidesShowViewController::forwardAction() { changePhoto(Change::Forward); }
void RemoteSlidesShowViewController::backwardAction() { changePhoto(Change::Backward); }

void RemoteSlidesShowViewController::handleSwipeFrom(SwipeDirection direction)
{
    if (direction == SwipeDirection::Left)
        forwardAction();
    else
        backwardAction();
}

void RemoteSlidesShowViewController::timerFired()
{
    // A photo on its way holds the count, as the main thread waiting for it once held the ticks:
    // the show gives each photo its full time from its arrival.
    if (!d->model || d->fetch)
        return;
    // No step is made here: for NextSlide, loadImageToImageView uses the index as tick left it.
    switch (d->model->tick()) {
    case TickAction::None: break;
    case TickAction::HideBars: d->chrome->hideBars(); break;
    case TickAction::NextSlide:
        freezeScreen();
        loadImageToImageView(Change::Tick);
        break;
    }
}

void RemoteSlidesShowViewController::handleSingleTap()
{
    d->bDoubleClick = false;
    // Replaces a timer still pending, so single taps in quick succession show the bars once, 500
    // ms after the last.
    d->pendingShowToolBar = d->clock->scheduleTimer(kShowToolBarDelay, false, [this] { showToolBar(); });
}

void RemoteSlidesShowViewController::handleDoubleTap(const ui::Point& location)
{
    if (!d->model)
        return;
    // A double tap ends the timed show. Only slideShowOptionDone sets playing again, so the viewer
    // restarts it from the options sheet.
    d->model->setPlaying(false);
    d->model->resetIdleTicks();
    d->bDoubleClick = true;
    d->chrome->zoomForDoubleTap(location);
}

void RemoteSlidesShowViewController::showToolBar()
{
    // Also matters when this is called directly: the pending timer would otherwise show the bars a
    // second time.
    d->pendingShowToolBar.reset();
    if (d->bDoubleClick || !d->model)
        return;
    d->model->setPlaying(false);
    d->model->resetIdleTicks();
    d->chrome->showToolBar();
}

void RemoteSlidesShowViewController::playAction() { SlideShowChrome::presentOptions(*this, this); }

void RemoteSlidesShowViewController::slideShowOptionDone(bool start, const std::optional<media::MediaItem>& song)
{
    // The sheet is dismissed in both cases. When it was cancelled the play state stays as it was,
    // and without a chosen song the music player is left alone.
    if (start && d->model) {
        d->model->setPlaying(true);
        d->chrome->hideBars();
        if (song)
            preview::MusicPlayer::sharedPlayer().playSongRepeated(*song);
    }
    SlideShowChrome::dismissOptions(*this);
}

void RemoteSlidesShowViewController::lockScreen() { d->chrome->lockScreen(); }

void RemoteSlidesShowViewController::cancelAction()
{
    // Stops first, so that no tick or arriving photo changes the screen while it slides away.
    leave();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void RemoteSlidesShowViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // Whatever plays, whoever started it: the show's song ends with the screen.
    preview::MusicPlayer::sharedPlayer().stop();
    // Gone from the stack (not only covered by the options sheet): nothing more to show.
    if (ui::NavigationController* navigation = navigationController())
        if (!navigation->viewControllers().contains(this))
            leave();
}

void RemoteSlidesShowViewController::viewDidUnload()
{
    // The callbacks use the chrome, so they are dropped before the base class unloads the view.
    leave();
    ui::ViewController::viewDidUnload();
}

void RemoteSlidesShowViewController::leave()
{
    // May run more than once, as resetting an empty pointer does nothing. The model is kept, so
    // the index can still be read; a new timer comes only from viewDidLoad.
    d->mTimer.reset();
    d->pendingShowToolBar.reset();
    d->fetch.reset();
    if (d->model)
        d->model->setPlaying(false);
}

bool RemoteSlidesShowViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return SlideShowChrome::mayRotate();
}

void RemoteSlidesShowViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    CenteredUIScrollView& scroll = *imageScrollView();
    // Taken now, while the offset and the width still belong to the old orientation;
    // offsetAfterRotation uses them once the width has changed.
    d->zoom.saveBeforeRotation(scroll.contentOffset().x(), scroll.bounds().width());
}

void RemoteSlidesShowViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation, double)
{
    CenteredUIScrollView& scroll = *imageScrollView();
    // Measures anew at each call, because the scroll view changes between the two uses below.
    const auto state = [&] {
        return preview::ZoomedScroll{scroll.bounds().size(), scroll.contentOffset(), scroll.contentSize(),
                                     scroll.zoomScale(), m_imageView()->frame().topLeft()};
    };
    scroll.setContentSize(scroll.bounds().size());
    // The centre is worked out before the zoom range, the scale and the position change, and is
    // put back at the end.
    const QPointF center = SlideShowZoomModel::pointToCenterAfterRotation(state());
    const double scale = scroll.zoomScale();
    // The old range must be read before the next call replaces it; zoomAfterRotation compares the
    // two.
    const preview::ZoomRange before{scroll.minimumZoomScale(), scroll.maximumZoomScale()};
    setMaxMinZoomScalesForCurrentBounds();
    // A photo shown whole stays whole; any other scale is pinned into the new range. Then the
    // centre comes back to the middle of the view.
    scroll.setZoomScale(
        preview::zoomAfterRotation(scale, before, {scroll.minimumZoomScale(), scroll.maximumZoomScale()}));
    // Comes before the offset is restored, since state() reads the image view's position.
    scroll.centreTileContainer();
    scroll.setContentOffset(SlideShowZoomModel::restoredOffset(center, state()));
    // The page the view was on wins over the centre.
    scroll.setContentOffset(d->zoom.offsetAfterRotation(scroll.bounds().width()));
}

ui::View* RemoteSlidesShowViewController::viewForZoomingInScrollView(ui::ScrollView&) { return m_imageView(); }

void RemoteSlidesShowViewController::scrollViewDidZoom(ui::ScrollView&)
{
    if (CenteredUIScrollView* scroll = imageScrollView())
        scroll->centreTileContainer();
}
