/*
 * Plays a list of media files one after another under two translucent bars. The list comes from
 * the entries handed in or from the checked records of the store, and one player object is reused
 * for it, with m_currentPlayIndex telling which entry it holds. loadView has to build the bars
 * before viewDidLoad makes the player. From then on a ready item starts through syncUI, periodic
 * ticks move the slider and the time labels, and an item's end leads to the next entry, a repeat
 * or leaving the screen.
 */
#include "media/QueuePlayerViewController.h"

#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpPaths.h"
#include "core/StoreFailure.h"
#include "media/PlayerView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/media/QueuePlayer.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toolbar.h"

#include <QTimer>
#include <QPainter>

#include <cmath>
#include <limits>

using foundation::localizedString;

namespace {

// The sizes the views are first laid out at; the autoresizing masks set in loadView then stretch
// the picture and the bars with the root view.
constexpr double kWidth = 320;
constexpr double kHeight = 480;
constexpr double kBarHeight = 44;
constexpr double kTimeWidth = 58;
constexpr double kRepeatSide = 30;
// The slider's range before the first item's length is known.
constexpr float kInitialMaximum = 100;

// The repeat mode's picture: the program's image of that name, else one drawn here, so the
// button always tells the three modes apart.
graphics::Image repeatImage(int mode)
{
    // The mode is the index into this array, so it must stay within 0 to 2 and the names must keep
    // the order of the repeat modes.
    static const char* const names[] = {"playlist-repeat", "playlist-repeatOn", "playlist-repeatOne"};
    graphics::Image image = Operations::iphoneIpadImageNamed(QString::fromLatin1(names[mode]));
    if (!image.isNull())
        return image;
    QImage drawn(QSize(44, 44), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = mode == QueuePlayerViewController::RepeatOff ? QColor(160, 160, 160) : QColor(70, 150, 255);
    p.setPen(QPen(colour, 4));
    // Qt counts arc angles in sixteenths of a degree: the arc starts at 30 degrees and runs 300
    // anticlockwise, leaving a gap of 60 degrees at the right that makes it read as a loop.
    p.drawArc(QRectF(8, 8, 28, 28), 30 * 16, 300 * 16);
    if (mode == QueuePlayerViewController::RepeatOne) {
        QFont font = p.font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 44, 44), Qt::AlignCenter, QStringLiteral("1"));
    }
    p.end();
    return ui::barItemImage(drawn);
}

// A spacer for a toolbar, with no target or action. Without a positive width the item keeps its
// own, which is how the flexible spacers are made.
ui::BarButtonItemRef space(ui::BarButtonSystemItem kind, double width = 0)
{
    auto item = ui::BarButtonItem::withSystemItem(kind, nullptr, {});
    if (width > 0)
        item->setWidth(width);
    return item;
}

// Both time labels have the same fixed width, so the slider does not shift as the digits change.
// The caller picks the alignment that puts the text against the slider: right for the played time
// before it, left for the remaining time after it.
ui::Label* timeLabel(ui::TextAlignment alignment)
{
    auto* label = new ui::Label(ui::RectMake(0, 0, kTimeWidth, kBarHeight));
    label->setFont(ui::systemFontOfSize(12));
    label->setTextColor(Qt::white);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Qt::transparent);
    return label;
}

} // namespace

// Turns seconds into clock text, dropping fractions and showing hours only when there are any:
// 65.9 gives "01:05" and 3725 gives "1:02:05". Negative values give "00:00". The upper limit is
// applied before the conversion to an integer, because converting an infinite or oversized double
// would be undefined.
QString playerTimeText(double seconds)
{
    // Also a time that does not compare (NaN) shows as nothing played.
    const qint64 whole = seconds > 0 ? qint64(std::min(seconds, double(std::numeric_limits<int>::max()))) : 0;
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    const qint64 rest = whole % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

const QStringList& QueuePlayerViewController::mediaExtensions()
{
    // Compared exactly, letter case included, with the stored extension of a record.
    static const QStringList extensions{"mov", "mp4", "mpv", "3gp", "avi", "mp3", "aif", "caf", "m4a", "wav"};
    return extensions;
}

QList<QUrl> QueuePlayerViewController::playListFromCheckedDocuments(store::ManagedObjectContext& context)
{
    // Two columns of the checked records, without making records: the list can be long.
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName),
                                store::Predicate::equal(QStringLiteral("checked"), true),
                                {{QStringLiteral("orderedBy"), true}}};
    auto stored = context.fetchStoredValues(request, {QStringLiteral("created"), QStringLiteral("ext")});
    // The rows are read straight after this, so a failed fetch must not get past the call.
    if (!stored)
        exitForStoreError(stored.error());
    const QStringList& extensions = mediaExtensions();
    const QString folder = foundation::documentsDirectory() + QLatin1Char('/');
    QList<QUrl> urls;
    for (qsizetype row = 0; row < stored->rowCount(); ++row) {
        const QString ext = stored->at(row, 1).toString();
        if (!extensions.contains(ext))
            continue;
        // The columns come back in the order they were asked for: 0 is the creation time in
        // milliseconds, 1 the extension. Together they make the file name, and a record without a
        // time passes an empty optional rather than zero, which would be a real moment.
        const QVariant& created = stored->at(row, 0);
        urls << QUrl::fromLocalFile(folder + MyStringsExp::libraryFileNameForMSecs(
                                                 created.isNull() ? std::nullopt : std::optional(created.toLongLong()), ext));
    }
    return urls;
}

QueuePlayerViewController::QueuePlayerViewController() = default;

QueuePlayerViewController::~QueuePlayerViewController()
{
    // The observer's callback captures this object, so it is removed while the player still
    // exists; the player itself is destroyed afterwards with the other members.
    if (m_mQueuePlayer) {
        if (m_playerObserver)
            m_mQueuePlayer->removeTimeObserver(*m_playerObserver);
        m_mQueuePlayer->pause();
    }
    // The player view may have gone with the window already; it lets go of the player itself.
}

void QueuePlayerViewController::loadView()
{
    auto* root = new ui::View(ui::RectMake(0, 0, kWidth, kHeight));
    root->setBackgroundColor(Qt::black);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setAutoresizesSubviews(true);

    // Added before the bars so that they lie on top of it and receive their own touches.
    m_mPlayerView = new PlayerView(ui::RectMake(0, 0, kWidth, kHeight));
    m_mPlayerView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(m_mPlayerView);

    // The upper bar: Done, the played time, the slider, the remaining time and the repeat button.
    m_topToolbar = new ui::Toolbar(ui::RectMake(0, 0, kWidth, kBarHeight));
    m_topToolbar->setBarStyle(ui::BarStyle::BlackTranslucent);
    m_topToolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleBottomMargin);
    m_labelPlayed = timeLabel(ui::TextAlignment::Right);
    m_labelRest = timeLabel(ui::TextAlignment::Left);
    m_labelPlayed->setText(playerTimeText(0));
    m_labelRest->setText(QLatin1Char('-') + playerTimeText(0));
    m_sliderPosition = new ui::Slider(ui::RectMake(0, 0, 110, 23));
    // One drag of the thumb arrives as three events: touch down pauses, each value change seeks,
    // and the release starts playback again.
    m_sliderPosition->addTarget(this, [this](ui::Control&) { positionChangeBegin(); }, ui::ControlEventTouchDown);
    m_sliderPosition->addTarget(this, [this](ui::Control&) { positionChanged(); }, ui::ControlEventValueChanged);
    m_sliderPosition->addTarget(this, [this](ui::Control&) { positionChangeEnd(); }, ui::ControlEventTouchUpInside);
    m_repeatButton = new ui::Button(ui::ButtonType::Custom, ui::RectMake(0, 0, kRepeatSide, kRepeatSide));
    m_repeatButton->setImage(repeatImage(RepeatOff), ui::ControlStateNormal);
    m_repeatButton->addTarget(this, [this](ui::Control&) { repeatCilcked(); }, ui::ControlEventTouchUpInside);
    auto done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                  [this](ui::BarButtonItem&) { actionDone(); });
    m_topToolbar->setItems({done, ui::BarButtonItem::withCustomView(m_labelPlayed),
                            ui::BarButtonItem::withCustomView(m_sliderPosition),
                            ui::BarButtonItem::withCustomView(m_labelRest),
                            ui::BarButtonItem::withCustomView(m_repeatButton)});
    root->addSubview(m_topToolbar);

    m_playToolbar = new ui::Toolbar(ui::RectMake(0, kHeight - kBarHeight, kWidth, kBarHeight));
    m_playToolbar->setBarStyle(ui::BarStyle::BlackTranslucent);
    m_playToolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    // The transport items are kept as members because setTransportBar puts the same ones back into
    // the bar whenever it swaps play and pause. They must all exist before its first call below.
    m_barButtonSpaceL = space(ui::BarButtonSystemItem::FlexibleSpace);
    m_barButtonSpaceR = space(ui::BarButtonSystemItem::FlexibleSpace);
    m_barButtonFixedSpaceL = space(ui::BarButtonSystemItem::FixedSpace, 30);
    m_barButtonFixedSpaceR = space(ui::BarButtonSystemItem::FixedSpace, 30);
    m_barButtonItemRewind = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Rewind, this,
                                                              [this](ui::BarButtonItem&) { previousDone(); });
    m_barButtonItemPlay = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Play, this,
                                                            [this](ui::BarButtonItem&) { pausePlayDone(); });
    m_barButtonItemPause = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Pause, this,
                                                             [this](ui::BarButtonItem&) { pausePlayDone(); });
    m_barButtonItemFastForward = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FastForward, this,
                                                                   [this](ui::BarButtonItem&) { nextDone(); });
    setTransportBar(false);
    root->addSubview(m_playToolbar);

    setView(root);
}

void QueuePlayerViewController::buildPlayList()
{
    // Starts from the same mode as the picture loadView gave the repeat button.
    m_repeatMode = RepeatOff;
    m_playListArray.clear();
    // A list that was handed in wins even when nothing in it is playable: the checked records are
    // looked at only when there is no such list. From it, m_isMediaSel decides which kind of entry
    // is taken, and assets other than videos are skipped.
    if (m_arraySelectedPhotos) {
        // The platform's asset addresses name items; the player plays the files behind them.
        // An item whose file is not known is left out.
        for (const auto& entry : *m_arraySelectedPhotos) {
            if (m_isMediaSel) {
                if (const auto* item = std::get_if<media::MediaItem>(&entry); item && !item->filePath().isEmpty())
                    m_playListArray << QUrl::fromLocalFile(item->filePath());
            } else if (const auto* asset = std::get_if<media::Asset>(&entry)) {
                if (asset->type() == media::AssetType::Video && !asset->filePath().isEmpty())
                    m_playListArray << QUrl::fromLocalFile(asset->filePath());
            }
        }
    } else if (store::ManagedObjectContext* context = contextOf(m_contextSource)) {
        m_playListArray = playListFromCheckedDocuments(*context);
    }
}

void QueuePlayerViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    buildPlayList();
    if (m_playListArray.isEmpty()) {
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("No Media Files Selected.")), QString(), nullptr,
                                        localizedString(QStringLiteral("OK")));
        alert->show();
        // Nothing to play: no player is made, and every use of one below checks for it.
        leaveToRoot();
        return;
    }
    // The list is known to hold at least one entry here, which the call to first() below relies
    // on.
    m_currentPlayIndex = 0;
    m_mQueuePlayer = std::make_unique<media::QueuePlayer>(m_playListArray.first());
    // The player's signals speak for whichever item it holds: connected once for all items.
    connect(m_mQueuePlayer.get(), &media::QueuePlayer::statusChanged, this, &QueuePlayerViewController::syncUI);
    connect(m_mQueuePlayer.get(), &media::QueuePlayer::didPlayToEndTime, this,
            &QueuePlayerViewController::playerItemDidReachEnd);
    m_mPlayerView->setPlayer(m_mQueuePlayer.get());
    m_mPlayerView->setSingleTapAction([this] { handleSingleTap(); });
    m_sliderPosition->setMaximumValue(kInitialMaximum);
    setTransportBar(true);
    // The player starts playing when its item is ready; syncUI does that. An item that was
    // ready before it was observed is caught up here.
    syncUI();
}

void QueuePlayerViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // A screen can appear more than once, for instance after another one covered it. The kept
    // observer stops a second registration, which would run timeTick twice a second.
    if (!m_mQueuePlayer || m_playerObserver)
        return;
    m_playerObserver = m_mQueuePlayer->addPeriodicTimeObserver(1.0, [this](double seconds) { timeTick(seconds); });
}

void QueuePlayerViewController::viewWillDisappear(bool animated)
{
    // Playback only pauses here; the player, its place in the item and the time observer are kept.
    if (m_mQueuePlayer)
        m_mQueuePlayer->pause();
    ui::ViewController::viewWillDisappear(animated);
}

void QueuePlayerViewController::viewDidUnload()
{
    // The view gives up the player before it is destroyed. Dropping the observer's handle as well
    // lets viewDidAppear register afresh with the player that the next viewDidLoad makes.
    if (m_mPlayerView)
        m_mPlayerView->setPlayer(nullptr);
    m_mQueuePlayer.reset();
    m_playerObserver.reset();
    ui::ViewController::viewDidUnload();
}

// Swaps the middle button between pause and play. The bar does not follow the player by itself, so
// code that starts or stops playback has to call this to keep the two in step.
void QueuePlayerViewController::setTransportBar(bool playing)
{
    m_playToolbar->setItems({m_barButtonSpaceL, m_barButtonItemRewind, m_barButtonFixedSpaceL,
                             playing ? m_barButtonItemPause : m_barButtonItemPlay, m_barButtonFixedSpaceR,
                             m_barButtonItemFastForward, m_barButtonSpaceR});
}

// Runs on every status change of the player, and directly after an item is set, since an item that
// is ready already may send no further signal. An item that is not ready leaves the play button
// disabled until a later change brings it here again.
void QueuePlayerViewController::syncUI()
{
    if (m_mQueuePlayer && m_mQueuePlayer->status() == media::PlayerItemStatus::ReadyToPlay) {
        m_mQueuePlayer->play();
        m_barButtonItemPlay->setEnabled(true);
    } else {
        m_barButtonItemPlay->setEnabled(false);
    }
}

void QueuePlayerViewController::timeTick(double seconds)
{
    if (!m_mQueuePlayer)
        return;
    const std::optional<double> total = m_mQueuePlayer->duration();
    // No length known yet, or one that does not compare: slider and labels stay as they are.
    if (!total || !std::isfinite(*total))
        return;
    // While a finger holds the thumb, the slider is the user's.
    if (!m_sliderPosition->isHighlighted()) {
        // The maximum goes first: a value beyond the old range, such as 150 against the initial
        // 100, could otherwise be held back to it.
        m_sliderPosition->setMaximumValue(float(*total));
        m_sliderPosition->setValue(float(seconds), false);
    }
    showTimes(seconds, *total);
}

// With 75 seconds played of 200 the labels read "01:15" and "-02:05". A played time past the total
// makes the difference negative, which shows as "-00:00".
void QueuePlayerViewController::showTimes(double played, double total)
{
    m_labelPlayed->setText(playerTimeText(played));
    m_labelRest->setText(QLatin1Char('-') + playerTimeText(total - played));
}

void QueuePlayerViewController::pausePlayDone()
{
    if (!m_mQueuePlayer)
        return;
    // The player's rate, not the button on show, decides what the press does; zero means it stands
    // still.
    if (m_mQueuePlayer->rate() == 0) {
        m_mQueuePlayer->play();
        setTransportBar(true);
    } else {
        m_mQueuePlayer->pause();
        setTransportBar(false);
    }
}

// Stops playback so that the picture does not run on while the thumb is being dragged. A player
// that is already paused is left alone, along with its bar.
void QueuePlayerViewController::positionChangeBegin()
{
    if (m_mQueuePlayer && m_mQueuePlayer->rate() != 0) {
        m_mQueuePlayer->pause();
        setTransportBar(false);
    }
}

void QueuePlayerViewController::positionChanged()
{
    if (!m_mQueuePlayer)
        return;
    // Seeks go to whole seconds, so dragging to 42.7 asks for 42.
    m_mQueuePlayer->seekToTime(std::trunc(double(m_sliderPosition->value())));
    // The labels follow the thumb; before the length is known the remaining time is what the
    // slider's range leaves.
    const double total = m_mQueuePlayer->duration().value_or(double(m_sliderPosition->maximumValue()));
    showTimes(m_mQueuePlayer->currentTime(), total);
}

void QueuePlayerViewController::positionChangeEnd()
{
    if (m_mQueuePlayer && m_mQueuePlayer->rate() == 0) {
        m_mQueuePlayer->play();
        setTransportBar(true);
    }
}

// Loads the entry at m_currentPlayIndex into the existing player. Callers must have checked that
// there is a player and brought the index into the list's range, since at() does not accept one
// outside it.
void QueuePlayerViewController::playEntry()
{
    m_mQueuePlayer->replaceCurrentItemWithPlayerItem(m_playListArray.at(m_currentPlayIndex));
    m_mQueuePlayer->seekToTime(0);
    syncUI();
}

void QueuePlayerViewController::nextDone()
{
    if (!m_mQueuePlayer)
        return;
    // After the last entry of three the index becomes 3: repeating all sets it to 0, while the
    // other modes leave the screen. Repeating one entry does not hold back this button, because
    // that mode acts only when an item ends by itself.
    if (++m_currentPlayIndex >= m_playListArray.size()) {
        if (m_repeatMode != RepeatAll) {
            leaveToRoot();
            return;
        }
        m_currentPlayIndex = 0;
    }
    playEntry();
}

void QueuePlayerViewController::previousDone()
{
    if (!m_mQueuePlayer)
        return;
    // The mirror of nextDone: going back from entry 0 of three wraps to 2 when all repeat and
    // otherwise leaves the screen. It steps to the entry before, however far the current one has
    // played.
    if (--m_currentPlayIndex < 0) {
        if (m_repeatMode != RepeatAll) {
            leaveToRoot();
            return;
        }
        m_currentPlayIndex = int(m_playListArray.size()) - 1;
    }
    playEntry();
}

void QueuePlayerViewController::playerItemDidReachEnd()
{
    if (!m_mQueuePlayer)
        return;
    if (m_repeatMode == RepeatOne) {
        // On the next turn: the media framework finishes its own end of the item after telling
        // of it, and a restart asked for inside that could be undone by it.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the player may have gone or the mode may have changed before
            // this turn came. The timer is bound to this object, so it does not fire once the
            // object is destroyed.
            if (!m_mQueuePlayer || m_repeatMode != RepeatOne)
                return;
            // The entry again from its start, as a list of one goes round on repeat.
            m_mQueuePlayer->replaceCurrentItemWithPlayerItem(m_playListArray.at(m_currentPlayIndex));
            m_mQueuePlayer->play();
        });
        return;
    }
    // An item that ends by itself takes the same path as a press of the next button, including the
    // wrap and the leaving at the end of the list.
    nextDone();
}

void QueuePlayerViewController::repeatCilcked()
{
    // Steps through the modes and returns to off after repeating one. The item being played is not
    // touched; the new mode is read when the next end or skip comes.
    if (++m_repeatMode > RepeatOne)
        m_repeatMode = RepeatOff;
    m_repeatButton->setImage(repeatImage(m_repeatMode), ui::ControlStateNormal);
}

void QueuePlayerViewController::actionDone()
{
    leaveToRoot();
}

void QueuePlayerViewController::handleSingleTap()
{
    // The lower bar's alpha stands for both bars, so they are shown and hidden together and cannot
    // drift apart.
    const double alpha = m_playToolbar->alpha() == 0 ? 1 : 0;
    ui::View::animate(0.4, [this, alpha] {
        m_topToolbar->setAlpha(alpha);
        m_playToolbar->setAlpha(alpha);
    });
}

void QueuePlayerViewController::leaveToRoot()
{
    // Goes back to the first screen of the stack, not just to the one below. Outside a navigation
    // controller it does nothing.
    if (ui::NavigationController* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}
