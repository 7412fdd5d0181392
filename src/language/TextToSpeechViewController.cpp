/*
 * Speaks a text chunk by chunk and exports it as one MP3. startRunOver fixes the part of the text
 * to cover and clears the old chunks, cutAndFetch cuts the next chunk and starts its download, and
 * appT2SDidLoad decides whether to cut more, play, or join. Speaking and export share the chunk
 * list, the reading position and the selection guard; isConvert tells them apart. A player's end
 * frees its chunk and moves the run on. Stopping a run means letting go of both the player and the
 * list, since late callbacks would otherwise act on them.
 */
#include "language/TextToSpeechViewController.h"

#include "app/StoreContext.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/SettingsKeysLanguage.h"
#include "core/UIColorHSVAdditions.h"
#include "language/Mp3Join.h"
#include "language/MyUITextView.h"
#include "language/TranslationSetsTableCell.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioPlayer.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Slider.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <vector>

using foundation::localizedString;
using speech::TextSpan;

namespace {

constexpr double kToolbarHeight = 44;
constexpr double kPanelHeight = 100;
constexpr double kButtonSize = 44;
// A handed-over phrase starts speaking this long after the screen opened.
constexpr int kAutoPlayDelayMs = 200;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Trimmed, so an address made of blanks counts as not set and startRunOver refuses the run with an
// alert.
QString speechServiceAddress() { return defaults().stringForKey(SettingsKeys::SpeechServiceAddress).trimmed(); }

// The pause picture, drawn at the play picture's size so that the button does not jump.
graphics::Image pauseImage(const graphics::Image& play)
{
    // The size is in bitmap pixels and the play picture's scale is handed on at the end, so both
    // pictures show at the same size. Without a play picture it falls back to 32 x 32 at scale 1.
    const QSize size = play.isNull() ? QSize(32, 32) : play.bitmap().size();
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    const double w = size.width();
    const double h = size.height();
    // The bars span 22% to 40% and 60% to 78% of the width, which leaves equal margins left and
    // right. At 32 pixels they start at 7.04 and 19.2 and are 5.76 wide.
    painter.drawRoundedRect(QRectF(w * 0.22, h * 0.18, w * 0.18, h * 0.64), w * 0.04, w * 0.04);
    painter.drawRoundedRect(QRectF(w * 0.60, h * 0.18, w * 0.18, h * 0.64), w * 0.04, w * 0.04);
    painter.end();
    return graphics::Image(bitmap, graphics::ImageOrientation::Up, play.isNull() ? 1.0 : play.scale());
}

// A downloader leaves the list on a later turn: it may be the one whose callback is running.
void discard(std::unique_ptr<T2SDownloader> downloader)
{
    // The delegate goes first: a cancellation reported back as a failure would reach appT2SDidFail
    // and end the whole run. Ownership then passes from the unique_ptr to deleteLater, so the
    // caller's pointer is null afterwards and its list entry must be erased or cleared.
    downloader->setDelegate(nullptr);
    downloader->cancelDownload();
    downloader.release()->deleteLater();
}

// Tells whether playback may begin with this chunk. A chunk still being fetched gives false, and
// playFirstIfLoaded then waits for its load callback.
bool hasAudio(const T2SDownloader& downloader)
{
    return downloader.state() == T2SDownloader::Loaded || downloader.appRecord().has_value();
}

// The document's text in its encoding (none chosen reads as UTF-8); empty when it does not read.
QString documentText(const Attachment& document)
{
    QFile file(MyStringsExp::getFilePathForAttachment(document));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A stored encoding of 0 is treated like one that is not set.
    const quint32 encoding = quint32(document.encoding().value_or(0));
    return foundation::decodeText(file.readAll(), encoding == 0 ? 4 : encoding).value_or(QString());
}

} // namespace

// The state of one screen. The views are held through QPointer because the view tree owns them;
// the pointers turn null when the views go, which is why the destructor and updateLanguageIcon
// test them first.
struct TextToSpeechViewController::Private {
    store::RecordRef<Attachment> attachment;
    store::RecordRef<Folder> folder;
    QString textToSpeakString;

    ThemedScreen screen;
    ui::BarButtonItemRef action;
    QPointer<MyUITextView> text;
    QPointer<ui::Button> playPause;
    QPointer<ui::Button> lang;
    QPointer<ui::ProgressView> progress;
    QPointer<ui::ActivityIndicatorView> spinner;
    QPointer<ui::Slider> volume;
    QPointer<ui::ActionSheet> sheet;
    graphics::Image playImage;
    graphics::Image pauseImage;
    // Follows the button's picture, set only in showPlayImage; whether sound is running is asked
    // of the player.
    bool showsPause = false;

    QString spoken; // the text as shown
    // The location is the reading position: a tap sets it, and cutAndFetch moves it past each
    // chunk it cuts, so during playback it runs ahead of what is heard. The length is that of the
    // user's selection, 0 for a bare caret.
    TextSpan selected;
    // The part of the text the run covers, fixed by startRunOver. Chunk cutting, progress and the
    // percentage of a cut export are measured against it, while selected.location moves on.
    TextSpan speechRange;
    QString outputString;
    // Chunks in text order, whatever their state. In playback the front one is playing or next to
    // play, and played ones are removed; in an export they all stay until the join.
    std::vector<std::unique_ptr<T2SDownloader>> list;
    // Null when no chunk has been started. A paused player is kept, and playPause relies on that
    // to tell resuming from starting a new run.
    std::unique_ptr<media::AudioPlayer> player;
    // True during an export: appT2SDidLoad then collects chunks for the join and starts no player.
    bool isConvert = false;
    // Per screen: two speech screens on two stacks must not silence each other's taps.
    bool ignoreSelection = false;
    // The export stopped at the most chunks a join takes, with text left over.
    bool exportCut = false;
    QNetworkAccessManager network;
    // The tablet's speech language picker, made with the view.
    std::unique_ptr<LanguagesPopover> languages;
};

TextToSpeechViewController::TextToSpeechViewController()
    : d(std::make_unique<Private>())
{
}

// The text view, the sheet and the downloaders hold a plain pointer to this screen as their
// delegate. It is cleared before the members are destroyed, so none of them calls into a
// half-destroyed screen.
TextToSpeechViewController::~TextToSpeechViewController()
{
    if (d->text)
        d->text->setDelegate(nullptr);
    if (d->sheet)
        d->sheet->setDelegate(nullptr);
    for (auto& downloader : d->list)
        downloader->setDelegate(nullptr);
}

Attachment* TextToSpeechViewController::attachment() const { return d->attachment.get(); }
void TextToSpeechViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
Folder* TextToSpeechViewController::folder() const { return d->folder.get(); }
void TextToSpeechViewController::setFolder(Folder* folder) { d->folder.set(folder); }
const QString& TextToSpeechViewController::textToSpeakString() const { return d->textToSpeakString; }
void TextToSpeechViewController::setTextToSpeakString(const QString& text) { d->textToSpeakString = text; }

MyUITextView* TextToSpeechViewController::tvSource() const { return d->text; }
ui::Button* TextToSpeechViewController::btnPlayPause() const { return d->playPause; }
ui::Button* TextToSpeechViewController::btnSpeechLang() const { return d->lang; }
ui::ProgressView* TextToSpeechViewController::pvProgress() const { return d->progress; }
ui::ActivityIndicatorView* TextToSpeechViewController::tvActivityIndicator() const { return d->spinner; }
ui::Slider* TextToSpeechViewController::sliderVolLevelView() const { return d->volume; }
ui::Label* TextToSpeechViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef TextToSpeechViewController::mbBarButtonAction() const { return d->action; }
ui::ActionSheet* TextToSpeechViewController::popoverActionsheet() const { return d->sheet; }

bool TextToSpeechViewController::showsPause() const { return d->showsPause; }
bool TextToSpeechViewController::isIgnoreChangeSelection() const { return d->ignoreSelection; }
bool TextToSpeechViewController::isConvert() const { return d->isConvert; }
TextSpan TextToSpeechViewController::mSelectedRange() const { return d->selected; }
// Counts chunks still being fetched as well as those with audio.
qsizetype TextToSpeechViewController::chunkCount() const { return qsizetype(d->list.size()); }
bool TextToSpeechViewController::hasPlayer() const { return d->player != nullptr; }
bool TextToSpeechViewController::isPlaying() const { return d->player && d->player->isPlaying(); }

void TextToSpeechViewController::loadView()
{
    d->action = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                  [this](ui::BarButtonItem&) { actionButton(); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, d->action);
    ui::View& root = *d->screen.root;
    const double w = root.frame().width();
    const double h = root.frame().height();
    // The controls sit in the lowest 100 points and the text fills what is left under the toolbar.
    // With a root 480 high, the panel starts at 380, the text is 336 high and the button row
    // starts at 408. The flexible top margins keep the controls at the bottom when the screen
    // turns.
    const double panel = h - kPanelHeight;

    d->text = new MyUITextView(ui::RectMake(0, kToolbarHeight, w, panel - kToolbarHeight));
    d->text->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root.addSubview(d->text);

    d->progress = new ui::ProgressView(ui::RectMake(20, panel + 8, w - 40, 9));
    d->progress->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root.addSubview(d->progress);

    const double row = panel + 28;
    d->playPause = new ui::Button(ui::ButtonType::Custom, ui::RectMake(20, row, kButtonSize, kButtonSize));
    d->playPause->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin);
    d->playPause->addTarget(this, [this](ui::Control&) { playPause(); }, ui::ControlEventTouchUpInside);
    root.addSubview(d->playPause);

    d->spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::Gray);
    d->spinner->setFrame(ui::RectMake(20 + kButtonSize + 8, row + 12, 20, 20));
    d->spinner->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin);
    root.addSubview(d->spinner);

    // The slider takes the width between the spinner and the flag button. With a root 320 wide it
    // starts at 100 and is 140 wide, ending at 240, 16 points before the flag at 256.
    const double volumeX = 20 + kButtonSize + 36;
    d->volume = new ui::Slider(ui::RectMake(volumeX, row + 10, w - volumeX - kButtonSize - 36, 23));
    d->volume->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    d->volume->setValue(1.0f);
    d->volume->addTarget(this, [this](ui::Control&) {
        // No player exists before the first chunk plays or between two chunks. The slider keeps
        // the value, and playDownloader applies it to each new player.
        if (d->player)
            d->player->setVolume(d->volume->value());
    }, ui::ControlEventValueChanged);
    root.addSubview(d->volume);

    d->lang = new ui::Button(ui::ButtonType::Custom, ui::RectMake(w - kButtonSize - 20, row, kButtonSize, kButtonSize));
    d->lang->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleTopMargin);
    d->lang->addTarget(this, [this](ui::Control&) { speechLangButton(); }, ui::ControlEventTouchUpInside);
    root.addSubview(d->lang);

    setView(d->screen.root);
}

void TextToSpeechViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Text To Speech"));
    d->text->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    d->playImage = Operations::iphoneIpadImageNamed(QStringLiteral("playSel"));
    // Both pictures must be ready before showPlayImage puts one of them on the button.
    d->pauseImage = pauseImage(d->playImage);
    showPlayImage(false);
    d->volume->setHidden(true);
    d->list.clear();
    d->isConvert = false;

    const Attachment* document = attachment();
    // An attachment takes precedence over the handed-over phrase. A document that cannot be read
    // gives an empty text, and a run over it ends at once in startRunOver.
    d->spoken = document ? documentText(*document) : d->textToSpeakString;
    d->text->setText(d->spoken);
    // Set after the text, so that filling the view is not taken for a tap by
    // textViewDidChangeSelection.
    d->text->setDelegate(this);
    d->selected = {0, 0};
    d->speechRange = {0, d->spoken.size()};
    d->progress->setProgress(0);
    d->progress->setHidden(true);
    // Whether this popover exists is what speechLangButton goes by later: with it the picker opens
    // in place, without it the picker is pushed.
    if (DeviceIsPad())
        d->languages = makeT2SLangPopover(*this, this);
    // The timer is bound to this screen, so it does not fire if the screen is destroyed within the
    // delay.
    if (!d->attachment.isSet())
        QTimer::singleShot(kAutoPlayDelayMs, this, [this] { playPause(); });
}

void TextToSpeechViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    updateLanguageIcon();
    const ui::TextRange range{int(d->selected.location), int(d->selected.length)};
    // Restoring the selection must not count as a tap, which would drop the chunks and reset the
    // position. The guard is clear afterwards, so that the user's own taps are heard.
    d->ignoreSelection = true;
    d->text->becomeFirstResponder();
    d->text->setSelectedRange(range);
    d->text->scrollRangeToVisible(range);
    d->ignoreSelection = false;
}

// Leaving (the language picker too) silences the screen; an export is abandoned.
void TextToSpeechViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    if (d->sheet && d->sheet->isVisible())
        d->sheet->dismissWithClickedButtonIndex(d->sheet->cancelButtonIndex(), animated);
    stopPlayer();
    cancelDownloads();
    d->isConvert = false;
    endRunDisplay();
}

// Reached in two ways: from viewWillAppear, which covers the return from the pushed picker, and
// from the popover picker as its delegate. The button is tested because it exists only once the
// view is loaded.
void TextToSpeechViewController::updateLanguageIcon()
{
    if (d->lang)
        d->lang->setImage(flagImageForLanguage(defaults().stringForKey(SettingsKeys::SpeechLang)), ui::ControlStateNormal);
}

void TextToSpeechViewController::cancel()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// On the phone, pushing the picker makes this screen disappear, and viewWillDisappear ends the
// run; the popover leaves this screen in place.
void TextToSpeechViewController::speechLangButton()
{
    if (d->languages && d->lang) {
        d->languages->presentFromView(*d->lang);
        return;
    }
    // The flag follows the choice when this screen shows again.
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(new T2SLangViewController, true);
}

void TextToSpeechViewController::playPause()
{
    if (d->player && d->player->isPlaying()) {
        d->player->pause();
        showPlayImage(false);
        // While paused, a tap in the text counts: textViewDidChangeSelection then drops the player
        // and the chunks, and the next press starts a new run from the tapped place instead of
        // resuming.
        d->ignoreSelection = false;
        return;
    }
    // A player that is not playing is a paused one: its chunk resumes where it stopped, and the
    // guard goes back on because the run will select chunks again.
    if (d->player) {
        d->volume->setHidden(false);
        d->player->play();
        showPlayImage(true);
        d->ignoreSelection = true;
        return;
    }
    d->isConvert = false;
    if (startRunOver())
        d->progress->setHidden(false);
}

// Starts a run (speaking or export) from the reading position: over the selection, or from the
// caret to the end. False, with the flag clear, when there is nothing to speak.
bool TextToSpeechViewController::startRunOver()
{
    // The run selects each chunk in the text through showRange. Without the guard, those
    // selections would pass for taps and stop the run.
    d->ignoreSelection = true;
    // With 500 characters and the caret at 120, the range is {120, 380}; with a selection {40,
    // 25}, it is exactly that selection.
    d->speechRange = d->selected.length > 0 ? d->selected
                                            : TextSpan{d->selected.location, d->spoken.size() - d->selected.location};
    dropList();
    // The order matters: cutAndFetch comes last because it moves the reading position and starts a
    // download, which must not happen without a range or an address.
    const bool started = d->speechRange.length > 0 && !speechServiceAddress().isEmpty() && cutAndFetch();
    if (!started) {
        // Kept before the flag is cleared, because the choice of alert below still depends on it.
        const bool exporting = d->isConvert;
        d->ignoreSelection = false;
        d->isConvert = false;
        if (d->speechRange.length > 0 && speechServiceAddress().isEmpty())
            TessadriveAlert::sharedTessadriveAlert().alertWithMessage(
                localizedString("No speech service address is set: the text cannot be spoken."));
        else if (exporting)
            // After a whole run the reading position stands at the end; an export that silently
            // makes nothing looks broken.
            TessadriveAlert::sharedTessadriveAlert().alertWithMessage(
                localizedString("Nothing to export after the reading position: tap in the text where the export should start."));
    }
    return started;
}

// Cuts the next chunk and starts fetching its audio; false when nothing is left.
bool TextToSpeechViewController::cutAndFetch()
{
    const speech::NextText next = speech::getNextText(d->spoken, d->selected.location, d->speechRange);
    if (next.progress)
        d->progress->setProgress(float(*next.progress));
    if (next.range.length == 0)
        return false;
    // Moved on as soon as the chunk is cut, not when its audio arrives, so the next call cuts the
    // following chunk even while this one is still loading.
    d->selected.location = next.position;
    d->outputString = next.outputString;
    auto downloader = std::make_unique<T2SDownloader>(d->network);
    downloader->setDelegate(this);
    downloader->setSpeechRange(next.range);
    downloader->setTranslateString(d->outputString);
    // Read anew for each chunk: a language chosen in the tablet's popover during a run applies to
    // the chunks cut from then on, while those already requested keep the old one.
    downloader->setAbbrvString(defaults().stringForKey(SettingsKeys::SpeechLang));
    d->spinner->startAnimating();
    d->list.push_back(std::move(downloader));
    // Started only once it has its delegate and its place in the list, so that its callback finds
    // it there.
    d->list.back()->startDownload();
    return true;
}

void TextToSpeechViewController::appT2SDidLoad(T2SDownloader&)
{
    // Chunks that loaded without audio are taken out, as there is nothing to play or join. Going
    // backwards is compatible with erasing: erase returns the position after the removed chunk,
    // and the next step back lands on the one before it.
    for (auto it = d->list.end(); it != d->list.begin();) {
        --it;
        if ((*it)->state() == T2SDownloader::Loaded && (*it)->appRecord().value_or(QByteArray()).isEmpty()) {
            discard(std::move(*it));
            it = d->list.erase(it);
        }
    }
    // Stopped before the next cut, because cutAndFetch starts it again when there is another chunk
    // to wait for.
    d->spinner->stopAnimating();
    if (d->isConvert) {
        // An export fetches one chunk at a time, each load cutting the next. With 254 chunks kept,
        // one more is cut; once 255 are kept, the join begins. Chunks removed above for lack of
        // audio do not count towards the limit.
        if (d->list.size() < size_t(kMaxExportChunks)) {
            if (cutAndFetch()) {
                showRange(d->list.back()->speechRange());
                return;
            }
        } else {
            // Only looks ahead: the result is not stored, so the reading position stays where it
            // is.
            d->exportCut = speech::getNextText(d->spoken, d->selected.location, d->speechRange).range.length > 0;
        }
        mergeMp3Files();
        return;
    }
    // Keeps at most three chunks: the first load cuts the second chunk, the second load cuts the
    // third, and the third load finds three and cuts none. The next is cut when a played chunk
    // leaves the list.
    if (d->list.size() <= 2)
        cutAndFetch();
    // A player, even a paused one, still holds the front chunk; audioPlayerDidFinishPlaying starts
    // the next one later.
    if (d->list.empty() || d->player)
        return;
    playFirstIfLoaded();
}

void TextToSpeechViewController::appT2SDidFail(T2SDownloader&, const QString& reason)
{
    // The message is put together before stopRun clears isConvert, so it still names the right
    // kind of run. The failed downloader is discarded in there during its own callback, which
    // discard's deferred deletion allows for.
    stopRun((d->isConvert ? localizedString("The text could not be exported.") : localizedString("The text could not be spoken."))
            + QLatin1Char(' ') + reason);
}

// Looks only at the front chunk, which keeps the text order: if the second chunk arrives first,
// nothing starts until the first one has loaded. The list must not be empty; both callers check
// that.
void TextToSpeechViewController::playFirstIfLoaded()
{
    if (hasAudio(*d->list.front()))
        playDownloader(*d->list.front());
}

void TextToSpeechViewController::playDownloader(T2SDownloader& downloader)
{
    showRange(downloader.speechRange());
    auto made = media::AudioPlayer::initWithData(downloader.appRecord().value_or(QByteArray()));
    // This state is how audioPlayerDidFinishPlaying recognises the chunk to remove.
    downloader.setState(T2SDownloader::Playing);
    if (!made) {
        d->ignoreSelection = false;
        return;
    }
    d->player = std::move(*made);
    d->player->setMeteringEnabled(false);
    d->player->setNumberOfLoops(0);
    d->player->setVolume(d->volume->value());
    if (!d->player->prepareToPlay()) {
        d->ignoreSelection = false;
        return;
    }
    connect(d->player.get(), &media::AudioPlayer::audioPlayerDidFinishPlaying, this,
            [this](bool successfully) { audioPlayerDidFinishPlaying(successfully); });
    d->volume->setHidden(false);
    d->player->play();
    showPlayImage(true);
    emit chunkStartedPlaying(downloader.speechRange());
}

// Ignores whether playback ended successfully and goes on with the next chunk either way. The old
// player must go first: while one is set, appT2SDidLoad starts nothing, and a next chunk still
// loading depends on that call to be played.
void TextToSpeechViewController::audioPlayerDidFinishPlaying(bool)
{
    stopPlayer();
    d->volume->setHidden(true);
    for (auto it = d->list.begin(); it != d->list.end();) {
        if ((*it)->state() == T2SDownloader::Playing) {
            discard(std::move(*it));
            it = d->list.erase(it);
        } else {
            ++it;
        }
    }
    if (d->list.size() <= 2)
        cutAndFetch();
    if (d->list.empty()) {
        d->progress->setHidden(true);
        showPlayImage(false);
        d->ignoreSelection = false;
        return;
    }
    playFirstIfLoaded();
}

// A tap abandons the current run and makes the tapped place or selection the new reading position.
// It does not start speaking; the next playPause finds no player and begins a new run there.
void TextToSpeechViewController::textViewDidChangeSelection(ui::TextView& textView)
{
    if (d->ignoreSelection)
        return;
    stopPlayer();
    dropList();
    d->spinner->stopAnimating();
    const ui::TextRange range = textView.selectedRange();
    d->selected = {range.location, range.length};
}

void TextToSpeechViewController::actionButton()
{
    // A second press while the sheet is open closes it as if cancelled. Otherwise a fresh sheet is
    // built each time and the previous one is deleted.
    if (d->sheet && d->sheet->isVisible()) {
        d->sheet->dismissWithClickedButtonIndex(d->sheet->cancelButtonIndex(), true);
        return;
    }
    if (d->sheet)
        d->sheet->deleteLater();
    d->sheet = new ui::ActionSheet(QString(), this, localizedString("Cancel"), QString(),
                                   {localizedString("Export Text to Speech")});
    d->sheet->setActionSheetStyle(ui::ActionSheetStyle::Default);
    if (userInterfaceIdiom() == UserInterfaceIdiom::Pad)
        d->sheet->showFromBarButtonItem(d->action.get(), true);
    else
        d->sheet->showInView(d->screen.root);
}

void TextToSpeechViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex)
{
    // Put off to the next turn of the event loop, so that the sheet's own click handling has
    // returned before the export changes the screen or raises an alert.
    if (buttonIndex == 0)
        QTimer::singleShot(0, this, [this] { exportTextToMp3(); });
}

// Must take the position from the front chunk before startRunOver drops the list. If the chunk
// playing starts at 200 and cutting has reached 1100, the export starts at 200; from the reading
// position alone it would miss 900 characters.
void TextToSpeechViewController::exportTextToMp3()
{
    // The chunks of a run already cut (playing, or fetched ahead) belong in the export too.
    if (!d->list.empty())
        d->selected.location = d->list.front()->speechRange().location;
    stopPlayer();
    d->volume->setHidden(true);
    // Set before startRunOver, which reads it to choose the alert when nothing can be exported.
    d->isConvert = true;
    d->exportCut = false;
    if (startRunOver()) {
        d->isConvert = true;
        d->progress->setHidden(false);
    }
}

void TextToSpeechViewController::mergeMp3Files()
{
    // Happens when every chunk fetched came back without audio, as appT2SDidLoad has removed them
    // all.
    if (d->list.empty()) {
        stopRun(localizedString("The speech service sent no audio for the text: nothing was exported."));
        return;
    }
    QDir pieces(QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("speech-export")));
    // Pieces left from an earlier export are removed first. The directory goes again on a failed
    // write and right after the join, whether that worked or not.
    pieces.removeRecursively();
    pieces.mkpath(QStringLiteral("."));
    QList<Mp3Piece> parts;
    for (size_t i = 0; i < d->list.size(); ++i) {
        // Numbered in list order, which is text order, with three digits: Speech000.mp3,
        // Speech001.mp3 and so on.
        const QString name = QString::asprintf("Speech%.3d.mp3", int(i));
        const QByteArray audio = d->list[i]->appRecord().value_or(QByteArray());
        QString path;
        if (!audio.isEmpty()) {
            path = pieces.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size()) {
                pieces.removeRecursively();
                stopRun(localizedString("The text could not be exported.") + QLatin1Char(' ') + file.errorString());
                return;
            }
        }
        parts.append({path, name});
    }
    const QString joined = mp3MergePath();
    // The leading :: is needed: inside the class the plain name finds the member function, which
    // takes no arguments.
    auto merged = ::mergeMp3Files(parts, joined);
    pieces.removeRecursively();
    if (!merged) {
        stopRun(merged.error().message);
        return;
    }
    store::ManagedObjectContext* context = applicationContext();
    // Starts out as the error for a missing context, so both kinds of failure go through the one
    // check below, which also deletes the joined file.
    std::expected<Attachment*, LibraryCopyError> moved =
        std::unexpected(LibraryCopyError{localizedString("The library cannot be reached.")});
    if (context)
        moved = moveFileIntoLibrary(*context, joined, QStringLiteral("Text To Speech"), QStringLiteral("mp3"), folder());
    if (!moved) {
        QFile::remove(joined);
        stopRun(moved.error().message);
        return;
    }
    // These values are read before dropList empties the list; the alert below needs them.
    const TextSpan reached = d->list.back()->speechRange();
    const bool cut = d->exportCut;
    const int chunks = int(d->list.size());
    dropList();
    d->isConvert = false;
    d->ignoreSelection = false;
    endRunDisplay();
    if (cut) {
        // The share is of the range exported, not of the whole text. For a range {100, 1000} whose
        // last chunk ends at 850, it is 100 * 750 / 1000 = 75. An empty range gives 100 and avoids
        // dividing by zero.
        const int percent = d->speechRange.length > 0
            ? int(100.0 * double(reached.end() - d->speechRange.location) / double(d->speechRange.length))
            : 100;
        const QString lastWords = d->spoken.mid(reached.location, reached.length).simplified();
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            localizedString("The export was cut"),
            localizedString("Only the first %1 pieces were joined: the export ends at \"%2\", %3% into the text.")
                .arg(chunks)
                .arg(lastWords)
                .arg(percent));
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// Disconnected before stopping, so that a stop cannot run audioPlayerDidFinishPlaying and start
// the next chunk. Afterwards the player pointer is null, and calling it without a player does
// nothing.
void TextToSpeechViewController::stopPlayer()
{
    if (d->player) {
        d->player->disconnect(this);
        d->player->stop();
        // It may be the player whose finished signal is running.
        d->player.release()->deleteLater();
    }
}

// discard leaves null pointers behind in the list, so it must be cleared before anything else
// walks it.
void TextToSpeechViewController::dropList()
{
    for (auto& downloader : d->list)
        discard(std::move(downloader));
    d->list.clear();
}

// Stops the transfers but, unlike dropList, keeps the chunks and their delegates. The next
// startRunOver drops them.
void TextToSpeechViewController::cancelDownloads()
{
    for (auto& downloader : d->list)
        downloader->cancelDownload();
}

// A failed run leaves nothing running and says why.
void TextToSpeechViewController::stopRun(const QString& message)
{
    stopPlayer();
    dropList();
    d->isConvert = false;
    d->ignoreSelection = false;
    d->volume->setHidden(true);
    endRunDisplay();
    TessadriveAlert::sharedTessadriveAlert().alertWithMessage(message);
}

// Resets only what is shown; the player, the list and the flags are left to the caller.
void TextToSpeechViewController::endRunDisplay()
{
    d->spinner->stopAnimating();
    d->progress->setHidden(true);
    showPlayImage(false);
}

// Call it with ignoreSelection set, or the selection made here can be taken for a tap and end the
// run.
void TextToSpeechViewController::showRange(TextSpan range)
{
    const ui::TextRange selection{int(range.location), int(range.length)};
    d->text->setSelectedRange(selection);
    d->text->scrollRangeToVisible(selection);
}

void TextToSpeechViewController::showPlayImage(bool pause)
{
    d->showsPause = pause;
    d->playPause->setImage(pause ? d->pauseImage : d->playImage, ui::ControlStateNormal);
}
