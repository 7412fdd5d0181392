/*
 * Puts the toolkit's controls through synthetic touches and direct setter calls, then checks their
 * state, the actions they send and the pixels they draw. Most tests hang a control in the
 * fixture's shown root view, count actions through handlers registered on it, and sample the
 * result of renderedImage at points chosen well away from edges. Animations are switched to
 * instant for the fixture's tests, so a change can be read on the next line. Expected coordinates
 * follow from the frames given in the test, so changing a frame means working out the touch and
 * sample points again.
 */
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "support/Touch.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using ui::RectMake;

namespace {

// Gives each test a fresh white root view of 320 x 480 and a way to count actions.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This setting is static and would outlast the test, so TearDown puts it back.
        ui::View::setAnimationsInstant(true);
        root = std::make_unique<ui::View>(RectMake(0, 0, 320, 480));
        root->setBackgroundColor(Qt::white);
        // Shown for real, because isVisible on a child also depends on its ancestors being shown.
        root->show();
        testsupport::processEvents();
    }
    void TearDown() override { ui::View::setAnimationsInstant(false); }

    // Counts the actions a control sends for the events.
    int* count(ui::Control* control, unsigned events)
    {
        // The count lives on the heap, so the returned pointer and the one the handler captured
        // stay valid when the vector grows and moves its elements.
        counters.push_back(std::make_unique<int>(0));
        int* counter = counters.back().get();
        control->addTarget(root.get(), [counter](ui::Control&) { ++*counter; }, events);
        return counter;
    }

    std::unique_ptr<ui::View> root;
    // Owns the counts for as long as the fixture lives; tests hold plain pointers into it.
    std::vector<std::unique_ptr<int>> counters;
};

// Ink is a pixel that is both fairly opaque and dark. Transparent pixels fail on alpha and white
// ones on grey, so white text does not count as ink.
bool isDark(QRgb p) { return qAlpha(p) > 128 && qGray(p) < 110; }

// The columns that hold ink, as [first, last]; {-1, -1} for none.
std::pair<int, int> inkColumns(const QImage& image)
{
    // -1 means no ink found yet; if it stays, the result is {-1, -1}.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (isDark(image.pixel(x, y))) {
                // Columns are scanned from left to right, so the first hit is kept while last
                // moves on with each further hit.
                if (first < 0)
                    first = x;
                last = x;
                // One dark pixel settles the column; this leaves the inner loop and goes on with
                // the next x.
                break;
            }
    return {first, last};
}

// Paints the left half in one colour and the rest in the other. The split is at w / 2 in whole
// numbers: 20 wide gives columns 0 to 9 and 10 to 19, and an odd width gives the extra column to
// the right. The same colour twice makes a plain picture.
QImage twoColours(int w, int h, QColor left, QColor right)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            image.setPixelColor(x, y, x < w / 2 ? left : right);
    return image;
}

// Allows less than 40 of difference per channel, for smoothing when a picture is scaled or turned.
// The alpha test keeps a transparent pixel from matching by its colour values alone.
bool closeTo(QColor a, QColor b) { return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40 && a.alpha() > 200; }

// --- Label ---------------------------------------------------------------------------------

TEST_F(ControlsTest, LabelDrawsItsTextWhereTheAlignmentPutsIt)
{
    // For a label 200 wide, nearLeft means the ink starts before column 10, and nearRight that it
    // ends after column 189.
    struct Case {
        ui::TextAlignment alignment;
        bool nearLeft, nearRight;
    };
    for (const Case c : {Case{ui::TextAlignment::Left, true, false}, Case{ui::TextAlignment::Center, false, false},
                         Case{ui::TextAlignment::Right, false, true}}) {
        auto* label = new ui::Label(RectMake(10, 10, 200, 30));
        root->addSubview(label);
        label->setBackgroundColor(Qt::white);
        label->setText("Lock for:");
        label->setTextAlignment(c.alignment);
        const auto [first, last] = inkColumns(label->renderedImage());
        // Has to stop the test here: with no ink, first is -1 and would pass as near the left
        // edge.
        ASSERT_GE(first, 0) << "no text drawn";
        EXPECT_EQ(first < 10, c.nearLeft);
        EXPECT_EQ(last > 189, c.nearRight);
        if (c.alignment == ui::TextAlignment::Center) {
            // The middle of 200 columns is 100; the 6 leaves room for glyphs that do not fill
            // their advance evenly on both sides.
            EXPECT_NEAR((first + last) / 2.0, 100, 6);
        }
        label->removeFromSuperview();
    }
}

TEST_F(ControlsTest, LabelWithoutTextOrWithClearColourDrawsNoInk)
{
    auto* label = new ui::Label(RectMake(0, 0, 100, 20));
    root->addSubview(label);
    EXPECT_EQ(inkColumns(label->renderedImage()).first, -1);
    // White text is drawn but never counts as dark, so the scan finds nothing, just as with no
    // text.
    label->setText("white");
    label->setTextColor(Qt::white);
    EXPECT_EQ(inkColumns(label->renderedImage()).first, -1);
}

TEST_F(ControlsTest, LabelSizeFollowsTheNumberOfLines)
{
    ui::Label label(RectMake(0, 0, 80, 20));
    label.setFont(ui::systemFontOfSize(14));
    label.setText("one two three four five six seven eight nine ten");
    // Measured while the label still has its default of one line, so this is the unit the later
    // heights are compared with.
    const double lineHeight = label.sizeThatFits(ui::Size(80, 1000)).height();
    EXPECT_GT(label.sizeThatFits(ui::Size(80, 1000)).width(), 80) << "one line does not wrap";

    label.setNumberOfLines(2);
    // Two lines may differ from twice one line by a point of rounding.
    EXPECT_NEAR(label.sizeThatFits(ui::Size(80, 1000)).height(), 2 * lineHeight, 1);
    EXPECT_LE(label.sizeThatFits(ui::Size(80, 1000)).width(), 80);

    // Zero lifts the limit, so the ten words take as many lines as a width of 80 needs, which is
    // more than three.
    label.setNumberOfLines(0);
    EXPECT_GT(label.sizeThatFits(ui::Size(80, 1000)).height(), 3 * lineHeight);
}

TEST_F(ControlsTest, SingleLineLabelKeepsItsInkInsideWhenTooLong)
{
    // The same text goes through both ways of fitting: cut at full size, and drawn in a smaller
    // font.
    for (bool shrink : {false, true}) {
        auto* label = new ui::Label(RectMake(0, 0, 60, 24));
        root->addSubview(label);
        label->setBackgroundColor(Qt::white);
        label->setAdjustsFontSizeToFitWidth(shrink);
        // The floor for the shrinking; it matters in the second round, where the adjustment is on.
        label->setMinimumFontSize(6);
        label->setText("Remember Last Password");
        const QImage image = label->renderedImage();
        // Without this check an empty picture would pass the next one, since its last ink column
        // is -1.
        EXPECT_GE(inkColumns(image).first, 0);
        // Cut with an ellipsis or drawn small, the text does not run to the edge and beyond.
        EXPECT_LT(inkColumns(image).second, 59);
        label->removeFromSuperview();
    }
}

// A text of several lines that its lines would not hold is drawn smaller before it is cut:
// an address and the reason beside it show to their ends.
TEST_F(ControlsTest, AMultiLineLabelShrinksBeforeItCuts)
{
    // Frame, font and line count are the same for both calls, so two pictures can differ only
    // through their text.
    const auto rendering = [this](const QString& text) {
        auto* label = new ui::Label(RectMake(0, 0, 240, 44));
        root->addSubview(label);
        label->setBackgroundColor(Qt::white);
        label->setFont(ui::systemFontOfSize(17));
        label->setNumberOfLines(2);
        label->setText(text);
        const QImage image = label->renderedImage();
        label->removeFromSuperview();
        return image;
    };
    // The two texts differ in their last two letters alone. If the label cut them before the end,
    // both pictures would be equal.
    EXPECT_NE(rendering(QStringLiteral("Could not connect to 127.0.0.1:8080: Connection refused")),
              rendering(QStringLiteral("Could not connect to 127.0.0.1:8080: Connection refusal")));
}

// --- Image view ----------------------------------------------------------------------------

TEST_F(ControlsTest, ImageViewDrawsAnOrientedImageUpright)
{
    // Stored sideways: its left half (red) is the top of the picture as seen.
    const graphics::Image image(twoColours(20, 10, Qt::red, Qt::blue), graphics::ImageOrientation::Right);
    // The view takes its size from the upright picture: 20 x 10 as stored becomes 10 x 20.
    auto* view = new ui::ImageView(image);
    root->addSubview(view);
    EXPECT_EQ(view->frame().size(), ui::Size(10, 20));
    QImage shot = view->renderedImage();
    // The colours meet at row 10, so rows 2 and 17 lie well inside their halves.
    EXPECT_TRUE(closeTo(shot.pixelColor(5, 2), Qt::red));
    EXPECT_TRUE(closeTo(shot.pixelColor(5, 17), Qt::blue));

    // Fitted into a square, the 10 x 20 picture becomes 20 x 40 in the middle.
    view->setFrame(RectMake(0, 0, 40, 40));
    view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    shot = view->renderedImage();
    // The scale is the smaller of 40 / 10 and 40 / 20, so 2. The picture covers columns 10 to 29,
    // which leaves columns 4 and 35 in the empty bands at the sides.
    EXPECT_EQ(qAlpha(shot.pixel(4, 20)), 0);
    EXPECT_TRUE(closeTo(shot.pixelColor(20, 4), Qt::red));
    EXPECT_TRUE(closeTo(shot.pixelColor(20, 36), Qt::blue));
    EXPECT_EQ(qAlpha(shot.pixel(35, 20)), 0);
}

TEST_F(ControlsTest, ARotatedViewDrawsItsPictureTurnedAboutItsCentre)
{
    auto* view = new ui::ImageView(graphics::Image(twoColours(20, 20, Qt::red, Qt::blue)));
    root->addSubview(view);
    // Half a turn of a square about its centre keeps it in place and swaps left and right: what
    // was drawn near (3, 10) now shows near (16, 10).
    view->setRotation(M_PI);
    QImage shot = view->renderedImage();
    EXPECT_TRUE(closeTo(shot.pixelColor(3, 10), Qt::blue));
    EXPECT_TRUE(closeTo(shot.pixelColor(16, 10), Qt::red));

    // Inside an animation the turn is recorded and reached at its end (instantly here).
    ui::View::animate(0.5, [view] { view->setRotation(0); });
    EXPECT_DOUBLE_EQ(view->rotation(), 0);
    shot = view->renderedImage();
    EXPECT_TRUE(closeTo(shot.pixelColor(3, 10), Qt::red));
}

TEST_F(ControlsTest, ImageViewShowsAnimationFramesOnlyWhileAnimating)
{
    auto* view = new ui::ImageView(RectMake(0, 0, 10, 10));
    root->addSubview(view);
    // The still picture is red and the frames are blue and green, so the colour at the centre
    // tells which one is drawn.
    view->setImage(graphics::Image(twoColours(10, 10, Qt::red, Qt::red)));
    view->setAnimationImages({graphics::Image(twoColours(10, 10, Qt::blue, Qt::blue)),
                              graphics::Image(twoColours(10, 10, Qt::green, Qt::green))});
    view->setAnimationDuration(0.8);
    EXPECT_FALSE(view->isAnimating());
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    // Taken right after the start, while the first frame is up.
    EXPECT_TRUE(closeTo(view->renderedImage().pixelColor(5, 5), Qt::blue));
    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
    // Stopping brings the still picture back, not the frame that was last shown.
    EXPECT_TRUE(closeTo(view->renderedImage().pixelColor(5, 5), Qt::red));
}

// --- Activity indicator and progress -------------------------------------------------------

TEST_F(ControlsTest, ActivityIndicatorShowsOnlyWhileAnimatingUnlessTold)
{
    auto* spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::WhiteLarge);
    root->addSubview(spinner);
    EXPECT_EQ(spinner->frame().size(), ui::Size(37, 37));
    EXPECT_TRUE(spinner->hidesWhenStopped());
    // Hidden from the start, since a new indicator is not animating and hides when stopped.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isVisible());
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());

    // Takes effect at once on an indicator that is already stopped, without a further start and
    // stop.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
}

TEST_F(ControlsTest, ProgressIsPinnedToZeroToOneAndFillsItsShare)
{
    ui::ProgressView bar;
    EXPECT_EQ(bar.frame().height(), 9);
    EXPECT_EQ(bar.progress(), 0.0f);
    // Pairs of the value given and the value kept. NaN has a case of its own because comparisons
    // with it are false, so a plain clamp can let it through; here it must become 0. The last case
    // checks that the upper end itself is kept.
    const std::pair<float, float> cases[] = {{0.3f, 0.3f}, {-0.5f, 0.0f}, {1.7f, 1.0f},
                                             {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.0f, 1.0f}};
    for (const auto& [given, kept] : cases) {
        bar.setProgress(given);
        EXPECT_EQ(bar.progress(), kept) << given;
    }

    // At 0.5 the filled part of a bar 200 wide ends at column 100; columns 50 and 150 are the
    // middles of the two halves, and row 4 is the middle of 9.
    auto* shown = new ui::ProgressView(RectMake(0, 0, 200, 9));
    root->addSubview(shown);
    shown->setProgress(0.5f);
    const QImage shot = shown->renderedImage();
    // The limit on red is needed because white and light greys have a high blue value too.
    const auto blue = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 120; };
    EXPECT_TRUE(blue(shot.pixel(50, 4)));
    EXPECT_FALSE(blue(shot.pixel(150, 4)));
}

// --- Button --------------------------------------------------------------------------------

TEST_F(ControlsTest, ButtonSendsTouchUpInsideOnlyForAReleaseInside)
{
    auto button = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    button->setFrame(RectMake(20, 20, 100, 37));
    button->setTitle("Done", ui::ControlStateNormal);
    // release() gives up the smart pointer's hold, so it does not delete the button while that is
    // a subview of root.
    ui::Button* b = button.release();
    root->addSubview(b);
    int* ups = count(b, ui::ControlEventTouchUpInside);
    int* downs = count(b, ui::ControlEventTouchDown);

    testsupport::tap(b);
    EXPECT_EQ(*ups, 1);
    EXPECT_EQ(*downs, 1);

    // Pressed, then dragged off and let go: no action, and the press shows only while inside.
    testsupport::press(b, QPoint(50, 18));
    EXPECT_TRUE(b->isHighlighted());
    // The button is 100 wide, so x = 150 is 50 points past its right edge.
    testsupport::move(b, QPoint(150, 18));
    EXPECT_FALSE(b->isHighlighted());
    testsupport::release(b, QPoint(150, 18));
    EXPECT_EQ(*ups, 1);

    b->setEnabled(false);
    // Sent to root, not to the button: (70, 38) in root is (50, 18) in the button, whose origin is
    // (20, 20). The count stays at 1 because a disabled button takes no touch.
    testsupport::tap(root.get(), QPoint(70, 38));
    EXPECT_EQ(*ups, 1);
}

TEST_F(ControlsTest, ButtonShowsTheTitleAndImageOfItsState)
{
    auto* b = new ui::Button(ui::ButtonType::Custom, RectMake(0, 0, 120, 40));
    root->addSubview(b);
    b->setTitle("Record", ui::ControlStateNormal);
    b->setTitle("Recording", ui::ControlStateHighlighted);
    EXPECT_EQ(b->titleLabel()->text(), "Record");
    // No title was set for the selected state, so the lookup answers the normal one.
    EXPECT_EQ(b->titleForState(ui::ControlStateSelected), "Record") << "falls back to normal";

    testsupport::press(b, QPoint(60, 20));
    // The highlighted title shows while the finger is down and goes with the release.
    EXPECT_EQ(b->titleLabel()->text(), "Recording");
    testsupport::release(b, QPoint(60, 20));
    EXPECT_EQ(b->titleLabel()->text(), "Record");

    // An image larger than the button is squeezed into it; the image view's mode fits it.
    const graphics::Image big(twoColours(80, 80, Qt::red, Qt::blue));
    b->setImage(big, ui::ControlStateNormal);
    // With no title the image stands alone in the middle of the button, which the sample points
    // below rely on.
    b->setTitle(QString(), ui::ControlStateNormal);
    // The 80 x 80 image fits the button's width of 120 but not its height of 40, so only the
    // height is cut down.
    EXPECT_EQ(b->imageView()->frame().size(), ui::Size(80, 40));
    b->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    const QImage shot = b->renderedImage();
    // Fitted into 80 x 40, the picture is 40 x 40 around the button's middle at x = 60: red in
    // columns 40 to 59, blue in 60 to 79.
    EXPECT_TRUE(closeTo(shot.pixelColor(50, 20), Qt::red));
    EXPECT_TRUE(closeTo(shot.pixelColor(70, 20), Qt::blue));
}

// --- Switch and slider ---------------------------------------------------------------------

TEST_F(ControlsTest, SwitchFlipsOnATapOrADragAndReportsOnlyThose)
{
    auto* sw = new ui::Switch(RectMake(100, 100, 10, 10));
    root->addSubview(sw);
    // The switch keeps its own size and takes just the position from the 10 x 10 frame it was
    // given.
    EXPECT_EQ(sw->frame().size(), ui::Size(94, 27));
    int* changes = count(sw, ui::ControlEventValueChanged);

    testsupport::tap(sw);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(*changes, 1);

    sw->setOn(false, true);
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(*changes, 1) << "setting it is no change by the user";

    // Dragged right and let go past the middle: on. Dragged back a little: stays on.
    testsupport::press(sw, QPoint(20, 13));
    testsupport::move(sw, QPoint(60, 13));
    testsupport::release(sw, QPoint(80, 13));
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(*changes, 2);
    // Ten points to the left end at 60, still right of the middle. The state does not change, so
    // no action is sent.
    testsupport::press(sw, QPoint(70, 13));
    testsupport::move(sw, QPoint(60, 13));
    testsupport::release(sw, QPoint(60, 13));
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(*changes, 2);
}

TEST_F(ControlsTest, SliderFollowsADraggedThumbWithinItsRange)
{
    auto* slider = new ui::Slider(RectMake(10, 100, 223, 40));
    root->addSubview(slider);
    // The height of 40 is not kept: a slider is 23 high whatever the frame says.
    EXPECT_EQ(slider->frame().height(), 23);
    slider->setMaximumValue(200);
    slider->setValue(100);
    int* changes = count(slider, ui::ControlEventValueChanged);

    // The thumb (23 wide) travels 200 points: one point is one unit.
    testsupport::press(slider, QPoint(111, 11));
    testsupport::move(slider, QPoint(161, 11));
    EXPECT_NEAR(slider->value(), 150, 0.5);
    // Far outside the slider, the drag still counts and the value is held at the maximum. The
    // release at the same point adds no action, so the count is one for each of the two moves.
    testsupport::move(slider, QPoint(400, 11));
    testsupport::release(slider, QPoint(400, 11));
    EXPECT_FLOAT_EQ(slider->value(), 200);
    EXPECT_EQ(*changes, 2);

    // A press on the bare track does not move the thumb.
    testsupport::tap(slider, QPoint(20, 11));
    EXPECT_FLOAT_EQ(slider->value(), 200);

    slider->setValue(-5);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    EXPECT_EQ(*changes, 2) << "setValue sends nothing";

    // From here the moves send nothing and the release sends a single action.
    slider->setContinuous(false);
    // The value is 0 now, so the thumb's centre is at 11.5. Going from 11 to 60 is 49 points,
    // hence 49 units.
    testsupport::press(slider, QPoint(11, 11));
    testsupport::move(slider, QPoint(40, 11));
    testsupport::move(slider, QPoint(60, 11));
    EXPECT_EQ(*changes, 2);
    testsupport::release(slider, QPoint(60, 11));
    EXPECT_EQ(*changes, 3);
    EXPECT_NEAR(slider->value(), 49, 0.5);
}

// --- Segmented control ---------------------------------------------------------------------

TEST_F(ControlsTest, SegmentTapChoosesItOnceAndDisabledSegmentsRefuse)
{
    // Four segments over 300 points are 75 wide each: x = 110 and x = 100 both fall in segment 1,
    // and x = 290 in segment 3.
    auto* seg = new ui::SegmentedControl(QStringList{"Date", "Name", "Type", "Custom"}, RectMake(0, 0, 300, 30));
    root->addSubview(seg);
    EXPECT_EQ(seg->selectedSegmentIndex(), ui::SegmentedControlNoSegment);
    QList<int> seen;
    // Notes the index as it is while the action runs, so the list holds both how often the action
    // came and what it saw.
    seg->addTarget(root.get(), [&seen](ui::Control& c) {
        seen << static_cast<ui::SegmentedControl&>(c).selectedSegmentIndex();
    }, ui::ControlEventValueChanged);

    testsupport::tap(seg, QPoint(110, 15));
    testsupport::tap(seg, QPoint(100, 15));
    EXPECT_EQ(seen, QList<int>{1}) << "the chosen segment again is no change";

    // Turns off segment 3 alone; the control still takes touches.
    seg->setEnabled(false, 3);
    testsupport::tap(seg, QPoint(290, 15));
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);

    seg->setSelectedSegmentIndex(0);
    EXPECT_EQ(seen.size(), 1) << "setting the index sends nothing";
    // Replaces the title and must leave the segment's other state as it is.
    seg->setTitle("Size", 3);
    EXPECT_EQ(seg->titleForSegmentAtIndex(3), "Size");
    EXPECT_FALSE(seg->isEnabledForSegmentAtIndex(3)) << "retitling keeps the segment disabled";
}

TEST_F(ControlsTest, InsertingAndRemovingSegmentsKeepsTheChosenOne)
{
    // One change to the control, with the titles and the chosen index expected after it.
    struct Step {
        const char* what;
        std::function<void(ui::SegmentedControl&)> run;
        QStringList titles;
        int selected;
    };
    ui::SegmentedControl seg(QStringList{"Text 1", "Text 2"});
    seg.setSelectedSegmentIndex(1);
    // Each step works on what the step before left, so their order matters. The choice stays with
    // the segment \"Text 2\", not with a number: inserting in front moves its index from 1 to 2,
    // and removing that one moves it back. An insert at 99 goes to the end, a removal at 7 does
    // nothing, and removing the chosen segment leaves -1, for none.
    const Step steps[] = {
        {"append", [](auto& s) { s.insertSegmentWithTitle("Bkg.", 2, false); }, {"Text 1", "Text 2", "Bkg."}, 1},
        {"before the chosen", [](auto& s) { s.insertSegmentWithTitle("X", 0, false); },
         {"X", "Text 1", "Text 2", "Bkg."}, 2},
        {"past the end", [](auto& s) { s.insertSegmentWithTitle("Y", 99, false); },
         {"X", "Text 1", "Text 2", "Bkg.", "Y"}, 2},
        {"after the chosen", [](auto& s) { s.removeSegmentAtIndex(4, false); }, {"X", "Text 1", "Text 2", "Bkg."}, 2},
        {"before the chosen", [](auto& s) { s.removeSegmentAtIndex(0, false); }, {"Text 1", "Text 2", "Bkg."}, 1},
        {"out of range", [](auto& s) { s.removeSegmentAtIndex(7, false); }, {"Text 1", "Text 2", "Bkg."}, 1},
        {"the chosen", [](auto& s) { s.removeSegmentAtIndex(1, false); }, {"Text 1", "Bkg."}, -1},
        {"all", [](auto& s) { s.removeAllSegments(); }, {}, -1},
    };
    for (const Step& step : steps) {
        step.run(seg);
        QStringList titles;
        for (int i = 0; i < seg.numberOfSegments(); ++i)
            titles << seg.titleForSegmentAtIndex(i);
        // The titles are read back through the control, so a wrong count shows up here as well.
        EXPECT_EQ(titles, step.titles) << step.what;
        EXPECT_EQ(seg.selectedSegmentIndex(), step.selected) << step.what;
    }
}

TEST_F(ControlsTest, MomentarySegmentReportsTheTapThenShowsNoneChosen)
{
    auto* seg = new ui::SegmentedControl(QStringList{"A", "B"}, RectMake(0, 0, 200, 30));
    root->addSubview(seg);
    seg->setMomentary(true);
    QList<int> seen;
    // The index has to be read inside the action, since the choice is gone once the tap is over.
    seg->addTarget(root.get(), [&seen](ui::Control& c) {
        seen << static_cast<ui::SegmentedControl&>(c).selectedSegmentIndex();
    }, ui::ControlEventValueChanged);
    testsupport::tap(seg, QPoint(150, 15));
    testsupport::tap(seg, QPoint(150, 15));
    // Two taps on the same segment give two actions, unlike in a control that keeps its choice.
    EXPECT_EQ(seen, (QList<int>{1, 1}));
    EXPECT_EQ(seg->selectedSegmentIndex(), ui::SegmentedControlNoSegment);
}

} // namespace

namespace {

// A button in a row tells its action where it was touched, in the table's coordinates, as a
// row's check button needs to find its row.
TEST(ControlTouch, TheActionLearnsWhereTheTouchWas)
{
    // Three nested views with different offsets in x and y, so a level left out or two axes
    // swapped would give another point.
    ui::View container(ui::Rect(0, 0, 300, 300));
    auto* inner = new ui::View(ui::Rect(50, 100, 200, 100));
    container.addSubview(inner);
    auto* control = new ui::Control(ui::Rect(10, 20, 40, 40));
    inner->addSubview(control);
    container.show();
    ui::Point seen;
    control->addTarget(nullptr, [&seen, &container](ui::Control& sender) {
        seen = sender.lastTouchLocationInView(&container);
    }, ui::ControlEventTouchUpInside);
    testsupport::press(control, QPoint(5, 6));
    testsupport::release(control, QPoint(5, 6));
    // Runs the action again with no new touch and overwrites seen, so the check below also shows
    // that the location outlives the touch.
    control->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(seen, ui::Point(50 + 10 + 5, 100 + 20 + 6));
}

} // namespace
