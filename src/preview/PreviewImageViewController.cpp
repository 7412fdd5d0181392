#include "preview/PreviewImageViewController.h"

#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "core/UIImageUKImage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "preview/CenteredUIScrollView.h"
#include "preview/PreviewImageModel.h"
#include "preview/SlideShowMusicPlayer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

namespace {

using preview::PreviewImageModel;
using preview::TickAction;

constexpr std::chrono::milliseconds kTick{500};
constexpr std::chrono::milliseconds kShowToolBarDelay{500};
constexpr double kToolbarHeight = 44;
constexpr double kStepFadeSeconds = 1.0;
// A press that moves less than this is a tap; a mostly horizontal one longer than kSwipe a swipe.
constexpr double kTapSlop = 8;
constexpr double kSwipe = 40;

graphics::Image lockImage(bool locked)
{
    return Operations::barImageNamed(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22"));
}

bool screenLocked()
{
    return foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsScreenLocked);
}

// An album photo from all of its file's bytes; its thumbnail when they cannot be read.
graphics::Image albumPicture(const media::Asset& asset)
{
    const media::AssetRepresentation representation = asset.defaultRepresentation();
    const qint64 size = representation.size();
    if (size > 0) {
        QByteArray bytes(size, Qt::Uninitialized);
        const auto read = representation.getBytes(bytes.data(), 0, size);
        if (read && *read > 0) {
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
    if (stored.isNull())
        return stored;
    return UKImage::rotate(stored, stored.imageOrientation());
}

} // namespace

struct PreviewImageViewController::Private {
    foundation::Clock* clock = nullptr;
    std::unique_ptr<foundation::Timer> mTimer;
    std::unique_ptr<foundation::Timer> pendingShowToolBar;
    const QList<Attachment*>* attachments = nullptr;
    const QList<media::Asset>* albums = nullptr;
    int startIndex = 0;
    bool popToRoot = false;
    std::optional<PreviewImageModel> model;

    QPointer<CenteredUIScrollView> imageScrollView;
    QPointer<ui::ImageView> imageView;
    QPointer<ui::ImageView> imageView1;
    QPointer<ui::Toolbar> toolBar;
    ui::BarButtonItemRef back, backward, play, forward, lock;

    bool bDoubleClick = false;
    int firstVisiblePageIndexBeforeRotation = 0;
    float percentScrolledIntoFirstVisiblePage = 0;
    preview::ZoomRange zoomRangeBeforeRotation;

    // The song this screen put on the shared player, so that leaving stops nothing else.
    std::optional<quint64> startedSong;
    int runningTransitions = 0;
    std::optional<graphics::Transition> lastTransition;
    std::function<unsigned()> draw;

    QPointF pressAt;
    bool ignoreRelease = false;
};

PreviewImageViewController::PreviewImageViewController(foundation::Clock* clock)
    : d(std::make_unique<Private>())
{
    d->clock = clock ? clock : &foundation::Clock::system();
}

PreviewImageViewController::~PreviewImageViewController()
{
    stopTimer();
    if (d->imageScrollView)
        d->imageScrollView->setDelegate(nullptr);
}

void PreviewImageViewController::setAttachmentsArray(const QList<Attachment*>* attachments) { d->attachments = attachments; }
void PreviewImageViewController::setAlbumsArray(const QList<media::Asset>* assets) { d->albums = assets; }
int PreviewImageViewController::m_indexPath() const { return d->model ? d->model->index() : d->startIndex; }
void PreviewImageViewController::setM_indexPath(int index) { d->startIndex = index; }
bool PreviewImageViewController::isPopToRootViewController() const { return d->popToRoot; }
void PreviewImageViewController::setIsPopToRootViewController(bool popToRoot) { d->popToRoot = popToRoot; }

CenteredUIScrollView* PreviewImageViewController::imageScrollView() const { return d->imageScrollView; }
ui::ImageView* PreviewImageViewController::m_imageView() const { return d->imageView; }
ui::ImageView* PreviewImageViewController::m_imageView1() const { return d->imageView1; }
ui::Toolbar* PreviewImageViewController::mToolBar() const { return d->toolBar; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonBack() const { return d->back; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonBackward() const { return d->backward; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonPlay() const { return d->play; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonForward() const { return d->forward; }
ui::BarButtonItemRef PreviewImageViewController::mBarButtonLock() const { return d->lock; }

bool PreviewImageViewController::isPlaying() const { return d->model && d->model->isPlaying(); }
int PreviewImageViewController::idleTicks() const { return d->model ? d->model->idleTicks() : 0; }
int PreviewImageViewController::runningTransitions() const { return d->runningTransitions; }
std::optional<graphics::Transition> PreviewImageViewController::lastTransition() const { return d->lastTransition; }
void PreviewImageViewController::setTransitionDraw(std::function<unsigned()> draw) { d->draw = std::move(draw); }

int PreviewImageViewController::itemCount() const
{
    if (d->albums)
        return int(d->albums->size());
    return d->attachments ? int(d->attachments->size()) : 0;
}

bool PreviewImageViewController::isVisited(int index) const
{
    if (d->albums)
        return d->albums->at(index).type() == media::AssetType::Photo;
    const Attachment* attachment = d->attachments->at(index);
    return attachment && preview::isPictureExtension(attachment->ext());
}

void PreviewImageViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);
    root->setFocusPolicy(Qt::StrongFocus);
    root->installEventFilter(this);

    auto* scroll = new CenteredUIScrollView(ui::RectMake(0, 0, frame.width(), frame.height()));
    scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->installEventFilter(this);
    root->addSubview(scroll);
    // The picture takes no clicks: they reach the scroll view, where they are read once.
    auto* picture = new ui::ImageView(ui::Rect());
    scroll->addSubview(picture);

    // Holds the old screen over everything but the bars while the view changes to another picture.
    auto* snapshot = new ui::ImageView(ui::RectMake(0, 0, frame.width(), frame.height()));
    snapshot->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    snapshot->setUserInteractionEnabled(false);
    snapshot->setAlpha(0);
    root->addSubview(snapshot);

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, frame.height() - kToolbarHeight, frame.width(), kToolbarHeight));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);

    d->back = ui::BarButtonItem::withTitle(foundation::localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                           [this](ui::BarButtonItem&) { cancelAction(); });
    d->backward = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Rewind, this,
                                                    [this](ui::BarButtonItem&) { backwardAction(); });
    d->play = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Play, this,
                                                [this](ui::BarButtonItem&) { playAction(); });
    d->forward = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FastForward, this,
                                                   [this](ui::BarButtonItem&) { forwardAction(); });
    d->lock = ui::BarButtonItem::withImage(graphics::Image(), ui::BarButtonItemStyle::Plain, this,
                                           [this](ui::BarButtonItem&) { lockScreen(); });
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    toolbar->setItems({d->back, flexible(), d->backward, flexible(), d->play, flexible(), d->forward, flexible(), d->lock});

    d->imageScrollView = scroll;
    d->imageView = picture;
    d->imageView1 = snapshot;
    d->toolBar = toolbar;
    setView(root);
}

void PreviewImageViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->toolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    d->back->setTitle(foundation::localizedString("Back"));
    d->imageScrollView->setTileContainerView(d->imageView);
    d->model.emplace(itemCount(), [this](int i) { return isVisited(i); }, d->startIndex);
    d->lock->setImage(lockImage(screenLocked()));
    d->imageScrollView->setBouncesZoom(true);
    d->imageScrollView->setDelegate(this);
    d->imageScrollView->setScrollEnabled(true);
    d->imageView->setUserInteractionEnabled(true);
    loadImageToImageView();
    showLoadedPicture();
    d->model->resetIdleTicks();
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });
    d->model->setPlaying(false);
}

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
    // Each picture starts from scale 1 so that its frame is its own size.
    d->imageScrollView->setMinimumZoomScale(1);
    d->imageScrollView->setMaximumZoomScale(1);
    d->imageScrollView->setZoomScale(1);
    d->imageView->setImage(picture);
}

void PreviewImageViewController::showLoadedPicture()
{
    const QSizeF size = d->imageView->image().size();
    d->imageView->setFrame(ui::RectMake(0, 0, size.width(), size.height()));
    d->imageScrollView->setContentSize(size);
    setMaxMinZoomScalesForCurrentBounds();
    d->imageScrollView->setZoomScale(d->imageScrollView->minimumZoomScale());
    d->imageScrollView->centreTileContainer();
    updateStepButtons();
}

void PreviewImageViewController::setMaxMinZoomScalesForCurrentBounds()
{
    const QSizeF unzoomed = d->imageView->frame().size() / d->imageScrollView->zoomScale();
    const preview::ZoomRange range =
        preview::zoomRangeFor(d->imageScrollView->bounds().size(), unzoomed, ui::Screen::mainScreen().scale());
    d->imageScrollView->setMaximumZoomScale(range.maximum);
    d->imageScrollView->setMinimumZoomScale(range.minimum);
}

void PreviewImageViewController::updateStepButtons()
{
    d->forward->setEnabled(d->model->isForwardAvailable());
    d->backward->setEnabled(d->model->isBackwardAvailable());
}

void PreviewImageViewController::takeSnapshot()
{
    // The root view draws in the screen's present orientation already, so the picture needs
    // no turn of its own.
    d->imageView1->setAlpha(0);
    d->imageView1->setImage(graphics::Image(view()->renderedImage()));
    d->imageView1->setFrame(view()->bounds());
    d->imageView1->setAlpha(1);
    d->imageView->setAlpha(0);
}

void PreviewImageViewController::stepTo(bool forward)
{
    if (!d->model)
        return;
    const bool moved = forward ? d->model->stepForward() : d->model->stepBackward();
    if (moved) {
        takeSnapshot();
        loadImageToImageView();
        showLoadedPicture();
    } else {
        updateStepButtons();
    }
    QPointer<ui::ImageView> picture = d->imageView;
    QPointer<ui::ImageView> snapshot = d->imageView1;
    ui::View::beginAnimations(QStringLiteral("Reset"));
    ui::View::setAnimationDuration(kStepFadeSeconds);
    if (picture)
        picture->setAlpha(1);
    if (snapshot)
        snapshot->setAlpha(0);
    ui::View::commitAnimations();
}

void PreviewImageViewController::forwardAction() { stepTo(true); }
void PreviewImageViewController::backwardAction() { stepTo(false); }

void PreviewImageViewController::timerFired()
{
    switch (d->model->tick()) {
    case TickAction::None: break;
    case TickAction::HideBars: hideBars(); break;
    case TickAction::NextSlide: changeSlide(); break;
    }
}

void PreviewImageViewController::hideBars()
{
    auto& application = ui::Application::sharedApplication();
    if (!application.isStatusBarHidden())
        application.setStatusBarHidden(true, false);
    d->toolBar->setHidden(true);
}

void PreviewImageViewController::changeSlide()
{
    takeSnapshot();
    loadImageToImageView();
    showLoadedPicture();
    const graphics::Transition transition = MyStringsExp::getCurrentTransition(d->draw);
    d->lastTransition = transition;
    ++d->runningTransitions;
    QPointer<PreviewImageViewController> self = this;
    view()->addTransition(transition, [self](bool) {
        if (self)
            --self->d->runningTransitions;
    });
    d->imageView->setAlpha(1);
    d->imageView1->setAlpha(0);
}

void PreviewImageViewController::handleSingleTap()
{
    d->bDoubleClick = false;
    d->pendingShowToolBar = d->clock->scheduleTimer(kShowToolBarDelay, false, [this] { showToolBar(); });
}

void PreviewImageViewController::handleDoubleTap(const ui::Point& location)
{
    d->model->setPlaying(false);
    d->model->resetIdleTicks();
    d->bDoubleClick = true;
    CenteredUIScrollView& scroll = *d->imageScrollView;
    const preview::ZoomRange range{scroll.minimumZoomScale(), scroll.maximumZoomScale()};
    const double scale = scroll.zoomScale();
    const std::optional<double> target = preview::doubleTapZoom(scale, range);
    if (!target)
        return;
    // The tapped point in the picture's own (unzoomed) coordinates.
    const ui::Point onPicture = (location + scroll.contentOffset() - d->imageView->frame().topLeft()) / scale;
    const ui::Size size(scroll.frame().width() / *target, scroll.frame().height() / *target);
    scroll.zoomToRect(ui::Rect(onPicture - ui::Point(size.width() / 2, size.height() / 2), size), true);
}

void PreviewImageViewController::showToolBar()
{
    d->pendingShowToolBar.reset();
    if (d->bDoubleClick || !d->model)
        return;
    d->model->setPlaying(false);
    d->model->resetIdleTicks();
    if (ui::Application::sharedApplication().isStatusBarHidden())
        d->toolBar->setHidden(false);
}

void PreviewImageViewController::playAction()
{
    auto* sheet = new SelectSlideShowOptionViewController;
    sheet->setDelegate(this);
    ui::ViewController* presenter = navigationController();
    (presenter ? presenter : this)->presentModalViewController(sheet, true);
}

void PreviewImageViewController::slideShowOptionDone(bool start, const std::optional<media::MediaItem>& song)
{
    if (start && d->model) {
        d->model->setPlaying(true);
        hideBars();
        if (song) {
            preview::MusicPlayer::sharedPlayer().playSongRepeated(*song);
            d->startedSong = song->persistentID();
        }
    }
    ui::ViewController* presenter = navigationController();
    (presenter ? presenter : this)->dismissModalViewControllerAnimated(true);
}

void PreviewImageViewController::lockScreen()
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const bool locked = !defaults.boolForKey(SettingsKeys::IsScreenLocked);
    defaults.setBool(locked, SettingsKeys::IsScreenLocked);
    d->lock->setImage(lockImage(locked));
}

void PreviewImageViewController::cancelAction()
{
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
    if (d->startedSong && player.nowPlayingID() == d->startedSong)
        player.stop();
    d->startedSong.reset();
}

void PreviewImageViewController::viewDidUnload()
{
    stopTimer();
    ui::ViewController::viewDidUnload();
}

void PreviewImageViewController::stopTimer()
{
    d->mTimer.reset();
    d->pendingShowToolBar.reset();
}

bool PreviewImageViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate() && !screenLocked();
}

void PreviewImageViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    const double x = d->imageScrollView->contentOffset().x();
    const double w = d->imageScrollView->bounds().width();
    const int page = x >= 0 && w > 0 ? int(std::floor(x / w)) : 0;
    d->firstVisiblePageIndexBeforeRotation = page;
    d->percentScrolledIntoFirstVisiblePage = w > 0 ? float((x - page * w) / w) : 0.f;
    d->zoomRangeBeforeRotation = {d->imageScrollView->minimumZoomScale(), d->imageScrollView->maximumZoomScale()};
}

void PreviewImageViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation, double)
{
    CenteredUIScrollView& scroll = *d->imageScrollView;
    const double scale = scroll.zoomScale();
    setMaxMinZoomScalesForCurrentBounds();
    const preview::ZoomRange range{scroll.minimumZoomScale(), scroll.maximumZoomScale()};
    scroll.setZoomScale(preview::zoomAfterRotation(scale, d->zoomRangeBeforeRotation, range));
    scroll.centreTileContainer();
    const double w = scroll.bounds().width();
    const double x = d->firstVisiblePageIndexBeforeRotation * w + d->percentScrolledIntoFirstVisiblePage * w;
    const double maxX = std::max(0.0, scroll.contentSize().width() - w);
    scroll.setContentOffset(ui::Point(std::clamp(x, 0.0, maxX), 0));
}

ui::View* PreviewImageViewController::viewForZoomingInScrollView(ui::ScrollView&) { return d->imageView; }

void PreviewImageViewController::scrollViewDidZoom(ui::ScrollView&)
{
    if (d->imageScrollView)
        d->imageScrollView->centreTileContainer();
}

bool PreviewImageViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == view()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right || key == Qt::Key_Left) {
            stepTo(key == Qt::Key_Right);
            return true;
        }
        return false;
    }
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse || !d->imageScrollView || watched != d->imageScrollView || mouse->button() != Qt::LeftButton)
        return false;
    const QPointF global = mouse->globalPosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        d->pressAt = global;
        break;
    case QEvent::MouseButtonDblClick:
        d->ignoreRelease = true;
        handleDoubleTap(d->imageScrollView->mapFromGlobal(global));
        // The scroll view would take the second click for a new press, which stops the zoom.
        return true;
    case QEvent::MouseButtonRelease: {
        if (std::exchange(d->ignoreRelease, false))
            break;
        const QPointF moved = global - d->pressAt;
        const bool fitsAcross = d->imageScrollView->contentSize().width() <= d->imageScrollView->bounds().width() + 1;
        if (std::abs(moved.x()) < kTapSlop && std::abs(moved.y()) < kTapSlop)
            handleSingleTap();
        else if (fitsAcross && std::abs(moved.x()) > kSwipe && std::abs(moved.x()) > 2 * std::abs(moved.y()))
            stepTo(moved.x() < 0); // a swipe to the left brings the next picture
        break;
    }
    default: break;
    }
    return false;
}
