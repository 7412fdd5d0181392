#pragma once
// Five sliders (brightness, saturation, hue, sharpness, contrast; 100 leaves a value alone)
// over a live preview on the screen-sized picture the editor hands over. The dialog never
// changes the editor's image: Done hands the five values to the editor, which adjusts its
// full image by the same rule.
#include "imaging/ImageOperations.h"
#include "imaging/WeakDelegate.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <expected>
#include <functional>
#include <memory>

namespace ui {
class ImageView;
class Slider;
class Toolbar;
} // namespace ui

class AdjustImageDelegate {
public:
    virtual ~AdjustImageDelegate() = default;
    virtual void modulateImage(float brightness, float saturation, float hue, float sharpness, float contrast) = 0;
};

class AdjustImageViewController : public ui::ViewController {
    Q_OBJECT
public:
    // What makes a preview; runs on a worker. imaging::adjust unless a test puts in its own.
    using PreviewFunction =
        std::function<std::expected<QImage, imaging::ImageError>(const QImage&, const imaging::Adjustment&)>;
    // Previews started and not yet finished, at most, while a slider moves: the newest values
    // wait for a free place and older waiting values are dropped.
    static constexpr int kMaximumRunsInFlight = 2;

    AdjustImageViewController();
    ~AdjustImageViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    AdjustImageDelegate* delegate() const;
    void setDelegate(AdjustImageDelegate* delegate);
    // The picture every preview starts from; set before the view loads. Never changed here.
    QImage m_image() const;
    void setM_image(const QImage& image);
    void setM_image(const graphics::Image& image);
    void setPreviewFunction(PreviewFunction preview);

    // The five sliders' values now.
    imaging::Adjustment values() const;
    // Previews on a worker now.
    int runsInFlight() const;

    // Outlets; null until the view is loaded.
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef mbBarButtonReset() const;
    ui::BarButtonItemRef doneButton() const;
    ui::BarButtonItemRef cancelButton() const;
    ui::ImageView* m_imageView() const;
    ui::Slider* britnessSlider() const;
    ui::Slider* saturationSlider() const;
    ui::Slider* hueSlider() const;
    ui::Slider* sharpnessSlider() const;
    ui::Slider* contrastSlider() const;

    void britnessChanged(QObject* sender = nullptr);
    void saturationChanged(QObject* sender = nullptr);
    void hueChanged(QObject* sender = nullptr);
    void sharpnessChanged(QObject* sender = nullptr);
    void contrastChanged(QObject* sender = nullptr);
    // Starts a preview of the sliders' values; all five at 100 show m_image without one.
    void modulateImage();
    // m_image again and every slider at 100; previews still running are not shown.
    void resetClicked(QObject* sender = nullptr);
    // Hands the sliders' values (not those of the last preview) to the delegate and leaves.
    void doneClicked(QObject* sender = nullptr);
    void cancelClicked(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void didReceiveMemoryWarning() override {}

private:
    void startRun();
    void runFinished(quint64 generation, std::expected<QImage, imaging::ImageError> result);
    void showOriginal();
    void updateBusyAlert();

    struct Private;
    std::unique_ptr<Private> d;
};
