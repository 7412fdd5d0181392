#pragma once
// The video surface of the play-list player: it shows its player's picture filling the view,
// keeping the picture's proportions and cropping what lies outside, and reports a single tap.
// The view draws the frames itself: a video widget of the desktop would be a window of its own
// over the player's bars, hiding them and their buttons.
#include "platform/media/QueuePlayer.h"
#include "platform/ui/View.h"

#include <QImage>
#include <QPointer>
#include <functional>

class QVideoSink;

class PlayerView : public ui::View {
    Q_OBJECT
public:
    explicit PlayerView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);
    ~PlayerView() override;

    media::QueuePlayer* player() const { return m_player; }
    // The view does not own the player; a player that goes simply leaves the view empty.
    void setPlayer(media::QueuePlayer* player);

    // The single-tap recogniser's action: a press and release with no drag between them.
    void setSingleTapAction(std::function<void()> action) { m_singleTap = std::move(action); }

    // The last picture the player gave; null for a sound.
    QImage currentFrame() const { return m_frame; }

protected:
    void touchesBegan(const QList<ui::Touch>& touches) override;
    void touchesMoved(const QList<ui::Touch>& touches) override;
    void touchesEnded(const QList<ui::Touch>& touches) override;
    void drawRect(QPainter& painter, const ui::Rect& rect) override;

private:
    QPointer<media::QueuePlayer> m_player;
    QVideoSink* m_sink = nullptr;
    QImage m_frame;
    std::function<void()> m_singleTap;
    bool m_tapping = false;
    QPointF m_pressedAt;
};
