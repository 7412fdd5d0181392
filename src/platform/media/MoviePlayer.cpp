// Qt Multimedia on this system (Qt 6.4): its GStreamer backend, the default, plays MP3 and
// MP4 to their end even without a sound server (the audio sink fails to connect and the
// pipeline runs on the system clock; the user is told once, SoundOutput.h), given the good
// plug-ins and gstreamer1.0-libav;
// without those it reports a missing plug-in. Its FFmpeg backend (QT_MEDIA_BACKEND=ffmpeg)
// needs a sound device for audio: with no output the clock never runs, and with one it stops
// at "No audio device detected"; it reaches the end of a video only through a video sink.
#include "platform/media/MoviePlayer.h"
#include "platform/media/CafPlayback.h"

#include "platform/media/SoundOutput.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QTimer>

#include <taglib/fileref.h>

namespace media {

namespace {

class QtMultimediaPlayback : public MoviePlayback {
public:
    QtMultimediaPlayback()
    {
        m_player.setAudioOutput(&m_audio);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &MoviePlayback::durationChanged);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                emit ended();
            else if (status == QMediaPlayer::InvalidMedia && m_player.error() == QMediaPlayer::NoError)
                emit failed(QStringLiteral("The file cannot be played."));
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& message) { emit failed(message); });
    }

    void setSource(const QUrl& url) override { m_player.setSource(playableSource(url)); }
    void play() override
    {
        noteSoundIsToBePlayed();
        m_player.play();
    }
    void stop() override { m_player.stop(); }
    qint64 duration() const override { return m_player.duration(); }
    void setVideoOutput(QObject* output) override { m_player.setVideoOutput(output); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_audio;
};

MoviePlayer::PlaybackFactory& playbackFactory()
{
    static MoviePlayer::PlaybackFactory factory;
    return factory;
}

std::unique_ptr<MoviePlayback> defaultPlayback()
{
    if (qEnvironmentVariable("TESSADRIVE_MOVIE_PLAYBACK") == QLatin1String("silent"))
        return std::make_unique<SilentMoviePlayback>();
    return makeQtMultimediaPlayback();
}

} // namespace

std::unique_ptr<MoviePlayback> makeQtMultimediaPlayback()
{
    return std::make_unique<QtMultimediaPlayback>();
}

void SilentMoviePlayback::setSource(const QUrl& url)
{
    m_duration = 0;
    m_error.clear();
    const QString path = url.toLocalFile();
    const TagLib::FileRef file(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Accurate);
    if (path.isEmpty() || file.isNull()) {
        m_error = QStringLiteral("The file \"%1\" cannot be played.").arg(url.toDisplayString());
        return;
    }
    if (const TagLib::AudioProperties* audio = file.audioProperties())
        m_duration = audio->lengthInMilliseconds();
    emit durationChanged(m_duration);
}

void SilentMoviePlayback::play()
{
    m_playing = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_error.isEmpty()) {
            m_playing = false;
            emit failed(m_error);
        } else if (m_finishesByItself) {
            finishNow();
        }
    });
}

void SilentMoviePlayback::finishNow()
{
    if (!std::exchange(m_playing, false))
        return;
    emit ended();
}

void MoviePlayer::setPlaybackFactory(PlaybackFactory factory)
{
    playbackFactory() = std::move(factory);
}

MoviePlayer::MoviePlayer(const QUrl& contentURL, QObject* parent)
    : QObject(parent)
    , m_contentURL(contentURL)
    , m_playback(playbackFactory() ? playbackFactory()() : defaultPlayback())
{
    connect(m_playback.get(), &MoviePlayback::durationChanged, this,
            [this](qint64 milliseconds) { emit durationChanged(milliseconds / 1000.0); });
    connect(m_playback.get(), &MoviePlayback::ended, this, [this] { finish(MovieFinishReason::PlaybackEnded); });
    connect(m_playback.get(), &MoviePlayback::failed, this, [this](const QString& message) {
        m_errorMessage = message;
        finish(MovieFinishReason::PlaybackError);
    });
}

MoviePlayer::~MoviePlayer() = default;

bool MoviePlayer::isAudioOnly() const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(m_contentURL.fileName(), QMimeDatabase::MatchExtension);
    return type.name().startsWith(QLatin1String("audio/"));
}

void MoviePlayer::play()
{
    if (m_finishReason || std::exchange(m_started, true))
        return;
    m_playback->setSource(m_contentURL);
    m_playback->play();
}

void MoviePlayer::stop()
{
    if (m_finishReason)
        return;
    m_playback->stop();
    finish(MovieFinishReason::UserExited);
}

double MoviePlayer::duration() const
{
    return m_playback->duration() / 1000.0;
}

void MoviePlayer::finish(MovieFinishReason reason)
{
    if (m_finishReason)
        return;
    m_finishReason = reason;
    foundation::NotificationCenter::defaultCenter().postNotificationName(
        MPMoviePlayerPlaybackDidFinishNotification.name, QVariant::fromValue(this),
        {{MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, static_cast<int>(reason)}});
}

} // namespace media
