#pragma once
// The full-window player of one audio or video file: the picture (or, for a sound, its title,
// set before it shows, else the file's name) and a Done control. It starts playing once it shows and dismisses itself when the playback
// is over, whether the file ended, failed, or the user left with Done, Escape or Space.
#include "platform/ui/ViewController.h"

#include <QUrl>
#include <memory>

class QVideoWidget;
namespace media {
class MoviePlayer;
}

namespace ui {

class Button;
class Label;

class MoviePlayerViewController : public ViewController {
    Q_OBJECT
public:
    explicit MoviePlayerViewController(const QUrl& contentURL);
    ~MoviePlayerViewController() override;

    media::MoviePlayer* moviePlayer() const { return m_player.get(); }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

    // Views; null until the view is loaded.
    Button* doneButton() const { return m_done; }
    Label* titleLabel() const { return m_title; }
    QVideoWidget* videoWidget() const { return m_video; }

private:
    std::unique_ptr<media::MoviePlayer> m_player;
    Button* m_done = nullptr;
    Label* m_title = nullptr;
    QVideoWidget* m_video = nullptr;
};

// Shows the player over `presenter`, full window.
void presentMoviePlayerViewControllerAnimated(ViewController& presenter, MoviePlayerViewController* controller);

} // namespace ui
