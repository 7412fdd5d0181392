/*
 * Builds a new full-screen player for each call and keeps one observation per player, keyed by its
 * address, until forget() or a presentation that did not take place erases it.
 */
#include "app/MoviePlayback.h"

#include "platform/media/MoviePlayer.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/View.h"

#include <QUrl>

void MoviePlayback::play(ui::ViewController& presenter, const QString& path, const QString& title, Finished finished)
{
    auto* controller = new ui::MoviePlayerViewController(QUrl::fromLocalFile(path));
    controller->setTitle(title);
    media::MoviePlayer* player = controller->moviePlayer();
    player->setFullscreen(true);
    // Followed before it shows: the playback starts as it appears.
    m_observations[player] = foundation::NotificationCenter::defaultCenter().observe(
        media::MPMoviePlayerPlaybackDidFinishNotification, [player, finished](media::MoviePlayer* ended) {
            if (ended == player && finished)
                finished(ended);
        });
    ui::presentMoviePlayerViewControllerAnimated(presenter, controller);
    // The presenter's modal controller tells whether the new one was shown. If it was not,
    // ownership stays here: the observation is erased, then the controller is deleted.
    if (presenter.modalViewController() != controller) {
        m_observations.erase(player);
        delete controller;
    }
}

void MoviePlayback::forget(media::MoviePlayer* player)
{
    m_observations.erase(player);
}
