// A small screen drawn as a person sees it: the navigation bar, a table and an alert. The
// picture is kept in the build folder; the checks catch a broken drawing path.
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "support/Touch.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// The controller serves as its own table's data source, so the table holds a pointer back to the
// screen. The destructor has to break that link when the table outlives it.
class FruitScreen : public ViewController, public TableViewDataSource {
public:
    FruitScreen() { setTitle("Documents"); }
    ~FruitScreen() override
    {
        // The QPointer reads null once the table has been destroyed, so this detaches a live table
        // and skips one that went first.
        if (m_table)
            m_table->setDataSource(nullptr);
    }

    void loadView() override
    {
        m_table = new TableView(Screen::mainScreen().applicationFrame(), TableViewStyle::Plain);
        m_table->setDataSource(this);
        setView(m_table);
    }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    // These counts must fit the `names` array below: section 0 fills two of its three slots, so
    // the empty third string is not reached.
    int tableViewNumberOfRowsInSection(TableView&, int section) override { return section == 0 ? 2 : 3; }
    QString tableViewTitleForHeaderInSection(TableView&, int section) override
    {
        return section == 0 ? "Folders" : "Files";
    }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // A recycled cell may still show another row. Both texts and the accessory are therefore
        // set on every call, not just when a cell is made.
        TableViewCell* cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = new TableViewCell(TableViewCellStyle::Subtitle, "Cell");
        static const char* const names[2][3] = {{"Travel", "Work", ""}, {"Report.pdf", "Notes.txt", "Photo.jpg"}};
        cell->textLabel()->setText(names[path.section][path.row]);
        cell->detailTextLabel()->setText(path.section == 0 ? "Folder" : "12 KB");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }

private:
    QPointer<TableView> m_table;
};

// The three channels add up to 0 to 765, so the limit of 200 means an average below 67. A grey of
// 100, 100, 100 gives 300 and does not count as ink.
bool isDark(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 200; }

TEST(Screenshot, NavigationBarTableAndAlertAreDrawn)
{
    // With instant animations the grabs show finished states. The setting is static and outlives
    // this test, so it is put back at the end.
    View::setAnimationsInstant(true);
    Window window(Rect(QPointF(0, 0), Application::sharedApplication().screenSize()));
    auto* screen = new FruitScreen;
    auto* nav = new NavigationController(screen);
    screen->navigationItem()->setRightBarButtonItem(screen->editButtonItem());
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    testsupport::processEvents();

    const QImage plain = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The checks below read fixed pixel positions, so a picture of another size ends the test
    // here.
    ASSERT_EQ(plain.size(), QSize(320, 480));
    // The bar under the status bar is the bar's blue-grey, and its title is drawn on it.
    const QRgb bar = plain.pixel(20, 20 + 30);
    EXPECT_GT(qBlue(bar), qRed(bar));
    // The sum must stay below 660. A plain white bar would give 765 and fail.
    EXPECT_LT(qRed(bar) + qGreen(bar) + qBlue(bar), 3 * 220);
    // The box over the title holds 100 by 26 pixels. Only exactly white ones count, so the blended
    // edges of the letters do not add to the number.
    int whiteInTitle = 0;
    for (int x = 110; x < 210; ++x)
        for (int y = 30; y < 56; ++y)
            whiteInTitle += plain.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(whiteInTitle, 20) << "the title \"Documents\"";
    // The rows' texts: dark ink on the white table.
    int ink = 0;
    for (int x = 10; x < 150; ++x)
        for (int y = 90; y < 300; ++y)
            ink += isDark(plain.pixel(x, y));
    EXPECT_GT(ink, 100);

    auto* alert = new AlertView("Delete Folder", "Delete the folder and its documents?", nullptr, "Cancel", {"OK"});
    alert->show();
    testsupport::processEvents();
    const QImage withAlert = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir::currentPath() + "/screenshot-kit.png";
    withAlert.save(path);
    // The screen behind is dimmed; the alert's panel stands out in the middle.
    const QRgb dimmedRow = withAlert.pixel(300, 120);
    // Three times the earlier red value stands for the undimmed sum: a white pixel gives 765, and
    // the same spot must now be darker.
    EXPECT_LT(qRed(dimmedRow) + qGreen(dimmedRow) + qBlue(dimmedRow), qRed(plain.pixel(300, 120)) * 3);
    const Rect panel = alert->frame();
    EXPECT_GT(panel.width(), 200);
    // The sample lies 8 pixels under the panel's top edge, on its vertical centre line.
    const QRgb inPanel = withAlert.pixel(int(panel.center().x()), int(panel.top() + 8));
    EXPECT_NE(inPanel, dimmedRow);
    // The alert is taken down without animation and the events are run while the window still
    // exists.
    alert->dismissWithClickedButtonIndex(-1, false);
    testsupport::processEvents();
    View::setAnimationsInstant(false);
}

} // namespace
