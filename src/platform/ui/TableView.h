#pragma once
// A scrolling list of rows in sections. Only the rows on screen have cells, asked of the data
// source as they come into view and recycled through the reuse queue as they leave, so a list
// of any length scrolls at the speed of one screenful.
//
// Points of the table (rectForRowAtIndexPath, indexPathForRowAtPoint) are in its content
// coordinates: its bounds origin is the content offset, as View's conversions take into account.
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

class Control;

class TableView;

enum class TableViewStyle { Plain, Grouped };

enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle };

enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// A height a delegate returns to leave the table's own value in place.
inline constexpr double TableViewAutomaticDimension = -1;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    // The cell for a row on screen: a dequeued one or a new one, which the table takes over.
    virtual TableViewCell* tableViewCellForRowAtIndexPath(TableView&, const IndexPath& indexPath) = 0;

    virtual QString tableViewTitleForHeaderInSection(TableView&, int /*section*/) { return QString(); }
    virtual QString tableViewTitleForFooterInSection(TableView&, int /*section*/) { return QString(); }
    // The titles of the index at the right edge; none shows no index.
    virtual QStringList sectionIndexTitlesForTableView(TableView&) { return {}; }
    virtual int tableViewSectionForSectionIndexTitle(TableView&, const QString& /*title*/, int index) { return index; }

    // Rows are edited (delete and insert controls, swipe delete) only where the data source
    // says so.
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    // Rows move only where the data source says so.
    virtual bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
    // Called at the end of every drag of a row, also when it ends where it began.
    virtual void tableViewMoveRowAtIndexPath(TableView&, const IndexPath& /*from*/, const IndexPath& /*to*/) {}
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;

    virtual double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) { return TableViewAutomaticDimension; }
    virtual double tableViewHeightForHeaderInSection(TableView&, int) { return TableViewAutomaticDimension; }
    virtual double tableViewHeightForFooterInSection(TableView&, int) { return TableViewAutomaticDimension; }
    // A new view each time; the table takes it over until it asks again (after a reload).
    virtual View* tableViewViewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual View* tableViewViewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}

    // The row to select instead, or nullopt to select none.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
    {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}

    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    // Empty leaves the localised "Delete".
    virtual QString tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return QString();
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // A swipe puts one row into editing, and takes it out again.
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    // Asked whenever a dragged row hovers over a new place; the row is shown where the answer
    // says (the source itself refuses the move).
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView&, const IndexPath& /*source*/,
                                                                        const IndexPath& proposed)
    {
        return proposed;
    }
};

class TableViewPrivate;

class TableView : public View {
    Q_OBJECT
public:
    explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain,
                       QWidget* parent = nullptr);
    ~TableView() override;

    TableViewStyle style() const;

    // Neither is owned: the owner clears them with setDataSource(nullptr) / setDelegate(nullptr)
    // before it goes (screens do so in their destructor).
    TableViewDataSource* dataSource() const;
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const;
    void setDelegate(TableViewDelegate* delegate);

    // A free cell of the identifier, prepared for reuse, or nullptr when none waits.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    void reloadData();
    void reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadSections(const QList<int>& sections, TableViewRowAnimation animation);
    // The data source has changed already; the table asks only for the new rows. Inside
    // beginUpdates/endUpdates, deletions count in the old numbering and insertions in the new.
    void insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertSections(const QList<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const QList<int>& sections, TableViewRowAnimation animation);
    void beginUpdates();
    void endUpdates();

    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;

    // The cell of a row on screen, or nullptr.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    QList<TableViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const Point& point) const;
    // The row under the last touch of a control inside a row (a cell's button).
    std::optional<IndexPath> indexPathForRowOfTouch(const Control& sender) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForSection(int section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const;
    // No delegate calls: these are the screen's own doing.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition scrollPosition);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    bool isEditing() const;
    void setEditing(bool editing, bool animated = false);
    // Into or out of editing with a row that stands only while editing (an "Add New ..." row):
    // it comes in, or goes, in the same batch of updates, with `changed` (the data source
    // following) run inside the batch.
    void setEditingWithRow(bool editing, const IndexPath& row, const std::function<void()>& changed = {});
    bool allowsSelectionDuringEditing() const;
    void setAllowsSelectionDuringEditing(bool allows);

    double rowHeight() const;
    void setRowHeight(double height);
    double sectionHeaderHeight() const;
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const;
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const;
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    QColor separatorColor() const;
    void setSeparatorColor(const QColor& colour);

    // Taken over; a view they replace is deleted.
    View* tableHeaderView() const;
    void setTableHeaderView(View* view);
    View* tableFooterView() const;
    void setTableFooterView(View* view);

    Point contentOffset() const;
    void setContentOffset(const Point& offset, bool animated = false);
    Size contentSize() const;
    bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const QList<Touch>& touches) override;
    void touchesMoved(const QList<Touch>& touches) override;
    void touchesEnded(const QList<Touch>& touches) override;
    void touchesCancelled(const QList<Touch>& touches) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TableViewPrivate;
    std::unique_ptr<TableViewPrivate> d;
};

} // namespace ui
