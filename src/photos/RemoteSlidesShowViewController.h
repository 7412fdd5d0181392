#pragma once
// The full-screen slide show of photos that live on a remote service: one photo at a time in a
// zoomable view, paged by the toolbar and by swipes, a timed show with the options sheet's
// transition and song, a double tap between the whole photo and its own pixels, and the
// rotation lock. The Flickr and Picasa screens say what the list is, which entries are photos
// and where each one is; the rest is here, in the frame every picture slide show shares
// (preview/SlideShowChrome).
//
// A photo is fetched each time it is shown, without holding up the main thread: on a change,
// the screen as it was stays frozen until the new photo arrives, and a move asked for meanwhile
// is dropped, as are the ticks (a show goes on counting once the photo is there). A photo that
// cannot be had leaves the frozen screen; paging and the show go on. Leaving the screen stops
// its timer, its show and its fetch.
#include "platform/graphics/Transition.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "preview/SelectSlideShowOptionViewController.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace foundation {
class Clock;
}
namespace ui {
class ImageView;
class Toolbar;
} // namespace ui

class CenteredUIScrollView;

enum class SwipeDirection { Right = 1, Left = 2 };

class RemoteSlidesShowViewController : public ui::ViewController,
                                       public ui::ScrollViewDelegate,
                                       public SelectSlideShowOptionDelegate {
    Q_OBJECT
public:
    ~RemoteSlidesShowViewController() override;

    // The first photo to show; set by the opener before the push.
    int m_indexPath() const;
    void setM_indexPath(int index);

    // Outlets; null until the view is loaded.
    CenteredUIScrollView* imageScrollView() const;
    ui::ImageView* m_imageView() const;
    ui::ImageView* m_imageView1() const;
    ui::Toolbar* mToolBar() const;
    ui::BarButtonItemRef mBarButtonBack() const;
    ui::BarButtonItemRef mBarButtonLock() const;
    ui::BarButtonItemRef mBarButtonForward() const;
    ui::BarButtonItemRef mBarButtonPlay() const;
    ui::BarButtonItemRef mBarButtonBackward() const;

    // Paging over the list as the screen pages: from the index, to photos only.
    bool isForwardAvalable() const;
    bool isBackwardAvalable() const;
    bool setForwardIndex();
    bool setBackwardIndex();

    // State, for the screens' tests.
    bool isPlaying() const;
    int m_timerVal() const;
    // A photo is on its way.
    bool isFetching() const;
    // How the last new photo was revealed: the cross-fade's seconds (buttons and swipes), or the
    // options' transition (the show's ticks), and the transitions not yet ended.
    std::optional<double> lastFadeSeconds() const;
    std::optional<graphics::Transition> lastTransition() const;
    int runningTransitions() const;
    // The numbers the "Random" transition draws (tests); empty: the process's own.
    void setTransitionDraw(std::function<unsigned()> draw);

    // The toolbar's actions, the gestures and the tick.
    void cancelAction();
    void lockScreen();
    void backwardAction();
    void playAction();
    void forwardAction();
    void handleSingleTap();
    // `location` in the scroll view's own coordinates.
    void handleDoubleTap(const ui::Point& location);
    void handleSwipeFrom(SwipeDirection direction);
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
    // Ticks and the delayed tool-bar showing come from `clock` (the wall clock when null), which
    // must outlive the screen.
    explicit RemoteSlidesShowViewController(foundation::Clock* clock);

    // The list as the screen shows it: its length, the entries paging stops on, and the address
    // of an entry's photo (none when none can be made).
    virtual int photoCount() const = 0;
    virtual bool isPagedTo(int index) const = 0;
    virtual std::optional<QUrl> photoURL(int index) const = 0;
    // Seconds the previous photo takes to fade in from the buttons and swipes.
    virtual double backwardFadeSeconds() const = 0;
    // Fetched afresh each time the screen comes into view (after the push, after the options
    // sheet), or once when its view loads.
    virtual bool fetchesOnEveryAppearance() const = 0;

private:
    enum class Change { Appearance, Forward, Backward, Tick };
    bool loadImageToImageView(Change change);
    void photoArrived(Change change, const graphics::Image& photo);
    void setMaxMinZoomScalesForCurrentBounds();
    void updatePagingItems();
    void changePhoto(Change change);
    void freezeScreen();
    void reveal(Change change);
    void leave();
    struct Private;
    std::unique_ptr<Private> d;
};
