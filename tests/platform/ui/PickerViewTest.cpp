#include "platform/ui/PickerView.h"

#include "platform/ui/Label.h"
#include "support/Touch.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

using ui::PickerView;
using ui::RectMake;

namespace {

// Two wheels as the lock screen has them: attempts and minutes.
class LockWheels : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    QList<int> attempts{3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30};
    QList<int> minutes{1, 2, 3, 5, 10, 15, 20, 30, 40, 50, 60};
    QList<std::pair<int, int>> chosen; // (row, component)
    bool rowViews = false;
    QList<ui::View*> offered;

    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(PickerView&, int component) override
    {
        return int(component == 0 ? attempts.size() : minutes.size());
    }
    QString pickerViewTitleForRow(PickerView&, int row, int component) override
    {
        return component == 0 ? QString("%1 attempts").arg(attempts.at(row)) : QString("%1 minutes").arg(minutes.at(row));
    }
    ui::View* pickerViewViewForRow(PickerView& picker, int row, int component, ui::View* reusing) override
    {
        if (!rowViews)
            return nullptr;
        offered << reusing;
        auto* label = new ui::Label(RectMake(0, 0, 100, 32));
        label->setText(pickerViewTitleForRow(picker, row, component));
        return label;
    }
    void pickerViewDidSelectRow(PickerView&, int row, int component) override { chosen.append({row, component}); }
    std::optional<double> pickerViewWidthForComponent(PickerView&, int) override { return 150; }
    std::optional<double> pickerViewRowHeightForComponent(PickerView&, int) override { return 40; }
};

// With two wheels of 150 and a gap of 5 in 320 points, wheel 0 spans x 7.5 to 157.5 and wheel
// 1 x 162.5 to 312.5; the selected row sits in the middle (y 108), the others 40 apart.
constexpr int kWheel0 = 80;
constexpr int kWheel1 = 240;
constexpr int kMiddle = 108;

class PickerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        root = std::make_unique<ui::View>(RectMake(0, 0, 320, 480));
        picker = new PickerView(RectMake(0, 0, 0, 0));
        root->addSubview(picker);
        picker->setDataSource(&wheels);
        picker->setDelegate(&wheels);
        root->show();
        testsupport::processEvents();
    }
    void TearDown() override
    {
        picker->setDataSource(nullptr);
        picker->setDelegate(nullptr);
        ui::View::setAnimationsInstant(false);
    }

    void wheel(QPoint at, int delta)
    {
        QWheelEvent event(QPointF(at), QPointF(picker->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &event);
    }

    LockWheels wheels;
    std::unique_ptr<ui::View> root;
    PickerView* picker = nullptr;
};

TEST_F(PickerViewTest, AClickOnARowSelectsItAndTellsTheDelegate)
{
    EXPECT_EQ(picker->frame().size(), ui::Size(320, 216));
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);

    testsupport::tap(picker, QPoint(kWheel0, kMiddle + 2 * 40));
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    testsupport::tap(picker, QPoint(kWheel1, kMiddle + 40));
    EXPECT_EQ(picker->selectedRowInComponent(1), 1);
    // The wheel turned: the row above the middle is now the previous one.
    testsupport::tap(picker, QPoint(kWheel0, kMiddle - 40));
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
    EXPECT_EQ(wheels.chosen, (QList<std::pair<int, int>>{{2, 0}, {1, 1}, {1, 0}}));

    // The row already in the middle, above the first row, and the gap between wheels: nothing.
    testsupport::tap(picker, QPoint(kWheel0, kMiddle));
    testsupport::tap(picker, QPoint(kWheel1, kMiddle - 40 * 2));
    testsupport::tap(picker, QPoint(160, kMiddle + 40));
    EXPECT_EQ(wheels.chosen.size(), 3);
}

TEST_F(PickerViewTest, SelectRowTurnsTheWheelWithoutTellingTheDelegate)
{
    picker->selectRow(9, 0, false);
    picker->selectRow(1, 1, true);
    picker->selectRow(11, 1, false); // no such minutes row
    picker->selectRow(0, 5, false);  // no such wheel
    EXPECT_EQ(picker->selectedRowInComponent(0), 9);
    EXPECT_EQ(picker->selectedRowInComponent(1), 1);
    EXPECT_TRUE(wheels.chosen.isEmpty());
    // The wheel stands on the selected row: a click one below picks the next row.
    testsupport::tap(picker, QPoint(kWheel0, kMiddle + 40));
    EXPECT_EQ(picker->selectedRowInComponent(0), 10);
}

TEST_F(PickerViewTest, TheMouseWheelAndADragTurnAWheel)
{
    picker->selectRow(5, 0, false);
    wheel(QPoint(kWheel0, kMiddle), -120);
    EXPECT_EQ(picker->selectedRowInComponent(0), 6);
    wheel(QPoint(kWheel0, kMiddle), 240);
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);

    // Dragged up by three rows and a bit: it settles on the nearest row.
    testsupport::press(picker, QPoint(kWheel1, 150));
    testsupport::move(picker, QPoint(kWheel1, 100));
    testsupport::move(picker, QPoint(kWheel1, 150 - 3 * 40 - 10));
    testsupport::release(picker, QPoint(kWheel1, 150 - 3 * 40 - 10));
    EXPECT_EQ(picker->selectedRowInComponent(1), 3);

    // Past the end it stops at the last row.
    testsupport::press(picker, QPoint(kWheel1, 200));
    testsupport::move(picker, QPoint(kWheel1, -2000));
    testsupport::release(picker, QPoint(kWheel1, -2000));
    EXPECT_EQ(picker->selectedRowInComponent(1), 10);
    EXPECT_EQ(wheels.chosen, (QList<std::pair<int, int>>{{6, 0}, {4, 0}, {3, 1}, {10, 1}}));
}

TEST_F(PickerViewTest, ReloadKeepsTheSelectionInsideTheRows)
{
    picker->selectRow(10, 0, false);
    picker->selectRow(4, 1, false);
    wheels.attempts = {3, 4, 5};
    picker->reloadComponent(0);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 3);
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(picker->selectedRowInComponent(1), 4);

    wheels.minutes.clear();
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(1), -1);
    testsupport::tap(picker, QPoint(kWheel1, kMiddle + 40));
    EXPECT_TRUE(wheels.chosen.isEmpty());

    wheels.minutes = {1, 2};
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
}

TEST_F(PickerViewTest, RowViewsFromTheDelegateSitInTheirRows)
{
    wheels.rowViews = true;
    picker->reloadAllComponents();
    picker->selectRow(3, 0, false);
    ui::View* middle = picker->viewForRow(3, 0);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(static_cast<ui::Label*>(middle)->text(), "6 attempts");
    // Centred in the middle band of wheel 0.
    const ui::Point centre = middle->convertPointToView(QPointF(50, 16), picker);
    EXPECT_NEAR(centre.x(), 82.5, 1);
    EXPECT_NEAR(centre.y(), kMiddle, 1);
    EXPECT_EQ(picker->viewForRow(11, 0), nullptr) << "rows out of sight have no view";

    // Rows that left the sight offer their views again; a click still reaches the picker.
    picker->selectRow(11, 0, false);
    EXPECT_TRUE(std::any_of(wheels.offered.begin(), wheels.offered.end(), [](ui::View* v) { return v; }));
    testsupport::tap(picker, QPoint(kWheel0, kMiddle - 40));
    EXPECT_EQ(picker->selectedRowInComponent(0), 10);
}

TEST_F(PickerViewTest, KeysTurnTheWheelLastClickedOrReachedWithLeftAndRight)
{
    EXPECT_TRUE(picker->focusPolicy() & Qt::TabFocus) << "the wheels can be reached without a mouse";
    testsupport::pressKey(picker, Qt::Key_Down);
    testsupport::pressKey(picker, Qt::Key_Down);
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    testsupport::pressKey(picker, Qt::Key_End);
    testsupport::pressKey(picker, Qt::Key_Down); // already at the last row: nothing
    EXPECT_EQ(picker->selectedRowInComponent(0), 11);
    testsupport::pressKey(picker, Qt::Key_PageUp);
    EXPECT_EQ(picker->selectedRowInComponent(0), 8) << "a page is the whole rows in sight less one";

    testsupport::pressKey(picker, Qt::Key_Right);
    testsupport::pressKey(picker, Qt::Key_Right); // no third wheel: stays on the second
    testsupport::pressKey(picker, Qt::Key_PageDown);
    EXPECT_EQ(picker->selectedRowInComponent(1), 3);
    testsupport::pressKey(picker, Qt::Key_Home);
    testsupport::pressKey(picker, Qt::Key_Up);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);

    // A click makes its wheel the one the keys turn.
    testsupport::tap(picker, QPoint(kWheel0, kMiddle + 40));
    testsupport::pressKey(picker, Qt::Key_Up);
    EXPECT_EQ(picker->selectedRowInComponent(0), 8);

    // A letter goes to the next row whose title begins with it, round to the start.
    testsupport::typeText(picker, "2");
    EXPECT_EQ(picker->selectedRowInComponent(0), 9) << "20 attempts";
    testsupport::typeText(picker, "2");
    EXPECT_EQ(picker->selectedRowInComponent(0), 10) << "25 attempts";
    testsupport::typeText(picker, "3");
    EXPECT_EQ(picker->selectedRowInComponent(0), 11) << "30 attempts";
    testsupport::typeText(picker, "3");
    EXPECT_EQ(picker->selectedRowInComponent(0), 0) << "3 attempts, round to the start";
    testsupport::typeText(picker, "x");
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);

    EXPECT_EQ(wheels.chosen, (QList<std::pair<int, int>>{{1, 0}, {2, 0}, {11, 0}, {8, 0}, {3, 1}, {0, 1}, {9, 0},
                                                        {8, 0}, {9, 0}, {10, 0}, {11, 0}, {0, 0}}));
}

} // namespace
