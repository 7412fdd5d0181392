#include "imaging/CropViewController.h"

#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "imaging/CImage.h"
#include "imaging/EditorZoom.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImageOperations.h"
#include "imaging/MagickWand.h"
#include "imaging/SelectRectView.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"

#include <QEvent>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>

using foundation::localizedString;
using imaging::Corner;
using imaging::ImageAction;

namespace {

constexpr double kToolbarHeight = 44;
// The handles' pictures are centred on their corner.
constexpr double kHandleSide = 40;

constexpr std::array<Corner, 4> kCorners{Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight};

QPointF cornerPoint(const imaging::SelectionModel& selection, Corner corner)
{
    switch (corner) {
    case Corner::TopLeft: return selection.c00();
    case Corner::TopRight: return selection.c10();
    case Corner::BottomLeft: return selection.c01();
    case Corner::BottomRight: return selection.c11();
    }
    return {};
}

// What the actions still to come are called when they say they are missing.
QString missingScreenName(ImageAction code)
{
    switch (code) {
    case ImageAction::CropAndOCR: return QStringLiteral("Text recognition of the selection");
    case ImageAction::Save:
    case ImageAction::CropAndSave: return QStringLiteral("Saving the edited picture");
    case ImageAction::SaveAs:
    case ImageAction::CropAndSaveAs: return QStringLiteral("The Save As dialog of the image editor");
    case ImageAction::Distort: return QStringLiteral("Straightening the selection");
    case ImageAction::Resize: return QStringLiteral("The resize dialog of the image editor");
    default: return QString();
    }
}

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
    const int width = picture.width();
    const int height = picture.height();
    imaging::ImageWrapper grey = imaging::CImage::createImage(picture, width, height, false);
    if (!posterised)
        return grey.image()->toUIImage();
    return grey.image()->autoThreshold().image()->toUIImage();
}

} // namespace

CropViewController::CropViewController() = default;

CropViewController::~CropViewController()
{
    if (m_scrollView)
        m_scrollView->setDelegate(nullptr);
}

std::optional<QByteArray> CropViewController::imageDataFor(const media::Asset& asset)
{
    return asset.defaultRepresentation().wholeFile();
}

std::expected<void, QString> CropViewController::loadImageToImageView()
{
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

void CropViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(ui::RectMake(0, 0, frame.width(), frame.height()));
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    const ui::Rect area = ui::RectMake(0, 0, frame.width(), frame.height() - kToolbarHeight);
    auto* scroll = new ui::ScrollView(area);
    scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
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
        root->addSubview(handle);
        m_handles[i] = handle;
    }

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, frame.height() - kToolbarHeight, frame.width(), kToolbarHeight));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);
    m_back = ui::BarButtonItem::withTitle(localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                          [this](ui::BarButtonItem&) { cancelAction(); });
    m_toggle = ui::BarButtonItem::withImage(Operations::barImageNamed(imaging::togglePictureName(true)),
                                            ui::BarButtonItemStyle::Bordered, this,
                                            [this](ui::BarButtonItem&) { togggleRectFigureClicked(); });
    m_adjust = ui::BarButtonItem::withTitle(localizedString("Adjust"), ui::BarButtonItemStyle::Bordered, this,
                                            [this](ui::BarButtonItem&) { adjustMenu(); });
    m_actions = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                  [this](ui::BarButtonItem&) { actionClicked(); });
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    toolbar->setItems({m_back, flexible(), m_toggle, flexible(), m_adjust, flexible(), m_actions});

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
    const imaging::EditorZoom zoom = imaging::EditorZoom::forImage(size, scroll.bounds().size());
    scroll.setContentSize(zoom.contentSize());
    scroll.setMaximumZoomScale(zoom.maximum());
    scroll.setMinimumZoomScale(zoom.minimum());
    scroll.setZoomScale(zoom.scale(), false);
    scroll.setContentOffset(ui::Point(0, 0), false);
    m_selection.setBounds(QRectF(QPointF(0, 0), m_selRect->bounds().size()));
    m_selection.placeInitially(size, zoom.scale(), contentOffset());
    copyCornersToHandles();
}

QPointF CropViewController::contentOffset() const { return m_scrollView ? m_scrollView->contentOffset() : QPointF(); }
double CropViewController::zoomScale() const { return m_scrollView ? m_scrollView->zoomScale() : 1.0; }

QRectF CropViewController::cropRect() const { return m_selection.cropRect(zoomScale(), contentOffset()); }

void CropViewController::copyCornersToHandles()
{
    for (std::size_t i = 0; i < kCorners.size(); ++i)
        if (m_handles[i])
            m_handles[i]->setCenter(cornerPoint(m_selection, kCorners[i]));
    copyCornersToOutline();
}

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

void CropViewController::updatePictures()
{
    for (std::size_t i = 0; i < kCorners.size(); ++i)
        if (m_handles[i])
            m_handles[i]->setImage(Operations::iphoneIpadImageNamed(imaging::handlePictureName(kCorners[i], isRectangle(), false)));
    if (m_toggle)
        m_toggle->setImage(Operations::barImageNamed(imaging::togglePictureName(isRectangle())));
}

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
    if (isRectangle() && !corner)
        return;
    // In the free mode every handle has the same picture, whichever view asks.
    handle.setImage(Operations::iphoneIpadImageNamed(imaging::handlePictureName(corner.value_or(Corner::TopLeft), isRectangle(), pressed)));
}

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
    m_selection.toggleMode();
    updatePictures();
    copyCornersToHandles();
}

void CropViewController::resetSelMarkers()
{
    m_selection.reset(m_image.size(), zoomScale(), contentOffset());
    copyCornersToHandles();
}

void CropViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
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
    const double scale = scroll.zoomScale() == scroll.maximumZoomScale() ? scroll.minimumZoomScale() : scroll.maximumZoomScale();
    // The point of the picture under the tap, in the picture's own points, which is what the
    // zoom takes its rectangle in.
    const ui::Point onPicture = (location + scroll.contentOffset()) / scroll.zoomScale();
    scroll.zoomToRect(zoomRectForScale(scale, onPicture, scroll.frame().size()), true);
}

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
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void CropViewController::adjustMenu() { tellNotInThisVersion(QStringLiteral("The adjust dialog of the image editor")); }

void CropViewController::actionClicked()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* list = new ImageActionsTableViewController;
    list->setDelegate(this);
    list->setAttachment(m_attachment);
    list->setIsOCRActions(m_isOCRActions);
    list->setIsRectangle(isRectangle());
    navigation->pushViewController(list, true);
}

// The actions.

void CropViewController::actionSelected(ImageAction code, Accounts* account)
{
    if (m_isProcessing)
        return;
    switch (code) {
    case ImageAction::CropAndOCR:
        m_account = account;
        tellNotInThisVersion(missingScreenName(code));
        return;
    case ImageAction::SaveAs:
    case ImageAction::CropAndSaveAs:
    case ImageAction::Resize:
        // The dialog takes the action list's place on the stack.
        if (ui::NavigationController* navigation = navigationController())
            if (navigation->topViewController() != this)
                navigation->popViewControllerAnimated(false);
        tellNotInThisVersion(missingScreenName(code));
        return;
    case ImageAction::Save:
    case ImageAction::CropAndSave:
    case ImageAction::Distort: tellNotInThisVersion(missingScreenName(code)); return;
    case ImageAction::GreyScale:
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
    default:
        if (const std::optional<imaging::Effect> effect = effectFor(code))
            runOperation([effect = *effect](const QImage& picture) { return imaging::applyEffect(picture, effect); });
        return;
    }
}

void CropViewController::runOperation(Operation operation)
{
    m_isProcessing = true;
    TessadriveAlert::sharedTessadriveAlert().showBusyAlertNoCancelMessage(localizedString("Processing"));
    // The picture as it is now; the view keeps showing it until the new one comes.
    const QImage picture = m_image.bitmap();
    foundation::runInBackground(
        foundation::Receiver(this), [picture, operation = std::move(operation)] { return operation(picture); },
        [this](std::expected<QImage, imaging::ImageError> result) {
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
    if (m_image.size() == before) {
        m_imageViewOutlet->setImage(m_image);
        return;
    }
    fitNewSize();
    resetSelMarkers();
}
