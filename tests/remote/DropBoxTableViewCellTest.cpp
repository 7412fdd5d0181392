// The remote row cell as the browsers load it: from the registry, with its owner receiving the
// taps of its two buttons, and its lines between the icon and the check button.
#include "remote/DropBoxTableViewCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/EventLoop.h"
#include "support/Touch.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Notes each tap with the row under it, found as a browser finds it.
class Owner : public QObject, public DropBoxTableViewCellOwner {
public:
    QStringList taps;
    ui::TableView* table = nullptr;

    void checkButtonTapped(ui::Control& sender) override { taps << "check" + rowOf(sender); }
    void previewButtonTapped(ui::Control& sender) override { taps << "preview" + rowOf(sender); }

private:
    QString rowOf(ui::Control& sender) const
    {
        if (!table)
            return QString();
        const auto row = table->indexPathForRowAtPoint(sender.lastTouchLocationInView(table));
        return row ? QStringLiteral(" %1").arg(row->row) : QStringLiteral(" none");
    }
};

class Rows : public ui::TableViewDataSource {
public:
    explicit Rows(Owner& owner)
        : m_owner(owner)
    {
    }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 3; }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override
    {
        ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("ListCell"));
        if (!cell)
            cell = ui::CellNibRegistry::loadCell(DropBoxTableViewCell::kNibName, &m_owner);
        auto* row = static_cast<DropBoxTableViewCell*>(cell);
        row->labelName()->setText(QStringLiteral("file %1.txt").arg(p.row));
        row->m_lbSize()->setText(QStringLiteral("12 KB"));
        row->m_lbCreatedDate()->setText(QStringLiteral("2024-03-01 12:00:00"));
        return cell;
    }

private:
    Owner& m_owner;
};

TEST(DropBoxTableViewCell, ALoadedCellReportsItsButtonsTapsToItsOwner)
{
    DropBoxTableViewCell::registerNib();
    Owner owner;
    std::unique_ptr<ui::TableViewCell> loaded(ui::CellNibRegistry::loadCell(DropBoxTableViewCell::kNibName, &owner));
    auto* cell = qobject_cast<DropBoxTableViewCell*>(loaded.get());
    ASSERT_NE(cell, nullptr);
    testsupport::tap(cell->checkButton());
    testsupport::tap(cell->m_docTypeImg());
    testsupport::tap(cell->checkButton());
    EXPECT_EQ(owner.taps, QStringList({"check", "preview", "check"}));

    // An owner that is not a row owner hears nothing, and nothing breaks.
    QObject plain;
    std::unique_ptr<DropBoxTableViewCell> unowned(DropBoxTableViewCell::loadFromNib(&plain, "DirCell"));
    EXPECT_EQ(unowned->reuseIdentifier(), "DirCell");
    testsupport::tap(unowned->checkButton());
    testsupport::tap(unowned->m_docTypeImg());

    // An owner gone before its cell: the cell's buttons reach nobody.
    auto gone = std::make_unique<Owner>();
    std::unique_ptr<DropBoxTableViewCell> orphan(DropBoxTableViewCell::loadFromNib(gone.get(), "ListCell"));
    gone.reset();
    testsupport::tap(orphan->checkButton());
    testsupport::tap(orphan->m_docTypeImg());
}

TEST(DropBoxTableViewCell, InATableEachTapNamesItsRowAndTheLinesStandBetweenTheButtons)
{
    DropBoxTableViewCell::registerNib();
    Owner owner;
    Rows rows(owner);
    ui::TableView table(ui::Rect(0, 0, 320, 400));
    owner.table = &table;
    table.setDataSource(&rows);
    table.show();
    table.reloadData();
    testsupport::processEvents();

    auto* row = qobject_cast<DropBoxTableViewCell*>(table.cellForRowAtIndexPath({0, 2}));
    ASSERT_NE(row, nullptr);
    const ui::Rect icon = row->m_docTypeImg()->frame();
    const ui::Rect check = row->checkButton()->frame();
    const ui::Rect bounds = row->contentView()->bounds();
    EXPECT_GE(icon.left(), 0);
    EXPECT_LE(check.right(), bounds.width());
    const QList<ui::View*> lines = {row->labelName(), row->m_lbSize(), row->m_lbCreatedDate()};
    for (const ui::View* line : lines) {
        EXPECT_GE(line->frame().left(), icon.right());
        EXPECT_LE(line->frame().right(), check.left());
        EXPECT_GT(line->frame().width(), 150);
        EXPECT_GE(line->frame().top(), 0);
        EXPECT_LE(line->frame().bottom(), bounds.height());
    }
    EXPECT_LE(row->labelName()->frame().bottom(), row->m_lbSize()->frame().top());
    EXPECT_LE(row->m_lbSize()->frame().bottom(), row->m_lbCreatedDate()->frame().top());

    testsupport::tap(row->checkButton());
    testsupport::tap(row->m_docTypeImg());
    EXPECT_EQ(owner.taps, QStringList({"check 2", "preview 2"}));
    table.setDataSource(nullptr);
}

} // namespace
