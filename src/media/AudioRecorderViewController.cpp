/*
 * Captures sound into a work file and moves that file into the library when the screen goes.
 * Samples run from the audio input through SoundCapture::drain() into the ImaCafWriter, and the
 * same pass adds up the squares that the meter timer later turns into a level. loadView() has to
 * come before viewDidLoad(), which styles the views and creates the capture. The buttons only
 * start, suspend or close the take; viewWillDisappear() decides whether it is filed or thrown
 * away.
 */
#include "media/AudioRecorderViewController.h"

#include "app/StoreContext.h"
#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/LibraryCopies.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "media/ImaCafWriter.h"
#include "media/MeterView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/store/RecordRef.h"
#include "platform/system/IdleTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

using foundation::localizedString;

static void initRecorderImages()
{
    // The pictures live in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(recorder);
}

namespace {

constexpr std::chrono::milliseconds kMeterInterval{200};
// What the meter is given whenever no capture runs.
constexpr double kNoLevel = -48.0;
// What silence reads as: the log of nothing has no floor of its own.
constexpr double kSilence = -160.0;
// Seconds for one run through the reel pictures: twelve frames in 0.8 s, about 67 ms each.
constexpr double kReelCycle = 0.8;
constexpr qint64 kEncodingUtf8 = 4;
// At 44,100 Hz this is 2,205 samples of two bytes, 4,410 bytes in all.
constexpr qsizetype kCaptureBufferBytes = ImaCafWriter::kSampleRate / 20 * 2; // 50 ms of samples
const char* const kRecordingFormat = "Recording: %.2d:%.2d";
const char* const kPausedFormat = "Recording Paused: %.2d:%.2d";

// The order of the names is the order of the animation.
QList<graphics::Image> reelFrames()
{
    QList<graphics::Image> frames;
    for (const char* name : {"bobina0", "bobina1", "bobina2", "bobina3", "bobina4", "bobina5", "bobina6", "bobina7",
                             "bobina8", "bobina9", "bobinaA", "bobinaB"})
        frames << Operations::iphoneIpadImageNamed(QString::fromLatin1(name));
    return frames;
}

// Sound from the default input as 16-bit mono samples into the take's file, with the sum of
// squares since the meter last asked. Pausing ends the capture and keeps the file open, so a
// resumed take continues it.
class SoundCapture : public QObject {
public:
    explicit SoundCapture(QString path)
        : m_path(std::move(path))
    {
    }
    ~SoundCapture() override
    {
        // Sound still waiting in the input goes into the file before the writer closes it. A
        // failure to finish is dropped here; a caller who needs to know calls finish() first.
        endCapture();
        (void)m_writer.finish();
    }

    // Called with the reason after the capture has ended, so isRecording() is already false inside
    // it. Errors from record() are returned instead and don't come through here.
    std::function<void(const QString&)> onFailure;

    // Starts capturing; a new take replaces the file, a resumed one continues it.
    [[nodiscard]] std::expected<void, QString> record()
    {
        // A capture that already runs counts as success and is left alone.
        if (m_source)
            return {};
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return std::unexpected(localizedString(QStringLiteral("No sound input is available.")));
        QAudioFormat format;
        format.setSampleRate(ImaCafWriter::kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        auto source = std::make_unique<QAudioSource>(device, format);
        // Left to itself the sound server hands over sound in blocks of a second or more, and
        // the meter's 0.2 s would see none in most ticks.
        source->setBufferSize(kCaptureBufferBytes);
        // In this mode the source hands back a device to read from. The device belongs to the
        // source, so it is valid only as long as the source lives.
        QIODevice* input = source->start();
        // The input is checked before the writer opens the file, so a missing or refused
        // microphone doesn't truncate an earlier take.
        if (!input || source->error() != QAudio::NoError)
            return std::unexpected(localizedString(QStringLiteral("The sound input %1 could not be opened."))
                                       .arg(device.description()));
        // The writer stays open through a pause, and that is what tells a resumed take from a new
        // one. Only a new take truncates the file and clears the meter's sums.
        if (!m_writer.isOpen()) {
            if (auto opened = m_writer.open(m_path); !opened) {
                source->stop();
                return std::unexpected(opened.error());
            }
            m_sumSquares = 0;
            m_count = 0;
        }
        // Stored only now that both input and file are open, since a non-null m_source is what
        // isRecording() reports.
        m_source = std::move(source);
        m_input = input;
        connect(m_input, &QIODevice::readyRead, this, [this] { drain(); });
        // Reports a stop that carries an error. endCapture() disconnects this handler before it
        // stops the source, so a stop asked for here isn't taken for a failure.
        connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                fail(localizedString(QStringLiteral("The sound input stopped.")));
        });
        return {};
    }
    void pause() { endCapture(); }
    void stop()
    {
        // Closing the writer makes the next record() start over on the same path, whereas after
        // pause() it would continue.
        endCapture();
        (void)m_writer.finish();
    }
    // Ends the take and answers why it could not be finished, if it could not.
    std::expected<void, QString> finish()
    {
        // The capture must end first, because its last drain still writes samples. If stop() has
        // closed the writer already, finishing again does nothing and reports success.
        endCapture();
        return m_writer.finish();
    }

    bool isRecording() const { return m_source != nullptr; }
    // Counted from the frames handed to the writer and not from a clock, so pauses take no time:
    // 88,200 frames read as 2.0 s. The count stays after Stop until the next take opens the file.
    double currentTime() const { return double(m_writer.frames()) / ImaCafWriter::kSampleRate; }
    // The RMS level in dBFS of what came in since the last call; none when nothing came.
    std::optional<double> takeAveragePower()
    {
        // Fetches what has arrived since the last readyRead, so the level covers the sound up to
        // this call.
        drain();
        if (m_count == 0)
            return std::nullopt;
        // Dividing by the square of full scale gives a mean square between 0 and 1. Samples all at
        // 16384 give 0.25, and 10 * log10(0.25) is about -6 dBFS. Using 10 instead of 20 takes
        // care of the square root in RMS.
        const double meanSquare = m_sumSquares / double(m_count) / (32768.0 * 32768.0);
        m_sumSquares = 0;
        m_count = 0;
        // The logarithm of zero is minus infinity, so pure silence is answered before it is taken.
        return meanSquare > 0 ? std::max(kSilence, 10.0 * std::log10(meanSquare)) : kSilence;
    }

private:
    void drain()
    {
        if (!m_input)
            return;
        // A sample split between two reads is joined again, its first byte kept from the last.
        QByteArray bytes = m_carry + m_input->readAll();
        m_carry.clear();
        // Five bytes, for instance, give two samples now and leave one byte for the next read.
        // Without this, the samples after an odd read would be put together from the wrong halves.
        if (bytes.size() % 2) {
            m_carry = bytes.right(1);
            bytes.chop(1);
        }
        if (bytes.isEmpty())
            return;
        std::vector<qint16> samples(size_t(bytes.size() / 2));
        // Copying avoids reading 16-bit values through a byte pointer that may not be aligned for
        // them.
        memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        for (qint16 s : samples)
            m_sumSquares += double(s) * double(s);
        m_count += qint64(samples.size());
        // A failed write ends the capture through fail(), so callers of drain() can't assume that
        // m_source is still set afterwards.
        if (auto written = m_writer.write(samples); !written)
            fail(written.error());
    }
    void endCapture()
    {
        // With no capture running there is nothing to end, so pause(), stop(), finish() and the
        // destructor can call this in any state.
        if (!m_source)
            return;
        // Must come before the source is stopped and destroyed, or the sound it has delivered but
        // nobody has read would be lost from the end of the take.
        drain();
        // A write that failed while draining has ended the capture already.
        if (!m_source)
            return;
        // Both handlers are cut off before stop(), which can emit a state change while the capture
        // is half taken down.
        m_source->disconnect(this);
        if (m_input)
            m_input->disconnect(this);
        m_source->stop();
        m_source.reset();
        m_input = nullptr;
        // Half a sample from this capture must not be joined to the first byte of the next one.
        m_carry.clear();
    }
    void fail(const QString& why)
    {
        // Ends the capture but leaves the writer open, so what was recorded before the failure can
        // still be finished and filed, or continued by another record().
        endCapture();
        if (onFailure)
            onFailure(why);
    }

    QString m_path;
    // Open from the start of a take to stop() or finish(), pauses included.
    ImaCafWriter m_writer;
    // Set exactly while a capture runs.
    std::unique_ptr<QAudioSource> m_source;
    // Owned by m_source; the QPointer turns null if the device is destroyed.
    QPointer<QIODevice> m_input;
    // Empty, or the first byte of a sample whose second byte hasn't arrived.
    QByteArray m_carry;
    // Sum and count since the last takeAveragePower(), which resets both.
    double m_sumSquares = 0;
    qint64 m_count = 0;
};

} // namespace

// The screen's state. Views are held through QPointer, which reads null before loadView() and
// after a view is destroyed.
struct AudioRecorderViewController::Private {
    store::RecordRef<Folder> folder;
    QDateTime createdDate;
    QString workPath;
    // Made by viewDidLoad() and dropped when the screen goes; the button actions do nothing while
    // it is null.
    std::unique_ptr<SoundCapture> soundRecorder;
    // True once a capture has started since the view loaded. Stop and failures leave it set, so a
    // take that has ended is still filed.
    bool isRecordAvailable = false;
    // Set when filing begins. It prevents a second filing and tells the destructor to leave the
    // work file alone.
    bool filed = false;
    ThemedScreen screen;
    QPointer<ui::Label> messageLabel;
    QPointer<MeterView> meter;
    QPointer<ui::Button> recordButton, pauseButton, stopButton;
    QPointer<ui::ImageView> aiRight, aiLeft;
    QTimer mTimer;

    void setReels(bool turning)
    {
        for (ui::ImageView* reel : {aiLeft.data(), aiRight.data()})
            if (reel)
                turning ? reel->startAnimating() : reel->stopAnimating();
    }
};

AudioRecorderViewController::AudioRecorderViewController()
    : d(std::make_unique<Private>())
{
    // The static initialiser runs once for the process, however many recorders are made.
    static const bool registered = (initRecorderImages(), true);
    Q_UNUSED(registered);
    d->mTimer.setInterval(kMeterInterval);
    connect(&d->mTimer, &QTimer::timeout, this, [this] { timerFired(); });
}

AudioRecorderViewController::~AudioRecorderViewController()
{
    // The request to keep the device awake is made in this object's name, so it is withdrawn
    // before the object goes.
    sys::IdleTimer::shared().setDisabled(this, false);
    // Destroying the capture closes the work file, which has to happen before the file is removed.
    d->soundRecorder.reset();
    if (!d->filed && !d->workPath.isEmpty())
        QFile::remove(d->workPath);
}

Folder* AudioRecorderViewController::folder() const { return d->folder.get(); }
void AudioRecorderViewController::setFolder(Folder* folder) { d->folder.set(folder); }
ui::Label* AudioRecorderViewController::messageLabel() const { return d->messageLabel; }
MeterView* AudioRecorderViewController::m_MeterView() const { return d->meter; }
ui::Button* AudioRecorderViewController::recordButton() const { return d->recordButton; }
ui::Button* AudioRecorderViewController::pauseButton() const { return d->pauseButton; }
ui::Button* AudioRecorderViewController::stopButton() const { return d->stopButton; }
ui::ImageView* AudioRecorderViewController::aiRight() const { return d->aiRight; }
ui::ImageView* AudioRecorderViewController::aiLeft() const { return d->aiLeft; }
ui::BarButtonItemRef AudioRecorderViewController::m_backButton() const { return d->screen.back; }
ui::Label* AudioRecorderViewController::m_labelTitle() const { return d->screen.title; }
ui::ImageView* AudioRecorderViewController::miv_theme() const { return d->screen.theme; }
ui::Toolbar* AudioRecorderViewController::m_topToolBar() const { return d->screen.toolbar; }
QDateTime AudioRecorderViewController::createdDate() const { return d->createdDate; }
bool AudioRecorderViewController::isRecordAvailable() const { return d->isRecordAvailable; }
bool AudioRecorderViewController::isRecording() const { return d->soundRecorder && d->soundRecorder->isRecording(); }
double AudioRecorderViewController::currentTime() const
{
    return d->soundRecorder ? d->soundRecorder->currentTime() : 0.0;
}
QString AudioRecorderViewController::recordingPath() const { return d->workPath; }

QString AudioRecorderViewController::elapsedText(const QString& englishFormat, qint64 seconds)
{
    // The translated format must keep two integer conversions in the order minutes, seconds. 125
    // seconds give 2 and 5, shown as 02:05. Minutes aren't folded into hours, so 3,600 seconds
    // read 60:00.
    return QString::asprintf(localizedString(englishFormat).toUtf8().constData(), int(seconds / 60), int(seconds % 60));
}

void AudioRecorderViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { doneAction(); });
    ui::View& root = *d->screen.root;
    const double width = root.frame().width();
    const double height = root.frame().height();

    auto* label = new ui::Label(ui::RectMake(20, 64, width - 40, 24), &root);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(Qt::transparent);
    d->messageLabel = label;

    // Centred: on a view 320 wide the 208-wide meter starts at 56.
    d->meter = new MeterView(ui::RectMake((width - 8 * 26) / 2, 100, 8 * 26, 12), &root);

    const double reelSize = 100;
    d->aiLeft = new ui::ImageView(ui::RectMake(width / 2 - reelSize - 10, 140, reelSize, reelSize), &root);
    d->aiRight = new ui::ImageView(ui::RectMake(width / 2 + 10, 140, reelSize, reelSize), &root);

    const double buttonWidth = (width - 40) / 3;
    // Under the reels, clear of whatever bar the window keeps at its foot.
    const double buttonTop = std::min(height - 80, 140 + reelSize + 30);
    // The local sizes are captured by reference, so this helper may only be used inside
    // loadView(). The action is copied into the button's handler and outlives it.
    auto makeButton = [&](int column, const QString& title, std::function<void()> action) {
        auto* button = new ui::Button(ui::ButtonType::RoundedRect,
                                      ui::RectMake(20 + column * buttonWidth + 4, buttonTop, buttonWidth - 8, 44), &root);
        button->setTitle(localizedString(title), ui::ControlStateNormal);
        button->addTarget(this, [action](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
        return button;
    };
    d->recordButton = makeButton(0, QStringLiteral("Record"), [this] { recordCilcked(); });
    // Its picture says what it does next; the title is only for a build without pictures.
    const graphics::Image face = Operations::iphoneIpadImageNamed(QStringLiteral("record.png"));
    if (!face.isNull()) {
        d->recordButton->setTitle(QString(), ui::ControlStateNormal);
        d->recordButton->setImage(face, ui::ControlStateNormal);
    }
    d->pauseButton = makeButton(1, QStringLiteral("Pause"), [this] { pauseCilcked(); });
    d->stopButton = makeButton(2, QStringLiteral("Stop"), [this] { stopCilcked(); });
    setView(d->screen.root);
}

void AudioRecorderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString(QStringLiteral("Recorder")));
    d->messageLabel->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    d->messageLabel->setText(elapsedText(QString::fromLatin1(kRecordingFormat), 0));

    // Whole seconds: the document is named by this second and must not be moved to the next.
    d->createdDate = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // A path from an earlier load is kept, so loading the view again doesn't leave a second work
    // file behind.
    if (d->workPath.isEmpty()) {
        QDir().mkpath(foundation::temporaryDirectory());
        QTemporaryFile work(foundation::temporaryDirectory() + QStringLiteral("/Recording-XXXXXX.caf"));
        // The temporary object is only used to reserve a unique name. Without this its destructor
        // would delete the file at the end of the block.
        work.setAutoRemove(false);
        if (work.open())
            d->workPath = work.fileName();
    }
    d->soundRecorder = std::make_unique<SoundCapture>(d->workPath);
    // Capturing this is sound because the capture is owned by the controller's own state.
    d->soundRecorder->onFailure = [this](const QString& why) { captureFailed(why); };

    d->isRecordAvailable = false;
    setLevel(kNoLevel);

    const QList<graphics::Image> frames = reelFrames();
    for (ui::ImageView* reel : {d->aiLeft.data(), d->aiRight.data()}) {
        reel->setAnimationImages(frames);
        reel->setAnimationDuration(kReelCycle);
        reel->setAnimationRepeatCount(0);
    }
    d->setReels(false);
    // Runs for as long as the view is shown, also while nothing is recorded; timerFired() ignores
    // those ticks.
    d->mTimer.start();
}

void AudioRecorderViewController::viewDidUnload()
{
    d->mTimer.stop();
    ui::ViewController::viewDidUnload();
}

bool AudioRecorderViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) { return true; }

void AudioRecorderViewController::setLevel(double level)
{
    if (!d->meter)
        return;
    d->meter->setM_level(level);
    d->meter->setNeedsDisplay();
}

void AudioRecorderViewController::showPaused()
{
    d->messageLabel->setText(elapsedText(QString::fromLatin1(kPausedFormat), qint64(currentTime())));
}

// One button for two actions: it pauses a running capture, and otherwise starts or resumes one.
// The picture is switched along with the state, to pause.png while recording and back to
// record.png.
void AudioRecorderViewController::recordCilcked(QObject*)
{
    if (!d->soundRecorder)
        return;
    if (isRecording()) {
        sys::IdleTimer::shared().setDisabled(this, false);
        d->setReels(false);
        d->recordButton->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("record.png")), ui::ControlStateNormal);
        showPaused();
        d->soundRecorder->pause();
        setLevel(kNoLevel);
        return;
    }
    // After a pause the take goes on; at first and after Stop a new one replaces the file.
    if (auto started = d->soundRecorder->record(); !started) {
        captureFailed(started.error());
        return;
    }
    sys::IdleTimer::shared().setDisabled(this, true);
    d->setReels(true);
    // Set only after record() has succeeded, so a refused microphone leaves no empty recording to
    // file.
    d->isRecordAvailable = true;
    d->recordButton->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("pause.png")), ui::ControlStateNormal);
}

void AudioRecorderViewController::pauseCilcked(QObject*)
{
    if (!d->soundRecorder)
        return;
    d->setReels(false);
    showPaused();
    // Ends the capture but keeps the file open, so Record goes on with the same take.
    d->soundRecorder->pause();
    setLevel(kNoLevel);
}

void AudioRecorderViewController::stopCilcked(QObject*)
{
    if (!d->soundRecorder)
        return;
    d->setReels(false);
    // Closes the file, so pressing Record after this replaces the take. Leaving the screen instead
    // files it, as isRecordAvailable stays set.
    d->soundRecorder->stop();
    setLevel(kNoLevel);
}

void AudioRecorderViewController::doneAction(QObject*)
{
    // Popping is enough: the take is filed by viewWillDisappear() as the screen goes.
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void AudioRecorderViewController::timerFired()
{
    // While paused or stopped, the text and level set by the button actions stay as they are.
    if (!isRecording())
        return;
    // A tick with no sound delivered yet keeps what the meter shows.
    if (const std::optional<double> level = d->soundRecorder->takeAveragePower())
        setLevel(*level);
    d->messageLabel->setText(elapsedText(QString::fromLatin1(kRecordingFormat), qint64(currentTime())));
}

// Reached both when record() refuses to start and when a running capture breaks off. It puts the
// controls back to idle but keeps the take, so whatever was written before the failure is filed on
// leaving.
void AudioRecorderViewController::captureFailed(const QString& why)
{
    sys::IdleTimer::shared().setDisabled(this, false);
    d->setReels(false);
    if (d->recordButton)
        d->recordButton->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("record.png")), ui::ControlStateNormal);
    setLevel(kNoLevel);
    auto* alert = new ui::AlertView(localizedString(QStringLiteral("Recorder")),
                                    localizedString(QStringLiteral("The recording could not go on: %1")).arg(why),
                                    nullptr, localizedString(QStringLiteral("OK")));
    alert->show();
}

void AudioRecorderViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    sys::IdleTimer::shared().setDisabled(this, false);
    d->setReels(false);
    // Nothing is drawn once the screen has gone.
    d->mTimer.stop();
    // The capture is dropped once the take has been dealt with, so a second disappearance finds
    // nothing to do.
    if (!d->soundRecorder || d->filed)
        return;
    // Nothing was ever captured, so the reserved work file is deleted and no document is made. The
    // capture goes first, to let go of the file.
    if (!d->isRecordAvailable) {
        d->soundRecorder.reset();
        QFile::remove(d->workPath);
        return;
    }
    fileRecording();
}

void AudioRecorderViewController::fileRecording()
{
    // From here the destructor no longer removes the work file, so the paths below that give up
    // must delete it themselves.
    d->filed = true;
    // The file has to be complete and closed before it is moved. A failure is only logged, and the
    // take is filed all the same.
    const std::expected<void, QString> finished = d->soundRecorder->finish();
    d->soundRecorder.reset();
    if (!finished)
        // The take up to the failure is still readable: its data runs to the end of the file.
        qWarning("%s", qPrintable(finished.error()));
    store::ManagedObjectContext* context = applicationContext();
    if (!context) {
        QFile::remove(d->workPath);
        return;
    }
    const FilesAdded added = moveFilesIntoLibrary(
        *context, {FileToAdd{d->workPath, QStringLiteral("New Audio"), QStringLiteral("caf")}}, d->folder.get(),
        d->createdDate);
    if (!added.failed.isEmpty()) {
        QFile::remove(d->workPath);
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("Recorder")),
                                        localizedString(QStringLiteral("The recording could not be added: %1"))
                                            .arg(added.failed.first().second.message),
                                        nullptr, localizedString(QStringLiteral("OK")));
        alert->show();
        return;
    }
    // One file was passed in and none failed, so the first entry is the new document. The encoding
    // is set before the save so that both are stored together.
    added.made.first()->setEncoding(kEncodingUtf8);
    saveOrExit(*context);
}
