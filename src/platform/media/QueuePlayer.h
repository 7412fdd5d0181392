#pragma once
// One player whose item is replaced for each entry of a play list, over Qt Multimedia: an item
// made from a URL loads and becomes ready to play or fails, plays, pauses, seeks, and says when
// it reached its end. The periodic time observers tick on the main thread while the player
// lives. No widgets here: the screen gives it its video output.
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;

namespace media {

enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class QueuePlayer : public QObject {
    Q_OBJECT
public:
    using TimeObserver = std::function<void(double currentSeconds)>;

    // Starts loading `url` as the first item; nothing plays until play().
    explicit QueuePlayer(const QUrl& url, QObject* parent = nullptr);
    ~QueuePlayer() override;

    QUrl currentItemURL() const { return m_url; }
    PlayerItemStatus status() const { return m_status; }
    // Why the item failed, in the media framework's words; empty unless it failed.
    QString errorString() const { return m_error; }
    // Loads `url` in place of the current item; the new item starts at its beginning with
    // status Unknown, and plays when it is ready if the player was playing.
    void replaceCurrentItemWithPlayerItem(const QUrl& url);

    // 0 while paused, 1 while playing (also while an item is still loading).
    double rate() const { return m_rate; }
    void play();
    void pause();
    // Whole and fractional seconds from the start, pinned to the item.
    void seekToTime(double seconds);
    // Seconds; right after a seek, where the seek goes, until the item is there.
    double currentTime() const;
    // Seconds; none while the item's length is not known (also for a failed item).
    std::optional<double> duration() const;

    // Calls `observer` every `intervalSeconds` with the current time while the player lives.
    // Answers the token that removes it.
    int addPeriodicTimeObserver(double intervalSeconds, TimeObserver observer);
    void removeTimeObserver(int token);

    // Where the picture goes: a QVideoWidget or a QVideoSink; nullptr for none.
    void setVideoOutput(QObject* output);

signals:
    // The current item's status changed.
    void statusChanged();
    // The current item played to its end.
    void didPlayToEndTime();

private:
    void setStatus(PlayerItemStatus status);
    void fail(const QString& message);

    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    QUrl m_url;
    PlayerItemStatus m_status = PlayerItemStatus::Unknown;
    QString m_error;
    double m_rate = 0;
    std::optional<qint64> m_seekTarget;
    struct Observer {
        int token;
        std::unique_ptr<QTimer> timer;
    };
    std::vector<Observer> m_observers;
    int m_nextToken = 1;
};

} // namespace media
