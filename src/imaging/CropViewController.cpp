/*
 * Runs a picture editor screen: it reads a photo or an attachment into m_image, shows it beneath a
 * four-corner selection, and transforms, saves or passes on the result. The selection is held in
 * screen points and turned into picture points when it is needed, from the zoom and offset of that
 * moment. Slow work takes a copy of the bitmap to the background, with m_isProcessing set until
 * its callback clears it and shows the outcome. A picture of a new size must go through
 * fitNewSize, which sets the frame, the zoom and then the selection. Saves change the records only
 * after the new file is whole, and the import screen opens only after the text recognition work
 * file is written.
 */
#include "imaging/CropViewController.h"

#include "app/ScreenRequest.h"
#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/Notifications.h"
#include "core/StoreFailure.h"
#include "core/UIImageUKImage.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "imaging/CImage.h"
#include "imaging/EditorZoom.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImageOperations.h"
#include "imaging/ImageWriting.h"
#include "imaging/Perspective.h"
#include "imaging/Resizing.h"
#include "imaging/MagickWand.h"
#include "imaging/SelectRectView.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/store/RecordRef.h"

#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>

using foundation::localizedString;
using imaging::Corner;
using imaging::ImageAction;

namespace {

// Taken off the frame's height for the picture area; the toolbar fills the strip this leaves at
// the bottom.
constexpr double kToolbarHeight = 44;
// The handles' pictures are centred on their corner.
constexpr double kHandleSide = 40;

// The order ties a corner to its handle: m_handles[i] stands at kCorners[i]. Placing the handles,
// choosing their pictures and finding a handle's corner all rely on the same index.
constexpr std::array<Corner, 4> kCorners{Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight};

// In the model's names the first digit is the column and the second the row, so c10 is the top
// right and c01 the bottom left. Swapping the two would cross the handles over.
QPointF cornerPoint(const imaging::SelectionModel& selection, Corner corner)
{
    switch (corner) {
    case Corner::TopLeft: return selection.c00();
    case Corner::TopRight: return selection.c10();
    case Corner::BottomLeft: return selection.c01();
    case Corner::BottomRight: return selection.c11();
    }
    // Reached only by a value outside the four corners.
    return {};
}

// An empty result means that the code is not one of the image library's effects; actionSelected
// then does nothing with it.
std::optional<imaging::Effect> effectFor(ImageAction code)
{
    using imaging::Effect;
    switch (code) {
    case ImageAction::EnhanceColor: return Effect::EnhanceColor;
    case ImageAction::AddNoise: return Effect::AddNoise;
    case ImageAction::ReduceNoise: return Effect::ReduceNoise;
    case ImageAction::Normalize: return Effect::Normalize;
    case ImageAction::Emboss: return Effect::Emboss;
    case ImageAction::Negate: return Effect::Negate;
    case ImageAction::Sketch: return Effect::Sketch;
    case ImageAction::Equalize: return Effect::Equalize;
    case ImageAction::MotionBlur: return Effect::MotionBlur;
    case ImageAction::DetectEdges: return Effect::DetectEdges;
    case ImageAction::OilPaint: return Effect::OilPaint;
    case ImageAction::Spread: return Effect::Spread;
    case ImageAction::Monochrome: return Effect::Monochrome;
    case ImageAction::AdaptiveThreshold: return Effect::AdaptiveThreshold;
    case ImageAction::AutoGamma: return Effect::AutoGamma;
    case ImageAction::AutoLevel: return Effect::AutoLevel;
    default: return std::nullopt;
    }
}

// The grey levels of the picture at its size in whole points, posterised against their mean
// when asked.
QImage greyLevels(const QImage& picture, bool posterised)
{
    // The copy is asked for at the picture's own width and height and without a turn, so nothing
    // is stretched.
    const int width = picture.width();
    const int height = picture.height();
    imaging::ImageWrapper grey = imaging::CImage::createImage(picture, width, height, false);
    if (!posterised)
        return grey.image()->toUIImage();
    // The wrapper that autoThreshold returns is a temporary which lives to the end of this
    // statement, long enough for toUIImage to read its pixels.
    return grey.image()->autoThreshold().image()->toUIImage();
}

// Writes the picture at `path` as `ext` says: JPEG and PNG by the platform's own encoders, every
// other kind by the image library at its best quality.
std::expected<void, QString> writePicture(const QImage& picture, const QString& path, const QString& ext, int jpegQuality)
{
    // The match is exact and in lower case: "jpeg" or "JPG" goes to the image library below, where
    // jpegQuality is not used.
    if (ext == u"jpg" || ext == u"png") {
        const bool jpeg = ext == u"jpg";
        // The format is named outright, so the encoder does not depend on the suffix of the path.
        // This matters for writeInPlace, whose path is chosen by replaceLibraryFile.
        QImageWriter writer(path, jpeg ? "jpeg" : "png");
        if (jpeg)
            writer.setQuality(jpegQuality);
        if (!writer.write(picture))
            return std::unexpected(writer.errorString());
        return {};
    }
    if (auto written = imaging::writeImage(picture, path, ext, 100); !written)
        return std::unexpected(written.error().message());
    return {};
}

// A Save As format's extension and the JPEG quality it is written at.
std::pair<QString, int> saveAsFormat(int format, float quality)
{
    // The quality is a fraction, rounded to the nearest percent: 0.756 gives 76, where plain
    // truncation would give 75. writePicture does not read the 100 of the other formats. A number
    // outside 0 to 3 means bmp.
    switch (format) {
    case 0: return {QStringLiteral("jpg"), int(std::lround(quality * 100))};
    case 1: return {QStringLiteral("png"), 100};
    case 2: return {QStringLiteral("gif"), 100};
    case 3: return {QStringLiteral("tif"), 100};
    default: return {QStringLiteral("bmp"), 100};
    }
}

// One work file for text recognition at a time, replaced whole: the browser opens only on the
// new one, never on the one before or on half of this one.
std::expected<void, QString> writeOCRWorkFile(const QByteArray& jpeg)
{
    const QString path = MyStringsExp::tempOCRImagePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file goes before anything can fail, so after an error there is no work file at all
    // instead of the previous selection's.
    QFile::remove(path);
    // Empty data is how processOCR reports that it had no crop or could not encode it. The error
    // text is empty too, as the caller has its own message.
    if (jpeg.isEmpty())
        return std::unexpected(QString());
    // QSaveFile writes to a temporary file and renames it to the path in commit(); if it is
    // destroyed without a commit, the part already written is dropped.
    QSaveFile file(path);
    // A short write counts as a failure as well as an error does, and commit() is tried only when
    // every byte was taken.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        return std::unexpected(file.errorString());
    return {};
}

// The work folder of one save, the pictures' own and no one else's; it goes with its last user.
std::shared_ptr<QTemporaryDir> jobFolder()
{
    // QTemporaryDir makes its own folder but not the parents of it, so the parent has to exist
    // first.
    QDir().mkpath(foundation::temporaryDirectory());
    // Qt replaces the X's with characters that make the name unique, so two saves do not share a
    // folder. The folder and what is left in it are deleted with the last shared_ptr, which is why
    // the save callbacks hold one.
    auto folder = std::make_shared<QTemporaryDir>(foundation::temporaryDirectory() + QStringLiteral("/image-save-XXXXXX"));
    return folder->isValid() ? folder : nullptr;
}

} // namespace

CropViewController::CropViewController() = default;

CropViewController::~CropViewController()
{
    // Leaves the scroll view without a pointer to this object, should the view outlive it.
    if (m_scrollView)
        m_scrollView->setDelegate(nullptr);
}

std::optional<QByteArray> CropViewController::imageDataFor(const media::Asset& asset)
{
    return asset.defaultRepresentation().wholeFile();
}

// Reads the picture into m_image; a photo entry goes before an attachment when both are set. It
// may run before the view exists, in which case viewDidLoad does the fitting. On an error m_image
// keeps what it had.
std::expected<void, QString> CropViewController::loadImageToImageView()
{
    // Starts as an error, so it holds a picture only if one of the branches below has read one.
    std::expected<QImage, imaging::ImageError> read = std::unexpected(imaging::ImageError{});
    if (m_photoEntry) {
        // A photo whose file cannot be read is not edited from its thumbnail: a later Save As
        // would file the thumbnail as the photo.
        const std::optional<QByteArray> data = imageDataFor(*m_photoEntry);
        if (!data)
            return std::unexpected(localizedString("The photo's file cannot be read."));
        read = imaging::readImageData(*data);
    } else if (m_attachment) {
        read = imaging::readImageFile(MyStringsExp::getFilePathForAttachment(*m_attachment));
    } else {
        return std::unexpected(localizedString("There is no picture to edit."));
    }
    if (!read)
        return std::unexpected(read.error().message());
    m_image = graphics::Image(*read);
    if (m_imageViewOutlet)
        fitNewSize();
    return {};
}

// Builds the views from back to front: picture, outline, handles, toolbar. Later subviews lie over
// earlier ones, so the handles stay above the outline and can be grabbed.
void CropViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(ui::RectMake(0, 0, frame.width(), frame.height()));
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    // The scroll view and the outline share this rectangle and the same resizing mask. A point of
    // the selection is therefore the same point in the scroll view, and only offset and zoom
    // separate it from the picture.
    const ui::Rect area = ui::RectMake(0, 0, frame.width(), frame.height() - kToolbarHeight);
    auto* scroll = new ui::ScrollView(area);
    scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // Double clicks on the scroll view reach this object through eventFilter.
    scroll->installEventFilter(this);
    root->addSubview(scroll);
    auto* picture = new ui::ImageView(ui::Rect());
    scroll->addSubview(picture);

    // The selection lies over the scroll view and stays where it is on the screen while the
    // picture zooms and scrolls under it.
    auto* outline = new SelectRectView(area);
    outline->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(outline);
    for (std::size_t i = 0; i < m_handles.size(); ++i) {
        auto* handle = new DragView(ui::RectMake(0, 0, kHandleSide, kHandleSide));
        handle->setDelegate(this);
        // The handles are children of the root, not of the outline. As the area starts at (0, 0),
        // the selection's points can be used as their centres unchanged.
        root->addSubview(handle);
        m_handles[i] = handle;
    }

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, frame.height() - kToolbarHeight, frame.width(), kToolbarHeight));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);
    m_back = ui::BarButtonItem::withTitle(localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                          [this](ui::BarButtonItem&) { cancelAction(); });
    // The rectangle picture is only a start; updatePictures sets the one for the actual mode in
    // viewDidLoad.
    m_toggle = ui::BarButtonItem::withImage(Operations::barImageNamed(imaging::togglePictureName(true)),
                                            ui::BarButtonItemStyle::Bordered, this,
                                            [this](ui::BarButtonItem&) { togggleRectFigureClicked(); });
    m_adjust = ui::BarButtonItem::withTitle(localizedString("Adjust"), ui::BarButtonItemStyle::Bordered, this,
                                            [this](ui::BarButtonItem&) { adjustMenu(); });
    m_actions = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                  [this](ui::BarButtonItem&) { actionClicked(); });
    // Makes a new spacer at each call, as the toolbar needs a separate item for each gap.
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    toolbar->setItems({m_back, flexible(), m_toggle, flexible(), m_adjust, flexible(), m_actions});

    // viewDidLoad and fitNewSize use the toolbar, scroll view, picture view and outline without a
    // null check, so these members must be set by the time they run.
    m_root = root;
    m_scrollView = scroll;
    m_imageViewOutlet = picture;
    m_selRect = outline;
    m_toolBar = toolbar;
    setView(root);
}

void CropViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    m_toolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    m_back->setTitle(localizedString("Back"));
    hideStatusBar();
    m_imageViewOutlet->setUserInteractionEnabled(false);
    m_scrollView->setScrollEnabled(true);
    // The delegate names the view that zooming scales, so it is set before fitNewSize changes the
    // zoom.
    m_scrollView->setDelegate(this);
    fitNewSize();
    updatePictures();
}

void CropViewController::hideStatusBar()
{
    ui::Application& application = ui::Application::sharedApplication();
    if (!application.isStatusBarHidden())
        application.setStatusBarHidden(true, false);
}

// Shows m_image from scratch: natural frame, then zoom limits and scale, then scroll position,
// then the selection's first placing. Any zoom, scroll position and selection the user had is
// lost, so showResult calls it only when the size has changed.
void CropViewController::fitNewSize()
{
    const QSizeF size = m_image.size();
    ui::ScrollView& scroll = *m_scrollView;
    // The picture's frame is set at scale 1; the zoom then scales it.
    scroll.setMinimumZoomScale(1);
    scroll.setMaximumZoomScale(1);
    scroll.setZoomScale(1);
    m_imageViewOutlet->setImage(m_image);
    m_imageViewOutlet->setFrame(ui::RectMake(0, 0, size.width(), size.height()));
    // The limits and the starting scale are worked out from the picture's size and the visible
    // area.
    const imaging::EditorZoom zoom = imaging::EditorZoom::forImage(size, scroll.bounds().size());
    scroll.setContentSize(zoom.contentSize());
    // Both limits stand at 1 here. The maximum is set first so that a minimum above 1 does not
    // exceed it, and the scale comes last so that it falls within the new limits.
    scroll.setMaximumZoomScale(zoom.maximum());
    scroll.setMinimumZoomScale(zoom.minimum());
    scroll.setZoomScale(zoom.scale(), false);
    scroll.setContentOffset(ui::Point(0, 0), false);
    // The selection may move within the outline's area. placeInitially reads the scroll offset, so
    // it has to follow the reset to (0, 0) above.
    m_selection.setBounds(QRectF(QPointF(0, 0), m_selRect->bounds().size()));
    m_selection.placeInitially(size, zoom.scale(), contentOffset());
    copyCornersToHandles();
}

// Before the view is loaded this gives no offset, and zoomScale gives 1, so screen points and
// picture points then coincide.
QPointF CropViewController::contentOffset() const { return m_scrollView ? m_scrollView->contentOffset() : QPointF(); }
double CropViewController::zoomScale() const { return m_scrollView ? m_scrollView->zoomScale() : 1.0; }

// Worked out anew at each call and not stored, because scrolling or zooming changes which part of
// the picture lies under a selection that has not moved.
QRectF CropViewController::cropRect() const { return m_selection.cropRect(zoomScale(), contentOffset()); }

// Puts the model's corners on the screen; call it after any change to m_selection. It updates the
// outline too, so handles and lines stay together.
void CropViewController::copyCornersToHandles()
{
    for (std::size_t i = 0; i < kCorners.size(); ++i)
        if (m_handles[i])
            m_handles[i]->setCenter(cornerPoint(m_selection, kCorners[i]));
    copyCornersToOutline();
}

// The outline draws from its own copies of the corners, so it has to be given them again and told
// to redraw.
void CropViewController::copyCornersToOutline()
{
    if (!m_selRect)
        return;
    m_selRect->setLoc00(m_selection.c00());
    m_selRect->setLoc10(m_selection.c10());
    m_selRect->setLoc01(m_selection.c01());
    m_selRect->setLoc11(m_selection.c11());
    m_selRect->setNeedsDisplay();
}

// Depends on the mode alone and sets the unpressed pictures, so it has to run after the mode
// changes, not before.
void CropViewController::updatePictures()
{
    for (std::size_t i = 0; i < kCorners.size(); ++i)
        if (m_handles[i])
            m_handles[i]->setImage(Operations::iphoneIpadImageNamed(imaging::handlePictureName(kCorners[i], isRectangle(), false)));
    if (m_toggle)
        m_toggle->setImage(Operations::barImageNamed(imaging::togglePictureName(isRectangle())));
}

// Finds the corner by the handle's address; a view that is not one of the four gives an empty
// result.
std::optional<Corner> CropViewController::cornerOf(const DragView& handle) const
{
    for (std::size_t i = 0; i < m_handles.size(); ++i)
        if (m_handles[i] == &handle)
            return kCorners[i];
    return std::nullopt;
}

// The selection.

void CropViewController::changeImage(bool pressed, DragView& handle)
{
    const std::optional<Corner> corner = cornerOf(handle);
    // In rectangle mode the picture depends on the corner, so a view without one keeps the picture
    // it has.
    if (isRectangle() && !corner)
        return;
    // In the free mode every handle has the same picture, whichever view asks.
    handle.setImage(Operations::iphoneIpadImageNamed(imaging::handlePictureName(corner.value_or(Corner::TopLeft), isRectangle(), pressed)));
}

// Passes the drag to the model, which may refuse it; the handles then stay where they are. With
// startLocation (12, 20) and location (15, 30) the model is given (3, 10). After an accepted move
// all four handles are placed again, so any other corner the model shifted shows as well.
void CropViewController::dragViewMoved(QPointF location, DragView& handle)
{
    const std::optional<Corner> corner = cornerOf(handle);
    if (!corner)
        return;
    // Always measured from where the press went down on the handle, so the first move that is
    // accepted after refused ones puts the handle back under the pointer.
    if (m_selection.drag(*corner, location - handle.startLocation()))
        copyCornersToHandles();
}

void CropViewController::togggleRectFigureClicked()
{
    // The mode changes first because the pictures are chosen by it. The corners are copied
    // afterwards, as the model may place them differently in the new mode.
    m_selection.toggleMode();
    updatePictures();
    copyCornersToHandles();
}

// Needs m_image, the zoom and the offset already in their new state; callers that change the
// picture run fitNewSize first.
void CropViewController::resetSelMarkers()
{
    m_selection.reset(m_image.size(), zoomScale(), contentOffset());
    copyCornersToHandles();
}

void CropViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    // The corners are not moved here; the outline is handed them again and redrawn.
    copyCornersToOutline();
}

// Zoom.

ui::View* CropViewController::viewForZoomingInScrollView(ui::ScrollView&) { return m_imageViewOutlet; }

ui::Rect CropViewController::zoomRectForScale(double scale, const ui::Point& center, const ui::Size& scrollFrame)
{
    return imaging::EditorZoom::zoomRectForScale(scale, center, scrollFrame);
}

void CropViewController::handleDoubleTap(const ui::Point& location)
{
    ui::ScrollView& scroll = *m_scrollView;
    // At the maximum the tap goes to the minimum, and from any other scale to the maximum, so a
    // scale in between zooms in first.
    const double scale = scroll.zoomScale() == scroll.maximumZoomScale() ? scroll.minimumZoomScale() : scroll.maximumZoomScale();
    // The point of the picture under the tap, in the picture's own points, which is what the
    // zoom takes its rectangle in.
    const ui::Point onPicture = (location + scroll.contentOffset()) / scroll.zoomScale();
    // With zoom 2, offset (100, 40) and a tap at (50, 20), the point is (150, 60) / 2 = (75, 30).
    // The rectangle built around it has the size that fills the scroll view at the new scale.
    scroll.zoomToRect(zoomRectForScale(scale, onPicture, scroll.frame().size()), true);
}

// Takes left double clicks on the scroll view and returns true so that they go no further; other
// events go on to the base class.
bool CropViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollView && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            handleDoubleTap(mouse->position());
            return true;
        }
    }
    return ui::ViewController::eventFilter(watched, event);
}

// The toolbar.

void CropViewController::cancelAction()
{
    // Leaves without asking and without writing: edits exist only in m_image until one of the
    // saves runs.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Takes a picture of the visible area for the dialog to preview on. The dialog's values come back
// through modulateImage and are applied to the whole picture in m_image, not to this screen copy.
void CropViewController::adjustMenu()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !m_selRect)
        return;
    // The dialog previews on what the screen shows, without the selection over it.
    m_selRect->setHidden(true);
    for (const QPointer<DragView>& handle : m_handles)
        if (handle)
            handle->setHidden(true);
    QImage shown(m_selRect->bounds().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    shown.fill(Qt::black);
    {
        // The inner block ends the painter before the image is handed on.
        QPainter painter(&shown);
        // Drawing is limited to the outline's frame, which leaves the toolbar out. The root draws
        // its visible children, hence the hiding above.
        m_root->render(&painter, QPoint(), QRegion(m_selRect->frame().toRect()));
    }
    m_selRect->setHidden(false);
    for (const QPointer<DragView>& handle : m_handles)
        if (handle)
            handle->setHidden(false);
    auto* dialog = new AdjustImageViewController;
    dialog->setM_image(shown);
    dialog->setDelegate(this);
    navigation->pushViewController(dialog, true);
}

// Keeps the five values in members, then applies them through the version without arguments.
void CropViewController::modulateImage(float brightness, float saturation, float hue, float sharpness, float contrast)
{
    britnessSlider = brightness;
    saturationSlider = saturation;
    hueSlider = hue;
    sharpnessSlider = sharpness;
    contrastSlider = contrast;
    modulateImage();
}

void CropViewController::modulateImage()
{
    // The values are matched to the fields by position, so this order must follow the order in
    // Adjustment.
    const imaging::Adjustment values{britnessSlider, saturationSlider, hueSlider, sharpnessSlider, contrastSlider};
    // Neutral values would give the same picture back, so the background run and the busy message
    // are spared.
    if (values.changesNothing())
        return;
    runOperation([values](const QImage& picture) { return imaging::adjust(picture, values); });
}

void CropViewController::actionClicked()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* list = new ImageActionsTableViewController;
    list->setDelegate(this);
    list->setAttachment(m_attachment);
    list->setIsOCRActions(m_isOCRActions);
    // The list is told the mode as it is now; its choice comes back through actionSelected.
    list->setIsRectangle(isRectangle());
    navigation->pushViewController(list, true);
}

// The actions.

void CropViewController::actionSelected(ImageAction code, Accounts* account)
{
    // One operation at a time: runOperation and distortImage do not test the flag themselves and
    // rely on this check.
    if (m_isProcessing)
        return;
    switch (code) {
    case ImageAction::CropAndOCR:
        // Kept in a member because loginOrImportController reads it later, in the free mode only
        // after the background work has ended.
        m_account = account;
        // A rectangle can be cut out directly and at once; a free quadrilateral has to be
        // straightened first, which runs in the background.
        if (isRectangle())
            processOCR();
        else
            distortImage(true);
        return;
    case ImageAction::Save:
    case ImageAction::CropAndSave: saveImage(code == ImageAction::CropAndSave); return;
    case ImageAction::SaveAs:
    case ImageAction::CropAndSaveAs: {
        auto* dialog = new SaveAsViewController;
        dialog->setAttachment(m_attachment);
        dialog->setDelegate(this);
        dialog->setIsCropped(code == ImageAction::CropAndSaveAs);
        pushInPlaceOfTheList(dialog);
        return;
    }
    case ImageAction::Resize: {
        auto* dialog = new ResizeImageViewController;
        dialog->setMImgSize(m_image.size());
        dialog->setDelegate(this);
        pushInPlaceOfTheList(dialog);
        return;
    }
    case ImageAction::Distort: distortImage(false); return;
    case ImageAction::GreyScale:
        // Making the grey levels reports no error, so the picture is simply wrapped as a success
        // to match the other operations.
        runOperation([](const QImage& picture) -> std::expected<QImage, imaging::ImageError> { return greyLevels(picture, false); });
        return;
    case ImageAction::EnhanceGreyScale:
        runOperation([](const QImage& picture) -> std::expected<QImage, imaging::ImageError> { return greyLevels(picture, true); });
        return;
    case ImageAction::RotateLeft:
    case ImageAction::RotateRight: {
        const bool right = code == ImageAction::RotateRight;
        runOperation([right](const QImage& picture) { return imaging::rotateQuarter(picture, right); });
        return;
    }
    case ImageAction::FlipHorizontal:
    case ImageAction::FlipVertical: {
        const bool vertical = code == ImageAction::FlipVertical;
        runOperation([vertical](const QImage& picture) { return imaging::flip(picture, vertical); });
        return;
    }
    // The remaining codes are looked up as effects; one that is not an effect is ignored.
    default:
        if (const std::optional<imaging::Effect> effect = effectFor(code))
            runOperation([effect = *effect](const QImage& picture) { return imaging::applyEffect(picture, effect); });
        return;
    }
}

// The dialogs take the action list's place, so that leaving them shows the editor.
void CropViewController::pushInPlaceOfTheList(ui::ViewController* dialog)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation) {
        // With no controller to take it, the dialog would otherwise leak.
        delete dialog;
        return;
    }
    // After the multi-page question the editor itself may be on top; popping then would remove the
    // editor. The pop is not animated, so only the dialog's arrival is seen.
    if (navigation->topViewController() != this)
        navigation->popViewControllerAnimated(false);
    navigation->pushViewController(dialog, true);
}

// The common path of operations that turn the whole picture into a new one. The operation runs on
// a background thread, so it must not touch this object; the ones passed here capture plain
// values.
void CropViewController::runOperation(Operation operation)
{
    m_isProcessing = true;
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    // The picture as it is now; the view keeps showing it until the new one comes.
    const QImage picture = m_image.bitmap();
    foundation::runInBackground(
        foundation::Receiver(this), [picture, operation = std::move(operation)] { return operation(picture); },
        [this](std::expected<QImage, imaging::ImageError> result) {
            // Cleared before the result is looked at, so the editor can be used again after a
            // failure too. On failure m_image is unchanged.
            m_isProcessing = false;
            TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
            if (!result) {
                TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"), result.error().message());
                return;
            }
            showResult(*result);
        });
}

void CropViewController::showResult(const QImage& result)
{
    const QSizeF before = m_image.size();
    m_image = graphics::Image(result);
    // At an unchanged size the zoom, scroll position and selection still fit and are kept. A 400 x
    // 300 picture turned a quarter becomes 300 x 400 and is fitted anew, while a square one stays
    // as it is placed.
    if (m_image.size() == before) {
        m_imageViewOutlet->setImage(m_image);
        return;
    }
    fitNewSize();
    resetSelMarkers();
}

// Ends an operation that has set m_isProcessing and shown the busy message. The busy message goes
// first, so that it does not cover the error.
void CropViewController::endWithError(const QString& message)
{
    m_isProcessing = false;
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"), message);
}

// Empty when cropping yields no picture, which the saves report as a selection outside the
// picture.
std::optional<QImage> CropViewController::selectionCrop() const
{
    const std::optional<graphics::Image> cut = UKImage::imageByCropping(m_image, cropRect());
    if (!cut)
        return std::nullopt;
    return cut->bitmap();
}

std::array<QPointF, 4> CropViewController::cornersInImage() const
{
    return m_selection.cornersInImage(zoomScale(), contentOffset());
}

// Scales the longer side to 80 and keeps the proportions: 400 x 200 has scale 0.2 and becomes 80 x
// 40.
graphics::Image CropViewController::thumbnailFor(const graphics::Image& image)
{
    const QSizeF size = image.size();
    // Also keeps the divisions below from dividing by zero.
    if (size.isEmpty())
        return {};
    const double scale = size.width() > size.height() ? 80 / size.width() : 80 / size.height();
    // A very thin picture would round down to nothing: 1000 x 5 gives a height of 0.4, cut to 0
    // and raised to 1.
    const QSize thumbnail(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
    return graphics::Image(image.uprightBitmap().scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Saving in place.

void CropViewController::saveImage(bool cropped)
{
    // Saving in place needs a document to replace, so a photo without an attachment can go only
    // through Save As.
    if (!m_attachment || m_isProcessing)
        return;
    // Only the page shown is written: the others of a multi-page file would be gone.
    const int pages = imaging::pageCount(MyStringsExp::getFilePathForAttachment(*m_attachment));
    if (pages > 1) {
        // Remembers whether the save was a cropped one until the question is answered in
        // alertViewClickedButtonAtIndex.
        m_pendingSave = cropped;
        auto* alert = new ui::AlertView(
            localizedString("Save Only This Page?"),
            localizedString("“%1” has %2 pages. Saving it here keeps only the page shown; pages 2 to %2 would be lost. "
                            "Save As keeps them all in new documents.")
                .arg(m_attachment->name())
                .arg(pages),
            this, localizedString("No"), {localizedString("Save As"), localizedString("Save")});
        alert->show();
        return;
    }
    writeInPlace(cropped);
}

void CropViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    // Read and cleared in one step, so one answer starts at most one save, and "No" leaves nothing
    // pending.
    const std::optional<bool> cropped = std::exchange(m_pendingSave, std::nullopt);
    if (!cropped || buttonIndex == alertView.cancelButtonIndex())
        return;
    // The button is known by its title, so the order of the buttons does not matter. Any answer
    // other than this one or the cancel button means saving just the shown page.
    if (alertView.buttonTitleAtIndex(buttonIndex) == localizedString("Save As")) {
        actionSelected(*cropped ? ImageAction::CropAndSaveAs : ImageAction::SaveAs, nullptr);
        return;
    }
    writeInPlace(*cropped);
}

// Expects m_attachment to be set and no operation to be running; saveImage has checked both before
// either way here.
void CropViewController::writeInPlace(bool cropped)
{
    const std::optional<QImage> picture = cropped ? selectionCrop() : std::optional<QImage>(m_image.bitmap());
    if (!picture) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"),
                                                                localizedString("The selection lies outside the picture."));
        return;
    }
    // Path and extension are read before the work starts, so the background thread does not touch
    // the record.
    const QString path = MyStringsExp::getFilePathForAttachment(*m_attachment);
    const QString ext = m_attachment->ext();
    m_isProcessing = true;
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    // Written beside the document and renamed over it only once whole: a failed write keeps the
    // document, its thumbnail and its record as they were.
    foundation::runInBackground(
        foundation::Receiver(this),
        [picture = *picture, path, ext] {
            return replaceLibraryFile(path, [&](const QString& beside) { return writePicture(picture, beside, ext, 80); });
        },
        [this, picture = *picture](std::expected<void, LibraryCopyError> written) {
            if (!written) {
                endWithError(localizedString("The picture could not be saved.") + QLatin1Char(' ') + written.error().message);
                return;
            }
            // The record is touched only now that the file has been replaced. The thumbnail comes
            // from the picture that was written, so after a cropped save it shows the crop.
            m_attachment->setThumbnailImage(thumbnailFor(graphics::Image(picture)));
            if (store::ManagedObjectContext* context = applicationContext())
                saveOrExit(*context);
            m_isProcessing = false;
            TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
            // Comes last, once the editor's own state is settled, because it takes the editor off
            // the stack.
            if (ui::NavigationController* navigation = navigationController())
                navigation->popToRootViewControllerAnimated(true);
        });
}

// Save As.

void CropViewController::saveImageAs(bool cropped, const QString& name, int format, float quality)
{
    // Writes the new files into a work folder in the background, then moves them into the library
    // back on the callback.
    if (m_isProcessing)
        return;
    const auto [ext, jpegQuality] = saveAsFormat(format, quality);
    Folder* folder = m_attachment ? m_attachment->folder() : nullptr;
    const std::shared_ptr<QTemporaryDir> work = jobFolder();
    if (!work) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"),
                                                                localizedString("The temporary folder cannot be written."));
        return;
    }
    const QString sourceExt = m_attachment ? m_attachment->ext().toLower() : QString();
    // An uncropped TIFF document is saved page by page from its stored file. A crop, a photo or
    // another kind of document gives a single picture taken from m_image.
    const bool everyPage = !cropped && m_attachment && !m_photoEntry && (sourceExt == u"tif" || sourceExt == u"tiff");
    const std::optional<QImage> picture = cropped ? selectionCrop() : std::optional<QImage>(m_image.bitmap());
    // An uncropped save always has a picture, so this can fail only for a crop.
    if (!everyPage && !picture) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"),
                                                                localizedString("The selection lies outside the picture."));
        return;
    }
    // Set after the last early return, so none of them leaves the editor marked as busy.
    m_isProcessing = true;
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    // The records come once their files are whole, each on a second no other document holds.
    const store::RecordRef<Folder> target(folder);
    // Tells a save that had no folder from the start, where target is rightly empty, from one
    // whose folder was deleted while the files were being written.
    const bool inFolder = folder != nullptr;
    // Both kinds of save end here. An empty text means success, and only success posts the
    // notification.
    const auto finish = [this](const QString& failure) {
        if (!failure.isEmpty()) {
            endWithError(failure);
            return;
        }
        m_isProcessing = false;
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        foundation::NotificationCenter::defaultCenter().post(actionDoneNotification);
    };
    if (everyPage) {
        const QString source = MyStringsExp::getFilePathForAttachment(*m_attachment);
        // Both functions hold `work`, so the folder lasts until the pages have been moved out of
        // it.
        foundation::runInBackground(
            foundation::Receiver(this),
            [source, work, ext, jpegQuality] { return imaging::writeTiffPages(source, work->path(), ext, jpegQuality); },
            [work, name, ext, target, inFolder, finish](std::expected<QStringList, imaging::ImageError> pages) {
                if (!pages)
                    return finish(localizedString("The pages could not be written.") + QLatin1Char(' ') + pages.error().message());
                store::ManagedObjectContext* context = applicationContext();
                if (!context || (inFolder && !target.get()))
                    return finish(localizedString("The folder to save in has gone."));
                QList<FileToAdd> files;
                // A single page keeps the name as it is; several are numbered from 0, so "Scan"
                // with three pages becomes "Scan-0", "Scan-1" and "Scan-2".
                for (qsizetype i = 0; i < pages->size(); ++i)
                    files.append({pages->at(i), pages->size() == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(i), ext});
                const FilesAdded added = moveFilesIntoLibrary(*context, files, target.get(), QDateTime::currentDateTimeUtc());
                // Pages already moved stay in the library when others fail. The message gives the
                // count, such as 1 of 3, and the reason of the first failure only.
                if (!added.failed.isEmpty())
                    return finish(localizedString("%1 of %2 pages could not be saved.").arg(added.failed.size()).arg(files.size()) +
                                  QLatin1Char(' ') + added.failed.first().second.message);
                finish(QString());
            });
        return;
    }
    const QString written = work->path() + QStringLiteral("/picture.") + ext;
    // The callback holds `work`, which keeps the folder in being while the background function
    // writes into it.
    foundation::runInBackground(
        foundation::Receiver(this), [picture = *picture, written, ext, jpegQuality] { return writePicture(picture, written, ext, jpegQuality); },
        [work, written, name, ext, target, inFolder, finish, picture = *picture](std::expected<void, QString> done) {
            if (!done)
                return finish(localizedString("The picture could not be saved.") + QLatin1Char(' ') + done.error());
            store::ManagedObjectContext* context = applicationContext();
            if (!context || (inFolder && !target.get()))
                return finish(localizedString("The folder to save in has gone."));
            const std::expected<Attachment*, LibraryCopyError> made = moveFileIntoLibrary(*context, written, name, ext, target.get());
            if (!made)
                return finish(localizedString("The picture could not be saved.") + QLatin1Char(' ') + made.error().message);
            (*made)->setThumbnailImage(thumbnailFor(graphics::Image(picture)));
            // Saved after the thumbnail is set, so the stored record includes it.
            saveOrExit(*context);
            finish(QString());
        });
}

// The text recognition of the selection.

void CropViewController::processOCR()
{
    // Runs at once on the calling thread, without the busy message. A missing crop and a failed
    // encoding both leave `jpeg` empty, and writeOCRWorkFile turns that into one error.
    const std::optional<QImage> crop = selectionCrop();
    QByteArray jpeg;
    if (crop) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(80);
        // A failed writer may have left some bytes behind; clearing them keeps half a picture out
        // of the work file.
        if (!writer.write(*crop))
            jpeg.clear();
    }
    if (!writeOCRWorkFile(jpeg)) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            localizedString("Image Error"), localizedString("The selection could not be made ready for text recognition."));
        return;
    }
    loginOrImportController();
}

// The request carries the records and the account but not the picture, which waits in the work
// file. Call this only after writeOCRWorkFile has succeeded.
void CropViewController::loginOrImportController()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    ScreenRequest request(LibraryScreen::ImportGoogleDocsViewController);
    request.attachment = m_attachment;
    request.photoEntry = m_photoEntry;
    request.folder = m_folder;
    request.account = m_account;
    request.biIsOCR = true;
    request.biIsUploadOnly = false;
    openScreen(*navigation, request);
}

// Straightening the quadrilateral.

void CropViewController::distortImage(bool forOCR)
{
    // Corners and bitmap are taken together before the work starts, so later scrolling or zooming
    // cannot make them disagree.
    const std::array<QPointF, 4> corners = cornersInImage();
    const QImage picture = m_image.bitmap();
    m_isProcessing = true;
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    // For text recognition the straightened picture goes only to the work file; m_image and the
    // view stay as they are.
    if (forOCR) {
        foundation::runInBackground(
            foundation::Receiver(this),
            [picture, corners]() -> std::expected<void, QString> {
                const std::expected<QByteArray, imaging::ImageError> jpeg = imaging::distortToJpeg(picture, corners);
                if (!jpeg)
                    return std::unexpected(jpeg.error().message());
                // Writing the file here keeps the disk work off the interface thread as well.
                return writeOCRWorkFile(*jpeg);
            },
            [this](std::expected<void, QString> written) {
                if (!written) {
                    endWithError(localizedString("The selection could not be made ready for text recognition.") +
                                 QLatin1Char(' ') + written.error());
                    return;
                }
                m_isProcessing = false;
                TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
                loginOrImportController();
            });
        return;
    }
    foundation::runInBackground(
        foundation::Receiver(this), [picture, corners] { return imaging::distort(picture, corners); },
        [this](std::expected<QImage, imaging::ImageError> straightened) {
            m_isProcessing = false;
            TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
            if (!straightened) {
                TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"),
                                                                        straightened.error().message());
                return;
            }
            m_image = graphics::Image(*straightened);
            // Refits even if the size happens to be the same, unlike showResult: the old corners
            // marked a shape that the straightened picture no longer contains.
            fitNewSize();
            resetSelMarkers();
        });
}

// Resizing.

void CropViewController::resizeImage(QSizeF size)
{
    // Called by the resize dialog and not through actionSelected, so it needs its own check for a
    // running operation.
    if (m_isProcessing)
        return;
    const double width = size.width();
    const double height = size.height();
    m_isProcessing = true;
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    foundation::runInBackground(
        foundation::Receiver(this), [picture = m_image.bitmap(), width, height] { return imaging::resize(picture, width, height); },
        [this](std::expected<QImage, imaging::ImageError> resized) {
            m_isProcessing = false;
            TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
            if (!resized) {
                TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Image Error"), resized.error().message());
                return;
            }
            showResult(*resized);
            // Posted only after the new picture is in place; a failed resize returns above without
            // it.
            foundation::NotificationCenter::defaultCenter().post(actionDoneNotification);
        });
}
