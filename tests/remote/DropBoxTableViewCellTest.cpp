// The remote row cell as the browsers load it: from the registry, with its owner receiving the
// taps of its two buttons, and its lines between the icon and the check button.
#include "remote/DropBoxTableViewCell.h"

#include "core/ImageResources.h"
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
    // Left null in tests without a table; the notes then hold just the button's name.
    ui::TableView* table = nullptr;

    void checkButtonTapped(ui::Control& sender) override { taps << "check" + rowOf(sender); }
    void previewButtonTapped(ui::Control& sender) override { taps << "preview" + rowOf(sender); }

private:
    // The row is found from where the touch was, converted to the table's coordinates, and not
    // from anything stored in the cell. A reused cell therefore reports the row it stands in now.
    QString rowOf(ui::Control& sender) const
    {
        if (!table)
            return QString();
        const auto row = table->indexPathForRowAtPoint(sender.lastTouchLocationInView(table));
        // A touch outside the rows is noted as " none", so it cannot be mistaken for a test
        // without a table.
        return row ? QStringLiteral(" %1").arg(row->row) : QStringLiteral(" none");
    }
};

// Supplies three like rows and hands the owner to each cell it loads, the way taps get from a
// button to the owner.
class Rows : public ui::TableViewDataSource {
public:
    explicit Rows(Owner& owner)
        : m_owner(owner)
    {
    }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 3; }
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override
    {
        // A cell is loaded only when the table has none to reuse. The owner is passed at loading,
        // so a reused cell keeps the one it got then.
        ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(QStringLiteral("ListCell"));
        if (!cell)
            cell = ui::CellNibRegistry::loadCell(DropBoxTableViewCell::kNibName, &m_owner);
        // The static cast holds because this table's cells come from the one nib loaded above.
        auto* row = static_cast<DropBoxTableViewCell*>(cell);
        // The texts are set on reused cells too; otherwise they would still show their former row.
        row->labelName()->setText(QStringLiteral("file %1.txt").arg(p.row));
        row->m_lbSize()->setText(QStringLiteral("12 KB"));
        row->m_lbCreatedDate()->setText(QStringLiteral("2024-03-01 12:00:00"));
        return cell;
    }

private:
    Owner& m_owner;
};

// Goes through three kinds of owner: one that takes the taps, one that is not a row owner, and one
// that is deleted before its cell.
TEST(DropBoxTableViewCell, ALoadedCellReportsItsButtonsTapsToItsOwner)
{
    // The registry has to know the nib before a cell can be loaded by its name.
    DropBoxTableViewCell::registerNib();
    Owner owner;
    // No table takes this cell, so the test owns it.
    std::unique_ptr<ui::TableViewCell> loaded(ui::CellNibRegistry::loadCell(DropBoxTableViewCell::kNibName, &owner));
    auto* cell = qobject_cast<DropBoxTableViewCell*>(loaded.get());
    ASSERT_NE(cell, nullptr);
    testsupport::tap(cell->checkButton());
    // The icon is a button as well, and its tap is the one that asks for a preview.
    testsupport::tap(cell->m_docTypeImg());
    testsupport::tap(cell->checkButton());
    EXPECT_EQ(owner.taps, QStringList({"check", "preview", "check"}));

    // An owner that is not a row owner hears nothing, and nothing breaks.
    QObject plain;
    // The second argument becomes the reuse identifier, so one nib can serve cells of different
    // kinds.
    std::unique_ptr<DropBoxTableViewCell> unowned(DropBoxTableViewCell::loadFromNib(&plain, "DirCell"));
    EXPECT_EQ(unowned->reuseIdentifier(), "DirCell");
    testsupport::tap(unowned->checkButton());
    testsupport::tap(unowned->m_docTypeImg());

    // An owner gone before its cell: the cell's buttons reach nobody.
    auto gone = std::make_unique<Owner>();
    std::unique_ptr<DropBoxTableViewCell> orphan(DropBoxTableViewCell::loadFromNib(gone.get(), "ListCell"));
    // The owner goes while the cell still lives. The taps that follow would reach freed memory if
    // the cell used a plain pointer without noticing the deletion.
    gone.reset();
    testsupport::tap(orphan->checkButton());
    testsupport::tap(orphan->m_docTypeImg());
}

// Uses a real table, because both the row lookup by touch point and the widths of the lines depend
// on a laid-out cell.
TEST(DropBoxTableViewCell, InATableEachTapNamesItsRowAndTheLinesStandBetweenTheButtons)
{
    DropBoxTableViewCell::registerNib();
    Owner owner;
    Rows rows(owner);
    ui::TableView table(ui::Rect(0, 0, 320, 400));
    // From here on the owner adds the row to each note.
    owner.table = &table;
    table.setDataSource(&rows);
    table.show();
    table.reloadData();
    // Lets the table lay out its rows before the frames are read.
    testsupport::processEvents();

    // The last of the three rows is taken; an owner that reported row 0 regardless would otherwise
    // pass.
    auto* row = qobject_cast<DropBoxTableViewCell*>(table.cellForRowAtIndexPath({0, 2}));
    ASSERT_NE(row, nullptr);
    const ui::Rect icon = row->m_docTypeImg()->frame();
    const ui::Rect check = row->checkButton()->frame();
    const ui::Rect bounds = row->contentView()->bounds();
    EXPECT_GE(icon.left(), 0);
    EXPECT_LE(check.right(), bounds.width());
    const QList<ui::View*> lines = {row->labelName(), row->m_lbSize(), row->m_lbCreatedDate()};
    // Each line must lie between the two buttons, with more than 150 of the table's 320 points
    // left for its text, and inside the height of the row.
    for (const ui::View* line : lines) {
        EXPECT_GE(line->frame().left(), icon.right());
        EXPECT_LE(line->frame().right(), check.left());
        EXPECT_GT(line->frame().width(), 150);
        EXPECT_GE(line->frame().top(), 0);
        EXPECT_LE(line->frame().bottom(), bounds.height());
    }
    // Name, size and date stand one below the other. An edge may be shared, but no line may
    // overlap the next.
    EXPECT_LE(row->labelName()->frame().bottom(), row->m_lbSize()->frame().top());
    EXPECT_LE(row->m_lbSize()->frame().bottom(), row->m_lbCreatedDate()->frame().top());

    testsupport::tap(row->checkButton());
    testsupport::tap(row->m_docTypeImg());
    EXPECT_EQ(owner.taps, QStringList({"check 2", "preview 2"}));
    table.setDataSource(nullptr);
}

} // namespace

namespace {

// Words dates and modes as a service with both would.
class WordingBackend : public remote::Backend {
public:
    QString entryAddress(const QString& folder, const QString& href) const override { return folder + href; }
    std::optional<QString> parentAddress(const QString&) const override { return std::nullopt; }
    QString folderAddress(const QString& address) const override { return address; }
    // A null comparison: this backend offers no sorting of its own.
    remote::EntryComparison folderComparison(remote::SortKey) const override { return nullptr; }
    remote::EntryComparison fileComparison(remote::SortKey) const override { return nullptr; }
    QString dateText(const remote::Entry& entry) const override
    {
        // An entry without a date gives an empty text, so the word "on" does not stand alone in
        // the line.
        return entry.lastModified.isEmpty() ? QString() : "on " + entry.lastModified;
    }
    // No text expected in the test below contains "rw", so it would show up if the cell put the
    // mode into one of its lines.
    QString modeText(const remote::Entry&) const override { return "rw"; }
    // The requests return a null pointer and do not call their callbacks. Filling a cell must
    // therefore get by with the texts alone.
    std::unique_ptr<remote::Request> list(const QString&, remote::Done<QList<remote::Entry>>) override { return {}; }
    std::unique_ptr<remote::Request> makeFolder(const QString&, remote::Done<void>) override { return {}; }
    std::unique_ptr<remote::Request> remove(const QString&, remote::Done<void>) override { return {}; }
    std::unique_ptr<remote::Request> move(const QString&, const QString&, remote::Done<void>) override { return {}; }
    std::unique_ptr<remote::Request> uploadFile(const QString&, const QString&, remote::Progress,
                                                remote::Done<void>) override
    {
        return {};
    }
    std::unique_ptr<remote::Request> uploadData(const QByteArray&, const QString&, remote::Progress,
                                                remote::Done<void>) override
    {
        return {};
    }
    std::unique_ptr<remote::Request> download(const QString&, const QString&, remote::Progress,
                                              remote::Done<void>) override
    {
        return {};
    }
};

} // namespace

// Fills a cell from entries of different kinds. Folders show no size and get an image by their
// icon name, while files show a size and their image is not checked.
TEST(DropBoxTableViewCell, AnEntryFillsTheLinesAndAFolderShowsTheImageOfItsKind)
{
    const auto folderImage = [](const char* name) { return Operations::iphoneIpadImageNamed(name).bitmap(); };
    remote::Entry photos{"Photos/", {}, "Tue, 01 Mar 2011 10:00:00 +0000", {}};
    photos.icon = "folder_photos";
    remote::Entry shared{"Shared/", {}, {}, {}};
    // There is an expected image for "folder_photos" under its own name, but this icon name ends
    // up with the plain "folder" image.
    shared.icon = "folder_app";
    remote::Entry file{"Sea.jpg", "2621440", {}, {}};
    file.sizeText = "2.5 MB";
    // No size text is given here, so the cell works one out: 3221225472 is 3 times 1024 to the
    // power 3, shown as "3.00 GB". For the file above, the given "2.5 MB" is shown as it stands.
    remote::Entry plain{"big.iso", "3221225472", {}, {}};
    const struct {
        remote::Entry entry;
        const char* size;
        const char* date;
        const char* image; // a folder's image; none for a file, whose icon is its owner's
    } cases[] = {
        {photos, "", "on Tue, 01 Mar 2011 10:00:00 +0000", "folder_photos"},
        {shared, "", "", "folder"},
        {file, "2.5 MB", "", nullptr},
        {plain, "3.00 GB", "", nullptr},
    };
    WordingBackend backend;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.href.toStdString());
        // A new cell for each entry, so no text or image is left from the case before.
        DropBoxTableViewCell cell(QStringLiteral("DirCell"));
        cell.setEntry(c.entry, backend);
        EXPECT_EQ(cell.entry(), c.entry);
        EXPECT_EQ(cell.labelName()->text(), c.entry.displayName());
        EXPECT_EQ(cell.m_lbSize()->text(), QString::fromLatin1(c.size));
        EXPECT_EQ(cell.m_lbCreatedDate()->text(), QString::fromLatin1(c.date));
        // The name is bold for files and folders alike; the size of 18 is checked for folders
        // only.
        EXPECT_EQ(cell.labelName()->font().bold(), true);
        if (c.image) {
            EXPECT_EQ(cell.labelName()->font().pointSizeF(), ui::boldSystemFontOfSize(18).pointSizeF());
            // The bitmaps are compared, because the cell does not tell the name of the image it
            // chose.
            EXPECT_EQ(cell.m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap(), folderImage(c.image));
        }
    }
}
