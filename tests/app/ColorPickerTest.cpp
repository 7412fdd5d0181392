// The colour picker: where a press or a drag lands and the colour it gives, the fixed colours,
// the background's segment across showings, what Done and Cancel hand back, and how it looks.
#include "app/ColorPickerViewController.h"

#include "app/GradientView.h"
#include "app/UIImageOperations.h"
#include "core/RegisteredSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Gives the components as fractions of 1, the scale the expected colours are written in, so a
// failure message can be held against them directly.
QString describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.redF()).arg(c.greenF()).arg(c.blueF());
}

::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected)
{
    // QColor keeps 16 bits a component.
    const double tolerance = 2e-3;
    // Each component is compared on its own and alpha is left out. The tolerance is about half of
    // one 8-bit step (1 / 255 is roughly 0.0039), so two colours a whole step apart in any
    // component still differ.
    if (std::abs(actual.redF() - expected.redF()) < tolerance && std::abs(actual.greenF() - expected.greenF()) < tolerance
        && std::abs(actual.blueF() - expected.blueF()) < tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(actual).toStdString() << " is not "
                                         << describe(expected).toStdString();
}

::testing::AssertionResult near(const QPointF& actual, const QPointF& expected)
{
    // 0.02 of a point absorbs float rounding and still tells a bar marker at x 11, where showing a
    // full-brightness colour puts it, from one at x 10, where a fixed colour puts it.
    if (std::abs(actual.x() - expected.x()) < 0.02 && std::abs(actual.y() - expected.y()) < 0.02)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not (" << expected.x()
                                         << ", " << expected.y() << ")";
}

// What the picker hands its delegate, in order.
class RecordingDelegate : public ColorPickerViewControllerDelegate {
public:
    // The comma makes one statement of two steps: the call is logged by name and its colour kept.
    // A later call of the same kind overwrites the colour but adds another entry to the log.
    void setText1Color(const QColor& c) override { calls << "text1", text1 = c; }
    void setText2Color(const QColor& c) override { calls << "text2", text2 = c; }
    void setBackgroundColor(const QColor& c) override { calls << "background", background = c; }
    void refreshTable() override { calls << "refresh"; }
    void dismissColorPickerViewController() override
    {
        // Logged before the callback runs, so the entry is there even if closing the picker sets
        // off more calls.
        calls << "dismiss";
        // An empty std::function throws when called, and a freshly assigned delegate has none
        // until the test sets it.
        if (onDismiss)
            onDismiss();
    }

    // Compared as a whole list, so a missing, an extra or a misplaced call each fails a test.
    QStringList calls;
    QColor text1, text2, background;
    std::function<void()> onDismiss;
};

// A press or a drag at a point of the picker in points, fractions kept: the view under it
// takes no touches of its own there, so the picker's view is what the window system would pick.
void touch(QWidget* view, QEvent::Type type, QPointF at)
{
    // The buttons still held are none on a release and the left one otherwise, as Qt reports them.
    // Local and scene position are the same point here; only the global one is mapped.
    QMouseEvent event(type, at, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and past the event queue, so the caller can check the result on
    // its next line, and the event may live on the stack.
    QApplication::sendEvent(view, &event);
}

void pressAt(QWidget* view, QPointF at)
{
    touch(view, QEvent::MouseButtonPress, at);
    touch(view, QEvent::MouseButtonRelease, at);
}

// The hue is 60 * (0.75 - 0.5) / (1 - 0.5) = 30 degrees. None of the three values is one a fixed
// colour sets for hue or saturation, and the cross-hair starts away from the matrix's edges.
const QColor kOrange = QColor::fromRgbF(1, 0.75f, 0.5f);  // hue 30 degrees, saturation 0.5, brightness 1

// make() builds a picker wired to the recording delegate, and present() also shows it modally. The
// tests then touch its view and read back three places: the view, the colours the picker keeps,
// and the delegate's log.
class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        // This switch is static and outlives the test, so TearDown has to turn it off again.
        ui::View::setAnimationsInstant(true);
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        nav = new ui::NavigationController(new ui::ViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The picker only asks its delegate to be dismissed; the closing itself is done here, in
        // the role of the screen that presented it.
        delegate.onDismiss = [this] { nav->dismissModalViewControllerAnimated(false); };
        testsupport::processEvents();
    }

    void TearDown() override
    {
        // The picker may be gone by now, or never have been made, as in the hex text test. One
        // that is left is detached first, so that nothing torn down below reports to the delegate.
        if (picker)
            picker->setDelegate(nullptr);
        // The popover is presented over the window, so it goes before the window does.
        popover.reset();
        window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // The theme and the colours are set before the picker is shown, because showing it places the
    // markers and picks the segments from them. The fixture keeps only a weak pointer; the caller
    // hands the picker to whatever presents it.
    ColorPickerViewController* make(int theme, const QColor& text1, const QColor& text2 = Qt::gray,
                                    const QColor& background = Qt::white)
    {
        auto* p = new ColorPickerViewController;
        p->setTheme(theme);
        p->setText1Color(text1);
        p->setText2Color(text2);
        p->setBackgroundColor(background);
        p->setDelegate(&delegate);
        picker = p;
        return p;
    }

    // Presented modally over the root, as the phone layout does.
    ColorPickerView& present(int theme, const QColor& text1, const QColor& text2 = Qt::gray,
                             const QColor& background = Qt::white)
    {
        // The picker's view is asked for only after the pending events have run. The reference
        // returned belongs to this one showing: loops that dismiss the picker call present() again
        // for each case.
        nav->presentModalViewController(make(theme, text1, text2, background), false);
        testsupport::processEvents();
        return *picker->pickerView();
    }

    // Needs a picker made beforehand, since the pointer is followed without a check.
    ui::SegmentedControl& segments() { return *picker->mTextBackgroundSegmentedControl(); }

    // A tap on the segment as a person makes it.
    void chooseSegment(int index)
    {
        ui::SegmentedControl& control = segments();
        // The width is shared out over the segments there are now, so the same call works with two
        // or three. In a control 300 wide with three segments, index 1 is tapped at 100 + 50 =
        // 150.
        const double w = control.frame().width() / control.numberOfSegments();
        testsupport::tap(&control, QPoint(int(w * index + w / 2), int(control.frame().height() / 2)));
    }

    void tapBarItem(ui::BarButtonSystemItem item)
    {
        // The button is found by its system item and not by a title or a place. The first match is
        // tapped and ends the search, so the failure below is reached only when no button matches.
        for (auto* button : picker->m_topToolBar()->findChildren<ui::BarButtonView*>())
            if (button->item()->systemItem() == item)
                return testsupport::tap(button);
        ADD_FAILURE() << "no such item on the picker's bar";
    }

    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    RecordingDelegate delegate;
    // A QPointer becomes null by itself when the picker is deleted, which dismissing it may bring
    // about before TearDown looks.
    QPointer<ColorPickerViewController> picker;
    std::unique_ptr<ui::PopoverController> popover;
};

// ---------------------------------------------------------------------------------------------
// Touches

TEST_F(ColorPickerTest, APressInTheMatrixPicksHueAndSaturationAtTheCurrentBrightness)
{
    // The matrix covers x 11 to 309 and y 150 to 407. Hue is (x - 11) / 298 and saturation 1 - (y
    // - 150) / 257, so (160, 278.5) gives 149 / 298 = 0.5 and 1 - 128.5 / 257 = 0.5.
    const struct {
        QPointF at;
        float hue, saturation;
        QColor colour;
    } cases[] = {
        {{11, 150}, 0, 1, Qt::red},
        {{160, 278.5}, 0.5f, 0.5f, QColor::fromRgbF(0.5f, 1, 1)},
        // The last point inside, just short of the right and bottom edges.
        {{308.9, 406.9}, float(297.9 / 298), float(1 - 256.9 / 257), QColor::fromRgbF(1, 0.9996f, 0.9997f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << ", " << c.at.y());
        // Each case gets a new picker, so no marker or colour carries over from the press before.
        // Orange has brightness 1, the value the press must leave alone.
        ColorPickerView& view = present(2, kOrange);
        pressAt(&view, c.at);
        EXPECT_NEAR(view.currentHue(), c.hue, 1e-5);
        EXPECT_NEAR(view.currentSaturation(), c.saturation, 1e-5);
        EXPECT_FLOAT_EQ(view.currentBrightness(), 1);
        EXPECT_TRUE(near(view.crossHairs()->center(), c.at));
        // One press has to reach the kept colour, the sample label and the bar's gradient alike;
        // each is checked because each is updated separately on screen.
        EXPECT_TRUE(sameColour(picker->text1Color(), c.colour));
        EXPECT_TRUE(sameColour(view.labelText1()->textColor(), c.colour));
        // The bar now runs through the matrix colour.
        EXPECT_TRUE(sameColour(view.gradientView()->theColor(), c.colour));
        EXPECT_TRUE(delegate.calls.isEmpty()) << "nothing reaches the chooser before Done";
        // The picker is closed before the next round presents another from the same navigation
        // controller.
        nav->dismissModalViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(ColorPickerTest, APressOnTheBarPicksBrightnessByItsXAndKeepsHueAndSaturation)
{
    // Brightness is 1 - x / 300 + 0.05 and the height of the press does not matter. Across the bar
    // it runs from about 1.017 at x 10 to 0.017 at x 309.9, so even the last point is not quite
    // black.
    const struct {
        QPointF at;
        float brightness;
    } cases[] = {
        {{160, 434}, 1 - 160.f / 300 + 0.05f}, // about 0.517
        {{12, 420}, 1.01f},                    // above 1: the colour is at full brightness
        {{10, 453.9}, 1 - 10.f / 300 + 0.05f}, // the bar's first point, about 1.017
        {{309.9, 414}, 1 - 309.9f / 300 + 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << ", " << c.at.y());
        ColorPickerView& view = present(2, kOrange);
        // Showing a colour places both markers by its hue, saturation and brightness.
        EXPECT_TRUE(near(view.crossHairs()->center(), {30.0 / 360 * 298 + 11, 278.5}));
        // Showing uses another rule than pressing: the marker goes to (1 - brightness) * 300 + 11,
        // which is 11 for brightness 1. A press puts it at the x of the press.
        EXPECT_TRUE(near(view.brightnessBar()->center(), {11, 434}));
        pressAt(&view, c.at);
        EXPECT_NEAR(view.currentBrightness(), c.brightness, 1e-5);
        // Only x follows the press. The cases press at heights from 414 to 453.9 and the marker
        // stays on the bar's middle line at 434.
        EXPECT_TRUE(near(view.brightnessBar()->center(), {c.at.x(), 434}));
        EXPECT_NEAR(view.currentHue(), 30.0 / 360, 1e-5);
        EXPECT_NEAR(view.currentSaturation(), 0.5, 1e-5);
        // QColor::fromHsvF takes values from 0 to 1 only and gives an invalid colour beyond that,
        // so a brightness such as 1.01 is cut to 1 for the comparison.
        EXPECT_TRUE(sameColour(picker->text1Color(), QColor::fromHsvF(30.0 / 360, 0.5, std::min(c.brightness, 1.f))));
        EXPECT_TRUE(near(view.crossHairs()->center(), {30.0 / 360 * 298 + 11, 278.5})) << "the cross-hair stays";
        nav->dismissModalViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(ColorPickerTest, PressesOutsideTheMatrixAndTheBarChangeNothing)
{
    // Right and bottom edges are outside: x 309 and y 407 are ignored here, while 308.9 and 406.9
    // count as inside in the matrix test. The same holds for the bar at x 310 and y 454.
    ColorPickerView& view = present(2, kOrange);
    const QPointF crossHairs = view.crossHairs()->center();
    const QPointF bar = view.brightnessBar()->center();
    // Left of everything, right of the bar, the matrix's right and bottom edges, the bar's
    // right and bottom edges, the gap between matrix and bar.
    for (QPointF at : {QPointF(5, 300), QPointF(320, 420), QPointF(309, 200), QPointF(200, 407), QPointF(310, 430),
                       QPointF(100, 454), QPointF(160, 410)}) {
        SCOPED_TRACE(::testing::Message() << at.x() << ", " << at.y());
        pressAt(&view, at);
        EXPECT_NEAR(view.currentHue(), 30.0 / 360, 1e-5);
        EXPECT_NEAR(view.currentSaturation(), 0.5, 1e-5);
        EXPECT_FLOAT_EQ(view.currentBrightness(), 1);
        // Compared exactly with the places read before the first press, since an ignored press
        // must not move a marker even by a rounding error.
        EXPECT_EQ(view.crossHairs()->center(), crossHairs);
        EXPECT_EQ(view.brightnessBar()->center(), bar);
        EXPECT_TRUE(sameColour(picker->text1Color(), kOrange));
    }
}

TEST_F(ColorPickerTest, AMouseDragFollowsTheMatrixAndCrossesOntoTheBar)
{
    ColorPickerView& view = present(2, kOrange);
    // Through the window as a person's mouse goes, on whole pixels.
    testsupport::press(&view, QPoint(11, 150));
    // The press is at the matrix's top left corner, which sets hue 0 and saturation 1. The moves
    // that follow keep to y 150 until the bar, so the saturation stays 1 to the end.
    EXPECT_NEAR(view.currentHue(), 0, 1e-6);
    testsupport::move(&view, QPoint(160, 150));
    EXPECT_NEAR(view.currentHue(), 149.0 / 298, 1e-5);
    EXPECT_TRUE(near(view.crossHairs()->center(), {160, 150}));
    // Past the matrix's bottom onto the bar: the drag now sets the brightness.
    testsupport::move(&view, QPoint(160, 434));
    // The target is chosen anew for each point of the drag and not fixed by where it began. On the
    // bar x 160 means brightness 0.517, although the same x meant hue 0.5 a move earlier.
    EXPECT_NEAR(view.currentBrightness(), 1 - 160.0 / 300 + 0.05, 1e-5);
    EXPECT_NEAR(view.currentHue(), 149.0 / 298, 1e-5);
    testsupport::release(&view, QPoint(160, 434));
    EXPECT_TRUE(sameColour(picker->text1Color(), QColor::fromHsvF(149.0 / 298, 1, 1 - 160.0 / 300 + 0.05)));
}

// ---------------------------------------------------------------------------------------------
// Fixed colours and segments

TEST_F(ColorPickerTest, FixedColoursSetTheValuesMarkersAndTheSelectedSegmentsColour)
{
    // The rows stand in the order of the buttons, index 0 to 4. The marker places are fixed ones
    // and not worked out by the rule for showing a colour: full brightness puts the bar marker at
    // 10 here, not 11.
    const struct {
        float hue, saturation, brightness;
        QPointF crossHairs, bar;
        QColor colour;
    } cases[] = {
        {0, 0, 0, {306, 406}, {306, 434}, Qt::black},
        {2.f / 3, 1, 1, {220, 150}, {10, 434}, Qt::blue},
        {1.f / 3, 1, 1, {111, 150}, {10, 434}, Qt::green},
        {0, 1, 1, {10, 150}, {10, 434}, Qt::red},
        {0, 0, 1, {10, 406}, {10, 434}, Qt::white},
    };
    ColorPickerView& view = present(2, kOrange, Qt::darkGray);
    chooseSegment(ColorPickerView::Text2Segment);
    // Everything below changes the selected segment's colour, so going on with the wrong one would
    // only produce misleading failures.
    ASSERT_EQ(segments().selectedSegmentIndex(), 1);
    // Choosing the segment shows its kept colour.
    EXPECT_NEAR(view.currentBrightness(), QColor(Qt::darkGray).valueF(), 1e-3);
    // Dark grey is 128 of 255, a brightness of about 0.502, so the marker belongs at 0.498 * 300 +
    // 11, about 160.4.
    EXPECT_TRUE(near(view.brightnessBar()->center(), {(1 - QColor(Qt::darkGray).valueF()) * 300 + 11, 434}));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // The same view takes all five taps. Black comes first, so blue must bring saturation and
        // brightness back up from 0.
        testsupport::tap(view.colorButton(i));
        EXPECT_NEAR(view.currentHue(), c.hue, 1e-6);
        EXPECT_FLOAT_EQ(view.currentSaturation(), c.saturation);
        EXPECT_FLOAT_EQ(view.currentBrightness(), c.brightness);
        EXPECT_EQ(view.crossHairs()->center(), c.crossHairs);
        EXPECT_EQ(view.brightnessBar()->center(), c.bar);
        EXPECT_TRUE(sameColour(view.labelText2()->textColor(), c.colour));
        EXPECT_TRUE(sameColour(picker->text2Color(), c.colour));
        EXPECT_TRUE(sameColour(picker->text1Color(), kOrange)) << "the first text colour stays";
    }
}

TEST_F(ColorPickerTest, TheBackgroundSegmentComesAndGoesWithTheCustomTheme)
{
    // The tablet keeps one picker and shows it again and again in its popover.
    auto* p = make(5, Qt::white, Qt::gray, QColor(250, 240, 200));
    popover = std::make_unique<ui::PopoverController>(p);
    // With a popover set, Done closes that popover instead of asking the delegate to dismiss.
    p->setSelectLanguagesPopover(popover.get());
    // Only the theme and the first text colour are set anew; the second text colour and the
    // background stay as the last showing left them.
    const auto show = [&](int theme, const QColor& text1) {
        p->setTheme(theme);
        p->setText1Color(text1);
        popover->presentPopoverFromRect(ui::Rect(0, 0, 10, 10), window.get(), ui::PopoverArrowDirectionAny, false);
        testsupport::processEvents();
    };
    // Counted by title, because the number of segments alone would not tell which one was added or
    // removed.
    const auto bkgCount = [&] {
        int n = 0;
        for (int i = 0; i < segments().numberOfSegments(); ++i)
            n += segments().titleForSegmentAtIndex(i) == "Bkg.";
        return n;
    };

    show(5, Qt::white);
    ColorPickerView& view = *p->pickerView();
    ASSERT_EQ(segments().numberOfSegments(), 3);
    EXPECT_EQ(segments().titleForSegmentAtIndex(2), "Bkg.");
    EXPECT_TRUE(p->ivTheme()->isHidden());
    EXPECT_TRUE(sameColour(p->viewBackground()->backgroundColor(), QColor(250, 240, 200)));
    EXPECT_TRUE(near(view.brightnessBar()->center(), {11, 434})) << "white";
    // The third segment edits the background: red turns the preview red.
    chooseSegment(ColorPickerView::BackgroundSegment);
    testsupport::tap(view.colorButton(3));
    EXPECT_TRUE(sameColour(p->viewBackground()->backgroundColor(), Qt::red));
    EXPECT_TRUE(sameColour(p->backgroundColor(), Qt::red));
    popover->dismissPopoverAnimated(false);

    // The background segment was selected and present when the popover closed. Showing the same
    // theme again must neither add a second one nor stay on it.
    show(5, Qt::black);
    EXPECT_EQ(segments().numberOfSegments(), 3);
    EXPECT_EQ(bkgCount(), 1);
    EXPECT_EQ(segments().selectedSegmentIndex(), 0) << "every showing starts on the first text colour";
    EXPECT_TRUE(near(view.brightnessBar()->center(), {311, 434})) << "black";
    popover->dismissPopoverAnimated(false);

    // A picture theme takes the segment away again. The preview is black behind the picture, even
    // though red was picked as the background in the first showing.
    show(2, Qt::black);
    EXPECT_EQ(segments().numberOfSegments(), 2);
    EXPECT_EQ(bkgCount(), 0);
    EXPECT_FALSE(p->ivTheme()->isHidden());
    EXPECT_EQ(p->ivTheme()->image().uprightBitmap(), Operations::getThemeForIndex(2).uprightBitmap());
    EXPECT_TRUE(sameColour(p->viewBackground()->backgroundColor(), Qt::black));

    // Done in a popover closes the popover; the delegate is not asked to.
    p->doneAction();
    EXPECT_FALSE(popover->isPopoverVisible());
    // The log has not been cleared since the test began, so it also shows that three showings, two
    // closings and the edits reported nothing. There is no "background" entry because theme 2 is
    // the current one.
    EXPECT_EQ(delegate.calls, QStringList({"text1", "text2", "refresh"}));
}

// ---------------------------------------------------------------------------------------------
// Done and Cancel

TEST_F(ColorPickerTest, DoneHandsBackTheKeptColoursAndCancelNothing)
{
    const struct {
        int theme;
        ui::BarButtonSystemItem button;
        QStringList calls;
    } cases[] = {
        // A picture theme's background is its picture, whatever black the preview shows.
        {3, ui::BarButtonSystemItem::Done, {"text1", "text2", "refresh", "dismiss"}},
        {5, ui::BarButtonSystemItem::Done, {"text1", "text2", "background", "refresh", "dismiss"}},
        {3, ui::BarButtonSystemItem::Cancel, {"dismiss"}},
        {5, ui::BarButtonSystemItem::Cancel, {"dismiss"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.theme << " " << c.calls.join(",").toStdString());
        // Assigning in place clears the log and keeps the address that pickers were given. It also
        // empties the dismiss callback, which is why the next line sets it again.
        delegate = RecordingDelegate();
        delegate.onDismiss = [this] { nav->dismissModalViewControllerAnimated(false); };
        ColorPickerView& view = present(c.theme, kOrange, Qt::darkGray, QColor(10, 20, 30));
        testsupport::tap(view.colorButton(3));
        // Replaces the red just chosen but keeps its brightness of 1, so the first text colour
        // ends as hue 0.5, saturation 0.5: (0.5, 1, 1).
        pressAt(&view, {160, 278.5});
        chooseSegment(ColorPickerView::Text2Segment);
        testsupport::tap(view.colorButton(2));
        tapBarItem(c.button);
        testsupport::processEvents();
        EXPECT_EQ(delegate.calls, c.calls);
        EXPECT_EQ(nav->modalViewController(), nullptr);
        // After Cancel the delegate's colours were never set, so there is nothing to compare; the
        // list of calls has already shown that.
        if (c.button == ui::BarButtonSystemItem::Done) {
            EXPECT_TRUE(sameColour(delegate.text1, QColor::fromRgbF(0.5f, 1, 1))) << "the last pick";
            EXPECT_TRUE(sameColour(delegate.text2, Qt::green));
            if (c.theme == 5) {
                // The background was not edited, and Done still hands it back as it was given.
                EXPECT_TRUE(sameColour(delegate.background, QColor(10, 20, 30)));
            }
        }
    }
}

TEST_F(ColorPickerTest, HexTextOfAColourIsLimitedAndTruncated)
{
    // Truncation shows in the third row: 0.5 * 255 = 127.5 gives 7F, where rounding would give 80.
    // The row with 12, AB and CD checks that whole 8-bit values do not drop by one on the way
    // through fractions.
    const struct {
        QColor colour;
        const char* hex;
    } cases[] = {
        {QColor::fromRgbF(0, 0, 0), "#000000"},
        {QColor::fromRgbF(1, 1, 1), "#FFFFFF"},
        {QColor::fromRgbF(1, 0.75f, 0.5f), "#FFBF7F"}, // 191.25 and 127.5 are truncated
        {QColor(0x12, 0xab, 0xcd), "#12ABCD"},
        {QColor::fromRgbF(1.5f, -0.25f, 0.5f), "#FF007F"}, // beyond 0 to 1, limited first
        {QColor::fromHsvF(0.5, 1, 1), "#00FFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorPickerView::hexStringFromColor(c.colour).toStdString(), c.hex);
}

// ---------------------------------------------------------------------------------------------
// What it draws

int count(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the inclusive
    // comparisons. The area has to lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

TEST_F(ColorPickerTest, ScreenshotShowsThePreviewMatrixAndBar)
{
    // The first text colour has brightness 140 / 255, about 0.549. The press at a third of the
    // matrix's width gives hue 1/3 and saturation 1 - 10 / 257, about 0.96, so the green is near
    // (5, 140, 5).
    ColorPickerView& view = present(5, QColor(20, 40, 140), QColor(90, 90, 90), QColor(250, 240, 200));
    pressAt(&view, {11 + 298.0 / 3, 160}); // a strong green
    testsupport::processEvents();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QDir::currentPath() + "/screenshot-color-picker.png");
    // The points sampled below are taken as pixels, which holds only when the picture has one
    // pixel to a point.
    ASSERT_EQ(shot.size(), QSize(320, 480));
    const QPoint origin = view.mapTo(window.get(), QPoint(0, 0));
    const auto at = [&](double x, double y) { return shot.pixelColor(origin + QPoint(int(x), int(y))); };

    // The matrix: red at the top left, cyan at the top middle, white along the bottom.
    EXPECT_GT(at(14, 152).red(), 230);
    // At (14, 152) the hue is about 3.6 degrees, so a little green is expected. The matrix is
    // drawn at full brightness although the current colour is much darker.
    EXPECT_LT(at(14, 152).green(), 60);
    EXPECT_LT(at(160, 155).red(), 40);
    EXPECT_GT(at(160, 155).blue(), 220);
    EXPECT_GT(at(60, 404).lightness(), 240);
    // The bar: white at its left end, black at its right, and in the middle the picked hue at
    // the brightness the first text colour had.
    EXPECT_GT(at(14, 420).lightness(), 220);
    EXPECT_LT(at(306, 420).lightness(), 30);
    const QColor picked = view.gradientView()->theColor();
    EXPECT_NEAR(picked.valueF(), QColor(20, 40, 140).valueF(), 1e-3);
    const QColor middle = at(160, 420);
    // A few steps are allowed because the sampled pixel need not fall exactly on the gradient's
    // middle stop.
    EXPECT_NEAR(middle.green(), picked.green(), 6);
    EXPECT_NEAR(middle.red(), picked.red(), 6);
    // The preview: the background colour behind the first sample text, now in the picked green.
    const QRect preview = QRect(view.viewBackground()->mapTo(window.get(), QPoint(0, 0)), view.viewBackground()->size());
    // The bounds single out the background (250, 240, 200): its red is above 240 and its blue
    // between 180 and 215, which plain white does not meet.
    EXPECT_GT(count(shot, preview, [](QColor c) { return c.red() > 240 && c.blue() > 180 && c.blue() < 215; }), 3000);
    EXPECT_GT(count(shot, preview, [](QColor c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; }), 20);
    // The toolbar with its title.
    EXPECT_GT(count(shot, QRect(origin + QPoint(110, 10), QSize(100, 24)), [](QColor c) { return c.lightness() > 240; }), 20);
}

} // namespace
