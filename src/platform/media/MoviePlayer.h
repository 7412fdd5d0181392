#pragma once
// Plays one audio or video file from start to end and says when it is over, whatever ended
// it: the end of the media, an error, or the user leaving the player. No widgets here: the
// player screen gives the playback its video output.
//
// The playback itself is an injectable backend. The program uses Qt Multimedia; tests, and a
// run on a machine without a sound device (TESSADRIVE_MOVIE_PLAYBACK=silent), use the silent
// playback, which reads the duration from the file and reaches the end without playing.
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace media {

class MoviePlayer;

// Posted once per player, with the player as its object and the reason under
// MPMoviePlayerPlaybackDidFinishReasonUserInfoKey (an int of MovieFinishReason).
inline const foundation::NotificationName<MoviePlayer*> MPMoviePlayerPlaybackDidFinishNotification{
    QStringLiteral("MPMoviePlayerPlaybackDidFinishNotification")};
inline const QString MPMoviePlayerPlaybackDidFinishReasonUserInfoKey = QStringLiteral("MPMoviePlayerPlaybackDidFinishReasonUserInfoKey");

enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

// One file's playback. It reports at most one of ended() and failed().
class MoviePlayback : public QObject {
    Q_OBJECT
public:
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    // Milliseconds; 0 while unknown.
    virtual qint64 duration() const = 0;
    // Where the picture goes: a QVideoWidget or a QVideoSink; nullptr for none.
    virtual void setVideoOutput(QObject* output) = 0;

signals:
    void durationChanged(qint64 milliseconds);
    void ended();
    void failed(const QString& message);
};

std::unique_ptr<MoviePlayback> makeQtMultimediaPlayback();

// Plays nothing: the duration comes from the file's own header (sound tracks only: a video
// without sound reports 0), and a file that cannot be read fails when played.
class SilentMoviePlayback : public MoviePlayback {
    Q_OBJECT
public:
    // `finishesByItself`: the end comes on the run-loop turn after play(); without it only
    // finishNow() ends the playback, so a test can leave the player first.
    explicit SilentMoviePlayback(bool finishesByItself = true) : m_finishesByItself(finishesByItself) {}

    void setSource(const QUrl& url) override;
    void play() override;
    void stop() override { m_playing = false; }
    qint64 duration() const override { return m_duration; }
    void setVideoOutput(QObject*) override {}
    bool isPlaying() const { return m_playing; }
    // Reaches the end now, when playing.
    void finishNow();

private:
    bool m_finishesByItself;
    bool m_playing = false;
    qint64 m_duration = 0;
    QString m_error;
};

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    using PlaybackFactory = std::function<std::unique_ptr<MoviePlayback>()>;
    // The playback every new player gets; an empty factory restores the default (Qt
    // Multimedia, or the silent one when the environment asks for it).
    static void setPlaybackFactory(PlaybackFactory factory);

    explicit MoviePlayer(const QUrl& contentURL, QObject* parent = nullptr);
    ~MoviePlayer() override;

    QUrl contentURL() const { return m_contentURL; }
    // No picture to show: the file is a sound (by its type).
    bool isAudioOnly() const;
    void play();
    // The user left the player.
    void stop();
    // Seconds; 0 while unknown.
    double duration() const;
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    std::optional<MovieFinishReason> finishReason() const { return m_finishReason; }
    QString errorMessage() const { return m_errorMessage; }
    MoviePlayback& playback() { return *m_playback; }

signals:
    void durationChanged(double seconds);

private:
    void finish(MovieFinishReason reason);

    QUrl m_contentURL;
    std::unique_ptr<MoviePlayback> m_playback;
    bool m_fullscreen = false;
    bool m_started = false;
    std::optional<MovieFinishReason> m_finishReason;
    QString m_errorMessage;
};

} // namespace media
