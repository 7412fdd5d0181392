#pragma once
// The shared music player that slide shows play their song on. It is one for the whole
// program, so music started elsewhere may be playing on it when a show begins.
#include <QtGlobal>
#include <memory>
#include <optional>

namespace media {
class MediaItem;
}

namespace preview {

enum class MusicShuffleMode { Default = 0, Off = 1, Songs = 2, Albums = 3 };
enum class MusicRepeatMode { Default = 0, None = 1, One = 2, All = 3 };

class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;

    // The one song over and over from its start, no shuffling.
    virtual void playSongRepeated(const media::MediaItem& song) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The persistent id of what plays now, none when nothing does.
    virtual std::optional<quint64> nowPlayingID() const = 0;

    static MusicPlayer& sharedPlayer();
    // Replaces the shared player (tests); nullptr brings the program's own back.
    static void setSharedPlayer(MusicPlayer* player);
};

// The program's player: the song's file through the movie player, started again at its end.
std::unique_ptr<MusicPlayer> makeFilePlaybackMusicPlayer();

} // namespace preview
