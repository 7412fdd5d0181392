// The font and colour screen pushed as its openers push it, with and without a delegate, and
// driven through its wheels and toolbar buttons; what it stores is read back from the settings.
#include "core/SettingsKeysPreview.h"
#include "preview/SelectFontViewController.h"

#include "app/Pixels.h"
#include "app/ScreenWindow.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "preview/SelectColorView.h"
#include "preview/UIColorIndex.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using Screen = SelectFontViewController;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// A snapshot of the four settings the screen writes, compared as a whole so that a change to any
// one of them is noticed.
struct Stored {
    QString name;
    int size, text, back;
    bool operator==(const Stored&) const = default;
};

Stored stored()
{
    // The values fill the struct by position: name, size, text colour, background colour.
    return {defaults().stringForKey(SettingsKeys::kFontNameKey), defaults().integerForKey(SettingsKeys::kFontSizeKey),
            defaults().integerForKey(SettingsKeys::kTextColorKey), defaults().integerForKey(SettingsKeys::kBackColorKey)};
}

// GoogleTest finds this by argument lookup, as it stands in the namespace of Stored, and prints
// readable values when a comparison fails.
void PrintTo(const Stored& s, std::ostream* os)
{
    *os << '"' << s.name.toStdString() << "\" " << s.size << " text " << s.text << " back " << s.back;
}

// Remembers what the settings were when it was told, to show that Done stored them first.
class RecordingDelegate : public SelectFontDelegate {
public:
    // One entry is added for each call, so comparing the whole list also checks how often the
    // delegate was told.
    QList<Stored> told;
    void reloadAttachment() override { told.append(stored()); }
};

// A delegate that is a QObject too, for the case where it is destroyed while the screen is still
// up and the screen's delegate() has to turn null.
class ObjectDelegate : public QObject, public RecordingDelegate {};

class SelectFontScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With animations instant, a push or pop is complete once the pending events have run, so
        // tests can look at the stack straight away.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
    }
    void TearDown() override
    {
        // The window goes first, and the events it leaves queued are run before the next test
        // starts. The animation switch is shared by all views, so it is put back last.
        window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // Settings a test wants shown must be written before this call, as the wheels take their rows
    // from them when the screen opens. A second call replaces the window and with it the earlier
    // screen.
    Screen& open(SelectFontDelegate* delegate = nullptr)
    {
        screentest::ScreenWindow stack = screentest::makeScreenWindow();
        window = std::move(stack.window);
        nav = stack.nav;
        auto* pushed = new Screen;
        // The delegate is set before the push, so it is in place by the time the screen appears.
        pushed->setDelegate(delegate);
        nav->pushViewController(pushed, true);
        testsupport::processEvents();
        screen = pushed;
        picker = screen->accuracyPicker();
        // ASSERT_NE cannot be used here, because it returns without a value and this function
        // returns a reference.
        EXPECT_NE(picker, nullptr);
        return *screen;
    }

    // The pointer is tested first because a popped screen may already be destroyed, which counts
    // as not shown.
    bool shown() const { return screen && nav->topViewController() == screen.data(); }
    int selected(int component) const { return picker->selectedRowInComponent(component); }
    // Keys act on the picker's current wheel, the font wheel at first. Left and Right change
    // wheels, Up and Down move one row, and Home and End go to the ends.
    void key(int qtKey) { testsupport::pressKey(picker, qtKey); }

    void tap(const ui::BarButtonItemRef& button)
    {
        button->trigger();
        testsupport::processEvents();
    }

    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    // Both are guarded pointers, since leaving the screen can destroy it along with its picker.
    QPointer<Screen> screen;
    QPointer<ui::PickerView> picker;
};

TEST_F(SelectFontScreenTest, TheWheelsHoldTheDesktopsFontsTheSizesAndThePalettes)
{
    open();
    // The desktop's families as its font database lists them, not sorted again; one made by two
    // foundries ("Nimbus Mono PS [urw]" and "[UKWN]" here) is one row under its bare name.
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family) && !families.contains(family.section(" [", 0, 0)))
            families.append(family.section(" [", 0, 0));
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(screen->fontNamePickerItems(), families);
    // Sizes run from 9 to 64, which makes 56 rows; row r holds size 9 + r, so row 3 is 12.
    QList<int> sizes;
    for (int s = 9; s <= 64; ++s)
        sizes.append(s);
    EXPECT_EQ(screen->fontSizePickerItems(), sizes);

    ASSERT_EQ(picker->numberOfComponents(), 4);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), families.size());
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 56);
    // Text colours start at index 1, so row r of that wheel is index r + 1 and 19 rows reach index
    // 19. Backgrounds start at index 0, where row and index are equal, which takes 20 rows.
    EXPECT_EQ(picker->numberOfRowsInComponent(2), 19);
    EXPECT_EQ(picker->numberOfRowsInComponent(3), 20);

    // Each row in sight shows its own view: the font's name, the size, the palette's colour.
    const auto label = [&](int row, int c) { return qobject_cast<ui::Label*>(picker->viewForRow(row, c)); };
    const auto swatch = [&](int row, int c) { return qobject_cast<SelectColorView*>(picker->viewForRow(row, c)); };
    // A row out of sight has no view, so the rows checked here are the selected ones and their
    // neighbours: 12 points is row 3 and the default background is row 11.
    const int fontRow = selected(0);
    ASSERT_NE(label(fontRow, 0), nullptr);
    EXPECT_EQ(label(fontRow, 0)->text(), families.at(fontRow));
    ASSERT_NE(label(3, 1), nullptr);
    EXPECT_EQ(label(3, 1)->text(), "12");
    EXPECT_EQ(label(4, 1)->text(), "13");
    // Each tuple is row, wheel and expected index: row 1 of the text wheel is index 2, while row
    // 10 of the background wheel is index 10.
    for (auto [row, c, index] : {std::tuple{0, 2, 1}, {1, 2, 2}, {10, 3, 10}, {11, 3, 11}, {12, 3, 12}}) {
        ASSERT_NE(swatch(row, c), nullptr) << row << " in " << c;
        EXPECT_EQ(swatch(row, c)->colorIndex(), index) << row << " in " << c;
    }
    // The far ends of the colour wheels.
    picker->selectRow(18, 2, false);
    // Row 0 is brought into sight and then left behind by the jump to row 19, after which the
    // picker should have no view for it; -1 stands for that.
    picker->selectRow(0, 3, false);
    picker->selectRow(19, 3, false);
    EXPECT_EQ(swatch(18, 2)->colorIndex(), 19);
    EXPECT_EQ(swatch(0, 3) ? swatch(0, 3)->colorIndex() : -1, -1) << "row 0 is out of sight now";
    EXPECT_EQ(swatch(19, 3)->colorIndex(), 19);
}

TEST_F(SelectFontScreenTest, NarrowColourWheelsOnAPhoneUprightAndWideOnItsSide)
{
    open();
    picker->selectRow(5, 1, false);
    const auto widths = [&] {
        QList<double> w;
        for (int c = 0; c < 4; ++c)
            w.append(*screen->pickerViewWidthForComponent(*picker, c));
        return w;
    };
    // Upright, the wheels take 200 + 3 * 32 = 296 of the 320 pixels. On its side the window is 480
    // wide, which leaves room for 200 + 3 * 72 = 416.
    EXPECT_EQ(widths(), (QList<double>{200, 32, 32, 32}));
    // A row's view is narrower than its wheel: 26 in 32 here, and 64 in 72 after the turn.
    EXPECT_EQ(picker->viewForRow(5, 1)->frame().width(), 26);
    // On its side the phone keeps the wheels whole; the sample then has less height than the
    // largest size's line.
    EXPECT_GT(screen->sampleLabel()->frame().height(), 85) << "room for the largest size, 64 points";
    ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeLeft));
    testsupport::processEvents();
    EXPECT_EQ(widths(), (QList<double>{200, 72, 72, 72}));
    EXPECT_EQ(picker->viewForRow(5, 1)->frame().width(), 64);
    EXPECT_EQ(selected(1), 5) << "turning keeps the choice";
    // After the turn there is less height, so neither the picker nor the sample may run out of the
    // screen's view.
    const QRectF content = screen->view()->rect();
    EXPECT_TRUE(content.contains(picker->frame()));
    EXPECT_TRUE(content.contains(screen->sampleLabel()->frame()));
}

TEST_F(SelectFontScreenTest, TheDefaultsShowCourierAtTwelveBlackOnWhite)
{
    open();
    EXPECT_EQ(screen->m_labelTitle()->text(), "Select Font");
    ui::Label* sample = screen->sampleLabel();
    EXPECT_EQ(sample->text(), "Sample Text");
    // Points become pixels at 4 to 3, with the fraction dropped: 12 gives 16, 13 gives 17 and 64
    // gives 85.
    EXPECT_EQ(sample->font().pixelSize(), 16) << "12 points, as the editors and the previewer show them";
    EXPECT_EQ(sample->textColor(), UIColor_Index::getColorForIndex(1));
    EXPECT_EQ(sample->backgroundColor(), UIColor_Index::getColorForIndex(11));
    // Size 12 is row 12 - 9 = 3, text index 1 is row 0, and background index 11 is row 11.
    EXPECT_EQ(selected(1), 3);
    EXPECT_EQ(selected(2), 0);
    EXPECT_EQ(selected(3), 11);
    // No family here need be called Courier: the wheel stands on the one the desktop draws
    // for that name, and the sample is drawn in it.
    const int row = selected(0);
    ASSERT_GE(row, 0);
    const QString shown = screen->fontNamePickerItems().at(row);
    EXPECT_EQ(shown, QFontInfo(QFont("Courier")).family().section(" [", 0, 0));
    EXPECT_EQ(QFontInfo(sample->font()).family().section(" [", 0, 0), shown);
}

TEST(SelectFontRows, AStoredNameFindsTheRowThatShowsIt)
{
    const QStringList names{"Alpha", "Courier", "beta", "Courier", "Gamma"};
    // Names are matched without regard to case, and -1 means that no row fits.
    EXPECT_EQ(fontRowForName(names, "Courier"), 3) << "the last of equal names";
    EXPECT_EQ(fontRowForName(names, "COURIER"), 3);
    EXPECT_EQ(fontRowForName(names, "Beta"), 2);
    EXPECT_EQ(fontRowForName({}, "Courier"), -1);

    // A name no family has shows the family drawn in its place, when the wheel lists that one.
    const QStringList desktop = desktopFontNames();
    const QString missing = "No Such Family Here";
    const QString drawn = QFontInfo(QFont(missing)).family().section(" [", 0, 0);
    ASSERT_TRUE(desktop.contains(drawn)) << drawn.toStdString();
    // value() gives an empty name for row -1, so a failed lookup shows as a mismatch and not as a
    // read outside the list.
    EXPECT_EQ(desktop.value(fontRowForName(desktop, missing)), drawn);
    // The family drawn in its place is not in this list either, so there is no row to fall back
    // on.
    EXPECT_EQ(fontRowForName({"Alpha", "Gamma"}, missing), -1);

    // Only a bracketed part at the very end counts as a foundry; one in the middle belongs to the
    // name and stays.
    for (auto [family, bare] : {std::pair{"Nimbus Mono PS [urw]", "Nimbus Mono PS"}, {"D050000L [URW ]", "D050000L"},
                                {"DejaVu Sans", "DejaVu Sans"}, {"Odd [Name] Sans", "Odd [Name] Sans"}})
        EXPECT_EQ(familyWithoutFoundry(family), bare);
}

TEST_F(SelectFontScreenTest, TheSampleFollowsEachWheelAtOnceAndNothingIsStoredYet)
{
    defaults().setString("DejaVu Sans", SettingsKeys::kFontNameKey);
    // The snapshot is taken after the font name is written, so a difference at the end could only
    // come from moving the wheels.
    const Stored before = stored();
    open();
    ui::Label* sample = screen->sampleLabel();
    const QStringList& names = screen->fontNamePickerItems();
    ASSERT_GE(names.size(), 2);

    key(Qt::Key_Home);
    EXPECT_EQ(sample->font().family(), names.at(0));
    EXPECT_EQ(sample->font().pixelSize(), 16);
    key(Qt::Key_Down);
    EXPECT_EQ(sample->font().family(), names.at(1));

    // The size wheel goes from row 3 to row 4, 13 points and so 17 pixels, and the font chosen
    // before has to stay.
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(sample->font().pixelSize(), 17);
    EXPECT_EQ(sample->font().family(), names.at(1));
    // The last row is 55, size 64, drawn at 85 pixels.
    key(Qt::Key_End);
    EXPECT_EQ(sample->font().pixelSize(), 85);

    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(sample->textColor(), UIColor_Index::getColorForIndex(2));

    // The background wheel starts on row 11, so one step up is row 10 and index 10.
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    EXPECT_EQ(sample->backgroundColor(), UIColor_Index::getColorForIndex(10));

    // A click on the row under the middle of the text colour wheel.
    const QRect textWheel = QRect(picker->viewForRow(1, 2)->mapTo(picker, QPoint(0, 0)), picker->viewForRow(1, 2)->size());
    // The rectangle is that of the selected row 1. A tap 44 pixels below its middle lands on row
    // 2, which is colour index 3.
    testsupport::tap(picker, textWheel.center() + QPoint(0, 44));
    EXPECT_EQ(selected(2), 2);
    EXPECT_EQ(sample->textColor(), UIColor_Index::getColorForIndex(3));

    EXPECT_EQ(stored(), before);
}

TEST_F(SelectFontScreenTest, DoneStoresTheFourWheelsAndThenTellsTheDelegate)
{
    struct Case {
        int fontRow, sizeRow, textRow, backRow;
        int size, text, back;
    };
    // The cases take the first rows, the far ends and a middle choice. Rows 55, 18 and 19 store
    // size 9 + 55 = 64, text index 18 + 1 = 19 and background 19. A font row of -1 means the last
    // font, whose row depends on the desktop.
    for (const Case& c : {Case{0, 0, 0, 0, 9, 1, 0}, Case{1, 55, 18, 19, 64, 19, 19}, Case{-1, 3, 8, 11, 12, 9, 11}}) {
        SCOPED_TRACE(c.sizeRow);
        RecordingDelegate delegate;
        open(&delegate);
        const int fontRow = c.fontRow < 0 ? int(screen->fontNamePickerItems().size()) - 1 : c.fontRow;
        for (auto [row, component] : {std::pair{fontRow, 0}, {c.sizeRow, 1}, {c.textRow, 2}, {c.backRow, 3}})
            picker->selectRow(row, component, false);
        const Stored expected{screen->fontNamePickerItems().at(fontRow), c.size, c.text, c.back};
        tap(screen->doneButton());
        EXPECT_EQ(stored(), expected);
        // The delegate reads the settings as it is told, so one entry equal to the new values
        // shows both that it was told once and that storing came first.
        EXPECT_EQ(delegate.told, QList<Stored>{expected});
        EXPECT_FALSE(shown());
        // The window is closed before the delegate, which lives for this pass of the loop only,
        // goes out of scope.
        window.reset();
    }
}

TEST_F(SelectFontScreenTest, DoneWithoutADelegateOrWithOneThatWentStillStoresAndLeaves)
{
    open();
    // Row 20 of the size wheel is 9 + 20 = 29.
    picker->selectRow(20, 1, false);
    tap(screen->doneButton());
    EXPECT_EQ(stored().size, 29);
    EXPECT_FALSE(shown());

    auto gone = std::make_unique<ObjectDelegate>();
    open(gone.get());
    // The delegate is destroyed while the screen still shows, so Done has to store and leave with
    // no one to tell.
    gone.reset();
    EXPECT_EQ(screen->delegate(), nullptr);
    picker->selectRow(6, 2, false);
    tap(screen->doneButton());
    EXPECT_EQ(stored().text, 7);
    EXPECT_FALSE(shown());
}

TEST_F(SelectFontScreenTest, BackStoresNothingAndTellsNoOne)
{
    const Stored before = stored();
    RecordingDelegate delegate;
    open(&delegate);
    // The font, size and background wheels are all moved before leaving, so a Back that stored any
    // of them would change the snapshot.
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_End);
    picker->selectRow(5, 3, false);
    tap(screen->backButton());
    EXPECT_FALSE(shown());
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(delegate.told.isEmpty());
}

TEST_F(SelectFontScreenTest, StoredValuesOutsideTheWheelsSelectTheNearestOrFirstRow)
{
    struct Case {
        int size, text, back;
        int sizeRow, textRow, backRow;
        int samplePixels;
    };
    // A size outside the wheel goes to the nearest end: 100 to row 55, 3 and -7 to row 0. A colour
    // outside its palette goes to the first row, even from above: text 20 and background 20 both
    // give row 0. The 19s in the last case are still in range and keep the last rows, 18 and 19.
    for (const Case& c : {Case{100, 0, 20, 55, 0, 0, 85}, Case{3, 20, -1, 0, 0, 0, 12}, Case{-7, 19, 19, 0, 18, 19, 12}}) {
        SCOPED_TRACE(c.size);
        defaults().setInteger(c.size, SettingsKeys::kFontSizeKey);
        defaults().setInteger(c.text, SettingsKeys::kTextColorKey);
        defaults().setInteger(c.back, SettingsKeys::kBackColorKey);
        open();
        EXPECT_EQ(selected(1), c.sizeRow);
        EXPECT_EQ(selected(2), c.textRow);
        EXPECT_EQ(selected(3), c.backRow);
        // The sample shows what the wheels show, so Done stores what was seen.
        EXPECT_EQ(screen->sampleLabel()->font().pixelSize(), c.samplePixels);
        EXPECT_EQ(screen->sampleLabel()->textColor(), UIColor_Index::getColorForIndex(c.textRow + 1));
        tap(screen->doneButton());
        // Done writes back what the wheels show, so a stored size of 100 becomes 64 and a text
        // colour of 0 becomes 1.
        EXPECT_EQ(stored().size, 9 + c.sizeRow);
        EXPECT_EQ(stored().text, c.textRow + 1);
        EXPECT_EQ(stored().back, c.backRow);
        window.reset();
    }
}

TEST(SelectColorViewTest, ASwatchFillsAllButAStripOnItsLeft)
{
    // This is the width a row's view has on the narrow upright wheels.
    SelectColorView swatch(ui::RectMake(0, 0, 26, 32));
    EXPECT_EQ(swatch.autoresizingMask(), unsigned(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight));
    for (int index : {9, 12, 0}) {
        SCOPED_TRACE(index);
        swatch.setColorIndex(index);
        // The format keeps alpha, without which the clear strip could not be told from a painted
        // one.
        const QImage image = swatch.renderedImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(26, 32));
        const QColor colour = UIColor_Index::getColorForIndex(index);
        // Columns 4 to 25 are filled, checked at two opposite corners; column 3 is the last one of
        // the clear strip.
        EXPECT_EQ(image.pixelColor(4, 0), colour);
        EXPECT_EQ(image.pixelColor(25, 31), colour);
        EXPECT_EQ(image.pixelColor(3, 16).alpha(), 0) << "the strip stays clear";
    }
}

TEST_F(SelectFontScreenTest, ScreenshotShowsTheWheelsAndTheSample)
{
    // At 24 points the sample is drawn 32 pixels high, which gives the colour counts below enough
    // text to work on.
    defaults().setInteger(24, SettingsKeys::kFontSizeKey);
    defaults().setInteger(9, SettingsKeys::kTextColorKey);
    open();
    testsupport::processEvents();
    // The conversion makes every pixel opaque, so that it can be compared exactly with a qRgb
    // value.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The saved picture is for looking at; no check depends on whether it could be written.
    shot.save(QDir::currentPath() + "/screenshot-select-font.png");
    ASSERT_EQ(shot.size(), QSize(320, 480));
    // The picture covers the whole window, so a view's rectangle has to be mapped into window
    // coordinates first.
    const auto inWindow = [&](QWidget* v) { return QRect(v->mapTo(window.get(), QPoint(0, 0)), v->size()); };
    const auto count = [&](QWidget* v, QRgb colour) {
        return pixeltest::pixelsIn(shot, inWindow(v), [colour](QRgb c) { return c == colour; });
    };
    // Red sample text on white; blue and yellow swatches next to the selected colours.
    EXPECT_GT(count(screen->sampleLabel(), qRgb(255, 255, 255)), 1000);
    // Smoothed letter edges blend with the background, so the text is counted by a range of reds
    // and not by one exact colour.
    EXPECT_GT(pixeltest::pixelsIn(shot, inWindow(screen->sampleLabel()),
                                  [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }),
              50);
    // The background wheel stands on row 11, which leaves its neighbours, rows 10 and 12, in sight
    // above and below.
    EXPECT_GT(count(picker, qRgb(255, 255, 0)), 200) << "yellow, next to white on the background wheel";
    EXPECT_GT(count(picker, qRgb(0, 0, 153)), 200) << "index 12, below white";
    // The size wheel and the font wheel draw their row texts.
    EXPECT_GT(pixeltest::pixelsIn(shot, inWindow(picker->viewForRow(selected(1), 1)),
                                  [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 300; }),
              10);
    EXPECT_GT(pixeltest::pixelsIn(shot, inWindow(picker->viewForRow(selected(0), 0)),
                                  [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 300; }),
              30);
}

} // namespace
