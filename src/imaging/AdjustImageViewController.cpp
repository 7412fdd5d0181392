/*
 * Shows a picture with five sliders and redraws it on workers as they move. Each slider change
 * ends in modulateImage, which shows the original, starts a run or marks one as pending;
 * runFinished then takes the result and starts the pending run. Generation numbers decide which
 * results may still be shown, and updateBusyAlert derives the alert and the idle timer from the
 * same counters, so it has to follow every change to them. Those counters are touched on the main
 * thread only, while a worker sees nothing but its own copies. Done passes on the slider values,
 * not a picture.
 */
#include "imaging/AdjustImageViewController.h"

#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/system/IdleTimer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toolbar.h"

#include <array>

using foundation::localizedString;

namespace {

constexpr float kNeutral = 100;
// Every step of the rule is one-sided about 100, so the range is the same on both sides.
constexpr float kMinimum = 0;
constexpr float kMaximum = 200;
constexpr double kToolbarHeight = 44;
constexpr double kRowHeight = 34;

// The index here is shared by the sliders array, the actions in loadView and the order in
// values(); a change of order has to be made in all of them.
const std::array<const char*, 5> kCaptions{"Brightness", "Saturation", "Hue", "Sharpness", "Contrast"};

} // namespace

struct AdjustImageViewController::Private {
    imaging::WeakDelegate<AdjustImageDelegate> delegate;
    QImage image;
    PreviewFunction preview = [](const QImage& image, const imaging::Adjustment& values) {
        return imaging::adjust(image, values);
    };

    // The view tree owns the widgets. These pointers turn null when a widget is destroyed, which
    // is why code that can run without a view tests them.
    QPointer<ui::Toolbar> toolbar;
    ui::BarButtonItemRef reset, done, cancel;
    QPointer<ui::ImageView> imageView;
    // Brightness, saturation, hue, sharpness, contrast.
    std::array<QPointer<ui::Slider>, 5> sliders;

    // Each run carries the generation it was started in; a result is shown only when it is
    // newer than what the preview shows, so a slow run that finishes after a quicker, later
    // one, or after a Reset, cannot bring older values back.
    quint64 nextGeneration = 0;
    // Never above nextGeneration. With runs 1 and 2 out and 2 finishing first, this becomes 2, and
    // run 1 is dropped on arrival because 1 > 2 fails.
    quint64 shownGeneration = 0;
    // Counts each run until it reports back, including those whose result will be dropped, since
    // they still occupy a worker.
    int inFlight = 0;
    // A change came while every place was taken: the sliders are read again when one frees.
    bool pending = false;
    QPointer<ui::AlertView> busy;
};

AdjustImageViewController::AdjustImageViewController()
    : d(std::make_unique<Private>())
{
}

AdjustImageViewController::~AdjustImageViewController()
{
    // Runs still out deliver nothing to a gone screen, so their alert would stay up for good.
    if (d->busy && d->busy->isVisible())
        d->busy->dismissWithClickedButtonIndex(-1, false);
    // Done and Cancel can leave while runs are out, so the idle timer may still be held off in
    // this screen's name.
    sys::IdleTimer::shared().setDisabled(this, false);
}

AdjustImageDelegate* AdjustImageViewController::delegate() const { return d->delegate.get(); }
void AdjustImageViewController::setDelegate(AdjustImageDelegate* delegate) { d->delegate.set(delegate); }
QImage AdjustImageViewController::m_image() const { return d->image; }
void AdjustImageViewController::setM_image(const QImage& image) { d->image = image; }
void AdjustImageViewController::setM_image(const graphics::Image& image) { d->image = image.uprightBitmap(); }
void AdjustImageViewController::setPreviewFunction(PreviewFunction preview) { d->preview = std::move(preview); }
int AdjustImageViewController::runsInFlight() const { return d->inFlight; }

imaging::Adjustment AdjustImageViewController::values() const
{
    // A slider that does not exist, before the view loads or after it is gone, counts as neutral.
    auto value = [this](int i) { return d->sliders[i] ? double(d->sliders[i]->value()) : double(kNeutral); };
    return {value(0), value(1), value(2), value(3), value(4)};
}

ui::Toolbar* AdjustImageViewController::m_topToolBar() const { return d->toolbar; }
ui::BarButtonItemRef AdjustImageViewController::mbBarButtonReset() const { return d->reset; }
ui::BarButtonItemRef AdjustImageViewController::doneButton() const { return d->done; }
ui::BarButtonItemRef AdjustImageViewController::cancelButton() const { return d->cancel; }
ui::ImageView* AdjustImageViewController::m_imageView() const { return d->imageView; }
ui::Slider* AdjustImageViewController::britnessSlider() const { return d->sliders[0]; }
ui::Slider* AdjustImageViewController::saturationSlider() const { return d->sliders[1]; }
ui::Slider* AdjustImageViewController::hueSlider() const { return d->sliders[2]; }
ui::Slider* AdjustImageViewController::sharpnessSlider() const { return d->sliders[3]; }
ui::Slider* AdjustImageViewController::contrastSlider() const { return d->sliders[4]; }

// Builds the views only; slider positions, the picture and the theme's bar style follow in
// viewDidLoad.
void AdjustImageViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    d->toolbar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), kToolbarHeight));
    d->toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->cancel = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, this,
                                                  [this](ui::BarButtonItem& sender) { cancelClicked(&sender); });
    d->reset = ui::BarButtonItem::withTitle(QStringLiteral("Reset"), ui::BarButtonItemStyle::Bordered, this,
                                            [this](ui::BarButtonItem& sender) { resetClicked(&sender); });
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem& sender) { doneClicked(&sender); });
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    d->toolbar->setItems({d->cancel, flexible(), d->reset, flexible(), d->done});
    root->addSubview(d->toolbar);

    // Laid out from the bottom up: for a frame 480 high the rows start at 480 - 5 * 34 - 6 = 304,
    // and the picture gets the 304 - 44 = 260 between the toolbar and them.
    const double slidersTop = frame.height() - kRowHeight * double(d->sliders.size()) - 6;
    d->imageView = new ui::ImageView(ui::RectMake(0, kToolbarHeight, frame.width(), slidersTop - kToolbarHeight));
    d->imageView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root->addSubview(d->imageView);

    const std::array<void (AdjustImageViewController::*)(QObject*), 5> actions{
        &AdjustImageViewController::britnessChanged, &AdjustImageViewController::saturationChanged,
        &AdjustImageViewController::hueChanged, &AdjustImageViewController::sharpnessChanged,
        &AdjustImageViewController::contrastChanged};
    for (size_t i = 0; i < d->sliders.size(); ++i) {
        const double y = slidersTop + kRowHeight * double(i);
        auto* caption = new ui::Label(ui::RectMake(10, y, 90, kRowHeight));
        // The free space is above the row, so rows keep their distance from the bottom edge while
        // the picture takes up a change in height.
        caption->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin);
        caption->setBackgroundColor(Qt::transparent);
        caption->setTextColor(Qt::white);
        caption->setFont(ui::systemFontOfSize(13));
        caption->setText(localizedString(QString::fromLatin1(kCaptions[i])));
        root->addSubview(caption);

        // Starts past the caption, which ends at 100, and leaves 10 at the right: in a frame 320
        // wide it is 205 wide and runs from 105 to 310.
        auto* slider = new ui::Slider(ui::RectMake(105, y + 5, frame.width() - 115, 23));
        slider->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
        slider->setMinimumValue(kMinimum);
        slider->setMaximumValue(kMaximum);
        // Reports values during the drag too, not just at its end; this is what makes the preview
        // live and why the number of runs has to be limited.
        slider->setContinuous(true);
        // The member pointer is copied into the handler because the actions array is gone once
        // loadView returns.
        slider->addTarget(this, [this, action = actions[i]](ui::Control& sender) { (this->*action)(&sender); },
                          ui::ControlEventValueChanged);
        root->addSubview(slider);
        d->sliders[i] = slider;
    }
    setView(root);
}

void AdjustImageViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    d->reset->setTitle(localizedString(QStringLiteral("Reset")));
    for (const QPointer<ui::Slider>& slider : d->sliders)
        slider->setValue(kNeutral);
    // The picture is read here and when the original is shown again, so one set after loading does
    // not appear until a reset or a new run.
    d->imageView->setImage(graphics::Image(d->image));
}

// The five handlers are alike and ignore the sender, as a preview is computed from all the sliders
// together and not from the one that moved.
void AdjustImageViewController::britnessChanged(QObject*) { modulateImage(); }
void AdjustImageViewController::saturationChanged(QObject*) { modulateImage(); }
void AdjustImageViewController::hueChanged(QObject*) { modulateImage(); }
void AdjustImageViewController::sharpnessChanged(QObject*) { modulateImage(); }
void AdjustImageViewController::contrastChanged(QObject*) { modulateImage(); }

// With two runs out, a third change only sets pending, and a fourth finds it already set. When a
// place frees, a single run starts with the values of that moment, so the steps between are never
// computed.
void AdjustImageViewController::modulateImage()
{
    if (values().changesNothing()) {
        showOriginal();
    } else if (d->inFlight < kMaximumRunsInFlight) {
        startRun();
    } else {
        d->pending = true;
    }
    updateBusyAlert();
}

void AdjustImageViewController::startRun()
{
    // Numbered at the start, on the main thread, so a higher number means newer slider values
    // whatever order the runs finish in.
    const quint64 generation = ++d->nextGeneration;
    ++d->inFlight;
    // The run gets its own copies: the sliders may move and the screen may go meanwhile.
    foundation::runInBackground(
        foundation::Receiver(this),
        [image = d->image, values = values(), preview = d->preview] { return preview(image, values); },
        [this, generation](std::expected<QImage, imaging::ImageError> result) {
            runFinished(generation, std::move(result));
        });
}

void AdjustImageViewController::runFinished(quint64 generation, std::expected<QImage, imaging::ImageError> result)
{
    // Comes before the test for pending: with two runs out the count falls to 1, which is the free
    // place the waiting change needs. It also has to happen for failed and outdated runs, or their
    // places would be lost.
    --d->inFlight;
    // A failed run has said why on the error stream; the preview keeps its last picture.
    if (result && generation > d->shownGeneration && d->imageView) {
        d->imageView->setImage(graphics::Image(std::move(*result)));
        d->shownGeneration = generation;
    }
    if (d->pending && d->inFlight < kMaximumRunsInFlight) {
        // Cleared before the run starts, since startRun reads the sliders afresh and so covers all
        // changes up to now.
        d->pending = false;
        if (!values().changesNothing())
            startRun();
    }
    updateBusyAlert();
}

// Takes a generation of its own without starting a run. With runs 4 and 5 out, both counters
// become 6, so neither result passes the test in runFinished; the next run gets 7 and is shown.
void AdjustImageViewController::showOriginal()
{
    // Whatever is still running started before this and must not replace it.
    d->shownGeneration = ++d->nextGeneration;
    d->pending = false;
    if (d->imageView)
        d->imageView->setImage(graphics::Image(d->image));
}

// Brings the alert in line with the counters, and calling it again without a change does nothing.
// The test on inFlight matters after a failure: if run 3 fails as the last one out, nextGeneration
// stays above shownGeneration, yet the alert must still go.
void AdjustImageViewController::updateBusyAlert()
{
    // Runs that will not be shown need no alert: a Reset ends the wait at once.
    const bool working = d->pending || (d->inFlight > 0 && d->nextGeneration > d->shownGeneration);
    // One alert serves a whole series of runs; while it is up, further runs do not open another.
    if (working && !d->busy) {
        auto* alert = new ui::AlertView(localizedString(QStringLiteral("Processing")),
                                        localizedString(QStringLiteral("Please wait...")), nullptr, QString());
        auto* spinner = new ui::ActivityIndicatorView(ui::RectMake(125, 92, 30, 30));
        spinner->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::WhiteLarge);
        alert->addSubview(spinner);
        spinner->startAnimating();
        alert->show();
        d->busy = alert;
        sys::IdleTimer::shared().setDisabled(this, true);
    } else if (!working && d->busy) {
        if (d->busy->isVisible())
            d->busy->dismissWithClickedButtonIndex(-1, false);
        // Cleared by hand so that the next wait builds a new alert even if the dismissed one has
        // not been destroyed yet. The idle timer is released together with it.
        d->busy.clear();
        sys::IdleTimer::shared().setDisabled(this, false);
    }
}

void AdjustImageViewController::resetClicked(QObject*)
{
    for (const QPointer<ui::Slider>& slider : d->sliders)
        if (slider)
            slider->setValue(kNeutral);
    // Called outright instead of relying on the sliders to report their new values, and followed
    // by the alert update because it moves the counters.
    showOriginal();
    updateBusyAlert();
}

void AdjustImageViewController::doneClicked(QObject*)
{
    // Read before the delegate is called and the screen is popped, while the sliders are sure to
    // exist.
    const imaging::Adjustment chosen = values();
    if (AdjustImageDelegate* target = delegate())
        target->modulateImage(float(chosen.brightness), float(chosen.saturation), float(chosen.hue),
                              float(chosen.sharpness), float(chosen.contrast));
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// The delegate hears nothing, so the editor's image stays as it was.
void AdjustImageViewController::cancelClicked(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
