#pragma once
// The form in which the user names the edited image and picks its file format and, for JPEG,
// its quality. It saves nothing itself: confirming hands the answers to the editor, which
// writes the new document behind its busy alert and then posts actionDoneNotification, on
// which the form takes the user back to the root screen.
#include "imaging/WeakDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <memory>

class Attachment;

namespace ui {
class ImageView;
class Label;
class ScrollView;
class SegmentedControl;
class Slider;
class Toolbar;
} // namespace ui

class SaveAsDelegate {
public:
    virtual ~SaveAsDelegate() = default;
    // `format`: 0 JPEG, 1 PNG, 2 GIF, 3 TIFF, anything else BMP (-1 when no segment is chosen).
    // `quality` is the slider's value in tenths from 0.0 to 1.0, whatever the format.
    virtual void saveImageAs(bool cropped, const QString& name, int format, float quality) = 0;
};

class SaveAsViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    SaveAsViewController();
    ~SaveAsViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    SaveAsDelegate* delegate() const;
    void setDelegate(SaveAsDelegate* delegate);
    // The document being edited, null for a photo-library photo. Not owned; read when the
    // view loads, for the proposed name.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    bool isCropped() const;
    void setIsCropped(bool cropped);

    // The name proposed for a copy of the document: "<name> copy", or "Image" without one.
    static QString proposedName(const Attachment* attachment);
    // The slider's value snapped to tenths, halves going to the even tenth.
    static float snappedQuality(float value);

    // Outlets; null until the view is loaded.
    ui::TextField* mtfName() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef doneButton() const;
    ui::ScrollView* m_scrollView() const;
    ui::SegmentedControl* m_segmType() const;
    ui::Slider* m_sliderQuality() const;
    ui::Label* m_lbQuality() const;
    ui::Label* m_lbLeast() const;
    ui::Label* m_lbBest() const;
    ui::ImageView* miv_shkala() const;
    ui::Toolbar* m_topToolBar() const;

    // Keeps the quality under CompressionSlider and hands the answers to the delegate; the form
    // stays until the editor's save has ended.
    void done(QObject* sender = nullptr);
    // Goes back without keeping the quality or telling the delegate.
    void cancel(QObject* sender = nullptr);
    // The quality controls show exactly while JPEG is chosen.
    void toggleType(QObject* sender = nullptr);
    void qualityChanged(QObject* sender = nullptr);
    // The editor's save has ended: back to the root screen, the editor with it.
    void actionDoneNotification();

    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

private:
    void showQuality(int percent);

    struct Private;
    std::unique_ptr<Private> d;
};
