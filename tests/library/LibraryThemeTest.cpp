// A theme chosen in the theme chooser shows on the library list the next time the list appears:
// its background, its bars' style and its sort control's tint.
#include "app/LockPasswordViewController.h"
#include "app/SelectThemeViewController.h"
#include "hub/OptionsViewController.h"
#include "library/AttachmentsTableViewController.h"
#include "library/LibraryFixtures.h"
#include "library/ScreenOpeners.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using ui::indexPathForRow;
constexpr int Local = SelectThemeViewController::LocalSection;
constexpr int Network = SelectThemeViewController::NetworkSection;

class LibraryThemeTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        librarytest::libraryFolder("Music", media::kMusicFolderKey);
        ScreenStackTest::SetUp();
        // The real list in place of the bare root.
        libraryList = new AttachmentsTableViewController([this] { return context; });
        nav->setViewControllers({libraryList}, false);
        testsupport::processEvents();
    }

    // Opens the chooser over the list, lets `choose` work in it, and taps its Done.
    void chooseTheme(const std::function<void(SelectThemeViewController&)>& choose)
    {
        ThemeButtonPressed(*nav);
        testsupport::processEvents();
        auto* chooser = dynamic_cast<SelectThemeViewController*>(nav->topViewController());
        ASSERT_NE(chooser, nullptr);
        choose(*chooser);
        chooser->doneAction();
        testsupport::processEvents();
        ASSERT_EQ(nav->topViewController(), libraryList);
    }

    static void tapCheck(SelectThemeViewController& chooser, int section, int row)
    {
        ui::TableView& table = *chooser.tableView();
        table.scrollToRowAtIndexPath(indexPathForRow(row, section), ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents(1);
        auto* cell = dynamic_cast<SelectThemeTableViewCell*>(table.cellForRowAtIndexPath(indexPathForRow(row, section)));
        ASSERT_NE(cell, nullptr);
        testsupport::tap(cell->checkButton());
    }

    // A point of the list's background below its few rows.
    QColor background() const
    {
        return window->grab().toImage().pixelColor(160, 400);
    }

    // A point of the first album row, right of its text: the theme shows through the row.
    QColor rowBackground() const
    {
        ui::TableView* table = libraryList->tableView();
        const ui::Rect row = table->rectForRowAtIndexPath(indexPathForRow(0, AttachmentsTableViewController::AlbumsSection));
        const ui::Point p = table->convertPointToView(QPointF(row.right() - 70, row.top() + 6), window.get());
        return window->grab().toImage().pixelColor(p.toPoint());
    }

    QList<ui::BarStyle> barStyles() const
    {
        QList<ui::BarStyle> styles;
        for (ui::Toolbar* bar : libraryList->view()->findChildren<ui::Toolbar*>())
            styles << bar->barStyle();
        return styles;
    }

    AttachmentsTableViewController* libraryList = nullptr;
};

TEST_F(LibraryThemeTest, TheListShowsTheChosenThemeWhenItAppearsAgain)
{
    // The registered defaults: the custom colour theme in white, default bars.
    EXPECT_EQ(background(), QColor(Qt::white));
    ASSERT_EQ(barStyles().size(), 3);
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Default));

    // A dark picture for the list; the remote screens' light theme is not the list's.
    chooseTheme([](SelectThemeViewController& chooser) {
        tapCheck(chooser, Local, 3);
        tapCheck(chooser, Network, 8);
    });
    const QColor red = background();
    EXPECT_GT(red.red(), red.green() + 40) << "BackgroundRed";
    EXPECT_GT(red.red(), red.blue() + 40) << "BackgroundRed";
    const QColor row = rowBackground();
    EXPECT_GT(row.red(), row.green() + 40) << "the rows show the theme too";
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Black));
    EXPECT_EQ(libraryList->m_sortSegmentedControl()->tintColor(), QColor(Qt::darkGray));

    // The custom colour theme with a colour picked for it: a green one-point picture.
    chooseTheme([](SelectThemeViewController& chooser) {
        tapCheck(chooser, Local, 5);
        chooser.tableViewDidSelectRowAtIndexPath(*chooser.tableView(), indexPathForRow(5, Local));
        testsupport::processEvents();
        auto* picker = qobject_cast<ColorPickerViewController*>(chooser.navigationController()->modalViewController());
        ASSERT_NE(picker, nullptr);
        picker->mTextBackgroundSegmentedControl()->setSelectedSegmentIndex(ColorPickerView::BackgroundSegment);
        testsupport::tap(picker->pickerView()->colorButton(2));
        picker->doneAction();
        testsupport::processEvents();
    });
    EXPECT_EQ(background(), QColor(0, 255, 0));
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Black)) << "green adds up to 1, not above 1.5";

    // A light picture: default bars again.
    chooseTheme([](SelectThemeViewController& chooser) { tapCheck(chooser, Local, 6); });
    const QColor light = background();
    EXPECT_GT(light.lightness(), 180);
    EXPECT_GT(light.blue(), light.red());
    EXPECT_EQ(barStyles(), QList<ui::BarStyle>(3, ui::BarStyle::Default));
    EXPECT_FALSE(libraryList->m_sortSegmentedControl()->tintColor().isValid());
}

// Until the Actions screen is built, its bar button offers the lock and theme screens.
TEST_F(LibraryThemeTest, TheActionsButtonOpensTheLockAndThemeScreens)
{
    installScreenOpener(&openLibraryScreen);
    const auto openFromActions = [this](const QString& row) {
        ui::Toolbar* bottom = nullptr;
        for (ui::Toolbar* bar : libraryList->view()->findChildren<ui::Toolbar*>())
            if (!bottom || bar->frame().y() > bottom->frame().y())
                bottom = bar;
        ASSERT_NE(bottom, nullptr);
        const ui::BarButtonItemRef actions = bottom->items().at(2);
        testsupport::tap(bottom->viewForItem(actions.get()));
        testsupport::processEvents();
        auto* screen = dynamic_cast<OptionsViewController*>(nav->topViewController());
        ASSERT_NE(screen, nullptr);
        int index = -1;
        for (int i = 0; i < screen->actionsArray().size(); ++i)
            if (screen->actionsArray().at(i).name == row)
                index = i;
        ASSERT_GE(index, 0) << row.toStdString();
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, index});
        testsupport::processEvents();
    };

    openFromActions(QStringLiteral("App Lock Password"));
    EXPECT_NE(dynamic_cast<LockPasswordViewController*>(nav->topViewController()), nullptr);
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    openFromActions(QStringLiteral("Select App Theme"));
    EXPECT_NE(dynamic_cast<SelectThemeViewController*>(nav->topViewController()), nullptr);
}

} // namespace
