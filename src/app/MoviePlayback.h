#pragma once
// Sound and video played full screen over a screen, which follows the end of
// each playback it started until that end arrives.
#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <functional>
#include <map>

namespace media {
class MoviePlayer;
}
namespace ui {
class ViewController;
}

class MoviePlayback {
public:
    using Finished = std::function<void(media::MoviePlayer*)>;

    // Presents a player of the file over `presenter`; `finished` hears its end. A player already
    // showing keeps the screen, and this one never plays.
    void play(ui::ViewController& presenter, const QString& path, const QString& title, Finished finished);
    // No longer follows that player's end.
    void forget(media::MoviePlayer* player);

private:
    std::map<media::MoviePlayer*, foundation::ObserverToken> m_observations;
};
