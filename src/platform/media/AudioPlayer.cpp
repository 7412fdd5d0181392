// The three playbacks share one contract: play() starts or resumes, pause() keeps the place,
// stop() forgets it and says nothing, and reaching the end (or failing) calls `finished` once.
// `finished` may destroy the player, so no playback touches itself after calling it.
#include "platform/media/AudioPlayer.h"

#include "platform/media/Mp3Frames.h"
#include "platform/media/SoundOutput.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace media {

class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    // False means that play() would fail too. It may be called repeatedly; play() does so itself.
    virtual bool prepare() = 0;
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Does nothing by default, because the timed playbacks make no sound.
    virtual void setVolume(float) {}
    virtual void setLoops(int loops) = 0;

    // Set by AudioPlayer's constructor. Playbacks test it before calling.
    std::function<void(bool successfully)> finished;
};

namespace {

// Playing time counted on a clock of its subclass's choosing; pausing stops the count.
class TimedPlayback : public AudioPlayback {
public:
    explicit TimedPlayback(qint64 duration) : m_duration(duration) {}

    bool prepare() override { return true; }
    bool play() override
    {
        // Already playing: restarting the count here would lose the current stretch.
        if (m_since)
            return true;
        if (!prepare())
            return false;
        m_since = now();
        scheduleEnd();
        return true;
    }
    void pause() override
    {
        if (!m_since)
            return;
        // The exchange clears m_since as it is read, so scheduleEnd() below already sees a paused
        // playback.
        m_played += now() - *std::exchange(m_since, std::nullopt);
        scheduleEnd();
    }
    void stop() override
    {
        m_since.reset();
        m_played = 0;
        scheduleEnd();
    }
    bool isPlaying() const override { return m_since.has_value(); }
    void setLoops(int loops) override
    {
        m_loops = loops;
        scheduleEnd();
    }

    // Playing time left before the end; nullopt while looping for ever.
    std::optional<qint64> remaining() const
    {
        if (m_loops < 0)
            return std::nullopt;
        const qint64 played = m_played + (m_since ? now() - *m_since : 0);
        // A 3000 ms sound with 2 loops lasts 9000 ms in all, so after 4000 played 5000 are left.
        // The result stays at 0 if the clock has run past the end or the loops were cut down
        // during play.
        return std::max<qint64>(0, m_duration * (m_loops + 1LL) - played);
    }

protected:
    virtual qint64 now() const = 0;
    // Called whenever playing starts, stops or changes length.
    virtual void scheduleEnd() {}

    void reachEnd()
    {
        // Everything is reset before the handler runs, so the handler can call play() and start
        // again from the beginning.
        m_since.reset();
        m_played = 0;
        scheduleEnd();
        if (finished)
            finished(true);
    }

private:
    qint64 m_duration;
    int m_loops = 0;
    qint64 m_played = 0;
    std::optional<qint64> m_since;
};

// For machines without a sound device: the sound's length passes on a real timer.
class SilentAudioPlayback : public TimedPlayback {
public:
    using TimedPlayback::TimedPlayback;

protected:
    qint64 now() const override { return m_clock.elapsed(); }
    void scheduleEnd() override
    {
        // Raising the number makes every timer started earlier void, so a pause, stop or change of
        // loops needs no timer to be cancelled. It must come before the early return, or a paused
        // sound would still end.
        const int generation = ++m_generation;
        const auto left = remaining();
        if (!isPlaying() || !left)
            return;
        // A separate single-shot timer, so the finished handler may destroy this playback.
        QTimer::singleShot(std::chrono::milliseconds(*left), &m_context, [this, generation] {
            if (generation == m_generation)
                reachEnd();
        });
    }

private:
    // The timers' context object: destroying it with the playback keeps a pending timer from
    // calling into a dead object.
    QObject m_context;
    int m_generation = 0;
    // Runs from construction and is never restarted; only differences between its readings matter.
    QElapsedTimer m_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

class QtAudioPlayback : public AudioPlayback {
public:
    explicit QtAudioPlayback(const QByteArray& data)
    {
        m_buffer.setData(data);
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                report(true);
            else if (status == QMediaPlayer::InvalidMedia)
                report(false);
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player, [this] { report(false); });
    }

    bool prepare() override
    {
        if (!m_buffer.isOpen()) {
            if (!m_buffer.open(QIODevice::ReadOnly))
                return false;
            // The buffer has no name of its own, so the URL only hints at the format. The source
            // is set once, on the first call, and later calls just check for errors.
            m_player.setSourceDevice(&m_buffer, QUrl(QStringLiteral("memory.mp3")));
        }
        return m_player.error() == QMediaPlayer::NoError && m_player.mediaStatus() != QMediaPlayer::InvalidMedia;
    }
    bool play() override
    {
        if (!prepare())
            return false;
        noteSoundIsToBePlayed();
        // Resuming from a pause stays in the same run; a start from the stopped state begins a new
        // one, which may report its end again.
        if (m_player.playbackState() == QMediaPlayer::StoppedState)
            ++m_run;
        m_player.play();
        return m_player.error() == QMediaPlayer::NoError;
    }
    void pause() override { m_player.pause(); }
    void stop() override
    {
        // A report queued before the stop carries the old number and is dropped when its turn
        // comes, which keeps stop() silent.
        ++m_run;
        m_player.stop();
    }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    void setVolume(float volume) override { m_output.setVolume(volume); }
    // Qt counts playings, not repetitions: 0 becomes 1, 2 becomes 3, and a negative count becomes
    // Infinite.
    void setLoops(int loops) override { m_player.setLoops(loops < 0 ? int(QMediaPlayer::Infinite) : loops + 1); }

private:
    // Told from the event loop, not from inside the media player's own signal, because the
    // handler usually destroys the player; once per run.
    void report(bool successfully)
    {
        // One failure can raise both the error signal and the InvalidMedia status; the first to
        // arrive is reported.
        if (m_reportedRun == m_run)
            return;
        m_reportedRun = m_run;
        QMetaObject::invokeMethod(
            &m_player,
            [this, successfully, run = m_run] {
                if (run == m_run && finished)
                    finished(successfully);
            },
            Qt::QueuedConnection);
    }

    // The player uses the buffer and the output, so it is declared after them and therefore
    // destroyed first.
    QBuffer m_buffer;
    QAudioOutput m_output;
    QMediaPlayer m_player;
    int m_run = 0;
    int m_reportedRun = -1;
};

} // namespace

// The playing and paused sounds made under one clock. The serial identifies an entry even when a
// destroyed playback's address is reused by a new one. previous is the clock that was installed
// before, so that clocks can nest.
struct AudioTestClock::Players {
    struct Entry {
        ClockedAudioPlayback* playback;
        quint64 serial;
    };
    std::vector<Entry> entries;
    quint64 nextSerial = 0;
    AudioTestClock* previous = nullptr;
};

class ClockedAudioPlayback : public TimedPlayback {
public:
    ClockedAudioPlayback(AudioTestClock& clock, qint64 duration)
        : TimedPlayback(duration)
        , m_clock(&clock)
        , m_serial(clock.m_players->nextSerial++)
    {
        clock.m_players->entries.push_back({this, m_serial});
    }
    ~ClockedAudioPlayback() override
    {
        if (m_clock)
            std::erase_if(m_clock->m_players->entries, [this](const auto& e) { return e.playback == this; });
    }

    bool prepare() override { return !m_clock || !m_clock->m_preparingFails; }
    // Called when the clock goes before the playback. The last reading is kept, so the played time
    // stays right but no longer grows. It must be taken before m_clock is cleared, because now()
    // would otherwise return the old m_frozenNow.
    void detach()
    {
        m_frozenNow = now();
        m_clock = nullptr;
    }
    using TimedPlayback::reachEnd;

protected:
    qint64 now() const override { return m_clock ? m_clock->m_now : m_frozenNow; }

private:
    AudioTestClock* m_clock;
    quint64 m_serial;
    qint64 m_frozenNow = 0;
};

namespace {

AudioTestClock*& installedClock()
{
    static AudioTestClock* clock = nullptr;
    return clock;
}

// The timed playbacks need only the duration; the bytes go to Qt's alone.
std::unique_ptr<AudioPlayback> makePlayback(const QByteArray& data, qint64 duration)
{
    if (AudioTestClock* clock = AudioTestClock::installed())
        return std::make_unique<ClockedAudioPlayback>(*clock, duration);
    if (qEnvironmentVariable("TESSADRIVE_AUDIO_PLAYBACK") == QLatin1String("silent"))
        return std::make_unique<SilentAudioPlayback>(duration);
    return std::make_unique<QtAudioPlayback>(data);
}

} // namespace

std::expected<std::unique_ptr<AudioPlayer>, Error> AudioPlayer::initWithData(const QByteArray& data)
{
    // The length is read first, so bytes without one are refused before any playback is made.
    const auto duration = mp3Duration(data);
    if (!duration)
        return std::unexpected(duration.error());
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(makePlayback(data, *duration), *duration));
}

AudioPlayer::AudioPlayer(std::unique_ptr<AudioPlayback> playback, qint64 duration)
    : m_playback(std::move(playback))
    , m_duration(duration)
{
    // Capturing this is sound because the player owns the playback. A slot may destroy both during
    // the emit, so nothing may follow it here.
    m_playback->finished = [this](bool successfully) { emit audioPlayerDidFinishPlaying(successfully); };
}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::prepareToPlay()
{
    return m_playback->prepare();
}

bool AudioPlayer::play()
{
    return m_playback->play();
}

void AudioPlayer::pause()
{
    m_playback->pause();
}

void AudioPlayer::stop()
{
    m_playback->stop();
}

bool AudioPlayer::isPlaying() const
{
    return m_playback->isPlaying();
}

void AudioPlayer::setVolume(float volume)
{
    // Out-of-range values are pulled in, so 1.5 is stored, and returned by volume(), as 1.0.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    m_playback->setVolume(m_volume);
}

void AudioPlayer::setNumberOfLoops(int loops)
{
    m_loops = loops;
    m_playback->setLoops(loops);
}

AudioTestClock::AudioTestClock()
    : m_players(std::make_unique<Players>())
{
    m_players->previous = std::exchange(installedClock(), this);
}

AudioTestClock::~AudioTestClock()
{
    // Playbacks may outlive the clock, and each would otherwise keep a pointer to it.
    for (const auto& entry : m_players->entries)
        entry.playback->detach();
    installedClock() = m_players->previous;
}

AudioTestClock* AudioTestClock::installed()
{
    return installedClock();
}

// Walks time from one player's end to the next, so a player started by a finished handler
// (the next piece of a queue) gets the rest of the advance as its own playing time.
void AudioTestClock::advance(qint64 milliseconds)
{
    qint64 left = std::max<qint64>(0, milliseconds);
    for (;;) {
        std::optional<qint64> step;
        for (const auto& entry : m_players->entries) {
            const auto rest = entry.playback->remaining();
            // Paused sounds and those looping for ever have no end to walk to.
            if (entry.playback->isPlaying() && rest)
                step = std::min(step.value_or(*rest), *rest);
        }
        // An end exactly at the limit is not beyond it, so it is still reported; the next round
        // then runs with nothing left.
        if (!step || *step > left) {
            m_now += left;
            return;
        }
        m_now += *step;
        left -= *step;
        // Sounds ending at the same moment are noted before any handler runs, since a handler may
        // add or remove entries and so invalidate a loop over them.
        std::vector<quint64> due;
        for (const auto& entry : m_players->entries)
            if (entry.playback->isPlaying() && entry.playback->remaining() == 0)
                due.push_back(entry.serial);
        for (const quint64 serial : due) {
            const auto& entries = m_players->entries;
            const auto it = std::ranges::find(entries, serial, &Players::Entry::serial);
            // Checked again because an earlier handler in this round may have destroyed, stopped
            // or restarted this sound.
            if (it != entries.end() && it->playback->isPlaying() && it->playback->remaining() == 0)
                it->playback->reachEnd();
        }
    }
}

} // namespace media
