/*
 * Plays a movie, or shows the name of a sound while it plays, under a Done button. Done, Escape
 * and Space only stop the player; the dismissal itself hangs on the playback-finished notification
 * observed in the constructor, so leaving early and playing to the end share one way out. The view
 * is built first with the video output attached, and playback starts when it has appeared.
 */
#include "platform/ui/MoviePlayerViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace ui {

namespace {

constexpr double kWidth = 320;
constexpr double kHeight = 480;
constexpr double kBarHeight = 44;

// The player's own view: it takes the keys that leave the player.
class MoviePlayerView : public View {
public:
    MoviePlayerView(const Rect& frame, std::function<void()> leave) : View(frame), m_leave(std::move(leave)) {}
    // viewDidAppear makes this view the first responder so that the keys below reach it.
    bool canBecomeFirstResponder() const override { return true; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
            m_leave();
            // The two leaving keys end here; other keys go on to the base class.
            return;
        }
        View::keyPressEvent(event);
    }

private:
    std::function<void()> m_leave;
};

} // namespace

MoviePlayerViewController::MoviePlayerViewController(const QUrl& contentURL)
    : m_player(std::make_unique<media::MoviePlayer>(contentURL))
{
    foundation::NotificationCenter::defaultCenter().observe(this, media::MPMoviePlayerPlaybackDidFinishNotification,
                                                            [this](media::MoviePlayer* player) {
                                                                // The notification names the player that finished,
                                                                // and another player's end must not close this
                                                                // screen.
                                                                if (player == m_player.get())
                                                                    dismissModalViewControllerAnimated(true);
                                                            });
}

MoviePlayerViewController::~MoviePlayerViewController() = default;

void MoviePlayerViewController::loadView()
{
    auto* root = new MoviePlayerView(RectMake(0, 0, kWidth, kHeight), [this] { m_player->stop(); });
    root->setBackgroundColor(Qt::black);
    root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    root->setAutoresizesSubviews(true);

    // The picture fills the window under the bar of the Done control.
    auto* screen = new View(RectMake(0, kBarHeight, kWidth, kHeight - kBarHeight));
    screen->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    m_video = new QVideoWidget;
    layout->addWidget(m_video);
    root->addSubview(screen);
    m_player->playback().setVideoOutput(m_video);

    // A sound has no picture: its name stands in the middle.
    m_title = new Label(RectMake(10, kHeight / 2 - 20, kWidth - 20, 40));
    m_title->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin
                                 | ViewAutoresizingFlexibleBottomMargin);
    m_title->setTextAlignment(TextAlignment::Center);
    m_title->setTextColor(Qt::white);
    // The title the presenter gave, else the file's name.
    m_title->setText(title().isEmpty() ? m_player->contentURL().fileName() : title());
    root->addSubview(m_title);
    // Both views are made in either case and exactly one of them is shown.
    const bool audio = m_player->isAudioOnly();
    screen->setHidden(audio);
    m_title->setHidden(!audio);

    m_done = Button::buttonWithType(ButtonType::RoundedRect).release();
    m_done->setFrame(RectMake(8, 6, 70, 32));
    m_done->setTitle(foundation::localizedString(QStringLiteral("Done")), ControlStateNormal);
    m_done->addTarget(this, [this](Control&) { m_player->stop(); }, ControlEventTouchUpInside);
    root->addSubview(m_done);

    setView(root);
}

void MoviePlayerViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Done only once the view is on screen, and before play, so the keys can stop the player from
    // the start.
    view()->becomeFirstResponder();
    m_player->play();
}

void presentMoviePlayerViewControllerAnimated(ViewController& presenter, MoviePlayerViewController* controller)
{
    presenter.presentModalViewController(controller, true);
}

} // namespace ui
