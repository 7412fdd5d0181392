#pragma once
// Plays one sound held in memory (MP3 bytes), once or looped, and says once when it is over.
//
// The playback is chosen when the player is made: the clocked one while an AudioTestClock is
// installed, the silent one when TESSADRIVE_AUDIO_PLAYBACK=silent (a machine without a sound
// device: plays nothing and finishes after the sound's length on a real timer), else Qt
// Multimedia.
#include "platform/media/Error.h"

#include <QByteArray>
#include <QObject>
#include <expected>
#include <memory>

namespace media {

class AudioPlayback;
class ClockedAudioPlayback;

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    // No player when the bytes hold no MPEG audio frame (an HTML error page, an empty body ...).
    [[nodiscard]] static std::expected<std::unique_ptr<AudioPlayer>, Error> initWithData(const QByteArray& data);
    ~AudioPlayer() override;

    [[nodiscard]] bool prepareToPlay();
    // Starts, or resumes after pause(); prepares first when that has not been done.
    bool play();
    void pause();
    // Ends the playback without the finished signal; a later play() starts from the beginning.
    void stop();
    bool isPlaying() const;
    // 0.0 (silent) to 1.0 (full).
    void setVolume(float volume);
    float volume() const { return m_volume; }
    // Repetitions after the first playing: 0 plays once, a negative count loops until stopped.
    void setNumberOfLoops(int loops);
    int numberOfLoops() const { return m_loops; }
    void setMeteringEnabled(bool enabled) { m_metering = enabled; }
    bool isMeteringEnabled() const { return m_metering; }
    // Milliseconds of one playing, from the MP3 frame headers.
    qint64 duration() const { return m_duration; }

signals:
    // Once, when the audio reached its end (true) or playback failed (false).
    void audioPlayerDidFinishPlaying(bool successfully);

private:
    AudioPlayer(std::unique_ptr<AudioPlayback> playback, qint64 duration);

    std::unique_ptr<AudioPlayback> m_playback;
    qint64 m_duration;
    float m_volume = 1.0f;
    int m_loops = 0;
    bool m_metering = false;
};

// Installed by tests (RAII): while one exists, new players play nothing and finish when the
// clock has advanced past their duration of playing time (pause stops their time).
class AudioTestClock {
public:
    AudioTestClock();
    ~AudioTestClock();
    AudioTestClock(const AudioTestClock&) = delete;
    AudioTestClock& operator=(const AudioTestClock&) = delete;

    void advance(qint64 milliseconds);   // emits the finished signals due, synchronously
    static AudioTestClock* installed();

    qint64 now() const { return m_now; }
    // While set, players made under this clock cannot be prepared (nor played).
    void setPreparingFails(bool fails) { m_preparingFails = fails; }

private:
    friend class ClockedAudioPlayback;
    struct Players;

    qint64 m_now = 0;
    bool m_preparingFails = false;
    std::unique_ptr<Players> m_players;
};

} // namespace media
