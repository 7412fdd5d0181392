/*
 * Builds the form in loadView, fills it in viewDidLoad and lets the controls hold the answers, so
 * done reads name, format and quality straight from them. The chosen segment decides through
 * toggleType whether the quality row shows, while a move of the slider goes through
 * qualityChanged, which snaps the value and rewrites the label. The quality last confirmed is kept
 * in the user defaults and returns when the form next loads. Cancelling pops one screen; the
 * notification that the save has ended pops them all down to the root.
 */
#include "imaging/SaveAsViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/Notifications.h"
#include "core/SettingsKeysLibrary.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toolbar.h"

#include <QPainter>
#include <cmath>

using foundation::localizedString;

namespace {

// In the order of the indexes the editor reads.
const QStringList kFormatTitles{QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("GIF"),
                                QStringLiteral("TIF"), QStringLiteral("BMP")};
// The place of JPG in kFormatTitles. toggleType compares the chosen segment with it, so the two
// must change together.
constexpr int kJpegIndex = 0;

// The scale beside the slider: a tick at every tenth, longer at the ends and the middle.
graphics::Image scaleGraphic(double width)
{
    // The floor of 20 keeps the image drawable on a very narrow form: a width of 280 stays as it
    // is, one of -40 becomes 20.
    const int w = std::max(20, int(width));
    QImage image(w, 12, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so they are cleared before the ticks are drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    for (int tick = 0; tick <= 10; ++tick) {
        // The ticks run from 1 to w - 2, clear of both edges: with w at 280, ticks 0, 5 and 10
        // fall at 1, 139.5 and 278.
        const double x = 1 + (w - 3) * tick / 10.0;
        const int length = tick % 5 == 0 ? 11 : 6;
        painter.drawLine(QPointF(x, 0), QPointF(x, length));
    }
    return graphics::Image(image);
}

} // namespace

// The QPointers are null before loadView and turn null again when their widget is destroyed, which
// is why the actions test them first. The attachment is a plain pointer that nothing clears, so
// the document must live at least until viewDidLoad has read its name.
struct SaveAsViewController::Private {
    imaging::WeakDelegate<SaveAsDelegate> delegate;
    Attachment* attachment = nullptr;
    bool isCropped = false;

    ThemedScreen screen;
    ui::BarButtonItemRef done;
    QPointer<ui::TextField> name;
    QPointer<ui::ScrollView> scroll;
    QPointer<ui::SegmentedControl> type;
    QPointer<ui::Slider> quality;
    QPointer<ui::Label> qualityLabel;
    QPointer<ui::Label> least;
    QPointer<ui::Label> best;
    QPointer<ui::ImageView> shkala;
};

SaveAsViewController::SaveAsViewController()
    : d(std::make_unique<Private>())
{
}

SaveAsViewController::~SaveAsViewController()
{
    // The observer registered in viewDidLoad captures this, so it has to go before the form does,
    // or a later post would call into a destroyed object.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The field holds this form as its delegate and may still exist here; if it has gone already,
    // the QPointer is null and there is nothing to detach.
    if (d->name)
        d->name->setDelegate(nullptr);
}

SaveAsDelegate* SaveAsViewController::delegate() const { return d->delegate.get(); }
void SaveAsViewController::setDelegate(SaveAsDelegate* delegate) { d->delegate.set(delegate); }
Attachment* SaveAsViewController::attachment() const { return d->attachment; }
void SaveAsViewController::setAttachment(Attachment* attachment) { d->attachment = attachment; }
bool SaveAsViewController::isCropped() const { return d->isCropped; }
void SaveAsViewController::setIsCropped(bool cropped) { d->isCropped = cropped; }

ui::TextField* SaveAsViewController::mtfName() const { return d->name; }
ui::ImageView* SaveAsViewController::miv_theme() const { return d->screen.theme; }
ui::Label* SaveAsViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef SaveAsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef SaveAsViewController::doneButton() const { return d->done; }
ui::ScrollView* SaveAsViewController::m_scrollView() const { return d->scroll; }
ui::SegmentedControl* SaveAsViewController::m_segmType() const { return d->type; }
ui::Slider* SaveAsViewController::m_sliderQuality() const { return d->quality; }
ui::Label* SaveAsViewController::m_lbQuality() const { return d->qualityLabel; }
ui::Label* SaveAsViewController::m_lbLeast() const { return d->least; }
ui::Label* SaveAsViewController::m_lbBest() const { return d->best; }
ui::ImageView* SaveAsViewController::miv_shkala() const { return d->shkala; }
ui::Toolbar* SaveAsViewController::m_topToolBar() const { return d->screen.toolbar; }

QString SaveAsViewController::proposedName(const Attachment* attachment)
{
    // Neither text is localised: the name becomes the document's own.
    if (!attachment)
        return QStringLiteral("Image");
    return foundation::filledFormat(QStringLiteral("%@ copy"), {attachment->name()});
}

// Scales to tenths, rounds to a whole number and scales back: 0.37 becomes 3.7, then 4, then 0.4.
float SaveAsViewController::snappedQuality(float value)
{
    // Halves go to the even tenth, as the default rounding mode does: 0.25 gives 0.2.
    return std::nearbyintf(value * 10.0f) / 10.0f;
}

void SaveAsViewController::loadView()
{
    // Made before the themed screen, which takes it as an argument.
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->done);
    ui::View& root = *d->screen.root;
    const ui::Rect frame = root.frame();

    // Starts 44 points down and is shorter by as much, so its bottom still meets the root's: a
    // root of 320 x 480 gives a scroll view of 320 x 436, and rows 280 wide between margins of 20.
    d->scroll = new ui::ScrollView(ui::RectMake(0, 44, frame.width(), frame.height() - 44));
    d->scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->scroll->setBackgroundColor(Qt::transparent);
    root.addSubview(d->scroll);
    ui::View& form = *d->scroll;
    const double width = frame.width() - 40;

    d->name = new ui::TextField(ui::RectMake(20, 20, width, 31));
    d->name->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->name->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    d->name->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    d->name->setReturnKeyType(ui::ReturnKeyType::Done);
    d->name->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    d->name->setDelegate(this);
    form.addSubview(d->name);

    d->type = new ui::SegmentedControl(kFormatTitles, ui::RectMake(20, 70, width, 32));
    d->type->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->type->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    d->type->setSelectedSegmentIndex(kJpegIndex);
    d->type->addTarget(this, [this](ui::Control& sender) { toggleType(&sender); }, ui::ControlEventValueChanged);
    form.addSubview(d->type);

    auto addLabel = [&form](const ui::Rect& at, ui::TextAlignment alignment) {
        auto* label = new ui::Label(at);
        label->setBackgroundColor(Qt::transparent);
        label->setTextAlignment(alignment);
        form.addSubview(label);
        return label;
    };
    d->qualityLabel = addLabel(ui::RectMake(20, 120, width, 24), ui::TextAlignment::Center);
    d->qualityLabel->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);

    d->quality = new ui::Slider(ui::RectMake(20, 150, width, 23));
    d->quality->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // No quality below a tenth: a JPEG at 0 keeps nothing of the picture worth having.
    d->quality->setMinimumValue(0.1f);
    d->quality->setMaximumValue(1.0f);
    d->quality->addTarget(this, [this](ui::Control& sender) { qualityChanged(&sender); }, ui::ControlEventValueChanged);
    form.addSubview(d->quality);

    d->shkala = new ui::ImageView(ui::RectMake(20, 176, width, 12));
    d->shkala->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->shkala->setContentMode(ui::ViewContentMode::ScaleToFill);
    // Drawn once, for the width at loading. When the form widens later, ScaleToFill stretches this
    // image instead of drawing the ticks anew.
    d->shkala->setImage(scaleGraphic(width));
    form.addSubview(d->shkala);

    // The two labels share the row without overlapping: with a width of 280 the left one covers 20
    // to 160 and the right one 160 to 300. Only the right one has a flexible left margin, which
    // keeps it at the far end as the form widens.
    d->least = addLabel(ui::RectMake(20, 190, width / 2, 21), ui::TextAlignment::Left);
    d->best = addLabel(ui::RectMake(20 + width / 2, 190, width / 2, 21), ui::TextAlignment::Right);
    d->best->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);

    setView(d->screen.root);
}

void SaveAsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString(QStringLiteral("Save As")));

    // Set before the label is written, because showQuality below is given the value read back from
    // the slider.
    d->quality->setValue(foundation::UserDefaults::standardUserDefaults().floatForKey(SettingsKeys::CompressionSlider));
    const QColor text = UIColor_HSVAdditions::getCurrentThemeTextColor();
    for (ui::Label* label : {d->qualityLabel.data(), d->least.data(), d->best.data()})
        label->setTextColor(text);
    // Cut, not rounded: the product of two floats, as the label has always shown it.
    showQuality(int(d->quality->value() * 100.0f));
    d->least->setText(localizedString(QStringLiteral("Least")));
    d->best->setText(localizedString(QStringLiteral("Best")));
    // Brings the quality row in line with the segment loadView selected, without waiting for the
    // user to change it.
    toggleType();

    d->name->setText(proposedName(d->attachment));
    d->name->becomeFirstResponder();

    // Taken once, at loading. A screen 480 points high gives 360 of content, enough for the lowest
    // row, which ends at 211.
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    d->scroll->setContentSize(ui::Size(screen.width(), screen.height() - 120));

    // The leading :: is needed: inside the class the bare name would find the member function
    // instead of the notification's name.
    foundation::NotificationCenter::defaultCenter().observe(this, ::actionDoneNotification,
                                                            [this] { actionDoneNotification(); });
}

void SaveAsViewController::showQuality(int percent)
{
    // The percent sign is doubled in the format, and any pair left after filling is reduced to
    // one: 70 reads "Quality 70%" in the untranslated text.
    const QString format = localizedString(QStringLiteral("Quality %d%%"));
    d->qualityLabel->setText(foundation::filledFormat(format, {QString::number(percent)}).replace(QLatin1String("%%"), QLatin1String("%")));
}

void SaveAsViewController::toggleType(QObject*)
{
    if (!d->type)
        return;
    // Having no segment chosen counts as not JPEG and hides the row too. Hidden controls keep
    // their values, so done can still read the slider.
    const bool jpeg = d->type->selectedSegmentIndex() == kJpegIndex;
    for (ui::View* view : std::initializer_list<ui::View*>{d->quality, d->qualityLabel, d->least, d->best, d->shkala})
        view->setHidden(!jpeg);
}

void SaveAsViewController::qualityChanged(QObject*)
{
    if (!d->quality)
        return;
    // The snapped value is written back, so slider, label and the value done later reads all
    // agree: letting go at 0.37 leaves 0.4 and a label of 40.
    const float snapped = snappedQuality(d->quality->value());
    d->quality->setValue(snapped);
    showQuality(int(std::lround(snapped * 100.0f)));
}

void SaveAsViewController::done(QObject*)
{
    if (!d->name)
        return;
    if (d->name->isFirstResponder())
        d->name->resignFirstResponder();
    // Read from the slider without snapping, so a stored value the user never touched goes on as
    // the slider holds it. It is stored for the other formats as well, and even when the delegate
    // has gone.
    const float quality = d->quality->value();
    foundation::UserDefaults::standardUserDefaults().setFloat(quality, SettingsKeys::CompressionSlider);
    // The name goes as typed, empty included: the editor names the document with it.
    if (SaveAsDelegate* target = delegate())
        target->saveImageAs(d->isCropped, d->name->text(), d->type->selectedSegmentIndex(), quality);
}

void SaveAsViewController::cancel(QObject*)
{
    if (d->name && d->name->isFirstResponder())
        d->name->resignFirstResponder();
    // Without a navigation controller nothing is popped and the form stays. The pop comes last,
    // and nothing here touches the form after it.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void SaveAsViewController::actionDoneNotification()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

// The Return key, labelled Done in loadView, confirms the form by the same path as the bar button.
bool SaveAsViewController::textFieldShouldReturn(ui::TextField&)
{
    done();
    return true;
}
