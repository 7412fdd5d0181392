/*
 * Keeps the player's latest frame as an image and repaints from it, so drawing never has to wait
 * for the player. The sink belongs to the view and is lent to whichever player is set, then taken
 * back before another takes over or the view goes. Touches follow a single press, which ends as a
 * tap or is dropped as a drag.
 */
#include "media/PlayerView.h"

#include "platform/media/QueuePlayer.h"

#include <QLineF>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// A press that travels further than this is a drag, not a tap.
constexpr double kTapSlop = 10;

} // namespace

PlayerView::PlayerView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
{
    setBackgroundColor(Qt::black);
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_frame = frame.toImage();
        update();
    });
}

PlayerView::~PlayerView()
{
    if (m_player)
        m_player->setVideoOutput(nullptr);
}

void PlayerView::setPlayer(media::QueuePlayer* player)
{
    // Setting the same player again returns early, so the picture on show is not blanked.
    if (m_player == player)
        return;
    if (m_player)
        m_player->setVideoOutput(nullptr);
    m_player = player;
    m_frame = QImage();
    if (m_player)
        m_player->setVideoOutput(m_sink);
    update();
}

void PlayerView::drawRect(QPainter& painter, const ui::Rect& rect)
{
    ui::View::drawRect(painter, rect);
    if (m_frame.isNull())
        return;
    // Filling the view with the picture's proportions kept: what lies outside is cut off.
    const QSizeF shown = QSizeF(m_frame.size()).scaled(bounds().size(), Qt::KeepAspectRatioByExpanding);
    // A 640 by 360 frame in a 320 by 480 view scales to about 853 by 480 and starts at x = -267,
    // which cuts both sides equally.
    const QRectF target(QPointF((bounds().width() - shown.width()) / 2, (bounds().height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

void PlayerView::touchesBegan(const QList<ui::Touch>& touches)
{
    m_tapping = !touches.isEmpty();
    if (m_tapping)
        m_pressedAt = touches.first().location;
}

void PlayerView::touchesMoved(const QList<ui::Touch>& touches)
{
    if (m_tapping && !touches.isEmpty() && QLineF(m_pressedAt, touches.first().location).length() > kTapSlop)
        m_tapping = false;
}

void PlayerView::touchesEnded(const QList<ui::Touch>& touches)
{
    // The release point counts as a last move, so a jump past the slop without a move event is
    // still a drag.
    touchesMoved(touches);
    if (std::exchange(m_tapping, false) && m_singleTap)
        m_singleTap();
}
