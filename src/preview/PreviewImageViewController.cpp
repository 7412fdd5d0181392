/*
 * Connects the stepping model, which decides where to go, with the chrome, which owns the views
 * and draws the change. Taps, keys, toolbar buttons and a repeating half-second timer all end in a
 * model call followed by a chrome call. A picture change runs in a fixed order: the model moves,
 * the old screen is frozen, the new picture is loaded, and then the chrome fades or transitions.
 * The chrome exists from loadView and the model from viewDidLoad, so the accessors test for both.
 */
#include "preview/PreviewImageViewController.h"

#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/UIImageUKImage.h"
#include "platform/foundation/Clock.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "preview/CenteredUIScrollView.h"
#include "preview/PreviewImageModel.h"
#include "preview/SlideShowChrome.h"
#include "preview/SlideShowMusicPlayer.h"

#include <QKeyEvent>
#include <QPointer>
#include <cmath>

namespace {

using preview::PreviewImageModel;
using preview::TickAction;

constexpr std::chrono::milliseconds kTick{500};
constexpr std::chrono::milliseconds kShowToolBarDelay{500};
constexpr double kStepFadeSeconds = 1.0;

// An album photo from all of its file's bytes; its thumbnail when they cannot be read.
graphics::Image albumPicture(const media::Asset& asset)
{
    const media::AssetRepresentation representation = asset.defaultRepresentation();
    const qint64 size = representation.size();
    if (size > 0) {
        QByteArray bytes(size, Qt::Uninitialized);
        const auto read = representation.getBytes(bytes.data(), 0, size);
        if (read && *read > 0) {
            // The read may deliver fewer bytes than asked for, and the rest of the buffer is
            // uninitialized, so it is cut off before decoding.
            bytes.truncate(*read);
            graphics::Image decoded = graphics::Image::imageWithData(bytes);
            if (!decoded.isNull())
                return decoded;
        }
    }
    return graphics::Image(asset.thumbnail());
}

// A library picture redrawn the way it is meant to be seen.
graphics::Image documentPicture(const Attachment& attachment)
{
    const graphics::Image stored = graphics::Image::imageWithContentsOfFile(MyStringsExp::getFilePathForAttachment(attachment));
    // A file that could not be decoded goes back as the null image, without being passed to the
    // rotation.
    if (stored.isNull())
        return stored;
    return UKImage::rotate(stored, stored.imageOrientation());
}

} // namespace

// The state behind the screen. The two lists are borrowed, the timers are owned, and the rotation
// fields carry values from willRotate to willAnimateRotation.
struct PreviewImageViewController::Private {
    foundation::Clock* clock = nullptr;
    std::unique_ptr<foundation::Timer> mTimer;
    // Holds the delayed answer to a single tap while it may still turn out to be the first half of
    // a double tap.
    std::unique_ptr<foundation::Timer> pendingShowToolBar;
    const QList<Attachment*>* attachments = nullptr;
    const QList<media::Asset>* albums = nullptr;
    int startIndex = 0;
    bool popToRoot = false;
    // Empty until viewDidLoad; until then startIndex stands in for the current index.
    std::optional<PreviewImageModel> model;
    // Turns null by itself when the chrome is destroyed, so the outlet accessors then return null
    // and not a dangling pointer.
    QPointer<preview::SlideShowChrome> chrome;

    // Set by a double tap and read when the delayed single tap fires, which then does nothing.
    bool bDoubleClick = false;
    int firstVisiblePageIndexBeforeRotation = 0;
    float percentScrolledIntoFirstVisiblePage = 0;
    preview::ZoomRange zoomRangeBeforeRotation;

    // The song this screen put on the shared player, so that leaving stops nothing else.
    std::optional<quint64> startedSong;
    std::function<unsigned()> draw;
};

PreviewImageViewController::PreviewImageViewController(foundation::Clock* clock)
    : d(std::make_unique<Private>())
{
    d->clock = clock ? clock : &foundation::Clock::system();
}

// The scroll view may outlive this object, so its delegate is cleared before the object is gone.
PreviewImageViewController::~PreviewImageViewController()
{
    stopTimer();
    if (d->chrome && d->chrome->imageScrollView())
        d->chrome->imageScrollView()->setDelegate(nullptr);
}

void PreviewImageViewController::setAttachmentsArray(const QList<Attachment*>* attachments) { d->attachments = attachments; }
void PreviewImageViewController::setAlbumsArray(const QList<media::Asset>* assets) { d->albums = assets; }
int PreviewImageViewController::m_indexPath() const { return d->model ? d->model->index() : d->startIndex; }
// Takes effect only before viewDidLoad, which copies the value into the model; later calls do not
// move the viewer.
void PreviewImageViewController::setM_indexPath(int index) { d->startIndex = index; }
bool PreviewImageViewController::isPopToRootViewController() const { return d->popToRoot; }
void PreviewImageViewController::setIsPopToRootViewController(bool popToRoot) { d->popToRoot = popToRoot; }

CenteredUIScrollView* PreviewImageViewController::imageScrollView() const { return d->chrome ? d->chrome->imageScrollView() : nullptr; }
ui::ImageView* PreviewImageViewController::m_imageView() const { return d->chrome ? d->chrome->m_imageView() : nullptr; }
ui::ImageView* PreviewImageViewController::m_imageView1() const { return d->chrome ? d->chrome->m_imageView1() : nullptr; }
ui::Toolbar* PreviewImageViewController::mToolBar() const { return d->chrome ? d->chrome->mToolBar() : nullptr; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonBack() const { return d->chrome ? d->chrome->mBarButtonBack() : nullptr; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonBackward() const { return d->chrome ? d->chrome->mBarButtonBackward() : nullptr; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonPlay() const { return d->chrome ? d->chrome->mBarButtonPlay() : nullptr; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonForward() const { return d->chrome ? d->chrome->mBarButtonForward() : nullptr; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonLock() const { return d->chrome ? d->chrome->mBarButtonLock() : nullptr; }

bool PreviewImageViewController::isPlaying() const { return d->model && d->model->isPlaying(); }
int PreviewImageViewController::idleTicks() const { return d->model ? d->model->idleTicks() : 0; }
int PreviewImageViewController::runningTransitions() const { return d->chrome ? d->chrome->runningTransitions() : 0; }
std::optional<graphics::Transition> PreviewImageViewController::lastTransition() const
{
    return d->chrome ? d->chrome->lastTransition() : std::nullopt;
}
void PreviewImageViewController::setTransitionDraw(std::function<unsigned()> draw) { d->draw = std::move(draw); }

// Albums win when both lists are set, as in isVisited and loadImageToImageView; the three must
// agree, because an index is valid for one list only.
int PreviewImageViewController::itemCount() const
{
    if (d->albums)
        return int(d->albums->size());
    return d->attachments ? int(d->attachments->size()) : 0;
}

// The model asks this for indexes below the count it took in viewDidLoad, and at() needs a valid
// index, so the list must not shrink while the viewer shows. A null document is passed over.
bool PreviewImageViewController::isVisited(int index) const
{
    if (d->albums)
        return d->albums->at(index).type() == media::AssetType::Photo;
    const Attachment* attachment = d->attachments->at(index);
    return attachment && preview::isPictureExtension(attachment->ext());
}

void PreviewImageViewController::loadView()
{
    d->chrome = new preview::SlideShowChrome(
        {.back = [this] { cancelAction(); },
         .backward = [this] { backwardAction(); },
         .play = [this] { playAction(); },
         .forward = [this] { forwardAction(); },
         .singleTap = [this] { handleSingleTap(); },
         .doubleTap = [this](const ui::Point& at) { handleDoubleTap(at); },
         .swipe = [this](bool toNext) { stepTo(toNext); }},
        this);
    ui::View* root = d->chrome->root();
    // The arrow keys step.
    root->setFocusPolicy(Qt::StrongFocus);
    // Key presses reach the root view, not this controller, so they are picked up in eventFilter.
    root->installEventFilter(this);
    setView(root);
}

void PreviewImageViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->chrome->viewDidLoad(this);
    // The model must exist before the first picture is loaded, since loading reads its index, and
    // before the timer starts, since each tick uses it.
    d->model.emplace(itemCount(), [this](int i) { return isVisited(i); }, d->startIndex);
    loadImageToImageView();
    d->model->resetIdleTicks();
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });
    d->model->setPlaying(false);
}

// Shows whatever the current index names without asking isVisited, so the starting item is tried
// even when stepping would pass over it. An index outside the list or a null document hands the
// chrome a null picture. The step buttons are refreshed here because the index may have changed.
void PreviewImageViewController::loadImageToImageView()
{
    const int index = d->model->index();
    graphics::Image picture;
    if (index >= 0 && index < itemCount()) {
        if (d->albums)
            picture = albumPicture(d->albums->at(index));
        else if (const Attachment* attachment = d->attachments->at(index))
            picture = documentPicture(*attachment);
    }
    d->chrome->showPicture(picture);
    updateStepButtons();
}

void PreviewImageViewController::setMaxMinZoomScalesForCurrentBounds() { d->chrome->setMaxMinZoomScalesForCurrentBounds(); }

void PreviewImageViewController::updateStepButtons()
{
    d->chrome->mBarButtonForward()->setEnabled(d->model->isForwardAvailable());
    d->chrome->mBarButtonBackward()->setEnabled(d->model->isBackwardAvailable());
}

// Must run before the new picture is loaded: it renders the root view as it stands, and that image
// is what the change starts from.
void PreviewImageViewController::takeSnapshot()
{
    // The root view draws in the screen's present orientation already, so the picture needs
    // no turn of its own.
    d->chrome->freeze(graphics::Image(view()->renderedImage()));
}

// Shared by the buttons, the swipe and the arrow keys. At the end of the list no picture is
// loaded, but the step buttons are refreshed and the fade still runs.
void PreviewImageViewController::stepTo(bool forward)
{
    if (!d->model)
        return;
    const bool moved = forward ? d->model->stepForward() : d->model->stepBackward();
    if (moved) {
        takeSnapshot();
        loadImageToImageView();
    } else {
        updateStepButtons();
    }
    d->chrome->fadeIn(kStepFadeSeconds);
}

void PreviewImageViewController::forwardAction() { stepTo(true); }
void PreviewImageViewController::backwardAction() { stepTo(false); }

// On NextSlide the model has already moved its index, so changeSlide only has to draw the new
// item.
void PreviewImageViewController::timerFired()
{
    switch (d->model->tick()) {
    case TickAction::None: break;
    case TickAction::HideBars: hideBars(); break;
    case TickAction::NextSlide: changeSlide(); break;
    }
}

void PreviewImageViewController::hideBars() { d->chrome->hideBars(); }

void PreviewImageViewController::changeSlide()
{
    takeSnapshot();
    loadImageToImageView();
    d->chrome->transitionIn(d->draw);
}

// Waits half a second before showing the bars. The flag is cleared first, or an earlier double tap
// would suppress this one; assigning the timer replaces one still pending.
void PreviewImageViewController::handleSingleTap()
{
    d->bDoubleClick = false;
    d->pendingShowToolBar = d->clock->scheduleTimer(kShowToolBarDelay, false, [this] { showToolBar(); });
}

// Also ends a slide show. A pending single tap is not cancelled here; it finds the flag set when
// it fires and leaves the bars alone.
void PreviewImageViewController::handleDoubleTap(const ui::Point& location)
{
    d->model->setPlaying(false);
    d->model->resetIdleTicks();
    d->bDoubleClick = true;
    d->chrome->zoomForDoubleTap(location);
}

void PreviewImageViewController::showToolBar()
{
    d->pendingShowToolBar.reset();
    if (d->bDoubleClick || !d->model)
        return;
    // Bringing the bars back stops the slide show and restarts the idle count, so the bars stay
    // for the full idle time.
    d->model->setPlaying(false);
    d->model->resetIdleTicks();
    d->chrome->showToolBar();
}

void PreviewImageViewController::playAction() { preview::SlideShowChrome::presentOptions(*this, this); }

// The options screen reports here whether the show was started or declined, and is dismissed
// either way. The idle count is not restarted, so the first slide change comes as soon as the
// running count allows.
void PreviewImageViewController::slideShowOptionDone(bool start, const std::optional<media::MediaItem>& song)
{
    if (start && d->model) {
        d->model->setPlaying(true);
        hideBars();
        if (song) {
            preview::MusicPlayer::sharedPlayer().playSongRepeated(*song);
            // Remembered so that viewWillDisappear can tell this screen's song from one that
            // replaced it on the shared player.
            d->startedSong = song->persistentID();
        }
    }
    preview::SlideShowChrome::dismissOptions(*this);
}

void PreviewImageViewController::lockScreen() { d->chrome->lockScreen(); }

void PreviewImageViewController::cancelAction()
{
    // Ticks end before the pop begins, and also when there is no navigation controller to pop
    // from.
    stopTimer();
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (d->popToRoot)
        navigation->popToRootViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

void PreviewImageViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    view()->setFocus(); // for the arrow keys
}

void PreviewImageViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // Music that another program or an earlier screen put on the shared player plays on.
    auto& player = preview::MusicPlayer::sharedPlayer();
    // Stops the player only if this screen started a song and that same song is still the current
    // one.
    if (d->startedSong && player.nowPlayingID() == d->startedSong)
        player.stop();
    d->startedSong.reset();
}

void PreviewImageViewController::viewDidUnload()
{
    stopTimer();
    ui::ViewController::viewDidUnload();
}

// Ends the ticks and any waiting single tap. Both callbacks hold this object, so the destructor
// calls it too; repeated calls do no harm.
void PreviewImageViewController::stopTimer()
{
    d->mTimer.reset();
    d->pendingShowToolBar.reset();
}

bool PreviewImageViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return preview::SlideShowChrome::mayRotate();
}

// Records the horizontal position as a page number plus a fraction of the view width, which still
// makes sense once the width changes. With an offset of 480 and a width of 320 that is page 1 and
// 0.5. The zoom range is saved now because the next rotation step replaces it.
void PreviewImageViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    CenteredUIScrollView& scroll = *d->chrome->imageScrollView();
    const double x = scroll.contentOffset().x();
    const double w = scroll.bounds().width();
    // An offset left of the content counts as page 0 with a negative fraction, and a zero width
    // gives 0 for both, avoiding a division by zero.
    const int page = x >= 0 && w > 0 ? int(std::floor(x / w)) : 0;
    d->firstVisiblePageIndexBeforeRotation = page;
    d->percentScrolledIntoFirstVisiblePage = w > 0 ? float((x - page * w) / w) : 0.f;
    d->zoomRangeBeforeRotation = {scroll.minimumZoomScale(), scroll.maximumZoomScale()};
}

void PreviewImageViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation, double)
{
    CenteredUIScrollView& scroll = *d->chrome->imageScrollView();
    // Read before the limits change, so that the scale compared with the old range is the one the
    // user had.
    const double scale = scroll.zoomScale();
    setMaxMinZoomScalesForCurrentBounds();
    const preview::ZoomRange range{scroll.minimumZoomScale(), scroll.maximumZoomScale()};
    scroll.setZoomScale(preview::zoomAfterRotation(scale, d->zoomRangeBeforeRotation, range));
    scroll.centreTileContainer();
    const double w = scroll.bounds().width();
    // Page 1 and 0.5 with a new width of 480 give 720. If the content is 1000 wide, the offset is
    // then held to 520, so the view does not scroll past the end; the vertical offset goes back to
    // 0.
    const double x = d->firstVisiblePageIndexBeforeRotation * w + d->percentScrolledIntoFirstVisiblePage * w;
    const double maxX = std::max(0.0, scroll.contentSize().width() - w);
    scroll.setContentOffset(ui::Point(std::clamp(x, 0.0, maxX), 0));
}

ui::View* PreviewImageViewController::viewForZoomingInScrollView(ui::ScrollView&) { return m_imageView(); }

// Zooming changes the size of the content, so the picture is centred again after each change.
void PreviewImageViewController::scrollViewDidZoom(ui::ScrollView&)
{
    if (CenteredUIScrollView* scroll = imageScrollView())
        scroll->centreTileContainer();
}

// Left and right arrows on the root view are consumed as steps; returning false lets other events
// through to their normal handling.
bool PreviewImageViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == view()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right || key == Qt::Key_Left) {
            stepTo(key == Qt::Key_Right);
            return true;
        }
    }
    return false;
}
