#include "preview/SlideShowMusicPlayer.h"

#include "platform/media/MediaLibrary.h"
#include "platform/media/MoviePlayer.h"

#include <QTimer>
#include <QUrl>

namespace preview {

namespace {

class FilePlaybackMusicPlayer : public MusicPlayer {
public:
    void playSongRepeated(const media::MediaItem& song) override
    {
        stop();
        m_song = song.persistentID();
        m_url = QUrl::fromLocalFile(song.filePath());
        start();
    }
    void stop() override
    {
        m_player.reset();
        m_song.reset();
        ++m_generation; // drops a restart already queued for the song that ended
    }
    bool isPlaying() const override { return m_song.has_value(); }
    std::optional<quint64> nowPlayingID() const override { return m_song; }

private:
    void start()
    {
        m_player = std::make_unique<media::MoviePlayer>(m_url);
        // Repeat one: the song starts again at its end, on the next turn, out of the
        // playback's own signal.
        QObject::connect(&m_player->playback(), &media::MoviePlayback::ended, m_player.get(),
                         [this, generation = m_generation] {
                             QTimer::singleShot(0, &m_context, [this, generation] {
                                 if (generation == m_generation)
                                     start();
                             });
                         });
        QObject::connect(&m_player->playback(), &media::MoviePlayback::failed, m_player.get(),
                         [this](const QString&) { m_song.reset(); });
        m_player->play();
    }

    QObject m_context; // lives as long as the player, unlike each song's MoviePlayer
    std::unique_ptr<media::MoviePlayer> m_player;
    std::optional<quint64> m_song;
    QUrl m_url;
    unsigned m_generation = 0;
};

MusicPlayer* g_override = nullptr;

} // namespace

MusicPlayer& MusicPlayer::sharedPlayer()
{
    if (g_override)
        return *g_override;
    static const std::unique_ptr<MusicPlayer> shared = makeFilePlaybackMusicPlayer();
    return *shared;
}

void MusicPlayer::setSharedPlayer(MusicPlayer* player) { g_override = player; }

std::unique_ptr<MusicPlayer> makeFilePlaybackMusicPlayer() { return std::make_unique<FilePlaybackMusicPlayer>(); }

} // namespace preview
