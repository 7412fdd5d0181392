/*
 * Turns presses and drags into a hue, saturation and brightness, kept in three float fields that
 * are the single source of the colour. A touch is sorted by position to the matrix, which sets hue
 * and saturation, or to the bar, which sets brightness. Both then rebuild the colour through
 * getColorShown and hand it to applyColor, which routes it by the selected segment. The fixed
 * buttons join the same path, while setColorShown stops after the fields and markers. Touch rules,
 * marker positions and the fixed colours share one set of point coordinates, so moving a frame
 * means changing them together.
 */
#include "app/ColorPickerView.h"

#include "app/GradientView.h"
#include "app/UIImageOperations.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>
#include <array>

namespace {

using foundation::localizedString;

// Where the picked colours come from; the touch rules below are in these coordinates.
constexpr ui::Rect kMatrixFrame(11, 150, 298, 257);
constexpr ui::Rect kGradientFrame(10, 414, 300, 40);
// The middle of the bar's height, 414 + 40 / 2; the marker moves only sideways.
constexpr double kBarMarkerY = 434;
constexpr double kMarkerAnimationSeconds = 0.6;
// Brightness gains this over the bar's position, so its left end lies a little above full.
constexpr double kBrightnessLift = 0.05;

// One button's colour together with where both markers go for it. The positions are stored, not
// computed from the hue, so a changed colour needs its points changed by hand.
struct FixedColor {
    float hue, saturation, brightness;
    ui::Point crossHairs, brightnessMarker;
    QColor swatch;
};

// The row order is the button order: clickColor0 to clickColor4 and the swatches index this same
// table. Hues are fractions of the circle, so 2/3 is 240 degrees, blue.
const std::array<FixedColor, 5>& fixedColors()
{
    static const std::array<FixedColor, 5> colours{{
        {0, 0, 0, {306, 406}, {306, 434}, Qt::black},
        {2.0f / 3, 1, 1, {220, 150}, {10, 434}, Qt::blue},
        {1.0f / 3, 1, 1, {111, 150}, {10, 434}, Qt::green},
        {0, 1, 1, {10, 150}, {10, 434}, Qt::red},
        {0, 0, 1, {10, 406}, {10, 434}, Qt::white},
    }};
    return colours;
}

// Half-open on both axes: the right and bottom edges belong to what lies beyond.
bool inside(const ui::Rect& r, const ui::Point& p)
{
    // On the matrix, x = 308.9 is in and x = 309 is out, so a picked hue stays below 1.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// The colour fields change at once while the marker glides for 0.6 seconds, so read the colour
// from the fields and not from a marker's position.
void moveMarker(ui::View* marker, const ui::Point& centre)
{
    ui::View::animate(kMarkerAnimationSeconds, [marker, centre] {
        marker->setCenter(centre);
        marker->setRotation(0);
    });
}

// Named without the extension, which the tablet's lookup adds itself.
graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

// With interaction off, a press that lands on a marker is left to the picker, so a drag can start
// on the marker itself.
ui::ImageView* marker(const char* image)
{
    auto* view = new ui::ImageView(named(image));
    view->setUserInteractionEnabled(false);
    return view;
}

} // namespace

ColorPickerView::ColorPickerView(const ui::Rect& frame, QWidget* parent)
    : ui::View(frame, parent)
    , m_colorMatrixFrame(kMatrixFrame)
{
    setBackgroundColor(QColor(0xe4, 0xe6, 0xea));

    m_topToolBar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), 44));
    m_topToolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    addSubview(m_topToolBar);
    m_titleLabel = new ui::Label(ui::RectMake(80, 0, frame.width() - 160, 44));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Center);
    m_titleLabel->setFont(ui::boldSystemFontOfSize(17));
    m_titleLabel->setTextColor(Qt::white);
    // The title lies over the toolbar, so it must let presses through to what is beneath.
    m_titleLabel->setUserInteractionEnabled(false);
    addSubview(m_titleLabel);

    buildPreview();
    buildColorButtons();

    m_gradientView = new GradientView(kGradientFrame);
    m_gradientView->setUserInteractionEnabled(false);
    addSubview(m_gradientView);
    // The matrix is sent back after the gradient and ends up lowest. Both lie under the markers,
    // which are added last.
    sendSubviewToBack(m_gradientView);
    auto* matrix = new ui::ImageView(kMatrixFrame);
    matrix->setImage(named("colormap"));
    matrix->setUserInteractionEnabled(false);
    addSubview(matrix);
    sendSubviewToBack(matrix);

    m_crossHairs = marker("crosshair");
    m_crossHairs->setCenter(kMatrixFrame.topLeft());
    addSubview(m_crossHairs);
    m_brightnessBar = marker("brightness-marker");
    m_brightnessBar->setCenter(ui::Point(kGradientFrame.left(), kBarMarkerY));
    addSubview(m_brightnessBar);
}

// Deletes no subview itself: the members are QPointers, which observe without owning.
ColorPickerView::~ColorPickerView() = default;

void ColorPickerView::buildPreview()
{
    m_viewBackground = new ui::View(ui::RectMake(10, 52, 300, 50));
    m_viewBackground->setBackgroundColor(Qt::black);
    m_ivTheme = new ui::ImageView(m_viewBackground->bounds());
    m_ivTheme->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    // Added before the labels so that the theme picture lies behind both sample texts. All three
    // are placed in the preview's own coordinates.
    m_viewBackground->addSubview(m_ivTheme);
    m_labelText1 = new ui::Label(ui::RectMake(10, 5, 280, 22));
    m_labelText1->setFont(ui::boldSystemFontOfSize(16));
    m_labelText1->setText(localizedString(QStringLiteral("Document Name")));
    m_viewBackground->addSubview(m_labelText1);
    m_labelText2 = new ui::Label(ui::RectMake(10, 28, 280, 16));
    m_labelText2->setFont(ui::systemFontOfSize(12));
    m_labelText2->setText(localizedString(QStringLiteral("Size, type and date")));
    m_viewBackground->addSubview(m_labelText2);
    addSubview(m_viewBackground);

    // The two titles must stay in the order of Text1Segment and Text2Segment, since applyColor
    // compares the selected index with those values.
    m_segments = new ui::SegmentedControl(
        {localizedString(QStringLiteral("Text 1")), localizedString(QStringLiteral("Text 2"))}, ui::RectMake(10, 110, 172, 30));
    m_segments->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    m_segments->setSelectedSegmentIndex(Text1Segment);
    addSubview(m_segments);
}

void ColorPickerView::buildColorButtons()
{
    const auto actions = std::array{&ColorPickerView::clickColor0, &ColorPickerView::clickColor1,
                                    &ColorPickerView::clickColor2, &ColorPickerView::clickColor3,
                                    &ColorPickerView::clickColor4};
    for (int i = 0; i < int(actions.size()); ++i) {
        // Buttons are 22 wide at a step of 24: x = 190, 214, 238, 262 and 286, ending at 308
        // within the 320 points.
        auto* button = new ui::Button(ui::ButtonType::Custom, ui::RectMake(190 + 24 * i, 114, 22, 22));
        button->setBackgroundImage(UIColor_HSVAdditions::imageWithColor(fixedColors()[i].swatch), ui::ControlStateNormal);
        // The member pointer is captured by value because both the array and the index are gone by
        // the time a button is pressed.
        button->addTarget(this, [this, action = actions[i]](ui::Control&) { (this->*action)(); },
                          ui::ControlEventTouchUpInside);
        addSubview(button);
        m_colorButtons.append(button);
    }
}

GradientView* ColorPickerView::gradientView() const { return m_gradientView; }
ui::ImageView* ColorPickerView::crossHairs() const { return m_crossHairs; }
ui::ImageView* ColorPickerView::brightnessBar() const { return m_brightnessBar; }
ui::View* ColorPickerView::viewBackground() const { return m_viewBackground; }
ui::ImageView* ColorPickerView::ivTheme() const { return m_ivTheme; }
ui::Label* ColorPickerView::labelText1() const { return m_labelText1; }
ui::Label* ColorPickerView::labelText2() const { return m_labelText2; }
ui::SegmentedControl* ColorPickerView::mTextBackgroundSegmentedControl() const { return m_segments; }
ui::Toolbar* ColorPickerView::topToolBar() const { return m_topToolBar; }
ui::Label* ColorPickerView::titleLabel() const { return m_titleLabel; }

// Null for an index out of range, and also for a button that has since been destroyed.
ui::Button* ColorPickerView::colorButton(int index) const
{
    return index >= 0 && index < m_colorButtons.size() ? m_colorButtons.at(index).data() : nullptr;
}

// Read from the live frame, so brightness and marker positions follow a resized bar, whereas the
// matrix uses the frame stored at construction.
double ColorPickerView::barWidth() const { return m_gradientView->frame().width(); }

void ColorPickerView::touchesBegan(const QList<ui::Touch>& touches)
{
    // Touches are applied in list order, so with several in one area the last one decides the
    // colour.
    for (const ui::Touch& touch : touches)
        dispatchTouch(touch.location);
}

void ColorPickerView::touchesMoved(const QList<ui::Touch>& touches)
{
    for (const ui::Touch& touch : touches)
        dispatchTouch(touch.location);
}

// Each event is judged by its position alone, with no memory of where the drag began: sliding from
// the matrix to the bar switches to brightness. The areas do not overlap, and a point between
// them, such as y = 410, picks nothing.
void ColorPickerView::dispatchTouch(const ui::Point& point)
{
    if (inside(m_colorMatrixFrame, point))
        pickFromMatrix(point);
    else if (inside(m_gradientView->frame(), point))
        pickFromBar(point);
}

void ColorPickerView::pickFromMatrix(const ui::Point& point)
{
    moveMarker(m_crossHairs, point);
    // Hue runs left to right and saturation falls from top to bottom: (160, 150) gives hue 149 /
    // 298 = 0.5 and saturation 1.
    m_hue = float((point.x() - m_colorMatrixFrame.left()) / m_colorMatrixFrame.width());
    m_saturation = float(1 - (point.y() - m_colorMatrixFrame.top()) / m_colorMatrixFrame.height());
    // Must follow the two assignments, as getColorShown reads the fields. The current brightness
    // goes into the colour too.
    const QColor colour = getColorShown();
    m_gradientView->setTheColor(colour);
    // The gradient is set up again after it has the new colour and before the repaint is
    // requested.
    m_gradientView->setupGradient();
    m_gradientView->update();
    applyColor(colour);
}

void ColorPickerView::pickFromBar(const ui::Point& point)
{
    // The marker takes the touch's x but keeps its own height, wherever in the bar's 40 points the
    // press was.
    moveMarker(m_brightnessBar, ui::Point(point.x(), kBarMarkerY));
    // The point's own x, not its place on the bar: the ends lie 10 points in.
    m_brightness = float(1 - point.x() / barWidth() + kBrightnessLift);
    // With the 300-point bar, x = 160 gives 1 - 0.533 + 0.05 = 0.517, and x = 10 gives 1.017,
    // which getColorShown limits to 1.
    applyColor(getColorShown());
}

void ColorPickerView::applyColor(const QColor& colour)
{
    switch (m_segments->selectedSegmentIndex()) {
    case Text1Segment:
        m_labelText1->setTextColor(colour);
        if (m_delegate)
            m_delegate->setText1Color(colour);
        break;
    case Text2Segment:
        m_labelText2->setTextColor(colour);
        if (m_delegate)
            m_delegate->setText2Color(colour);
        break;
    // Takes every index other than the two texts, not just BackgroundSegment.
    default:
        m_viewBackground->setBackgroundColor(colour);
        if (m_delegate)
            m_delegate->setBackgroundColor(colour);
        break;
    }
}

// An index outside the table changes nothing. Otherwise the colour is applied as a pick would be,
// delegate included, but the gradient is not touched.
void ColorPickerView::toggleFixColor(int index)
{
    if (index < 0 || index >= int(fixedColors().size()))
        return;
    const FixedColor& fixed = fixedColors()[index];
    m_hue = fixed.hue;
    m_saturation = fixed.saturation;
    m_brightness = fixed.brightness;
    moveMarker(m_crossHairs, fixed.crossHairs);
    moveMarker(m_brightnessBar, fixed.brightnessMarker);
    applyColor(getColorShown());
}

void ColorPickerView::setColorShown(const QColor& colour)
{
    using namespace UIColor_HSVAdditions;
    const hsv_color hsv = HSVfromRGB({red(colour), green(colour), blue(colour)});
    // The conversion's hue is scaled from degrees to the fraction used here: 120 becomes 1/3,
    // which puts the cross-hair at x = 1/3 * 298 + 11, about 110.3.
    m_hue = hsv.hue / 360;
    m_saturation = hsv.sat;
    m_brightness = hsv.val;
    moveMarker(m_crossHairs, ui::Point(m_hue * m_colorMatrixFrame.width() + m_colorMatrixFrame.left(),
                                       (1 - m_saturation) * m_colorMatrixFrame.height() + m_colorMatrixFrame.top()));
    // Full brightness puts the marker at x = 11, and half brightness at 161.
    moveMarker(m_brightnessBar, ui::Point((1 - m_brightness) * barWidth() + 11, kBarMarkerY));
}

// The limits are applied to the result only; the fields keep their values. They are needed because
// QColor::fromHsvF gives an invalid colour for components out of range.
QColor ColorPickerView::getColorShown() const
{
    // A brightness above 1 (the bar's first few points) gives full brightness.
    return QColor::fromHsvF(std::clamp(m_hue, 0.0f, 1.0f), std::clamp(m_saturation, 0.0f, 1.0f),
                            std::clamp(m_brightness, 0.0f, 1.0f), 1);
}

QString ColorPickerView::hexStringFromColor(const QColor& colour)
{
    // An extended colour keeps components beyond 0 to 1; converting would clip them unseen.
    const QColor c = colour.spec() == QColor::ExtendedRgb ? colour : colour.toRgb();
    // Cuts the fraction off instead of rounding, so 0.5 becomes 127, written 7F. Limiting first
    // keeps each component within two hex digits.
    const auto byte = [](float component) { return int(std::clamp(component, 0.0f, 1.0f) * 255); };
    return QString::asprintf("#%02X%02X%02X", byte(c.redF()), byte(c.greenF()), byte(c.blueF()));
}

void ColorPickerView::showEvent(QShowEvent* event)
{
    ui::View::showEvent(event);
    // Every showing starts with the marker at the current brightness, whatever moved it while
    // the picker was away, and the bar in the colour it last took.
    m_brightnessBar->setCenter(ui::Point((1 - m_brightness) * barWidth() + 11, kBarMarkerY));
    m_gradientView->setupGradient();
    m_gradientView->update();
}
