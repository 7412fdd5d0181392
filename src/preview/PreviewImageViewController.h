#pragma once
// The image viewer: the picture documents of a library list, or the photos of an album, one
// at a time, zoomable, stepped with the toolbar, a swipe or the arrow keys, and shown as a
// slide show with a transition and a song. Its bars hide after a few idle seconds and come
// back on a single tap. The opener sets one of the two lists (it keeps the list alive while
// the viewer shows), the index of the first picture and isPopToRootViewController, then
// pushes it.
#include "platform/graphics/Transition.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "preview/SelectSlideShowOptionViewController.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace foundation {
class Clock;
}
namespace media {
class Asset;
}
namespace ui {
class ImageView;
class Toolbar;
} // namespace ui

class Attachment;
class CenteredUIScrollView;

class PreviewImageViewController : public ui::ViewController,
                                   public ui::ScrollViewDelegate,
                                   public SelectSlideShowOptionDelegate {
    Q_OBJECT
public:
    // Ticks come from `clock`, which must outlive the screen.
    explicit PreviewImageViewController(foundation::Clock* clock = nullptr);
    ~PreviewImageViewController() override;

    // Not owned. Album mode whenever the albums are set.
    void setAttachmentsArray(const QList<Attachment*>* attachments);
    void setAlbumsArray(const QList<media::Asset>* assets);
    int m_indexPath() const;
    void setM_indexPath(int index);
    bool isPopToRootViewController() const;
    void setIsPopToRootViewController(bool popToRoot);

    // Outlets; null until the view is loaded.
    CenteredUIScrollView* imageScrollView() const;
    ui::ImageView* m_imageView() const;
    ui::ImageView* m_imageView1() const;
    ui::Toolbar* mToolBar() const;
    ui::BarButtonItemRef mBarButtonBack() const;
    ui::BarButtonItemRef mBarButtonBackward() const;
    ui::BarButtonItemRef mBarButtonPlay() const;
    ui::BarButtonItemRef mBarButtonForward() const;
    ui::BarButtonItemRef mBarButtonLock() const;

    // State, for the screen's tests.
    bool isPlaying() const;
    int idleTicks() const;
    // Slide transitions started and not yet ended, and the last one started.
    int runningTransitions() const;
    std::optional<graphics::Transition> lastTransition() const;
    // The random numbers the "Random" transition draws from (tests); empty: the process's own.
    void setTransitionDraw(std::function<unsigned()> draw);

    // The toolbar's actions, the gestures and the tick.
    void cancelAction();
    void forwardAction();
    void backwardAction();
    void playAction();
    void lockScreen();
    void handleSingleTap();
    // `location` in the scroll view's coordinates.
    void handleDoubleTap(const ui::Point& location);
    void showToolBar();
    void timerFired();

    void slideShowOptionDone(bool start, const std::optional<media::MediaItem>& song) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;

    ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isVisited(int index) const;
    int itemCount() const;
    void loadImageToImageView();
    void setMaxMinZoomScalesForCurrentBounds();
    void updateStepButtons();
    void stepTo(bool forward);
    void takeSnapshot();
    void changeSlide();
    void hideBars();
    void stopTimer();
    struct Private;
    std::unique_ptr<Private> d;
};
