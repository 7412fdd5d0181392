#pragma once
// The image editor: one picture (a library document, or a photo of the photo library) in a
// zoomable view, a selection of four corner handles over it (a rectangle, or a free
// quadrilateral), and the numbered actions of the action list. Every change of the picture
// runs on a worker behind the busy alert and comes back to the view; nothing is written until
// the user saves.
//
// The opener sets the document or the photo, the folder and the mode, then calls
// loadImageToImageView(): a picture that cannot be read is reported and the screen is not
// shown.
#include "imaging/AdjustImageViewController.h"
#include "imaging/DragView.h"
#include "imaging/ImageActions.h"
#include "imaging/ImageActionsTableViewController.h"
#include "imaging/ResizeImageViewController.h"
#include "imaging/SaveAsViewController.h"
#include "imaging/SelectRectView.h"
#include "imaging/SelectionModel.h"
#include "platform/graphics/Image.h"
#include "platform/media/Asset.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <array>
#include <expected>
#include <functional>
#include <optional>

class Accounts;
class Attachment;
class Folder;
namespace imaging {
struct ImageError;
}

class CropViewController : public ui::ViewController,
                           public ui::ScrollViewDelegate,
                           public DragViewControllerDelegate,
                           public ImageActionsDelegate,
                           public SaveAsDelegate,
                           public ResizeImageDelegate,
                           public AdjustImageDelegate,
                           public ui::AlertViewDelegate {
    Q_OBJECT
public:
    CropViewController();
    ~CropViewController() override;

    // Set by the opener before loadImageToImageView(); not owned.
    Attachment* attachment() const { return m_attachment; }
    void setAttachment(Attachment* attachment) { m_attachment = attachment; }
    Folder* folder() const { return m_folder; }
    void setFolder(Folder* folder) { m_folder = folder; }
    const std::optional<media::Asset>& photoEntry() const { return m_photoEntry; }
    void setPhotoEntry(const std::optional<media::Asset>& asset) { m_photoEntry = asset; }
    bool isOCRActions() const { return m_isOCRActions; }
    void setIsOCRActions(bool isOCRActions) { m_isOCRActions = isOCRActions; }
    // The Google Docs account the OCR action was chosen with.
    Accounts* account() const { return m_account; }

    // Reads the picture, upright as it is meant to be seen. On failure the message says why in
    // words for the user; the screen then must not be shown.
    std::expected<void, QString> loadImageToImageView();
    // The photo's whole file; none when it cannot be read.
    static std::optional<QByteArray> imageDataFor(const media::Asset& asset);

    // Outlets; null until the view is loaded.
    ui::ImageView* m_imageView() const { return m_imageViewOutlet; }
    ui::ScrollView* scrollView() const { return m_scrollView; }
    ui::Toolbar* mToolBar() const { return m_toolBar; }
    SelectRectView* selRect() const { return m_selRect; }
    DragView* selPict00() const { return m_handles[0]; }
    DragView* selPict10() const { return m_handles[1]; }
    DragView* selPict01() const { return m_handles[2]; }
    DragView* selPict11() const { return m_handles[3]; }
    ui::BarButtonItemRef mbBarButtonBack() const { return m_back; }
    ui::BarButtonItemRef mbBarButtonToggleRectFig() const { return m_toggle; }
    ui::BarButtonItemRef mbBarButtonAdjust() const { return m_adjust; }
    ui::BarButtonItemRef mbBarButtonActions() const { return m_actions; }

    // The picture being edited, as shown.
    graphics::Image image() const { return m_image; }
    bool isRectangle() const { return m_selection.isRectangle(); }
    const imaging::SelectionModel& selection() const { return m_selection; }
    // The selection's rectangle in the picture's points, as an action that cuts it would take it.
    QRectF cropRect() const;
    // An operation is on its way (the busy alert shows).
    bool isProcessing() const { return m_isProcessing; }

    // The toolbar's actions.
    void cancelAction();
    void togggleRectFigureClicked();
    void adjustMenu();
    void actionClicked();

    // `location` in the scroll view's own coordinates.
    void handleDoubleTap(const ui::Point& location);
    static ui::Rect zoomRectForScale(double scale, const ui::Point& center, const ui::Size& scrollFrame);

    // The action list's choice.
    void actionSelected(imaging::ImageAction code, Accounts* account) override;

    // The dialogs' answers.
    void saveImageAs(bool cropped, const QString& name, int format, float quality) override;
    void resizeImage(QSizeF size) override;
    void modulateImage(float brightness, float saturation, float hue, float sharpness, float contrast) override;
    void modulateImage();

    // Saving and the text recognition of the selection.
    void saveImage(bool cropped);
    void processOCR();
    void loginOrImportController();
    // The record's picture: the longer side 80 points.
    static graphics::Image thumbnailFor(const graphics::Image& image);

    // The handles.
    void changeImage(bool pressed, DragView& handle) override;
    void dragViewMoved(QPointF location, DragView& handle) override;
    void resetSelMarkers();

    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override {}
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Operation = std::function<std::expected<QImage, imaging::ImageError>(const QImage&)>;
    // The busy alert, the operation on a worker, and its picture back in the view.
    void runOperation(Operation operation);
    void showResult(const QImage& result);
    // The busy alert away, and the failure said.
    void endWithError(const QString& message);
    void writeInPlace(bool cropped);
    void distortImage(bool forOCR);
    // The picture of the selection: the crop rectangle cut from the picture shown, or none when
    // the rectangle misses it.
    std::optional<QImage> selectionCrop() const;
    std::array<QPointF, 4> cornersInImage() const;
    void pushInPlaceOfTheList(ui::ViewController* dialog);
    // After a change of the picture's size: its frame, the content, the fitting zoom and the
    // handles on its corners, so that what is cut is what is shown.
    void fitNewSize();
    void hideStatusBar();
    void copyCornersToHandles();
    void copyCornersToOutline();
    void updatePictures();
    std::optional<imaging::Corner> cornerOf(const DragView& handle) const;
    QPointF contentOffset() const;
    double zoomScale() const;

    Attachment* m_attachment = nullptr;
    Folder* m_folder = nullptr;
    std::optional<media::Asset> m_photoEntry;
    bool m_isOCRActions = false;
    Accounts* m_account = nullptr;

    graphics::Image m_image;
    imaging::SelectionModel m_selection;
    bool m_isProcessing = false;
    // The in-place save waiting for the answer about the pages it would drop.
    std::optional<bool> m_pendingSave;
    // The last values of the adjust dialog, 100 meaning unchanged.
    float britnessSlider = 100;
    float contrastSlider = 100;
    float sharpnessSlider = 100;
    float hueSlider = 100;
    float saturationSlider = 100;

    QPointer<ui::View> m_root;
    QPointer<ui::ScrollView> m_scrollView;
    QPointer<ui::ImageView> m_imageViewOutlet;
    QPointer<SelectRectView> m_selRect;
    std::array<QPointer<DragView>, 4> m_handles;
    QPointer<ui::Toolbar> m_toolBar;
    ui::BarButtonItemRef m_back;
    ui::BarButtonItemRef m_toggle;
    ui::BarButtonItemRef m_adjust;
    ui::BarButtonItemRef m_actions;
};
