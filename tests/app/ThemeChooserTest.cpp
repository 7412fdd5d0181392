// The theme chooser end to end: its rows and check marks, the colour picker it opens for a row,
// the eight settings it writes on Done and leaves on Cancel, and how it looks.
#include "ScreenWindow.h"
#include "app/SelectThemeViewController.h"

#include "app/UIImageOperations.h"
#include "core/CDeviceSupport.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/UserDefaults.h"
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

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ui::indexPathForRow;
using Section = SelectThemeViewController::Section;
// The section values go straight into indexPathForRow, so they are also the table's section
// numbers.
constexpr Section Local = SelectThemeViewController::LocalSection;
constexpr Section Network = SelectThemeViewController::NetworkSection;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Both sides of an image comparison go through uprightBitmap, so that plain QImage equality can
// decide.
QImage named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)).uprightBitmap(); }

// The first four keys belong to the local family and the last four to the network one, in the same
// order: index, first text, second text, background.
const QStringList& themeKeys()
{
    using namespace SettingsKeys;
    static const QStringList keys{CurrentThemeKey,       CustomText1Color,       CustomText2Color,
                                  CustomBackgroundColor, CurrentGoogleThemeKey,  CustomGoogleText1Color,
                                  CustomGoogleText2Color, CustomGoogleBackgroundColor};
    return keys;
}

// What the settings hold under the eight keys, and whether each is written or only registered.
QVariantList themeSettings()
{
    QVariantList values;
    // Two entries per key, sixteen in all. The second one reveals a write even when the written
    // value equals the registered default.
    for (const QString& key : themeKeys())
        values << defaults().objectForKey(key) << defaults().hasPersistentValue(key);
    return values;
}

bool sameColour(const QColor& a, const QColor& b)
{
    // One 8-bit step is 1/255, about 0.0039, so a tolerance of 0.002 forgives float rounding but
    // still tells neighbouring colour values apart. Alpha is not compared.
    return std::abs(a.redF() - b.redF()) < 2e-3 && std::abs(a.greenF() - b.greenF()) < 2e-3
        && std::abs(a.blueF() - b.blueF()) < 2e-3;
}

// Tests call open() first, because the helpers for cells, taps and pickers all use the window, nav
// or chooser that it sets.
class ThemeChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reads fall back on the registered values where nothing has been written, which is where
        // the checked row 5 and the black, grey and white colours come from.
        RegisteredSettings::registerDefaults();
        ui::View::setAnimationsInstant(true);
    }

    void TearDown() override
    {
        // The window goes while the test's idiom is still in force, and queued events run before
        // the idiom and the animation flag are put back.
        window.reset();
        testsupport::processEvents();
        setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified);
        ui::View::setAnimationsInstant(false);
    }

    // The chooser opened over a root screen and one screen above it.
    SelectThemeViewController& open()
    {
        screentest::ScreenWindow stack = screentest::makeScreenWindow();
        // Assigning the new window destroys the one before it, so a test may call open()
        // repeatedly, as the stored index test does in its loop.
        window = std::move(stack.window);
        root = stack.root;
        nav = stack.nav;
        // This extra screen makes the two ways out distinguishable: Cancel ends on it, while Done
        // goes past it to the root.
        middle = new ui::ViewController;
        nav->pushViewController(middle, false);
        ThemeButtonPressed(*nav);
        testsupport::processEvents();
        chooser = dynamic_cast<SelectThemeViewController*>(nav->topViewController());
        EXPECT_NE(chooser, nullptr);
        return *chooser;
    }

    SelectThemeTableViewCell& cell(Section section, int row)
    {
        ui::TableView& table = *chooser->tableView();
        // The row is scrolled into view before its cell is fetched, so that later taps land on it.
        // Since each call scrolls, a position taken from an earlier cell may no longer hold.
        table.scrollToRowAtIndexPath(indexPathForRow(row, section), ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents(1);
        auto* c = dynamic_cast<SelectThemeTableViewCell*>(table.cellForRowAtIndexPath(indexPathForRow(row, section)));
        EXPECT_NE(c, nullptr) << "row " << row << " of section " << section;
        return *c;
    }

    // Reads the marks from the pixels of the check images. A row that shows neither of the two
    // known images is reported as a failure, and the table is left scrolled to the last row.
    QList<int> checkedRows(Section section)
    {
        QList<int> rows;
        for (int row = 0; row < 11; ++row)
            if (cell(section, row).checkButton()->imageForState(ui::ControlStateNormal).uprightBitmap() == named("checked"))
                rows << row;
            else
                EXPECT_EQ(cell(section, row).checkButton()->imageForState(ui::ControlStateNormal).uprightBitmap(),
                          named("unchecked"));
        return rows;
    }

    // A tap where a person's would land: on the window, over whatever is in front there.
    void tapInWindow(QWidget* widget, QPoint at) { testsupport::tap(window.get(), widget->mapTo(window.get(), at)); }

    void tapCheck(Section section, int row)
    {
        ui::Button* check = cell(section, row).checkButton();
        tapInWindow(check, check->rect().center());
    }

    // A tap on the row's texts, away from its check box.
    void tapRow(Section section, int row)
    {
        // 22 is half of the 44 point row height; 120 is far enough left to miss the check box at
        // the right end.
        tapInWindow(&cell(section, row), QPoint(120, 22));
        testsupport::processEvents();
    }

    // Null when nothing is presented over the chooser, which is also the result on the tablet,
    // where the picker opens in a popover.
    ColorPickerViewController* modalPicker()
    {
        return qobject_cast<ColorPickerViewController*>(nav->modalViewController());
    }

    void tapBarItem(ui::Toolbar* toolbar, ui::BarButtonSystemItem item)
    {
        for (auto* button : toolbar->findChildren<ui::BarButtonView*>())
            if (button->item()->systemItem() == item) {
                testsupport::tap(button);
                testsupport::processEvents();
                // Returns right after the tap, because that tap may close the screen that owns the
                // buttons still in the list.
                return;
            }
        ADD_FAILURE() << "no such item on the bar";
    }

    // In the picker: the fixed colour `index` for the segment `segment`, then Done.
    void pickFixedColour(ColorPickerViewController& picker, int segment, int index)
    {
        // The index is set from code and toggleTextBackground is called explicitly, so that the
        // colour tapped next goes to the chosen segment. Among the fixed colours 1 is blue, 2
        // green and 3 red. The callers finish with Done themselves; until then the chooser keeps
        // its old colours.
        picker.mTextBackgroundSegmentedControl()->setSelectedSegmentIndex(segment);
        picker.toggleTextBackground();
        testsupport::tap(picker.pickerView()->colorButton(index));
    }

    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    ui::ViewController* root = nullptr;
    ui::ViewController* middle = nullptr;
    // Becomes null by itself if the chooser is deleted, which can happen once Done or Cancel has
    // taken it off the stack.
    QPointer<SelectThemeViewController> chooser;
};

TEST_F(ThemeChooserTest, WithTheDefaultsRowFiveOfBothSectionsIsCheckedAndWhite)
{
    SelectThemeViewController& screen = open();
    EXPECT_EQ(screen.lbTitle()->text(), "Theme");
    ui::TableView& table = *screen.tableView();
    ASSERT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(screen.tableViewTitleForHeaderInSection(table, Local), "Local");
    EXPECT_EQ(screen.tableViewTitleForHeaderInSection(table, Network), "Network");
    for (Section section : {Local, Network}) {
        SCOPED_TRACE(section);
        ASSERT_EQ(table.numberOfRowsInSection(section), 11);
        EXPECT_EQ(checkedRows(section), QList<int>{5});
        for (int row = 0; row < 11; ++row) {
            SCOPED_TRACE(row);
            SelectThemeTableViewCell& c = cell(section, row);
            EXPECT_EQ(table.rectForRowAtIndexPath(indexPathForRow(row, section)).height(), 44);
            // Row 5 is the one row with a plain background colour, hence its different icon; the
            // other ten rows are picture themes.
            EXPECT_EQ(c.ivDocTypeImg()->image().uprightBitmap(), named(row == 5 ? "color-fill" : "format-text-color"));
            EXPECT_TRUE(sameColour(c.labelText1()->textColor(), Qt::black));
            EXPECT_TRUE(sameColour(c.labelText2()->textColor(), QColor::fromRgbF(0.2f, 0.2f, 0.2f)));
            const QImage background = c.ivBackground()->image().uprightBitmap();
            if (row == 5) {
                // The colour row's background is a single pixel in the chosen colour, so checking
                // that pixel checks all of it.
                ASSERT_EQ(background.size(), QSize(1, 1));
                EXPECT_EQ(background.pixelColor(0, 0), QColor(Qt::white));
            } else {
                EXPECT_EQ(background, Operations::getThemeForIndex(row).uprightBitmap());
            }
        }
    }
}

TEST_F(ThemeChooserTest, AStoredIndexOutsideTheTableChecksNoRowUntilOneIsPicked)
{
    // One below the first row, one past the last row, 10, and one far outside.
    for (int stored : {-1, 11, 40}) {
        SCOPED_TRACE(stored);
        // Written before open(), because the chooser takes its marks from the settings when it
        // opens.
        defaults().setInteger(stored, SettingsKeys::CurrentGoogleThemeKey);
        open();
        EXPECT_EQ(checkedRows(Network), QList<int>());
        EXPECT_EQ(checkedRows(Local), QList<int>{5});
        tapCheck(Network, 3);
        EXPECT_EQ(checkedRows(Network), QList<int>{3});
        // The pick replaces the unusable index in the chooser's working copy; nothing has been
        // saved at this point.
        EXPECT_EQ(chooser->themeG(), 3);
    }
}

TEST_F(ThemeChooserTest, DoneWritesTheEightKeysAndGoesBackToTheRoot)
{
    open();
    tapCheck(Local, 7);
    EXPECT_EQ(checkedRows(Local), QList<int>{7});
    EXPECT_EQ(checkedRows(Network), QList<int>{5}) << "each section has its own mark";
    EXPECT_EQ(chooser->theme(), 7);

    tapBarItem(chooser->m_topToolBar(), ui::BarButtonSystemItem::Done);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::CurrentThemeKey), 7);
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::CurrentGoogleThemeKey), 5);
    // Just one index was changed, yet Done writes the whole set, so values that came from the
    // registered defaults become persistent too.
    for (const QString& key : themeKeys())
        EXPECT_TRUE(defaults().hasPersistentValue(key)) << key.toStdString();

    // On disk, each colour is three numbers; the unchanged ones are the registered defaults.
    QFile file(defaults().filePath());
    // The file is read without any wait or explicit save here, so Done itself must have brought it
    // up to date.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value(SettingsKeys::CurrentThemeKey).toInt(), 7);
    const struct {
        const QString& key;
        double r, g, b;
    } colours[] = {
        {SettingsKeys::CustomText1Color, 0, 0, 0},       {SettingsKeys::CustomText2Color, 0.2, 0.2, 0.2},
        {SettingsKeys::CustomBackgroundColor, 1, 1, 1},  {SettingsKeys::CustomGoogleText1Color, 0, 0, 0},
        {SettingsKeys::CustomGoogleText2Color, 0.2, 0.2, 0.2}, {SettingsKeys::CustomGoogleBackgroundColor, 1, 1, 1},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.key.toStdString());
        const QVariantList value = defaults().objectForKey(c.key).toList();
        ASSERT_EQ(value.size(), 3);
        // Guards the element type as well as the value: a list of strings could convert to the
        // same numbers and still be the wrong format.
        for (const QVariant& v : value)
            EXPECT_TRUE(v.typeId() == QMetaType::Float || v.typeId() == QMetaType::Double) << v.typeName();
        const QJsonArray array = stored.value(c.key).toArray();
        ASSERT_EQ(array.size(), 3);
        // The tolerance allows for single precision, in which 0.2 becomes about 0.200000003.
        EXPECT_NEAR(array[0].toDouble(), c.r, 1e-3);
        EXPECT_NEAR(array[1].toDouble(), c.g, 1e-3);
        EXPECT_NEAR(array[2].toDouble(), c.b, 1e-3);
    }
}

TEST_F(ThemeChooserTest, CancelAfterChangesLeavesTheEightKeysAndGoesBackOneScreen)
{
    // Written values as well as registered ones stay.
    defaults().setInteger(2, SettingsKeys::CurrentThemeKey);
    defaults().setObject(UIColor_HSVAdditions::getArray(QColor(10, 200, 30)), SettingsKeys::CustomGoogleText2Color);
    // Taken before the chooser opens, so a write made merely by opening it would show up in the
    // comparison as well.
    const QVariantList before = themeSettings();
    open();
    EXPECT_EQ(checkedRows(Local), QList<int>{2});
    tapCheck(Local, 9);
    tapCheck(Network, 0);
    tapRow(Network, 5);
    ColorPickerViewController* picker = modalPicker();
    ASSERT_NE(picker, nullptr);
    pickFixedColour(*picker, ColorPickerView::BackgroundSegment, 1);
    picker->doneAction();
    testsupport::processEvents();
    // Proves that a changed colour really reached the chooser; otherwise the unchanged settings
    // after Cancel would prove nothing.
    EXPECT_TRUE(sameColour(chooser->backgroundColor(Network), Qt::blue));

    tapBarItem(chooser->m_topToolBar(), ui::BarButtonSystemItem::Cancel);
    EXPECT_EQ(nav->topViewController(), middle);
    EXPECT_EQ(themeSettings(), before);
}

TEST_F(ThemeChooserTest, PickedColoursLandInTheFamilyOfTheTappedRowOnly)
{
    open();
    tapRow(Local, 2);
    ColorPickerViewController* picker = modalPicker();
    ASSERT_NE(picker, nullptr) << "the phone presents the picker over the chooser";
    EXPECT_EQ(picker->theme(), 2);
    // Two segments for the two text colours; the third, for the background, appears for row 5
    // alone, as the second half of this test shows.
    EXPECT_EQ(picker->mTextBackgroundSegmentedControl()->numberOfSegments(), 2) << "no background for a picture theme";
    // The chooser remembers the family of the tapped row, and that decides where the picker's
    // colours go on Done.
    EXPECT_TRUE(chooser->isLocalSelected());
    pickFixedColour(*picker, ColorPickerView::Text1Segment, 3);
    tapBarItem(picker->m_topToolBar(), ui::BarButtonSystemItem::Done);
    EXPECT_EQ(modalPicker(), nullptr);
    EXPECT_EQ(checkedRows(Local), QList<int>{5}) << "a row tap does not move the mark";
    // The text colours belong to the family: every row of it shows the new one.
    for (int row = 0; row < 11; ++row) {
        // Goes through both families row by row, so a colour that landed on the tapped row alone,
        // or leaked into the other family, would fail.
        EXPECT_TRUE(sameColour(cell(Local, row).labelText1()->textColor(), Qt::red)) << row;
        EXPECT_TRUE(sameColour(cell(Network, row).labelText1()->textColor(), Qt::black)) << row;
    }

    tapRow(Network, 5);
    picker = modalPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(chooser->isLocalSelected());
    EXPECT_TRUE(sameColour(picker->text1Color(), Qt::black)) << "the network family's own colours";
    ASSERT_EQ(picker->mTextBackgroundSegmentedControl()->numberOfSegments(), 3);
    pickFixedColour(*picker, ColorPickerView::BackgroundSegment, 1);
    tapBarItem(picker->m_topToolBar(), ui::BarButtonSystemItem::Done);
    EXPECT_EQ(cell(Network, 5).ivBackground()->image().uprightBitmap().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(cell(Local, 5).ivBackground()->image().uprightBitmap().pixelColor(0, 0), QColor(Qt::white));

    tapBarItem(chooser->m_topToolBar(), ui::BarButtonSystemItem::Done);
    using UIColor_HSVAdditions::fromArray;
    // Each changed key is paired with its counterpart in the other family: local first text red
    // against network black, network background blue against local white. A mix-up of the families
    // on saving would break one of the pairs.
    EXPECT_TRUE(sameColour(fromArray(defaults().objectForKey(SettingsKeys::CustomText1Color)), Qt::red));
    EXPECT_TRUE(sameColour(fromArray(defaults().objectForKey(SettingsKeys::CustomGoogleText1Color)), Qt::black));
    EXPECT_TRUE(sameColour(fromArray(defaults().objectForKey(SettingsKeys::CustomGoogleBackgroundColor)), Qt::blue));
    EXPECT_TRUE(sameColour(fromArray(defaults().objectForKey(SettingsKeys::CustomBackgroundColor)), Qt::white));
}

TEST_F(ThemeChooserTest, OnTheTabletOnePickerOpensInAPopoverAndRotatingDropsItsChanges)
{
    // The idiom has to be set before open(), so that the chooser is built for the tablet and has
    // its popover.
    setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    open();
    ui::PopoverController* popover = chooser->selectLanguagesPopover();
    ASSERT_NE(popover, nullptr);
    tapRow(Local, 4);
    EXPECT_EQ(modalPicker(), nullptr);
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverContentSize(), ui::Size(320, 480));
    auto* picker = qobject_cast<ColorPickerViewController*>(popover->contentViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->theme(), 4);
    EXPECT_EQ(picker->selectLanguagesPopover(), popover);
    // The tablet looks images up by their file names.
    EXPECT_FALSE(picker->pickerView()->crossHairs()->image().isNull());
    EXPECT_FALSE(picker->pickerView()->brightnessBar()->image().isNull());

    pickFixedColour(*picker, ColorPickerView::Text1Segment, 3);
    // Rotating closes the popover without passing through doneAction, so the red just picked stays
    // in the picker and is lost.
    ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeLeft, 0));
    testsupport::processEvents();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(sameColour(chooser->text1Color(Local), Qt::black)) << "the picker's red never arrived";

    // The same picker opens again from the chooser's working colours.
    tapRow(Network, 5);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The picker object is reused, so its theme, colours and segments have to be set again at each
    // opening. Otherwise it would still show row 4, two segments and the abandoned red.
    EXPECT_EQ(popover->contentViewController(), picker);
    EXPECT_EQ(picker->theme(), 5);
    EXPECT_TRUE(sameColour(picker->text1Color(), Qt::black));
    EXPECT_EQ(picker->mTextBackgroundSegmentedControl()->numberOfSegments(), 3);
    pickFixedColour(*picker, ColorPickerView::Text2Segment, 2);
    // On the tablet Done has to do two things: hand the colours to the family of the tapped row
    // and close the popover.
    picker->doneAction();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(sameColour(chooser->text2Color(Network), Qt::green));
    EXPECT_TRUE(sameColour(chooser->text2Color(Local), QColor::fromRgbF(0.2f, 0.2f, 0.2f)));
}

TEST_F(ThemeChooserTest, ScreenshotShowsTheRowsOfBothFamilies)
{
    // Both settings are written before the chooser opens: row 3 gets the check mark, and the first
    // sample text turns white so that it can be counted against a dark picture.
    defaults().setInteger(3, SettingsKeys::CurrentThemeKey);
    defaults().setObject(UIColor_HSVAdditions::getArray(QColor(255, 255, 255)), SettingsKeys::CustomText1Color);
    open();
    chooser->tableView()->setContentOffset(ui::Point(0, 0));
    testsupport::processEvents();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QDir::currentPath() + "/screenshot-theme-chooser.png");
    // The areas below are computed in window points but read as image pixels, so the picture must
    // have exactly one pixel per point.
    ASSERT_EQ(shot.size(), QSize(320, 480));

    const auto rowArea = [&](int row) {
        ui::TableView* table = chooser->tableView();
        // The row's rectangle is in content coordinates; taking off the scroll offset and mapping
        // to the window turns it into a place in the screenshot.
        const ui::Rect r = table->rectForRowAtIndexPath(indexPathForRow(row, Local));
        return QRect(table->mapTo(window.get(), (r.topLeft() - table->contentOffset()).toPoint()), r.size().toSize());
    };
    // Adds 1 for each matching pixel. The loops include bottom() and right(), which in QRect are
    // the last row and column inside the area.
    const auto count = [&](const QRect& area, const std::function<bool(QColor)>& match) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += match(shot.pixelColor(x, y));
        return n;
    };
    // Row 0 on its blue picture, with the white first sample text on it.
    const QRect blue = rowArea(0);
    // More than half of the row has to be clearly blue: for a row of 320 by 44 that means over
    // 7040 of 14080 pixels.
    EXPECT_GT(count(blue, [](QColor c) { return c.blue() > c.red() + 40; }), blue.width() * blue.height() / 2);
    EXPECT_GT(count(blue, [](QColor c) { return c.lightness() > 245; }), 30);
    // Row 3 on its red picture carries the green check mark.
    const QRect red = rowArea(3);
    EXPECT_GT(count(red, [](QColor c) { return c.red() > c.blue() + 40; }), red.width() * red.height() / 3);
    // Moving the left edge by the width less 40 leaves the last 40 columns, 280 to 319 in a row
    // 320 wide, where the check box sits.
    EXPECT_GT(count(red.adjusted(red.width() - 40, 0, 0, 0), [](QColor c) { return c.green() > c.red() + 40; }), 30);
    // The title on the bar.
    EXPECT_GT(count(QRect(110, 26, 100, 30), [](QColor c) { return c.lightness() > 245; }), 20);
}

} // namespace
