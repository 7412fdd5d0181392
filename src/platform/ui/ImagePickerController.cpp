/*
 * Shows either a live camera or a table of the photo library and gives one answer, a pick or a
 * cancel. loadView chooses the screen and builds it; table rows, the file dialog, the shutter and
 * the recorder lead to finishPicking, the Cancel buttons to cancelPicking, and both share the
 * `answered` flag. The library is read as soon as its screen is made and the table is filled when
 * the reading ends, while the camera is started in viewDidAppear and stopped in viewWillDisappear.
 * A photo travels as a decoded image, a video as a file URL.
 */
#include "platform/ui/ImagePickerController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

#include <QAudioInput>
#include <QCamera>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageCapture>
#include <QImageReader>
#include <QLocale>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QMimeDatabase>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>
#include <QVideoWidget>

using foundation::localizedString;

namespace ui {

namespace {

constexpr double kBarHeight = 44;

// A local static is made on first use, so the order of static initialisation does not matter. Left
// empty it tests false, and create() makes a plain picker.
ImagePickerController::Factory& factory()
{
    static ImagePickerController::Factory made;
    return made;
}

// Empty unless set; once set, isSourceTypeAvailable takes its answer for every source and does not
// look at the devices.
ImagePickerController::Availability& availability()
{
    static ImagePickerController::Availability answer;
    return answer;
}

// The picture as it is seen: the EXIF orientation applied.
QImage readUpright(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Gives a null image when the file is missing or cannot be decoded; both callers test for
    // that.
    return reader.read();
}

BarButtonItemRef flexibleSpace()
{
    // No target and no handler: the item only pushes its neighbours apart.
    return BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace, nullptr, {});
}

QString videoPatterns()
{
    // These only narrow what the file dialog lists; pickFile decides by MIME type whether a file
    // is a video.
    return QStringLiteral("*.mov *.mp4 *.m4v *.3gp *.avi *.mkv *.webm *.mpg *.mpeg");
}

QString imagePatterns()
{
    QStringList patterns;
    // The list follows the image plugins Qt finds at run time: formats "jpeg" and "png" give
    // "*.jpeg *.png".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns.join(QLatin1Char(' '));
}

} // namespace

// The camera with the capture objects around it; made only for the camera source. The session
// comes last, so that it lets go of the others before they go.
struct CameraSession {
    // The default camera is looked up once, when the session is made; a default that changes later
    // is not followed.
    QCamera camera{QMediaDevices::defaultVideoInput()};
    QImageCapture imageCapture;
    QMediaRecorder recorder;
    // Stays null when only photos are offered, so that such a picker sets up no sound input.
    std::unique_ptr<QAudioInput> audio;
    QMediaCaptureSession session;
};

struct ImagePickerController::Private {
    SourceType sourceType = SourceType::PhotoLibrary;
    QStringList mediaTypes{kUTTypeImage};
    bool allowsEditing = false;
    ImagePickerControllerDelegate* delegate = nullptr;
    TableView* table = nullptr;
    // Spins while the library is read: a large one takes a moment.
    ActivityIndicatorView* reading = nullptr;
    std::unique_ptr<media::AssetsLibrary> library;
    // Holds only items that passed offers(). A row number in the table is an index into this list.
    QList<media::Asset> assets;
    bool libraryRead = false;
    std::unique_ptr<CameraSession> camera;
    BarButtonItemRef recordButton;
    // Set by the first finishPicking or cancelPicking and never cleared, so the next pick needs a
    // new picker.
    bool answered = false;

    bool offers(const QString& type) const { return mediaTypes.contains(type); }
    // With the default mediaTypes a Photo gives true and a Video false; an asset that is neither
    // is refused whatever mediaTypes holds.
    bool offers(media::AssetType type) const
    {
        return (type == media::AssetType::Photo && offers(kUTTypeImage))
            || (type == media::AssetType::Video && offers(kUTTypeMovie));
    }
};

ImagePickerController* ImagePickerController::create()
{
    if (factory())
        return factory()();
    return new ImagePickerController;
}

void ImagePickerController::setFactoryForTesting(Factory made) { factory() = std::move(made); }

bool ImagePickerController::isSourceTypeAvailable(SourceType source)
{
    if (availability())
        return availability()(source);
    // Only the camera depends on hardware. Both library sources count as available even when the
    // library holds nothing, since the file dialog can still be used.
    if (source == SourceType::Camera)
        return !QMediaDevices::videoInputs().isEmpty();
    return true;
}

void ImagePickerController::setSourceTypeAvailabilityForTesting(Availability answer) { availability() = std::move(answer); }

QStringList ImagePickerController::availableMediaTypesForSourceType(SourceType source)
{
    if (!isSourceTypeAvailable(source))
        return {};
    return {kUTTypeImage, kUTTypeMovie};
}

ImagePickerController::ImagePickerController()
    : d(std::make_unique<Private>())
{
}

ImagePickerController::~ImagePickerController()
{
    // The table may outlive this object, so it must lose its pointers to it first. There is no
    // table on the camera screen or before the view was loaded.
    if (d->table) {
        d->table->setDataSource(nullptr);
        d->table->setDelegate(nullptr);
    }
}

ImagePickerController::SourceType ImagePickerController::sourceType() const { return d->sourceType; }
void ImagePickerController::setSourceType(SourceType source) { d->sourceType = source; }
QStringList ImagePickerController::mediaTypes() const { return d->mediaTypes; }
void ImagePickerController::setMediaTypes(const QStringList& types) { d->mediaTypes = types; }
bool ImagePickerController::allowsEditing() const { return d->allowsEditing; }
void ImagePickerController::setAllowsEditing(bool allows) { d->allowsEditing = allows; }
ImagePickerControllerDelegate* ImagePickerController::delegate() const { return d->delegate; }
void ImagePickerController::setDelegate(ImagePickerControllerDelegate* delegate) { d->delegate = delegate; }
TableView* ImagePickerController::tableView() const { return d->table; }
bool ImagePickerController::isLibraryRead() const { return d->libraryRead; }

// The flag is set before the delegate is told, so a call back into finishPicking or cancelPicking
// from the delegate returns at once.
void ImagePickerController::finishPicking(const ImagePickerInfo& info)
{
    // One answer per picker: a second tap while it leaves is not a second pick.
    if (std::exchange(d->answered, true))
        return;
    if (d->delegate)
        d->delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else
        dismissModalViewControllerAnimated(true);
}

// If a recording is still running when the user cancels, viewWillDisappear stops it; the handler
// for the stopped recorder then calls finishPicking, which finds the flag set, and the movie is
// not reported after the cancel.
void ImagePickerController::cancelPicking()
{
    if (std::exchange(d->answered, true))
        return;
    if (d->delegate)
        d->delegate->imagePickerControllerDidCancel(*this);
    else
        dismissModalViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------
// Views

void ImagePickerController::loadView()
{
    const Size screen = Application::sharedApplication().screenSize();
    auto* view = new View(RectMake(0, 0, screen.width(), screen.height() - Application::statusBarHeight));
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(Qt::black);
    // Asked for a camera on a machine without one, the picker falls back to the library instead of
    // showing an empty viewfinder.
    if (d->sourceType == SourceType::Camera && isSourceTypeAvailable(SourceType::Camera))
        loadCameraView(view);
    else
        loadLibraryView(view);
    setView(view);
}

void ImagePickerController::loadLibraryView(View* view)
{
    const double width = view->bounds().width();
    const double height = view->bounds().height();
    auto* top = new Toolbar(RectMake(0, 0, width, kBarHeight));
    top->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    auto* title = new Label(RectMake(0, 0, 160, kBarHeight));
    title->setText(localizedString(d->sourceType == SourceType::SavedPhotosAlbum ? "Saved Photos" : "Photos"));
    title->setTextColor(Qt::white);
    title->setTextAlignment(TextAlignment::Center);
    auto files = BarButtonItem::withTitle(localizedString("Files..."), BarButtonItemStyle::Bordered, this,
                                          [this](BarButtonItem&) { openFileDialog(); });
    auto cancel = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, this, [this](BarButtonItem&) { cancelPicking(); });
    top->setItems({files, flexibleSpace(), BarButtonItem::withCustomView(title), flexibleSpace(), cancel});
    view->addSubview(top);

    // In a view 460 high the table runs from 44 to 460 and is 416 high, and the masks keep the
    // bar's height fixed as the view grows.
    d->table = new TableView(RectMake(0, kBarHeight, width, height - kBarHeight));
    d->table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    d->table->setDataSource(this);
    d->table->setDelegate(this);
    view->addSubview(d->table);
    d->reading = new ActivityIndicatorView(ActivityIndicatorViewStyle::Gray);
    d->reading->setCenter(Point(width / 2, kBarHeight + 40));
    d->reading->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin);
    view->addSubview(d->reading);
    d->reading->startAnimating();
    // Comes last because the reading may end within this call, and libraryReadEnded needs both
    // d->table and d->reading.
    readLibrary();
}

void ImagePickerController::readLibrary()
{
    // Held in Private, not in a local, so that the library is still there if groups are reported
    // after this method returns.
    d->library = std::make_unique<media::AssetsLibrary>();
    d->library->enumerateGroupsWithTypes(
        media::ALAssetsGroupAll,
        [this](const media::AssetsGroup* group, bool&) {
            // Groups come one per call and a null group marks the end. The table is told only
            // then, not after each group.
            if (group) {
                for (const media::Asset& asset : group->assets())
                    if (d->offers(asset.type()))
                        d->assets.append(asset);
                return;
            }
            libraryReadEnded();
        },
        // The user's files stay in reach through the file dialog.
        [this](const media::Error&) { libraryReadEnded(); });
}

// Reached after success and failure alike, so isLibraryRead says that the reading is over, not
// that it worked. After an error the table lists what was gathered until then, perhaps nothing.
void ImagePickerController::libraryReadEnded()
{
    d->libraryRead = true;
    d->reading->stopAnimating();
    d->table->reloadData();
}

int ImagePickerController::tableViewNumberOfRowsInSection(TableView&, int) { return int(d->assets.size()); }

TableViewCell* ImagePickerController::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    static const QString identifier = QStringLiteral("PickerAsset");
    // A reused cell still carries another row's picture and texts, so all three are set below,
    // whichever way the cell was obtained.
    TableViewCell* cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCellStyle::Subtitle, identifier);
    const media::Asset& asset = d->assets.at(indexPath.row);
    cell->imageView()->setImage(graphics::Image(asset.thumbnail()));
    cell->textLabel()->setText(asset.defaultRepresentation().filename());
    cell->detailTextLabel()->setText(QLocale().toString(asset.date(), QLocale::ShortFormat));
    return cell;
}

void ImagePickerController::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    // QList::at accepts no index outside the list, so a row that does not match the list is
    // ignored here.
    if (indexPath.row < 0 || indexPath.row >= d->assets.size())
        return;
    const media::Asset& asset = d->assets.at(indexPath.row);
    if (asset.type() == media::AssetType::Video) {
        finishPicking({kUTTypeMovie, QImage(), QUrl::fromLocalFile(asset.filePath())});
        return;
    }
    // The row shows only a thumbnail; the full picture is decoded now. A failure leaves `answered`
    // unset, so the user can pick something else after the alert.
    const QImage image = readUpright(asset.filePath());
    if (image.isNull()) {
        auto* alert = new AlertView(localizedString("Picture not read."), asset.defaultRepresentation().filename(), nullptr,
                                    localizedString("OK"));
        alert->show();
        return;
    }
    finishPicking({kUTTypeImage, image, QUrl()});
}

// With both types offered the dialog gets two filters, such as "Pictures (*.jpeg *.png)" and the
// videos. Pictures come first and are therefore the filter selected at the start.
void ImagePickerController::openFileDialog()
{
    QStringList filters;
    if (d->offers(kUTTypeImage))
        filters << localizedString("Pictures") + QStringLiteral(" (") + imagePatterns() + QLatin1Char(')');
    if (d->offers(kUTTypeMovie))
        filters << localizedString("Videos") + QStringLiteral(" (") + videoPatterns() + QLatin1Char(')');
    auto* dialog = new QFileDialog(view(), localizedString("Choose a Photo or Video"), media::AssetsLibrary::picturesFolder());
    // open() below returns at once, so no caller is left to delete the dialog; it does so itself
    // when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    QPointer<ImagePickerController> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self && !self->pickFile(path)) {
            auto* alert = new AlertView(localizedString("Not a photo or video."), QFileInfo(path).fileName(), nullptr,
                                        localizedString("OK"));
            alert->show();
        }
    });
    dialog->open();
}

bool ImagePickerController::pickFile(const QString& path)
{
    // The type found here counts, not the dialog's patterns: a video whose extension videoPatterns
    // lacks is still taken as a movie.
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    if (mime.startsWith(QLatin1String("video/")) && d->offers(kUTTypeMovie)) {
        // A movie is handed on as a URL without being opened, so its readability is checked here.
        // A picture proves itself by being decoded below.
        if (!QFileInfo(path).isReadable())
            return false;
        finishPicking({kUTTypeMovie, QImage(), QUrl::fromLocalFile(path)});
        return true;
    }
    if (!d->offers(kUTTypeImage))
        return false;
    const QImage image = readUpright(path);
    if (image.isNull())
        return false;
    finishPicking({kUTTypeImage, image, QUrl()});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Camera

void ImagePickerController::loadCameraView(View* view)
{
    const double width = view->bounds().width();
    const double height = view->bounds().height();
    d->camera = std::make_unique<CameraSession>();
    CameraSession& camera = *d->camera;

    auto* viewfinder = new View(RectMake(0, 0, width, height - kBarHeight));
    viewfinder->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // The layout keeps the plain Qt video widget as large as the View around it, which follows the
    // screen through its autoresizing mask.
    auto* layout = new QVBoxLayout(viewfinder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* video = new QVideoWidget;
    layout->addWidget(video);
    view->addSubview(viewfinder);

    camera.session.setCamera(&camera.camera);
    camera.session.setVideoOutput(video);
    camera.session.setImageCapture(&camera.imageCapture);
    if (d->offers(kUTTypeMovie)) {
        camera.audio = std::make_unique<QAudioInput>();
        camera.session.setAudioInput(camera.audio.get());
        camera.session.setRecorder(&camera.recorder);
        QMediaFormat format;
        // Matches the .mov name that the record button gives the file.
        format.setFileFormat(QMediaFormat::QuickTime);
        camera.recorder.setMediaFormat(format);
    }

    // The picture arrives in memory and capture() saves no file, so there is no URL to hand over.
    connect(&camera.imageCapture, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& image) { finishPicking({kUTTypeImage, image, QUrl()}); });
    // Shared by both error signals. An error is not an answer: the picker stays, and the user can
    // try again or cancel.
    const auto failed = [this](const QString& message) {
        auto* alert = new AlertView(localizedString("Camera Error"), message, nullptr, localizedString("OK"));
        alert->show();
    };
    connect(&camera.imageCapture, &QImageCapture::errorOccurred, this,
            [failed](int, QImageCapture::Error, const QString& message) { failed(message); });
    connect(&camera.recorder, &QMediaRecorder::errorOccurred, this,
            [failed](QMediaRecorder::Error, const QString& message) { failed(message); });
    // A recording ends here whether the button, leaving the screen or the recorder itself stopped
    // it. Only the record button starts the recorder, so d->recordButton is set by the time this
    // runs.
    connect(&camera.recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        if (state != QMediaRecorder::StoppedState)
            return;
        d->recordButton->setTitle(localizedString("Record"));
        // The recorder is asked because the file it wrote may differ from the location requested.
        // If no file came of it, nothing is picked and the picker stays open.
        const QUrl movie = d->camera->recorder.actualLocation();
        if (movie.isLocalFile() && QFileInfo::exists(movie.toLocalFile()))
            finishPicking({kUTTypeMovie, QImage(), movie});
    });

    auto* bar = new Toolbar(RectMake(0, height - kBarHeight, width, kBarHeight));
    bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
    // With both types offered Cancel stands left, the shutter in the middle and Record right; with
    // one type its button stands at the right.
    QList<BarButtonItemRef> items{BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, this,
                                                                [this](BarButtonItem&) { cancelPicking(); }),
                                  flexibleSpace()};
    if (d->offers(kUTTypeImage))
        items << BarButtonItem::withSystemItem(BarButtonSystemItem::Camera, this, [this](BarButtonItem&) {
            // Not ready while the camera is starting or an earlier shot is being taken; the tap is
            // then dropped, not queued.
            if (d->camera->imageCapture.isReadyForCapture())
                d->camera->imageCapture.capture();
        });
    if (d->offers(kUTTypeMovie)) {
        d->recordButton = BarButtonItem::withTitle(localizedString("Record"), BarButtonItemStyle::Bordered, this,
                                                   [this](BarButtonItem& button) {
                                                       // One button starts and stops, and the recorder's
                                                       // state decides which, not the title. After a stop
                                                       // the title is set back by the recorderStateChanged
                                                       // handler, which also covers stops not made here.
                                                       QMediaRecorder& recorder = d->camera->recorder;
                                                       if (recorder.recorderState() == QMediaRecorder::RecordingState) {
                                                           recorder.stop();
                                                           return;
                                                       }
                                                       // The list copies the movie; the temporary
                                                       // directory is emptied at the next start.
                                                       QDir().mkpath(foundation::temporaryDirectory());
                                                       // A fresh name for each recording keeps a second one
                                                       // from overwriting the first.
                                                       recorder.setOutputLocation(QUrl::fromLocalFile(
                                                           foundation::temporaryDirectory() + QLatin1Char('/')
                                                           + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                           + QStringLiteral(".mov")));
                                                       recorder.record();
                                                       button.setTitle(localizedString("Stop"));
                                                   });
        items << flexibleSpace() << d->recordButton;
    }
    bar->setItems(items);
    view->addSubview(bar);
}

// Starting here and not in loadView keeps the camera off until the picker is on the screen, and
// starts it again if the picker comes back. The library screen has no camera session.
void ImagePickerController::viewDidAppear(bool)
{
    if (d->camera)
        d->camera->camera.start();
}

void ImagePickerController::viewWillDisappear(bool)
{
    if (!d->camera)
        return;
    // The recorder stops before its camera, so that it can finish the movie while its source still
    // runs. Unless the picker has already answered, a movie ended this way counts as a pick.
    if (d->camera->recorder.recorderState() == QMediaRecorder::RecordingState)
        d->camera->recorder.stop();
    d->camera->camera.stop();
}

} // namespace ui
