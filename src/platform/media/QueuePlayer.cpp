#include "platform/media/QueuePlayer.h"

#include "platform/media/CafPlayback.h"
#include "platform/media/SoundOutput.h"

#include <QTimer>
#include <QAudioOutput>
#include <QMediaPlayer>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// A position report this close to a seek's target says the seek has been carried out; the
// reports between the request and then still tell where the item was.
constexpr qint64 kSeekArrivedMSecs = 1500;

} // namespace

QueuePlayer::QueuePlayer(const QUrl& url, QObject* parent)
    : QObject(parent)
    , m_player(std::make_unique<QMediaPlayer>())
    , m_audio(std::make_unique<QAudioOutput>())
{
    m_player->setAudioOutput(m_audio.get());
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            if (m_status == PlayerItemStatus::Unknown)
                setStatus(PlayerItemStatus::ReadyToPlay);
            break;
        case QMediaPlayer::InvalidMedia:
            fail(m_player->errorString().isEmpty() ? QStringLiteral("The file cannot be played.")
                                                   : m_player->errorString());
            break;
        case QMediaPlayer::EndOfMedia:
            // As at the end of any item: the player stops there until told otherwise. Told on the
            // next turn, once the framework has finished its own end of the item: what the
            // listeners ask of the player then (the next entry, this one again) is not undone.
            m_rate = 0;
            QTimer::singleShot(0, this, [this] { emit didPlayToEndTime(); });
            break;
        default:
            break;
        }
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& message) {
                if (error != QMediaPlayer::NoError)
                    fail(message);
            });
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (m_seekTarget && std::abs(position - *m_seekTarget) < kSeekArrivedMSecs)
            m_seekTarget.reset();
    });
    replaceCurrentItemWithPlayerItem(url);
}

QueuePlayer::~QueuePlayer()
{
    m_observers.clear();
    // The player's signals must not reach this half-destroyed object.
    m_player->disconnect(this);
    m_player->stop();
}

void QueuePlayer::replaceCurrentItemWithPlayerItem(const QUrl& url)
{
    m_url = url;
    m_error.clear();
    m_seekTarget.reset();
    m_status = PlayerItemStatus::Unknown;
    // Recordings are CAF files the media framework does not read; it gets them as WAV.
    const QUrl source = playableSource(url);
    // The same item again (a list of one on repeat): the framework takes the same source as
    // nothing to do, so it is let go first and loaded afresh, from its start.
    if (source == m_player->source())
        m_player->setSource(QUrl());
    m_player->setSource(source);
    // An item that failed at once (a missing file) has said so from setSource already.
    if (m_status == PlayerItemStatus::Unknown && m_player->mediaStatus() == QMediaPlayer::LoadedMedia)
        setStatus(PlayerItemStatus::ReadyToPlay);
    if (m_rate != 0 && m_status != PlayerItemStatus::Failed)
        m_player->play();
}

void QueuePlayer::play()
{
    m_rate = 1;
    if (m_status == PlayerItemStatus::Failed)
        return;
    noteSoundIsToBePlayed();
    m_player->play();
}

void QueuePlayer::pause()
{
    m_rate = 0;
    if (m_status != PlayerItemStatus::Failed)
        m_player->pause();
}

void QueuePlayer::seekToTime(double seconds)
{
    if (m_status == PlayerItemStatus::Failed)
        return;
    qint64 target = qint64(std::llround(std::max(0.0, seconds) * 1000));
    if (const qint64 length = m_player->duration(); length > 0)
        target = std::min(target, length);
    m_seekTarget = target;
    m_player->setPosition(target);
}

double QueuePlayer::currentTime() const
{
    return double(m_seekTarget.value_or(m_player->position())) / 1000.0;
}

std::optional<double> QueuePlayer::duration() const
{
    if (m_status == PlayerItemStatus::Failed)
        return std::nullopt;
    const qint64 length = m_player->duration();
    if (length <= 0)
        return std::nullopt;
    return double(length) / 1000.0;
}

int QueuePlayer::addPeriodicTimeObserver(double intervalSeconds, TimeObserver observer)
{
    const int token = m_nextToken++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(int(std::max(1.0, intervalSeconds * 1000)));
    connect(timer.get(), &QTimer::timeout, this, [this, observer = std::move(observer)] { observer(currentTime()); });
    timer->start();
    m_observers.push_back({token, std::move(timer)});
    return token;
}

void QueuePlayer::removeTimeObserver(int token)
{
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void QueuePlayer::setVideoOutput(QObject* output)
{
    m_player->setVideoOutput(output);
}

void QueuePlayer::setStatus(PlayerItemStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void QueuePlayer::fail(const QString& message)
{
    if (m_status == PlayerItemStatus::Failed)
        return;
    m_error = message;
    setStatus(PlayerItemStatus::Failed);
}

} // namespace media
