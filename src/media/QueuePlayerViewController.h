#pragma once
// The play-list player: the checked media documents of the library, or the videos or music
// items of an album's selection, played one after another on one player, with the transport
// bar, the position slider and its two times, the repeat button and a tap that shows or hides
// the bars.
#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class PlayerView;
namespace media {
class QueuePlayer;
}
namespace store {
class ManagedObjectContext;
}
namespace ui {
class Button;
class Label;
class Slider;
class Toolbar;
} // namespace ui

// A time as the player's labels show it: "mm:ss" below an hour, "h:mm:ss" from an hour on; the
// seconds are whole, cut rather than rounded, and a negative time shows as 0.
QString playerTimeText(double seconds);

class QueuePlayerViewController : public ui::ViewController {
    Q_OBJECT
public:
    enum RepeatMode { RepeatOff = 0, RepeatAll = 1, RepeatOne = 2 };

    // The extensions of the documents the player takes, as stored.
    static const QStringList& mediaExtensions();
    // The library's checked media documents, in every folder, ordered by orderedBy: their files.
    // A failed fetch ends the process.
    static QList<QUrl> playListFromCheckedDocuments(store::ManagedObjectContext& context);

    QueuePlayerViewController();
    ~QueuePlayerViewController() override;

    // What the opener sets before the view loads: whether the album's selection holds music
    // items (else photo-library assets), and the selection itself (the opener keeps it alive
    // while the screen loads); none for the library's checked documents.
    bool isMediaSel() const { return m_isMediaSel; }
    void setIsMediaSel(bool isMediaSel) { m_isMediaSel = isMediaSel; }
    const AlbumSelection* arraySelectedPhotos() const { return m_arraySelectedPhotos; }
    void setArraySelectedPhotos(const AlbumSelection* selection) { m_arraySelectedPhotos = selection; }
    // The store the checked documents are read from; the application's unless set.
    void setContextSource(StoreContextSource source) { m_contextSource = std::move(source); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    // The controls' actions.
    void pausePlayDone();
    void previousDone();
    void nextDone();
    void repeatCilcked();
    void positionChangeBegin();
    void positionChanged();
    void positionChangeEnd();
    void actionDone();
    void handleSingleTap();

    // None when the play list was empty (or once the view has unloaded).
    media::QueuePlayer* avPlayer() const { return m_mQueuePlayer.get(); }
    const QList<QUrl>& playListArray() const { return m_playListArray; }
    int currentPlayIndex() const { return m_currentPlayIndex; }
    int repeatMode() const { return m_repeatMode; }

    // Outlets; null until the view is loaded.
    PlayerView* playerView() const { return m_mPlayerView; }
    ui::Label* labelPlayed() const { return m_labelPlayed; }
    ui::Label* labelRest() const { return m_labelRest; }
    ui::Slider* sliderPosition() const { return m_sliderPosition; }
    ui::Toolbar* topToolbar() const { return m_topToolbar; }
    ui::Toolbar* playToolbar() const { return m_playToolbar; }
    ui::BarButtonItemRef barButtonItemRewind() const { return m_barButtonItemRewind; }
    ui::BarButtonItemRef barButtonItemPlay() const { return m_barButtonItemPlay; }
    ui::BarButtonItemRef barButtonItemPause() const { return m_barButtonItemPause; }
    ui::BarButtonItemRef barButtonItemFastForward() const { return m_barButtonItemFastForward; }
    ui::Button* repeatButton() const { return m_repeatButton; }

private:
    void buildPlayList();
    void setTransportBar(bool playing);
    void playEntry();
    void syncUI();
    void playerItemDidReachEnd();
    void timeTick(double seconds);
    void showTimes(double played, double total);
    void leaveToRoot();

    StoreContextSource m_contextSource = &applicationContext;
    std::unique_ptr<media::QueuePlayer> m_mQueuePlayer;
    PlayerView* m_mPlayerView = nullptr;
    ui::Label* m_labelPlayed = nullptr;
    ui::Label* m_labelRest = nullptr;
    ui::Slider* m_sliderPosition = nullptr;
    ui::Toolbar* m_topToolbar = nullptr;
    ui::Toolbar* m_playToolbar = nullptr;
    ui::BarButtonItemRef m_barButtonSpaceL;
    ui::BarButtonItemRef m_barButtonSpaceR;
    ui::BarButtonItemRef m_barButtonItemRewind;
    ui::BarButtonItemRef m_barButtonFixedSpaceL;
    ui::BarButtonItemRef m_barButtonItemPlay;
    ui::BarButtonItemRef m_barButtonItemPause;
    ui::BarButtonItemRef m_barButtonFixedSpaceR;
    ui::BarButtonItemRef m_barButtonItemFastForward;
    ui::Button* m_repeatButton = nullptr;
    int m_currentPlayIndex = 0;
    int m_repeatMode = RepeatOff;
    const AlbumSelection* m_arraySelectedPhotos = nullptr;
    bool m_isMediaSel = false;
    QList<QUrl> m_playListArray;
    std::optional<int> m_playerObserver;
};
