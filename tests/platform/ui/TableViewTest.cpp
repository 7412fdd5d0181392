/*
 * Runs a table view against a model that serves as both data source and delegate, and checks
 * layout, cell reuse, scrolling, selection, editing, row moves and updates. The model holds its
 * rows as lists of text, answers through replaceable functions, and logs the calls and the rows
 * asked for, so tests compare whole sequences. Tests fill the model before makeTable(), which
 * loads the table from it. Later changes go into the model first and are then announced to the
 * table. Gestures are sent to the table widget, so row positions are converted from content to
 * widget coordinates.
 */
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/Touch.h"

#include <QApplication>
#include <QPointer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace ui {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// IndexPath. A failed check then prints 1.0 for section 1, row 0.
void PrintTo(const IndexPath& p, std::ostream* os) { *os << p.section << '.' << p.row; }
} // namespace ui

using namespace ui;

namespace {

// The same section.row form is used in the log entries: "move 0.3 1.0" takes row 3 of section 0 to
// the top of section 1.
QString str(const IndexPath& p) { return QStringLiteral("%1.%2").arg(p.section).arg(p.row); }

// Counts constructions and reuses in counters that belong to the model, because the cells
// themselves come and go. The counters are held by reference, so the model must outlive every
// cell.
class CountingCell : public TableViewCell {
public:
    CountingCell(const QString& id, int& made, int& prepared)
        : TableViewCell(TableViewCellStyle::Default, id)
        , m_prepared(prepared)
    {
        ++made;
    }
    void prepareForReuse() override
    {
        // The base class does its own reset first; the override adds only the count.
        TableViewCell::prepareForReuse();
        ++m_prepared;
    }

private:
    int& m_prepared;
};

// A list of texts in sections that logs what the table asks and tells.
class Model : public TableViewDataSource, public TableViewDelegate {
public:
    // One inner list per section. The table is not told of changes made here, so a test that edits
    // the rows also has to call the matching reload, insert or delete.
    QList<QStringList> rows;
    // These may be shorter than `rows`: they are read with value(), which gives an empty string or
    // title past the end.
    QStringList headers, footers, indexTitles;
    // Maps a title's place in the index to a section, one to one unless a test replaces it.
    std::function<int(int)> sectionForIndex = [](int i) { return i; };
    std::function<TableViewCellEditingStyle(const IndexPath&)> styleFor = [](const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    };
    std::function<bool(const IndexPath&)> editable = [](const IndexPath&) { return true; };
    // Takes the row's source and the proposed place and returns where it may go. The default
    // accepts each proposal; returning the source refuses the move.
    std::function<IndexPath(const IndexPath&, const IndexPath&)> target = [](const IndexPath&, const IndexPath& p) {
        return p;
    };
    // Returning the same path accepts the tap, another path redirects the selection, and nullopt
    // refuses it.
    std::function<std::optional<IndexPath>(const IndexPath&)> willSelect = [](const IndexPath& p) { return p; };
    std::function<View*(int)> headerView = [](int) { return nullptr; };
    QStringList log;
    // The paths in the order the table asked for cells. Tests clear the list before an update to
    // see which rows that update touches.
    QList<IndexPath> asked;
    int made = 0, prepared = 0;
    // Counts requests for rows that lie wholly outside the visible part. It should stay 0, since a
    // cell made for such a row is wasted work.
    double askedOutsideScreen = 0;

    int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return int(rows[s].size()); }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override
    {
        asked.append(p);
        const Rect r = table.rectForRowAtIndexPath(p);
        // Row rectangles are in content coordinates, so the visible part runs from the offset to
        // the offset plus the height. At offset 200 and height 480, row 3 (132 to 176) is outside,
        // while row 4 (176 to 220) is partly shown and counts as inside.
        const double top = table.contentOffset().y();
        if (r.bottom() <= top || r.top() >= top + table.bounds().height())
            ++askedOutsideScreen;
        auto* cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
        // A cell is made only when none is waiting for reuse, so `made` shows how many the table
        // needed at one time or another.
        if (!cell)
            cell = new CountingCell(QStringLiteral("Cell"), made, prepared);
        cell->textLabel()->setText(rows[p.section][p.row]);
        return cell;
    }
    QString tableViewTitleForHeaderInSection(TableView&, int s) override { return headers.value(s); }
    QString tableViewTitleForFooterInSection(TableView&, int s) override { return footers.value(s); }
    View* tableViewViewForHeaderInSection(TableView&, int s) override { return headerView(s); }
    QStringList sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
    int tableViewSectionForSectionIndexTitle(TableView&, const QString&, int index) override
    {
        return sectionForIndex(index);
    }
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& p) override { return editable(p); }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
    void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style, const IndexPath& p) override
    {
        log << (style == TableViewCellEditingStyle::Delete ? "commitDelete " : "commitInsert ") + str(p);
        // The text goes before the table is told, so that the row counts it reads back already
        // match the deletion. An insert is only logged and leaves the rows alone.
        if (style == TableViewCellEditingStyle::Delete) {
            rows[p.section].removeAt(p.row);
            table.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
        }
    }
    void tableViewMoveRowAtIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override
    {
        log << "move " + str(from) + " " + str(to);
        // The text is taken out before it is put back, so `to` counts in the list without it.
        // Moving 0 to 2 in a0 a1 a2 a3 leaves a1 a2 a3 and then gives a1 a2 a0 a3.
        const QString text = rows[from.section].takeAt(from.row);
        rows[to.section].insert(to.row, text);
    }

    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& p) override
    {
        // The question is logged whatever the answer, so a refused tap still leaves a "willSelect"
        // entry.
        log << "willSelect " + str(p);
        return willSelect(p);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { log << "didSelect " + str(p); }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& p) override { log << "didDeselect " + str(p); }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& p) override
    {
        log << "accessory " + str(p);
    }
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath& p) override
    {
        return styleFor(p);
    }
    void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath& p) override { log << "willBegin " + str(p); }
    void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath& p) override { log << "didEnd " + str(p); }
    IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView&, const IndexPath& source,
                                                                const IndexPath& proposed) override
    {
        // The log holds what the table proposed, not what `target` answered. The answer shows up
        // in the later "move" entry.
        log << "propose " + str(proposed);
        return target(source, proposed);
    }
};

// Gives texts such as a0, a1, a2. The number records the starting place, so the order after an
// update tells which rows moved.
QStringList numbered(const QString& prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override { View::setAnimationsInstant(true); }
    // The table is detached and destroyed while the model is still alive. A test may have no table
    // at this point, hence the check.
    void TearDown() override
    {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
        table.reset();
        testsupport::processEvents();
    }

    // The model has to be filled before this call, because reloadData() reads it at once. The view
    // of 320 by 480 and the default row height of 44 are behind the numbers in the tests.
    void makeTable(TableViewStyle style = TableViewStyle::Plain)
    {
        table = std::make_unique<TableView>(Rect(0, 0, 320, 480), style);
        table->setDataSource(&model);
        table->setDelegate(&model);
        table->show();
        table->reloadData();
        testsupport::processEvents();
    }

    // Gives an empty string for a row without a cell, which is the case for rows off the screen.
    QString textAt(const IndexPath& p) const
    {
        TableViewCell* cell = table->cellForRowAtIndexPath(p);
        return cell ? cell->textLabel()->text() : QString();
    }

    // The centre of a row on screen, in the table's widget coordinates, at a given x.
    QPoint rowPoint(const IndexPath& p, int x = 160) const
    {
        // The rectangle is in content coordinates, so the offset is taken off. Row 3 without
        // headers spans 132 to 176; with an offset of 100 its centre at 154 is at y 54 in the
        // widget.
        const Rect r = table->rectForRowAtIndexPath(p);
        return QPoint(x, int(r.center().y() - table->contentOffset().y()));
    }

    // Rows scrolled out of view come back as empty strings, so this is meant for sections that fit
    // on the screen.
    QStringList shownTexts(int section) const
    {
        QStringList texts;
        for (int r = 0; r < table->numberOfRowsInSection(section); ++r)
            texts << textAt(IndexPath{section, r});
        return texts;
    }

    Model model;
    std::unique_ptr<TableView> table;
};

TEST_F(TableViewTest, SectionsLayOutWithHeadersFootersAndAnIndexThatJumps)
{
    // The three titled headers, one footer and 24 rows add up to 88 + 1056 = 1144, checked below
    // as the content height.
    model.rows = {numbered("a", 6), numbered("b", 6), numbered("c", 6), numbered("d", 6)};
    model.headers = {"A", "B", "", "D"};
    model.footers = {"", "end of B", "", ""};
    model.indexTitles = {"A", "B", "C", "D"};
    // The last title names the third section.
    model.sectionForIndex = [](int i) { return i == 3 ? 2 : i; };
    makeTable();

    ASSERT_EQ(table->numberOfSections(), 4);
    // Titled headers take the header height; untitled ones none; a footer follows its rows.
    EXPECT_EQ(table->rectForSection(0).height(), 22 + 6 * 44);
    EXPECT_EQ(table->rectForSection(1).height(), 22 + 6 * 44 + 22);
    EXPECT_EQ(table->rectForSection(2).height(), 6 * 44);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).top(), table->rectForSection(1).top() + 22);
    EXPECT_EQ(table->contentSize().height(), 22 * 4 + 24 * 44);
    EXPECT_EQ(textAt({0, 0}), "a0");
    // The index narrows the rows.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().width(), 300);

    // Tapping "B" in the index brings section 1 to the top; "D" goes where the data source says.
    const double step = 16, top = (480 - 4 * step) / 2;
    // The four titles are 16 apart and centred in the height of 480, so they start at 208. "B" has
    // its middle at 232 and "D" at 264. An x of 310 is inside the strip of 20 that the index takes
    // from the rows.
    testsupport::tap(table.get(), QPoint(310, int(top + 1.5 * step)));
    EXPECT_EQ(table->contentOffset().y(), table->rectForSection(1).top());
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{1, 0}));
    // "D" is mapped to section 2, which starts at 286 + 308 = 594. The largest offset is 1144 -
    // 480 = 664, so the section can really reach the top.
    testsupport::tap(table.get(), QPoint(310, int(top + 3.5 * step)));
    EXPECT_EQ(table->contentOffset().y(), table->rectForSection(2).top());
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{2, 0}));
    // Taps on the index are not row taps: neither "willSelect" nor "didSelect" may appear.
    EXPECT_TRUE(model.log.filter("Select").isEmpty());
}

TEST_F(TableViewTest, OnlyRowsOnScreenHaveCellsAndTheyAreRecycled)
{
    model.rows = {numbered("r", 100000)};
    makeTable();

    // A screenful: 480 / 44 rows, partly shown ones included.
    EXPECT_EQ(table->visibleCells().size(), 11);
    // Eleven cells for 100000 rows: 480 / 44 is 10.9, and the last row is cut off by the edge.
    EXPECT_EQ(model.made, 11);
    EXPECT_EQ(table->contentSize().height(), 100000 * 44.0);

    // Scrolling by the wheel, by dragging the background and by jumps reuses the same cells.
    for (int i = 0; i < 5; ++i) {
        QWheelEvent wheel(QPointF(160, 240), QPointF(160, 240), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table.get(), &wheel);
    }
    // Five notches of 40 each.
    EXPECT_EQ(table->contentOffset().y(), 200);
    testsupport::press(table.get(), QPoint(160, 400));
    testsupport::move(table.get(), QPoint(160, 300));
    testsupport::move(table.get(), QPoint(160, 250));
    testsupport::release(table.get(), QPoint(160, 250));
    // The pointer went up by 150, from 400 to 250, which is added to the 200.
    EXPECT_EQ(table->contentOffset().y(), 350);
    // A press that turns into a drag must not select the row it began on.
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Jumps far past everything shown so far. The rows in between must not be asked for.
    table->setContentOffset(Point(0, 44 * 50000));
    table->scrollToRowAtIndexPath({0, 99999}, TableViewScrollPosition::Bottom, false);
    // The Bottom position puts the row's lower edge on the view's lower edge, which for the last
    // row is the end of the content.
    EXPECT_EQ(table->contentOffset().y(), 100000 * 44.0 - 480);
    EXPECT_EQ(textAt({0, 99999}), "r99999");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);

    // Between row boundaries 12 rows can show at once: at offset 200 these are rows 4 to 15. That
    // is the most cells ever needed together.
    EXPECT_LE(model.made, 12);
    EXPECT_GT(model.prepared, 20);
    EXPECT_EQ(model.askedOutsideScreen, 0);
    // Scrolling to 350 brings up rows 0 to 18, and the two jumps show 11 each, so 41 requests are
    // enough. The limit leaves some room but would catch a table that walks through the skipped
    // rows.
    EXPECT_LT(model.asked.size(), 60);
}

TEST_F(TableViewTest, ScrollingStaysInsideTheContentAndGlidesWhenAnimated)
{
    model.rows = {numbered("r", 30)};
    makeTable();
    // The largest offset: 1320 of content less the height of 480 is 840.
    const double end = 30 * 44 - 480;
    // Sends both deltas, so a test can see which one the table follows, and returns whether the
    // event was accepted.
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(160, 240), QPointF(160, 240), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(table.get(), &event);
        return event.isAccepted();
    };
    // Takes only heights, and these may lie outside the widget, as they do when a pointer leaves
    // the window during a drag.
    const auto drag = [&](int fromY, int toY) {
        testsupport::press(table.get(), QPoint(160, fromY));
        testsupport::move(table.get(), QPoint(160, (fromY + toY) / 2));
        testsupport::move(table.get(), QPoint(160, toY));
        testsupport::release(table.get(), QPoint(160, toY));
    };

    // The wheel takes a trackpad's pixels as they are and stops at either end.
    EXPECT_TRUE(wheel(QPoint(), QPoint(0, 120)));
    EXPECT_EQ(table->contentOffset(), Point(0, 0));
    // A trackpad sends both values. The offset moves by the 25 pixels, not by the 40 that a notch
    // of 120 would give.
    wheel(QPoint(0, -25), QPoint(0, -120));
    EXPECT_EQ(table->contentOffset(), Point(0, 25));
    // A drag follows the pointer without stretching past the end.
    drag(400, -1000);
    // The 1400 of movement would lead from 25 to 1425, so the offset is held at 840, with no
    // stretching that would need to spring back.
    EXPECT_EQ(table->contentOffset(), Point(0, end));
    EXPECT_EQ(table->bounds().top(), end);
    EXPECT_EQ(textAt({0, 29}), "r29");
    drag(0, 300);
    EXPECT_EQ(table->contentOffset(), Point(0, end - 300));
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Animated, the offset glides and the rows come along; a table off the screen jumps.
    View::setAnimationsInstant(false);
    table->setContentOffset(Point(0, 44), true);
    // The glide advances with the event loop, so straight after the call the offset is still the
    // old 540.
    EXPECT_EQ(table->contentOffset(), Point(0, end - 300));
    EXPECT_TRUE(testsupport::waitUntil([&] { return table->contentOffset() == Point(0, 44); }));
    EXPECT_EQ(textAt({0, 1}), "r1");
    // Row 1 starts at 44 in the content, so at an offset of 44 its cell must sit at the top of the
    // widget.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->geometry().top(), 0);
    table->hide();
    table->scrollToRowAtIndexPath({0, 20}, TableViewScrollPosition::Top, true);
    // The row's top at 20 * 44 = 880 is beyond the largest offset, so the table stops at 840. It
    // is there at once, although an animation was asked for.
    EXPECT_EQ(table->contentOffset(), Point(0, end));
    // Back to what SetUp chose, since the rest of the fixture counts on instant animations.
    View::setAnimationsInstant(true);
}

TEST_F(TableViewTest, TapsSelectThroughTheDelegate)
{
    model.rows = {numbered("r", 5)};
    makeTable();
    table->cellForRowAtIndexPath({0, 2})->setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);

    testsupport::tap(table.get(), rowPoint({0, 1}));
    EXPECT_EQ(model.log, QStringList({"willSelect 0.1", "didSelect 0.1"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());

    model.log.clear();
    testsupport::tap(table.get(), rowPoint({0, 3}));
    // The delegate is asked before anything changes. Then the old row is let go and the new one is
    // selected, in that order.
    EXPECT_EQ(model.log, QStringList({"willSelect 0.3", "didDeselect 0.1", "didSelect 0.3"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());

    // The delegate may send the selection to another row, or refuse it.
    model.log.clear();
    // Refuses row 4 and sends any other tap to row 0.
    model.willSelect = [](const IndexPath& p) -> std::optional<IndexPath> {
        if (p.row == 4)
            return std::nullopt;
        return IndexPath{0, 0};
    };
    testsupport::tap(table.get(), rowPoint({0, 4}));
    EXPECT_EQ(model.log, QStringList({"willSelect 0.4"}));
    // A refusal leaves the earlier selection in place; it does not clear it.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    testsupport::tap(table.get(), rowPoint({0, 1}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 0}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isSelected());

    // The detail button reports itself and selects nothing.
    model.log.clear();
    // x 300 hits the detail button at the right of row 2, where the default x of 160 would hit the
    // row itself.
    testsupport::tap(table.get(), rowPoint({0, 2}, 300));
    EXPECT_EQ(model.log, QStringList({"accessory 0.2"}));

    table->deselectRowAtIndexPath({0, 0}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isSelected());
}

TEST_F(TableViewTest, EditModeInsertAndDeleteControlsCommit)
{
    model.rows = {numbered("r", 5)};
    model.styleFor = [](const IndexPath& p) {
        return p.row == 0 ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
    };
    // Row 4 is not editable, so its style is None even though `styleFor` would answer Delete.
    model.editable = [](const IndexPath& p) { return p.row != 4; };
    makeTable();
    table->setEditing(true, true);

    TableViewCell* insertCell = table->cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(insertCell->editingStyle(), TableViewCellEditingStyle::Insert);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 4})->editingStyle(), TableViewCellEditingStyle::None);
    // The content moves aside for the control.
    EXPECT_GT(insertCell->contentView()->frame().left(), 30);

    // x 19 lies on the control at the left edge. Insert commits on this one tap.
    testsupport::tap(table.get(), rowPoint({0, 0}, 19));
    EXPECT_EQ(model.log, QStringList({"commitInsert 0.0"}));

    // The delete control asks for confirmation first; a tap elsewhere withdraws it.
    model.log.clear();
    testsupport::tap(table.get(), rowPoint({0, 2}, 19));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->showingDeleteConfirmation());
    testsupport::tap(table.get(), rowPoint({0, 3}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->showingDeleteConfirmation());
    // The tap on row 3 is used up by withdrawing the confirmation, so it neither commits nor
    // selects.
    EXPECT_TRUE(model.log.isEmpty());
    EXPECT_FALSE(table->indexPathForSelectedRow());

    testsupport::tap(table.get(), rowPoint({0, 2}, 19));
    // The second tap, at x 292, hits the confirmation button at the right end of the row. Only
    // this one commits.
    testsupport::tap(table.get(), rowPoint({0, 2}, 292));
    EXPECT_EQ(model.log, QStringList({"commitDelete 0.2"}));
    EXPECT_EQ(shownTexts(0), QStringList({"r0", "r1", "r3", "r4"}));
    // Path 0.2 now belongs to the former r3, which must not take over the confirmation of the
    // deleted row.
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->showingDeleteConfirmation());

    table->setEditing(false, false);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->contentView()->frame().left(), 0);
}

TEST_F(TableViewTest, SwipeDeleteBeginsAndEndsRowEditing)
{
    model.rows = {numbered("r", 5)};
    model.editable = [](const IndexPath& p) { return p.row != 0; };
    makeTable();
    // A leftward drag of 80 within one row. It stays at the same height, which tells it from a
    // scroll.
    const auto swipe = [&](const IndexPath& p) {
        testsupport::press(table.get(), rowPoint(p, 200));
        testsupport::move(table.get(), rowPoint(p, 170));
        testsupport::move(table.get(), rowPoint(p, 120));
        testsupport::release(table.get(), rowPoint(p, 120));
    };

    // A row the data source keeps from editing does not swipe, nor does the swipe select.
    swipe({0, 0});
    EXPECT_TRUE(model.log.isEmpty());

    swipe({0, 1});
    EXPECT_EQ(model.log, QStringList({"willBegin 0.1"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    // A swipe opens only its own row; the table as a whole is not in edit mode.
    EXPECT_FALSE(table->isEditing());
    // A tap on another row closes the swipe and is reported as "didEnd" without a selection.
    testsupport::tap(table.get(), rowPoint({0, 3}));
    EXPECT_EQ(model.log, QStringList({"willBegin 0.1", "didEnd 0.1"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());

    // The delete is committed while the row is still in its swipe, then the swipe ends.
    model.log.clear();
    swipe({0, 3});
    testsupport::tap(table.get(), rowPoint({0, 3}, 292));
    // "didEnd" still names 0.3, the place the row had when the swipe began, although the row has
    // gone from the model by then.
    EXPECT_EQ(model.log, QStringList({"willBegin 0.3", "commitDelete 0.3", "didEnd 0.3"}));
    EXPECT_EQ(shownTexts(0), QStringList({"r0", "r1", "r2", "r4"}));
}

TEST_F(TableViewTest, DraggedRowGoesWhereTheTargetCallbackSays)
{
    model.rows = {numbered("a", 4), numbered("b", 3)};
    makeTable();
    table->setEditing(true);
    // Presses on the move control at the right edge (x 301) and goes to the middle of the other
    // row in eight steps, so the rows on the way are hovered over too. The content rectangles
    // serve as widget positions because all seven rows fit on the screen and the offset is 0.
    const auto drag = [&](const IndexPath& from, const IndexPath& over) {
        testsupport::press(table.get(), rowPoint(from, 301));
        const Rect start = table->rectForRowAtIndexPath(from);
        const Rect end = table->rectForRowAtIndexPath(over);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            const double y = start.center().y() + (end.center().y() - start.center().y()) * i / steps;
            testsupport::move(table.get(), QPoint(301, int(y)));
        }
        testsupport::release(table.get(), QPoint(301, int(end.center().y())));
    };

    // Every new hover place is proposed; a plain move within the section lands there.
    drag({0, 0}, {0, 2});
    // Several steps fall on the same row, but each place is proposed once, when the pointer
    // reaches it.
    EXPECT_EQ(model.log, QStringList({"propose 0.1", "propose 0.2", "move 0.0 0.2"}));
    EXPECT_EQ(shownTexts(0), QStringList({"a1", "a2", "a0", "a3"}));

    // A refused move: the row stays, and the drop still reports the row onto itself.
    model.log.clear();
    model.target = [](const IndexPath& source, const IndexPath&) { return source; };
    // The pointer ends over section 1, yet the target callback answers with the source, so the row
    // drops back on 0.1.
    drag({0, 1}, {1, 1});
    EXPECT_EQ(model.log.last(), "move 0.1 0.1");
    EXPECT_GE(model.log.filter("propose 1.").size(), 1);
    EXPECT_EQ(shownTexts(0), QStringList({"a1", "a2", "a0", "a3"}));

    // A redirected move: whatever is proposed in the second section goes to its top.
    model.log.clear();
    // Only proposals in section 1 are changed, so hovering over section 0 still works as usual.
    // The drop over 1.2 therefore lands on 1.0, and a3 goes in front of b0.
    model.target = [](const IndexPath&, const IndexPath& p) { return p.section == 1 ? IndexPath{1, 0} : p; };
    drag({0, 3}, {1, 2});
    EXPECT_EQ(model.log.last(), "move 0.3 1.0");
    EXPECT_EQ(shownTexts(0), QStringList({"a1", "a2", "a0"}));
    EXPECT_EQ(shownTexts(1), QStringList({"a3", "b0", "b1", "b2"}));
    // After the drop, the moved row's cell must have settled on the place the layout gives it.
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->frame().top() + table->contentOffset().y(),
              table->rectForRowAtIndexPath({1, 0}).top());
}

TEST_F(TableViewTest, RowAtPointIsInContentCoordinates)
{
    model.rows = {numbered("a", 30), numbered("b", 30)};
    model.headers = {"A", "B"};
    makeTable();
    // With the content scrolled, a lookup that took the point as a screen position would find
    // another row.
    table->setContentOffset(Point(0, 500));

    // The point is y 551. After the header of 22, row 12 starts at 550, so this is just inside it.
    EXPECT_EQ(table->indexPathForRowAtPoint(Point(10, 22 + 44 * 12 + 1)), (IndexPath{0, 12}));
    EXPECT_FALSE(table->indexPathForRowAtPoint(Point(10, 5)));  // the first header
    // The content ends at 2 * (22 + 30 * 44) = 2684, so there is no row this far down.
    EXPECT_FALSE(table->indexPathForRowAtPoint(Point(10, 1e6)));
    const double secondHeader = table->rectForSection(1).top();
    EXPECT_FALSE(table->indexPathForRowAtPoint(Point(10, secondHeader + 10)));
    // The header is 22 high, and a row's top edge already belongs to the row.
    EXPECT_EQ(table->indexPathForRowAtPoint(Point(10, secondHeader + 22)), (IndexPath{1, 0}));

    // A point of a view inside a cell, converted to the table, finds that cell's row.
    TableViewCell* cell = table->cellForRowAtIndexPath({0, 13});
    // Row 13 spans 594 to 638, inside the visible 500 to 980, so it has a cell.
    ASSERT_TRUE(cell);
    const Point inTable = cell->contentView()->convertPointToView(Point(5, 5), table.get());
    EXPECT_EQ(table->indexPathForRowAtPoint(inTable), (IndexPath{0, 13}));
    EXPECT_EQ(table->indexPathForCell(cell), (IndexPath{0, 13}));
}

TEST_F(TableViewTest, ReloadsAndUpdatesAskOnlyForTheRowsConcerned)
{
    model.rows = {numbered("a", 3), numbered("b", 3)};
    makeTable();

    model.asked.clear();
    // The text is changed in the model first; the reload then fetches just this row.
    model.rows[0][1] = "changed";
    table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
    EXPECT_EQ(model.asked, QList<IndexPath>({{0, 1}}));
    EXPECT_EQ(textAt({0, 1}), "changed");

    model.asked.clear();
    // The section shrinks from three rows to two, so the reload has to take in the new count as
    // well as the texts.
    model.rows[1] = QStringList({"x", "y"});
    table->reloadSections({1}, TableViewRowAnimation::Fade);
    EXPECT_EQ(model.asked, QList<IndexPath>({{1, 0}, {1, 1}}));
    EXPECT_EQ(shownTexts(1), QStringList({"x", "y"}));

    // In a batch, deletions count in the old numbering and insertions in the new one.
    TableViewCell* keep = table->cellForRowAtIndexPath({1, 1});
    model.asked.clear();
    // The rows were a0, changed, a2. Deleting old row 0 and inserting at new row 1 gives changed,
    // new, a2.
    model.rows[0] = QStringList({"changed", "new", "a2"});
    table->beginUpdates();
    // The insertion is announced before the deletion, yet the result is the same, because the
    // changes are applied together at endUpdates().
    table->insertRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Left);
    table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Left);
    table->endUpdates();
    // Only the inserted row needs a cell. The rows that merely moved keep theirs.
    EXPECT_EQ(model.asked, QList<IndexPath>({{0, 1}}));
    EXPECT_EQ(shownTexts(0), QStringList({"changed", "new", "a2"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1}), keep);

    model.rows.insert(0, QStringList({"first"}));
    table->insertSections({0}, TableViewRowAnimation::Top);
    // The new section pushes the old section 1 to 2, and the very same cell must be found under
    // the new path.
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 1}), keep);
    EXPECT_EQ(textAt({0, 0}), "first");
}

TEST_F(TableViewTest, PlainHeadersStayAtTheTopWhileGroupedRowsSitInset)
{
    model.rows = {numbered("a", 20), numbered("b", 20)};
    // A QPointer, because the table may delete the header while the test still looks at it; it
    // then reads null instead of dangling.
    QPointer<View> first;
    model.headerView = [&](int s) -> View* {
        auto* header = new Label;
        header->setText(s == 0 ? "first" : "second");
        if (s == 0)
            first = header;
        return header;
    };
    makeTable();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame().top(), 0);

    // Scrolled into its rows, the section's header stays in view.
    table->setContentOffset(Point(0, 300));
    // The frame is in content coordinates, so a header held at the top has to move along with the
    // offset: 300 in the content is 0 in the widget.
    EXPECT_EQ(first->frame().top(), 300);
    EXPECT_EQ(first->mapTo(table.get(), QPoint(0, 0)).y(), 0);
    // Scrolled past its rows, it leaves with them.
    table->setContentOffset(Point(0, table->rectForSection(1).top() + 10));
    // Either the table has hidden the header or it ends no lower than where the second section
    // starts. Both keep it out of that section.
    EXPECT_TRUE(first->isHidden() || first->frame().bottom() <= table->rectForSection(1).top());

    // The old function refers to the local `first`, and the grouped table below is measured
    // without header views, so it is replaced before the next table is made.
    model.headerView = [](int) { return nullptr; };
    table.reset();
    makeTable(TableViewStyle::Grouped);
    const Rect row = table->cellForRowAtIndexPath({0, 0})->frame();
    // Grouped rows are inset by 10 on both sides, which leaves 320 - 20 = 300 for the width, and
    // the first row starts 10 below the top.
    EXPECT_EQ(row.left(), 10);
    EXPECT_EQ(row.width(), 300);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).top(), 10);
}

} // namespace
