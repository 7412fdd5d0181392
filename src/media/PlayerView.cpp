#include "media/PlayerView.h"

#include "platform/media/QueuePlayer.h"

#include <QLineF>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// A press that travels further than this is a drag, not a tap.
constexpr double kTapSlop = 10;

} // namespace

PlayerView::PlayerView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
{
    setBackgroundColor(Qt::black);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_video = new QVideoWidget;
    m_video->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    // The taps are the view's own, not the picture's.
    m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_video);
}

PlayerView::~PlayerView()
{
    if (m_player)
        m_player->setVideoOutput(nullptr);
}

void PlayerView::setPlayer(media::QueuePlayer* player)
{
    if (m_player == player)
        return;
    if (m_player)
        m_player->setVideoOutput(nullptr);
    m_player = player;
    if (m_player)
        m_player->setVideoOutput(m_video);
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
    touchesMoved(touches);
    if (std::exchange(m_tapping, false) && m_singleTap)
        m_singleTap();
}
