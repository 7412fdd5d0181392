/*
 * Shows a scrolling list of rows grouped in sections, with cells made just for the rows in view.
 * TableViewPrivate asks the data source and delegate for counts, titles and heights in
 * computeGeometry and turns them into content positions; layoutContent then recycles cells that
 * left the view and requests those that came in. Inserts, deletes and reloads gather in `pending`
 * until endUpdates applies them as one batch. A touch is followed by a small state machine,
 * `gesture`, that settles whether it is a tap, swipe, scroll, row move or press on a cell's
 * control.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Scroller.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <map>
#include <vector>

namespace ui {

namespace {

// Taken off both sides of a grouped cell, so a table 320 wide has cells 300 wide starting at x 10.
constexpr double kGroupInset = 10;
constexpr double kIndexWidth = 20;
constexpr double kIndexLineHeight = 16;
// Sideways travel needed for a swipe; touchesMoved also wants the stroke to be more than twice as
// wide as it is high.
constexpr double kSwipeDistance = 12;
// Vertical travel beyond which a press stops being a tap and starts to scroll.
constexpr double kScrollSlop = 6;

const QColor kGroupedBackground(197, 204, 212);
const QColor kPlainHeaderTop(144, 159, 170);
const QColor kPlainHeaderBottom(184, 193, 200);
const QColor kGroupedHeaderText(76, 86, 108);

enum class TitleKind { PlainHeader, PlainFooter, GroupedHeader, GroupedFooter };

// A section's header or footer made from its title.
class SectionTitleView : public View {
public:
    SectionTitleView(const QString& title, TitleKind kind)
        : m_title(title)
        , m_kind(kind)
    {
        setUserInteractionEnabled(false);
    }

protected:
    void drawRect(QPainter& painter, const Rect& rect) override
    {
        const bool plain = m_kind == TitleKind::PlainHeader || m_kind == TitleKind::PlainFooter;
        if (plain) {
            QLinearGradient bar(0, 0, 0, rect.height());
            bar.setColorAt(0, kPlainHeaderTop);
            bar.setColorAt(1, kPlainHeaderBottom);
            painter.fillRect(rect, bar);
            painter.setFont(boldSystemFontOfSize(17));
            const Rect text = rect.adjusted(12, 0, -12, 0);
            // The title is drawn twice, first in grey one point lower, to give the white text an
            // edge. The order matters, as the second copy covers the first.
            painter.setPen(QColor(100, 110, 120));
            painter.drawText(text.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, m_title);
            painter.setPen(Qt::white);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_title);
            return;
        }
        const bool header = m_kind == TitleKind::GroupedHeader;
        painter.setFont(header ? boldSystemFontOfSize(17) : systemFontOfSize(15));
        const Rect text = rect.adjusted(20, header ? 6 : 4, -20, header ? -4 : -4);
        // A header's text sits at the bottom, next to the rows it introduces; a footer's sits at
        // the top, next to the rows it follows.
        const int flags = (header ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignHCenter | Qt::AlignTop) | Qt::TextWordWrap;
        painter.setPen(Qt::white);
        painter.drawText(text.translated(0, 1), flags, m_title);
        painter.setPen(kGroupedHeaderText);
        painter.drawText(text, flags, m_title);
    }

private:
    QString m_title;
    TitleKind m_kind;
};

} // namespace

// ---------------------------------------------------------------------------------------

class IndexStripView;

// State and workings of the table. Two coordinate systems meet here: content y, in which sections
// and cells are placed, and viewport y, in which a touch is followed. Content y is viewport y plus
// offset(), so with an offset of 100 a finger at 30 is over content 130. The paths in `visible`
// and `selected` name rows as the sections now number them, so whatever renumbers rows must
// rewrite them too, as apply() and endMove() do.
class TableViewPrivate {
public:
    explicit TableViewPrivate(TableView* table)
        : q(table)
        , scroller(*table, [this](const Point& p) {
            // The new offset becomes the bounds origin, and the layout then swaps cells for the
            // rows that came into view or left it.
            q->setBoundsOrigin(p);
            layoutContent();
        })
    {
    }

    // One section's place in the content. With a top of 0, a header of 22 and three rows of 44,
    // rowTops holds 22, 66, 110 and 154, so rows() is 3 and rowsEnd() 154. rowTops needs at least
    // one entry for rows() and rowsEnd() to hold; computeGeometry writes one even for a section
    // without rows.
    struct Section {
        double top = 0;  // content y of the header
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // rows + 1 entries: each row's top, then the end of the rows
        QPointer<View> headerView;
        QPointer<View> footerView;

        int rows() const { return int(rowTops.size()) - 1; }
        double rowsEnd() const { return rowTops.back(); }
        double bottom() const { return rowsEnd() + footerHeight; }
    };

    // What the current touch has turned out to be. Pending can still become a tap, a swipe or a
    // scroll; None means the rest of the touch is ignored.
    enum class Gesture { None, Pending, Scrolling, Moving, EditControl, Accessory, Confirmation };

    // A batch of changes. Deleted and reloaded places are counted as before the batch, inserted
    // ones as after it; remap() relies on this.
    struct Updates {
        QList<int> deletedSections, insertedSections, reloadedSections;
        QList<IndexPath> deletedRows, insertedRows, reloadedRows;
        bool empty() const
        {
            return deletedSections.isEmpty() && insertedSections.isEmpty() && reloadedSections.isEmpty()
                && deletedRows.isEmpty() && insertedRows.isEmpty() && reloadedRows.isEmpty();
        }
    };

    TableView* q;
    // Holds the content's height; the offset is the table's bounds origin.
    Scroller scroller;
    TableViewStyle style = TableViewStyle::Plain;
    TableViewDataSource* dataSource = nullptr;
    TableViewDelegate* delegate = nullptr;

    // What the data source said at the last reload or update.
    bool needsReload = true;
    // Goes up with every reload. Code that calls the data source notes it beforehand and compares
    // it afterwards, to learn whether a reload happened inside the call.
    int reloadGeneration = 0;
    std::vector<Section> sections;
    QStringList indexTitles;

    // The cells now in use, by row. A cell leaves this map by way of recycle(), or moves to
    // another key when rows are renumbered.
    std::map<IndexPath, TableViewCell*> visible;
    // Hidden cells waiting to be used again, by reuse identifier. They remain children of the
    // table.
    QHash<QString, QList<TableViewCell*>> reuseQueue;
    // Header and footer views of the previous geometry, held while computeGeometry finds out which
    // of them are wanted again.
    QList<QPointer<View>> retiredViews;

    std::optional<IndexPath> selected;
    bool editing = false;
    bool allowsSelectionDuringEditing = false;
    std::optional<IndexPath> confirmRow;  // the row showing its Delete button
    bool swipeEditing = false;            // that row came there by a swipe
    // True while the data source is carrying out a delete; rowEditingEnded then stores its row in
    // pendingDidEnd instead of telling the delegate.
    bool committing = false;
    std::optional<IndexPath> pendingDidEnd;

    double rowHeight = 44;
    double sectionHeaderHeight = 22;
    double sectionFooterHeight = 22;
    TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    QColor separatorColour{224, 224, 224};
    QPointer<View> tableHeaderView;
    QPointer<View> tableFooterView;
    IndexStripView* indexStrip = nullptr;

    // How many beginUpdates calls are still open; the batch is applied when the outermost one
    // ends.
    int updateDepth = 0;
    Updates pending;
    // Keeps layoutContent from running inside itself when a callback made during the layout asks
    // for another.
    bool layingOut = false;

    // The touch being followed, in the table's own (viewport) coordinates.
    Gesture gesture = Gesture::None;
    Point touchStart;
    // Scrolling is worked out from this fixed start, not from the previous move, so small errors
    // cannot add up.
    double touchStartOffset = 0;
    std::optional<IndexPath> touchRow;
    bool touchHighlighted = false;

    // A row being dragged by its reorder control.
    IndexPath moveSource;
    // Where the row would land, counted as if the dragged row had already been taken out.
    // displayedShift, clampTarget and endMove all use this numbering.
    IndexPath moveTarget;
    // The last place proposed, before the delegate had its say; the delegate is asked again when
    // this changes.
    IndexPath moveProposed;
    TableViewCell* moveCell = nullptr;
    double moveGrab = 0;     // pointer y less the cell's top, at the start
    double movePointer = 0;  // the pointer's viewport y

    // ---- geometry
    double width() const { return q->bounds().width(); }
    double height() const { return q->bounds().height(); }
    bool showsIndex() const { return !indexTitles.isEmpty(); }
    double cellX() const { return style == TableViewStyle::Grouped ? kGroupInset : 0; }
    // A grouped table 320 wide with an index has 320 - 20 - 20 = 280 for its cells. A table
    // narrower than its margins gives 0, not a negative width.
    double cellWidth() const
    {
        const double w = width() - (showsIndex() ? kIndexWidth : 0) - 2 * cellX();
        return std::max(0.0, w);
    }
    double offset() const { return scroller.offset().y(); }
    double contentHeight() const { return scroller.contentSize().height(); }
    double maxOffset() const { return scroller.maximumOffset().y(); }
    bool validRow(const IndexPath& p) const
    {
        return p.section >= 0 && p.section < int(sections.size()) && p.row >= 0 && p.row < sections[p.section].rows();
    }
    // This and rowHeightAt index straight into the sections, so the path must have passed validRow
    // or come from the current geometry.
    double rowTop(const IndexPath& p) const { return sections[p.section].rowTops[p.row]; }
    double rowHeightAt(const IndexPath& p) const
    {
        // The extra last entry of rowTops makes this work for the last row too.
        const auto& tops = sections[p.section].rowTops;
        return tops[p.row + 1] - tops[p.row];
    }

    // Called before geometry is read, as setters merely mark the table and leave the reload until
    // it is needed.
    void ensureLoaded()
    {
        if (needsReload)
            reload();
    }
    // Several setters in a row cost a single reload. Until it has run, layoutContent does nothing.
    void setNeedsReload()
    {
        needsReload = true;
        q->setNeedsLayout();
    }

    void computeGeometry();
    void reload();
    void layoutContent();
    // Rows scroll up and down only.
    void applyOffsetWithin(double y) { scroller.apply(scroller.clamped(Point(0, y))); }
    void scrollTo(double y, bool animated);

    std::optional<IndexPath> rowAtContentY(double y) const;
    double displayedShift(const IndexPath& p) const;
    double displayedShiftForSection(int section, bool footer) const;

    // ---- cells
    TableViewCell* requestCell(const IndexPath& p);
    void recycle(TableViewCell* cell);
    void configureCell(TableViewCell* cell, const IndexPath& p);
    void reconfigureVisible();
    TableViewCellEditingStyle editingStyleFor(const IndexPath& p);
    bool canMove(const IndexPath& p);
    // Null without a path, and also for a row that exists but has no cell because it is out of
    // view.
    TableViewCell* cellAt(const std::optional<IndexPath>& p) const
    {
        if (!p)
            return nullptr;
        const auto it = visible.find(*p);
        return it == visible.end() ? nullptr : it->second;
    }

    // ---- updates
    template <class T>
    void queueUpdate(QList<T>& queued, const QList<T>& items)
    {
        // Outside a beginUpdates block the change is applied at once, as a batch of its own;
        // inside one it waits for the outermost endUpdates.
        queued += items;
        if (updateDepth == 0)
            q->endUpdates();
    }
    void apply(const Updates& updates);
    std::optional<IndexPath> remap(const IndexPath& p, const Updates& u, bool keepReloaded) const;

    // ---- editing and selection
    void userSelect(const IndexPath& p);
    void showConfirmation(const IndexPath& p, bool bySwipe);
    void endConfirmation();
    void rowEditingEnded(const IndexPath& p);
    void commitDelete(const IndexPath& p);
    QString confirmationTitle(const IndexPath& p);
    bool selectable() const { return !editing || allowsSelectionDuringEditing; }
    void setHighlight(bool on);

    // ---- moving
    void beginMove(const IndexPath& p, const Point& at);
    void updateMove(const Point& at);
    void endMove();
    IndexPath proposalAt(double contentY) const;
    IndexPath clampTarget(IndexPath target) const;

    void jumpToIndexTitle(int index);
};

// The index of section titles at the right edge.
class IndexStripView : public View {
public:
    explicit IndexStripView(TableViewPrivate* table)
        : m_table(table)
    {
    }

    void setTitles(const QStringList& titles)
    {
        m_titles = titles;
        update();
    }

protected:
    double lineHeight() const
    {
        if (m_titles.isEmpty())
            return kIndexLineHeight;
        // Lines shrink when the titles would not fit: 27 titles in a height of 368 get 360 / 27,
        // about 13.3 points each, instead of 16.
        return std::min(kIndexLineHeight, (bounds().height() - 8) / m_titles.size());
    }
    // Centres the block of titles: ten lines of 16 in a height of 480 start at 160.
    double top() const { return (bounds().height() - lineHeight() * m_titles.size()) / 2; }

    void drawRect(QPainter& painter, const Rect& rect) override
    {
        if (m_touching)
            painter.fillRect(rect, QColor(0, 0, 0, 40));
        QFont font = boldSystemFontOfSize(std::min(12.0, lineHeight() - 2));
        painter.setFont(font);
        painter.setPen(QColor(90, 100, 115));
        const double h = lineHeight();
        for (int i = 0; i < m_titles.size(); ++i)
            painter.drawText(Rect(0, top() + i * h, rect.width(), h), Qt::AlignCenter, m_titles.at(i));
    }

    void touchesBegan(const QList<Touch>& touches) override
    {
        m_touching = true;
        // No index equals -1, so the first touch jumps even to the title that was used last time.
        m_last = -1;
        touch(touches);
        update();
    }
    void touchesMoved(const QList<Touch>& touches) override { touch(touches); }
    void touchesEnded(const QList<Touch>&) override
    {
        m_touching = false;
        update();
    }
    void touchesCancelled(const QList<Touch>&) override
    {
        m_touching = false;
        update();
    }

private:
    void touch(const QList<Touch>& touches)
    {
        if (touches.isEmpty() || m_titles.isEmpty())
            return;
        // With the titles starting at 160 and lines of 16, a touch at 200 gives 2.5 and so title
        // 2. Touches above or below the block count for the first or last title.
        const int index = std::clamp(int((touches.first().location.y() - top()) / lineHeight()), 0,
                                     int(m_titles.size()) - 1);
        // Moving within one title does not jump again.
        if (index == m_last)
            return;
        m_last = index;
        m_table->jumpToIndexTitle(index);
    }

    TableViewPrivate* m_table;
    QStringList m_titles;
    bool m_touching = false;
    int m_last = -1;
};

// ---------------------------------------------------------------------------------------
// Geometry

void TableViewPrivate::computeGeometry()
{
    // Views the data source or the delegate handed over earlier go unless they come back.
    for (auto& s : sections)
        for (const QPointer<View>& view : {s.headerView, s.footerView})
            if (view) {
                // Hidden and set aside, not deleted, because the delegate may return the same view
                // again below.
                view->setHidden(true);
                retiredViews.append(view);
            }
    sections.clear();

    const bool grouped = style == TableViewStyle::Grouped;
    // A negative count is taken as none. Without a data source there are no sections, so the loop
    // below, which calls it unchecked, does not run.
    const int count = dataSource ? std::max(0, dataSource->numberOfSectionsInTableView(*q)) : 0;
    double y = tableHeaderView ? tableHeaderView->frame().height() : 0;
    sections.resize(count);
    // Takes a view into use: it comes off the retired list, which saves it from deletion at the
    // end, and becomes a child of the table if it was not one yet.
    const auto adopt = [this](View* view) {
        if (!view)
            return;
        retiredViews.removeAll(QPointer<View>(view));
        if (view->parentWidget() != q)
            q->addSubview(view);
        view->setHidden(false);
    };
    for (int s = 0; s < count; ++s) {
        Section& section = sections[s];
        section.top = y;
        const QString headerTitle = dataSource->tableViewTitleForHeaderInSection(*q, s);
        const QString footerTitle = dataSource->tableViewTitleForFooterInSection(*q, s);
        View* header = delegate ? delegate->tableViewViewForHeaderInSection(*q, s) : nullptr;
        View* footer = delegate ? delegate->tableViewViewForFooterInSection(*q, s) : nullptr;
        // A view from the delegate wins over a title from the data source. Views made from titles
        // are built anew in every pass.
        if (!header && !headerTitle.isEmpty())
            header = new SectionTitleView(headerTitle, grouped ? TitleKind::GroupedHeader : TitleKind::PlainHeader);
        if (!footer && !footerTitle.isEmpty())
            footer = new SectionTitleView(footerTitle, grouped ? TitleKind::GroupedFooter : TitleKind::PlainFooter);
        adopt(header);
        adopt(footer);
        section.headerView = header;
        section.footerView = footer;

        double headerHeight = delegate ? delegate->tableViewHeightForHeaderInSection(*q, s) : TableViewAutomaticDimension;
        // A negative height asks for the default. A grouped section keeps a gap even without a
        // header and adds 26 for one, so the initial 10 becomes 36; a plain section without a
        // header takes no room.
        if (headerHeight < 0) {
            if (grouped)
                headerHeight = sectionHeaderHeight + (header ? 26 : 0);
            else
                headerHeight = header ? sectionHeaderHeight : 0;
        }
        double footerHeight = delegate ? delegate->tableViewHeightForFooterInSection(*q, s) : TableViewAutomaticDimension;
        // As for the header, but a grouped footer adds 20, so the initial 10 becomes 30.
        if (footerHeight < 0) {
            if (grouped)
                footerHeight = sectionFooterHeight + (footer ? 20 : 0);
            else
                footerHeight = footer ? sectionFooterHeight : 0;
        }
        section.headerHeight = headerHeight;
        section.footerHeight = footerHeight;
        y += headerHeight;

        const int rows = std::max(0, dataSource->tableViewNumberOfRowsInSection(*q, s));
        // One entry more than there are rows, to hold the end of the last row. An empty section
        // gets a single entry, where its header ends.
        section.rowTops.resize(rows + 1);
        for (int r = 0; r < rows; ++r) {
            section.rowTops[r] = y;
            double h = delegate ? delegate->tableViewHeightForRowAtIndexPath(*q, IndexPath{s, r}) : TableViewAutomaticDimension;
            if (h < 0)
                h = rowHeight;
            y += h;
        }
        section.rowTops[rows] = y;
        y += footerHeight;
    }
    if (tableFooterView)
        y += tableFooterView->frame().height();
    // The total is known only after all sections and the table's footer view have been added up,
    // and the offset must be clamped after this, as the callers do.
    scroller.setContentSize(Size(width(), y));

    indexTitles = dataSource ? dataSource->sectionIndexTitlesForTableView(*q) : QStringList();
    if (!indexStrip) {
        // The strip is made once and then kept, hidden while there are no titles.
        indexStrip = new IndexStripView(this);
        q->addSubview(indexStrip);
    }
    indexStrip->setTitles(indexTitles);
    indexStrip->setHidden(indexTitles.isEmpty());

    // What is left was not handed over again. The table deletes such views, so a delegate that
    // keeps a header of its own must return it in every pass. deleteLater puts the deletion off
    // until control is back in the event loop, as one of them may still be running code.
    for (const auto& view : std::as_const(retiredViews))
        if (view)
            view->deleteLater();
    retiredViews.clear();
}

void TableViewPrivate::reload()
{
    // Cleared first, so that a query made by the data source during this reload does not start
    // another one through ensureLoaded.
    needsReload = false;
    ++reloadGeneration;
    scroller.stop();
    // A touch under way is dropped, since the rows it refers to may no longer exist.
    gesture = Gesture::None;
    moveCell = nullptr;
    // All cells go back, so even rows that did not change are asked for again. The data source can
    // dequeue these same cells.
    for (auto& [path, cell] : visible)
        recycle(cell);
    visible.clear();
    selected.reset();
    // The map is empty by now, so no cell is reconfigured; what remains is to clear the state and
    // tell the delegate if a swipe had begun it.
    if (confirmRow)
        endConfirmation();
    computeGeometry();
    // With less content than before, the old offset may lie past the new end, so it is clamped.
    applyOffsetWithin(offset());
}

std::optional<IndexPath> TableViewPrivate::rowAtContentY(double y) const
{
    // The last section that starts at or above y.
    auto it = std::upper_bound(sections.begin(), sections.end(), y,
                               [](double value, const Section& s) { return value < s.top; });
    // Above the first section, for instance on the table's header view.
    if (it == sections.begin())
        return std::nullopt;
    --it;
    const auto& tops = it->rowTops;
    // Between the section's top and its first row lies the header, and after the last row the
    // footer; neither is a row.
    if (it->rows() == 0 || y < tops.front() || y >= tops.back())
        return std::nullopt;
    // The row before the first top greater than y. With tops 22, 66, 110 and 154, a y of 70 finds
    // 110 at index 2 and so row 1; a y of exactly 66 also belongs to row 1.
    const auto row = std::upper_bound(tops.begin(), tops.end(), y) - tops.begin() - 1;
    return IndexPath{int(it - sections.begin()), int(row)};
}

// While a row is dragged, everything after it closes up and everything from its target on
// makes room for it.
double TableViewPrivate::displayedShift(const IndexPath& p) const
{
    if (gesture != Gesture::Moving || p == moveSource)
        return 0;
    const double h = rowHeightAt(moveSource);
    double shift = 0;
    if (p > moveSource)
        shift -= h;
    // The row's number with the dragged row taken out, to match moveTarget. With source 1 and
    // target 3, rows 2 and 3 become 1 and 2 and move up by h, while row 4 becomes 3 and stays, as
    // -h and +h cancel.
    IndexPath after = p;
    if (p.section == moveSource.section && p.row > moveSource.row)
        --after.row;
    if (after >= moveTarget)
        shift += h;
    return shift;
}

// Headers come before their section's rows and footers after them, so a footer also shifts for a
// change in its own section. When a row goes from section 0 to section 1, the footer of 0 and the
// header of 1 move up by its height, and the footer of 1 stays.
double TableViewPrivate::displayedShiftForSection(int section, bool footer) const
{
    if (gesture != Gesture::Moving)
        return 0;
    const double h = rowHeightAt(moveSource);
    double shift = 0;
    if (footer ? section >= moveSource.section : section > moveSource.section)
        shift -= h;
    if (footer ? section >= moveTarget.section : section > moveTarget.section)
        shift += h;
    return shift;
}

void TableViewPrivate::scrollTo(double y, bool animated)
{
    // A table off the screen has no glide to show.
    if (animated && q->isVisible())
        scroller.glideTo(Point(0, y));
    else
        scroller.jumpTo(Point(0, y));
}

void TableViewPrivate::layoutContent()
{
    // Without a loaded geometry there is nothing to lay out; the reload sets the offset again when
    // it is done.
    if (layingOut || needsReload)
        return;
    layingOut = true;
    const double top = offset();
    const double bottom = offset() + height();
    const bool moving = gesture == Gesture::Moving;
    // During a drag a row is shown at most one dragged row's height from its own place, so the
    // search is widened by that much before the exact test.
    const double slack = moving ? rowHeightAt(moveSource) : 0;

    // The rows whose displayed rectangles meet the screen.
    std::vector<IndexPath> wanted;
    for (int s = 0; s < int(sections.size()); ++s) {
        const Section& section = sections[s];
        if (section.rows() == 0 || section.rowsEnd() + slack <= top || section.rowTops.front() - slack >= bottom)
            continue;
        const auto& tops = section.rowTops;
        // Starts at the row that contains the top edge. If the edge is above all rows the result
        // is -1, which the next line raises to 0.
        auto first = std::upper_bound(tops.begin(), tops.end(), top - slack) - tops.begin() - 1;
        first = std::max<ptrdiff_t>(first, 0);
        for (int r = int(first); r < section.rows() && tops[r] < bottom + slack; ++r) {
            const IndexPath p{s, r};
            const double y = tops[r] + displayedShift(p);
            // The exact test, on the shifted place. Sections and rows are visited in ascending
            // order, so `wanted` comes out sorted, as the binary search below needs.
            if (y < bottom && y + (tops[r + 1] - tops[r]) > top)
                wanted.push_back(p);
        }
    }

    // Cells that left the screen go back to the queue before new rows ask for theirs.
    for (auto it = visible.begin(); it != visible.end();) {
        // The dragged row keeps its cell even when its own place has scrolled out of view, because
        // the cell is under the pointer.
        const bool keep = (moving && it->first == moveSource)
            || std::binary_search(wanted.begin(), wanted.end(), it->first);
        if (keep) {
            ++it;
        } else {
            recycle(it->second);
            it = visible.erase(it);
        }
    }
    const int generation = reloadGeneration;
    for (const IndexPath& p : wanted) {
        // A row that still has a cell keeps it; the data source is not asked again.
        if (visible.count(p))
            continue;
        TableViewCell* cell = requestCell(p);
        // After such a reload the paths in `wanted` belong to the old sections, so the rest must
        // not be requested.
        if (generation != reloadGeneration)
            break;  // the data source reloaded from inside its answer
        visible[p] = cell;
    }

    const double x = cellX();
    const double w = cellWidth();
    for (auto& [p, cell] : visible) {
        if (!validRow(p))
            continue;
        double y = rowTop(p) + displayedShift(p);
        // The pointer's viewport y less the grab, plus the offset, gives the content y: 200 - 10 +
        // 100 = 290. The clamp keeps the cell inside the content.
        if (moving && p == moveSource)
            y = std::clamp(movePointer - moveGrab + offset(), 0.0, contentHeight() - rowHeightAt(p));
        cell->setFrame(Rect(x, y, w, rowHeightAt(p)));
    }

    for (int s = 0; s < int(sections.size()); ++s) {
        Section& section = sections[s];
        if (View* header = section.headerView) {
            double y = section.top + displayedShiftForSection(s, false);
            if (style == TableViewStyle::Plain) {
                // The header of the section at the top stays in view until its rows have gone.
                const double end = section.rowsEnd() + displayedShiftForSection(s, true) - section.headerHeight;
                // With a section top of 0, a header of 22 and rows ending at 154, an offset of 100
                // pins the header at 100. At an offset of 140 it is held at 132, so the end of the
                // rows pushes it out. A section further down keeps its own place.
                y = std::max(y, std::min(offset(), end));
            }
            const bool shows = section.headerHeight > 0 && y < bottom && y + section.headerHeight > top;
            header->setHidden(!shows);
            if (shows) {
                header->setFrame(Rect(0, y, width() - (showsIndex() ? kIndexWidth : 0), section.headerHeight));
                // A pinned header overlaps rows passing under it, so it has to be in front of the
                // cells.
                header->raise();
            }
        }
        if (View* footer = section.footerView) {
            const double y = section.rowsEnd() + displayedShiftForSection(s, true);
            const bool shows = section.footerHeight > 0 && y < bottom && y + section.footerHeight > top;
            footer->setHidden(!shows);
            if (shows)
                footer->setFrame(Rect(0, y, width() - (showsIndex() ? kIndexWidth : 0), section.footerHeight));
        }
    }
    if (tableHeaderView) {
        const Rect f = tableHeaderView->frame();
        tableHeaderView->setFrame(Rect(0, 0, width(), f.height()));
    }
    if (tableFooterView) {
        const Rect f = tableFooterView->frame();
        tableFooterView->setFrame(Rect(0, contentHeight() - f.height(), width(), f.height()));
    }
    // The raising order sets what covers what: headers over cells, then the dragged cell, and the
    // index strip last, over everything.
    if (moving && moveCell)
        moveCell->raise();
    if (indexStrip) {
        // The index stays in place while the content scrolls under it.
        indexStrip->setFrame(Rect(width() - kIndexWidth, offset(), kIndexWidth, height()));
        indexStrip->raise();
    }
    // Cleared before the check below, as the repeated call would otherwise return at once.
    layingOut = false;
    if (generation != reloadGeneration) {
        // A reload from inside the data source's answer found this pass running; lay out anew.
        layoutContent();
        return;
    }
    q->update();
}

// ---------------------------------------------------------------------------------------
// Cells

TableViewCell* TableViewPrivate::requestCell(const IndexPath& p)
{
    TableViewCell* cell = dataSource ? dataSource->tableViewCellForRowAtIndexPath(*q, p) : nullptr;
    if (!cell) {
        // An empty cell stands in, so the layout has something to place in that row.
        qWarning("TableView: the data source gave no cell for row %d of section %d", p.row, p.section);
        cell = new TableViewCell;
    }
    // A cell from the reuse queue is a child of the table already; a new one is not.
    if (cell->parentWidget() != q)
        q->addSubview(cell);
    // Cells stay below the headers and the index.
    cell->lower();
    cell->setHidden(false);
    // The frame and the table's settings come before the delegate's call, so the delegate sees the
    // cell as it will be shown and its changes are not overwritten here.
    cell->setFrame(Rect(cellX(), rowTop(p), cellWidth(), rowHeightAt(p)));
    configureCell(cell, p);
    if (delegate)
        delegate->tableViewWillDisplayCell(*q, *cell, p);
    return cell;
}

void TableViewPrivate::recycle(TableViewCell* cell)
{
    cell->setHidden(true);
    // Otherwise layoutContent would go on raising a cell that is in the queue or about to be
    // deleted.
    if (cell == moveCell)
        moveCell = nullptr;
    if (cell->reuseIdentifier().isEmpty()) {
        // A button of the cell may still be handling the click that led here.
        cell->deleteLater();
        return;
    }
    reuseQueue[cell->reuseIdentifier()].append(cell);
}

TableViewCellEditingStyle TableViewPrivate::editingStyleFor(const IndexPath& p)
{
    // The data source can rule out editing altogether; the delegate is then not asked. Without a
    // delegate an editable row gets the Delete style.
    if (!dataSource || !dataSource->tableViewCanEditRowAtIndexPath(*q, p))
        return TableViewCellEditingStyle::None;
    return delegate ? delegate->tableViewEditingStyleForRowAtIndexPath(*q, p) : TableViewCellEditingStyle::Delete;
}

bool TableViewPrivate::canMove(const IndexPath& p) { return dataSource && dataSource->tableViewCanMoveRowAtIndexPath(*q, p); }

QString TableViewPrivate::confirmationTitle(const IndexPath& p)
{
    QString title = delegate ? delegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*q, p) : QString();
    return title.isEmpty() ? foundation::localizedString(QStringLiteral("Delete")) : title;
}

void TableViewPrivate::configureCell(TableViewCell* cell, const IndexPath& p)
{
    // All that the table controls is set every time, including the off states, because a reused
    // cell still carries the settings of its former row.
    cell->setSeparator(separatorStyle, separatorColour);
    using Position = TableViewCell::GroupPosition;
    Position position = Position::Plain;
    if (style == TableViewStyle::Grouped) {
        const int rows = sections[p.section].rows();
        // The single row has to be tested first, as it is both the first and the last of its
        // section.
        position = rows == 1 ? Position::Single
            : p.row == 0     ? Position::Top
            : p.row == rows - 1 ? Position::Bottom
                                : Position::Middle;
    }
    cell->setGroupPosition(position);
    if (editing) {
        const bool indents = !delegate || delegate->tableViewShouldIndentWhileEditingRowAtIndexPath(*q, p);
        cell->setEditingStyle(editingStyleFor(p), indents);
        cell->setReorderAllowed(canMove(p));
    } else {
        cell->setEditingStyle(TableViewCellEditingStyle::None, true);
        cell->setReorderAllowed(false);
    }
    cell->setEditing(editing);
    // Read from the table's state, so changing confirmRow and configuring the cell again is enough
    // to show or remove the button.
    const bool confirming = confirmRow && *confirmRow == p;
    cell->setDeleteConfirmation(confirming, confirming ? confirmationTitle(p) : QString());
    cell->setSelected(selected && *selected == p);
    cell->setHighlighted(false);
}

void TableViewPrivate::reconfigureVisible()
{
    // configureCell looks the section up by the path, so rows that no longer exist are passed
    // over.
    for (auto& [p, cell] : visible)
        if (validRow(p))
            configureCell(cell, p);
}

// ---------------------------------------------------------------------------------------
// Updates

std::optional<IndexPath> TableViewPrivate::remap(const IndexPath& p, const Updates& u, bool keepReloaded) const
{
    // Gives the place of an old row after the batch, or nothing if the row or its section was
    // deleted.
    if (u.deletedSections.contains(p.section) || u.deletedRows.contains(p))
        return std::nullopt;
    // A reloaded row loses its cell, so that a new one is requested, but it stays selected or
    // confirming. Callers choose with keepReloaded.
    if (!keepReloaded && (u.reloadedSections.contains(p.section) || u.reloadedRows.contains(p)))
        return std::nullopt;
    // Deletions count in the old numbering, so each deleted section or row before this one lowers
    // its number by one.
    int section = p.section - int(std::count_if(u.deletedSections.begin(), u.deletedSections.end(),
                                                [&](int s) { return s < p.section; }));
    int row = p.row - int(std::count_if(u.deletedRows.begin(), u.deletedRows.end(), [&](const IndexPath& d) {
                  return d.section == p.section && d.row < p.row;
              }));
    QList<int> inserted = u.insertedSections;
    // Insertions are given in the final numbering and must be taken in ascending order. Old row 2
    // with row 0 deleted is 1; inserting rows 0 and 2 then makes it 2 and, as 2 is not below 2,
    // finally 3.
    std::sort(inserted.begin(), inserted.end());
    for (int s : inserted)
        if (section >= s)
            ++section;
    QList<int> rows;
    // Matched against the section's new number, which is why the sections are settled before the
    // rows.
    for (const IndexPath& i : u.insertedRows)
        if (i.section == section)
            rows.append(i.row);
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        if (row >= r)
            ++row;
    return IndexPath{section, row};
}

void TableViewPrivate::apply(const Updates& u)
{
    // The full reload asks for everything anew and so takes in the batch as well.
    if (needsReload) {
        reload();
        return;
    }
    scroller.stop();
    // moveSource and moveTarget would name other rows after the batch, so a drag is given up here
    // without telling the data source.
    if (gesture == Gesture::Moving) {
        gesture = Gesture::None;
        moveCell = nullptr;
    }
    // Built separately, because renumbering in place could overwrite a cell whose row has not been
    // moved yet.
    std::map<IndexPath, TableViewCell*> moved;
    for (auto& [p, cell] : visible) {
        if (const auto to = remap(p, u, false))
            moved[*to] = cell;
        else
            recycle(cell);
    }
    visible = std::move(moved);
    // The selection follows its row and goes away with it.
    if (selected)
        selected = remap(*selected, u, true);
    if (confirmRow) {
        const IndexPath old = *confirmRow;
        confirmRow = remap(old, u, true);
        if (!confirmRow) {
            // The row with the Delete button was deleted. If a swipe began it, the delegate still
            // has to hear the end, with the old path; inside commitDelete that call is held back.
            const bool bySwipe = swipeEditing;
            swipeEditing = false;
            if (bySwipe)
                rowEditingEnded(old);
        }
    }
    // Asks the data source for its counts again, so its data must already be changed when the
    // batch is applied.
    computeGeometry();
    // Rows that stay keep their cells; their place in a group may have changed.
    reconfigureVisible();
    applyOffsetWithin(offset());
}

// ---------------------------------------------------------------------------------------
// Selection and editing

void TableViewPrivate::setHighlight(bool on)
{
    // Acts just on a change, so the touch handlers can switch the highlight off without knowing
    // whether the press switched it on.
    if (touchHighlighted == on)
        return;
    touchHighlighted = on;
    if (TableViewCell* cell = cellAt(touchRow))
        cell->setHighlighted(on, false);
}

void TableViewPrivate::userSelect(const IndexPath& p)
{
    // The delegate may delete the table during a call. The QPointer then turns null, and no member
    // may be touched any more, since this object went with the table.
    QPointer<TableView> guard = q;
    std::optional<IndexPath> target = p;
    // The delegate may answer with another row, or with none to refuse the selection.
    if (delegate)
        target = delegate->tableViewWillSelectRowAtIndexPath(*q, p);
    // Checked after the call, as the delegate may have reloaded the table or named a row that does
    // not exist.
    if (!guard || !target || !validRow(*target))
        return;
    // Tapping the selected row again skips this part but still reports the selection below.
    if (selected && *selected != *target) {
        const IndexPath previous = *selected;
        // Cleared before the delegate is told, so a query from inside that call finds no
        // selection.
        selected.reset();
        if (TableViewCell* cell = cellAt(previous))
            cell->setSelected(false, false);
        if (delegate)
            delegate->tableViewDidDeselectRowAtIndexPath(*q, previous);
        if (!guard)
            return;
    }
    selected = target;
    if (TableViewCell* cell = cellAt(target))
        cell->setSelected(true, false);
    if (delegate)
        delegate->tableViewDidSelectRowAtIndexPath(*q, *target);
}

void TableViewPrivate::showConfirmation(const IndexPath& p, bool bySwipe)
{
    // Set before the cell is configured, because configureCell reads confirmRow to decide on the
    // button.
    confirmRow = p;
    swipeEditing = bySwipe;
    if (TableViewCell* cell = cellAt(p))
        configureCell(cell, p);
}

void TableViewPrivate::endConfirmation()
{
    if (!confirmRow)
        return;
    // The state is copied and cleared first: configureCell then removes the button, and a call
    // that comes back here finds nothing left to end.
    const IndexPath row = *confirmRow;
    const bool bySwipe = swipeEditing;
    confirmRow.reset();
    swipeEditing = false;
    if (TableViewCell* cell = cellAt(row); cell && validRow(row))
        configureCell(cell, row);
    // Just a swipe told the delegate that editing of the row began, so just a swipe reports its
    // end.
    if (bySwipe)
        rowEditingEnded(row);
}

void TableViewPrivate::rowEditingEnded(const IndexPath& p)
{
    // Inside a commit the end is told after the commit, as the data source expects the swipe
    // to last while it deletes.
    if (committing) {
        pendingDidEnd = p;
        return;
    }
    if (delegate)
        delegate->tableViewDidEndEditingRowAtIndexPath(*q, p);
}

void TableViewPrivate::commitDelete(const IndexPath& p)
{
    QPointer<TableView> guard = q;
    // While this is set, a row removed by the data source leaves its end-of-editing call in
    // pendingDidEnd.
    committing = true;
    pendingDidEnd.reset();
    if (dataSource)
        dataSource->tableViewCommitEditingStyle(*q, TableViewCellEditingStyle::Delete, p);
    if (!guard)
        return;
    committing = false;
    // If the data source deleted the row, apply() has already cleared confirmRow and this does
    // nothing. If the row is still there, its button goes now.
    endConfirmation();
    if (pendingDidEnd) {
        const IndexPath ended = *pendingDidEnd;
        // Emptied before the call, so the end is told once even if the delegate starts another
        // delete.
        pendingDidEnd.reset();
        if (delegate)
            delegate->tableViewDidEndEditingRowAtIndexPath(*q, ended);
    }
}

// ---------------------------------------------------------------------------------------
// Moving a row

IndexPath TableViewPrivate::proposalAt(double y) const
{
    const double h = rowHeightAt(moveSource);
    // Places as they would be with the dragged row taken out.
    const auto sectionTop = [&](int s) { return sections[s].top - (s > moveSource.section ? h : 0); };
    // Searched from the last section upward for the first one that starts at or above y. If y is
    // above them all, section 0 stands.
    int section = 0;
    for (int s = int(sections.size()) - 1; s >= 0; --s)
        if (sectionTop(s) <= y) {
            section = s;
            break;
        }
    const Section& sec = sections[section];
    const bool sameSection = section == moveSource.section;
    const int count = sec.rows() - (sameSection ? 1 : 0);
    // Turns a place among the remaining rows into a real row number by stepping over the dragged
    // one: with source 1, places 0, 1 and 2 are rows 0, 2 and 3.
    const auto rowOf = [&](int i) { return sameSection && i >= moveSource.row ? i + 1 : i; };
    const auto middle = [&](int i) {
        const int r = rowOf(i);
        const double mid = (sec.rowTops[r] + sec.rowTops[r + 1]) / 2;
        return mid - (IndexPath{section, r} > moveSource ? h : 0);
    };
    // Counts the rows whose middle is above y by halving. With four rows of 44 from 0 and row 0
    // dragged, the middles of the others are 22, 66 and 110; a y of 80 gives place 2. `hi` starts
    // at count, so the place after the last row can be reached.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int m = (lo + hi) / 2;
        if (middle(m) < y)
            lo = m + 1;
        else
            hi = m;
    }
    return IndexPath{section, lo};
}

IndexPath TableViewPrivate::clampTarget(IndexPath target) const
{
    if (sections.empty())
        return moveSource;
    target.section = std::clamp(target.section, 0, int(sections.size()) - 1);
    // The upper limit is included, as a row may land after the last one. A section of three rows
    // takes places 0 to 3 from outside, but 0 to 2 for a row of its own.
    const int count = sections[target.section].rows() - (target.section == moveSource.section ? 1 : 0);
    target.row = std::clamp(target.row, 0, std::max(0, count));
    return target;
}

void TableViewPrivate::beginMove(const IndexPath& p, const Point& at)
{
    gesture = Gesture::Moving;
    // With the target equal to the source the two shifts cancel out, so nothing moves until the
    // first new target.
    moveSource = moveTarget = moveProposed = p;
    moveCell = cellAt(p);
    movePointer = at.y();
    // A pointer at 120 on a row whose top is at 210 in the content, with an offset of 100, is 120
    // - 110 = 10 below the cell's top.
    moveGrab = at.y() - (rowTop(p) - offset());
    if (moveCell)
        moveCell->raise();
}

void TableViewPrivate::updateMove(const Point& at)
{
    movePointer = at.y();
    const double h = rowHeightAt(moveSource);
    // The cell's top in the viewport, held so that the cell stays within the content.
    const double cellTop = std::clamp(movePointer - moveGrab, -offset(), contentHeight() - offset() - h);
    // The middle of the dragged cell decides the place, not the pointer, so it does not matter
    // where the row was grabbed.
    const IndexPath proposed = proposalAt(cellTop + offset() + h / 2);
    if (proposed != moveProposed) {
        moveProposed = proposed;
        IndexPath target = proposed;
        if (delegate) {
            QPointer<TableView> guard = q;
            target = delegate->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*q, moveSource, proposed);
            // The delegate may have deleted the table, or ended the drag by a reload or an update;
            // moveSource can then no longer be used.
            if (!guard || gesture != Gesture::Moving)
                return;
        }
        // The delegate's answer may lie outside the table, so it is brought into range.
        moveTarget = clampTarget(target);
    }
    // Needed even when the target is unchanged, because the cell follows the pointer.
    layoutContent();
}

void TableViewPrivate::endMove()
{
    const IndexPath from = moveSource;
    const IndexPath to = moveTarget;
    // Ended first, so the layouts that follow use the rows' real places without shifts.
    gesture = Gesture::None;
    moveCell = nullptr;

    // The cells follow their rows: the dragged one to its target, the others around it.
    const auto place = [&](const IndexPath& p) {
        if (p == from)
            return to;
        // The same two steps as in displayedShift: take the row out, then make room at the target.
        // With source 1 and target 3, row 3 becomes 2, while row 4 becomes 3 and then 4 again.
        IndexPath after = p;
        if (p.section == from.section && p.row > from.row)
            --after.row;
        if (after.section == to.section && after.row >= to.row)
            ++after.row;
        return after;
    };
    std::map<IndexPath, TableViewCell*> moved;
    // Different rows get different places, so no cell overwrites another.
    for (auto& [p, cell] : visible)
        moved[place(p)] = cell;
    visible = std::move(moved);
    if (selected)
        selected = place(*selected);

    QPointer<TableView> guard = q;
    const int generation = reloadGeneration;
    if (dataSource)
        dataSource->tableViewMoveRowAtIndexPath(*q, from, to);
    // If the data source reloaded in its answer, the geometry is already new and `visible` was
    // rebuilt, so nothing is left to do.
    if (!guard || generation != reloadGeneration)
        return;
    // Heights may differ from row to row and the sections' counts have changed, so all positions
    // are worked out again from the data source.
    computeGeometry();
    reconfigureVisible();
    applyOffsetWithin(offset());
}

void TableViewPrivate::jumpToIndexTitle(int index)
{
    if (!dataSource || index < 0 || index >= indexTitles.size())
        return;
    // The data source chooses the section for a title; an answer out of range leaves the table
    // where it is.
    const int section = dataSource->tableViewSectionForSectionIndexTitle(*q, indexTitles.at(index), index);
    if (section < 0 || section >= int(sections.size()))
        return;
    // The last sections may be too short to reach the top, so the offset stops at the end. It
    // jumps without a glide, to keep up with a finger moving along the strip.
    scrollTo(std::clamp(sections[section].top, 0.0, maxOffset()), false);
}

// ---------------------------------------------------------------------------------------
// TableView

TableView::TableView(const Rect& frame, TableViewStyle style, QWidget* parent)
    : View(frame, parent)
    , d(std::make_unique<TableViewPrivate>(this))
{
    d->style = style;
    if (style == TableViewStyle::Grouped) {
        // Smaller than the plain default of 22, since computeGeometry adds room for a grouped
        // title on top of this.
        d->sectionHeaderHeight = 10;
        d->sectionFooterHeight = 10;
    }
}

TableView::~TableView()
{
    d->scroller.stop();
    // Nothing may call back into a data source that is going away with this table.
    d->dataSource = nullptr;
    d->delegate = nullptr;
}

TableViewStyle TableView::style() const { return d->style; }

TableViewDataSource* TableView::dataSource() const { return d->dataSource; }

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    // The pointer is not owned. The object must outlive its use by the table, or be replaced here
    // before it goes.
    d->dataSource = dataSource;
    d->setNeedsReload();
}

TableViewDelegate* TableView::delegate() const { return d->delegate; }

void TableView::setDelegate(TableViewDelegate* delegate)
{
    d->delegate = delegate;
    d->setNeedsReload();
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    auto it = d->reuseQueue.find(identifier);
    if (it == d->reuseQueue.end() || it->isEmpty())
        return nullptr;
    // The cell is now in neither the queue nor `visible`; it is tracked again once the data source
    // returns it and layoutContent stores it.
    TableViewCell* cell = it->takeLast();
    cell->prepareForReuse();
    return cell;
}

void TableView::reloadData()
{
    TD_ASSERT_MAIN_THREAD();
    d->reload();
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation)
{
    d->queueUpdate(d->pending.reloadedRows, indexPaths);
}

void TableView::reloadSections(const QList<int>& sections, TableViewRowAnimation)
{
    d->queueUpdate(d->pending.reloadedSections, sections);
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation)
{
    d->queueUpdate(d->pending.insertedRows, indexPaths);
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation)
{
    d->queueUpdate(d->pending.deletedRows, indexPaths);
}

void TableView::insertSections(const QList<int>& sections, TableViewRowAnimation)
{
    d->queueUpdate(d->pending.insertedSections, sections);
}

void TableView::deleteSections(const QList<int>& sections, TableViewRowAnimation)
{
    d->queueUpdate(d->pending.deletedSections, sections);
}

void TableView::beginUpdates() { ++d->updateDepth; }

void TableView::endUpdates()
{
    // Returns while an outer block is still open. At a depth of 0, which is how queueUpdate calls
    // it, it goes straight on to apply.
    if (d->updateDepth > 0 && --d->updateDepth > 0)
        return;
    // Taken out before it is applied, so changes queued from callbacks start a new batch and do
    // not alter this one.
    const TableViewPrivate::Updates updates = std::exchange(d->pending, {});
    if (!updates.empty())
        d->apply(updates);
}

int TableView::numberOfSections() const
{
    d->ensureLoaded();
    return int(d->sections.size());
}

int TableView::numberOfRowsInSection(int section) const
{
    d->ensureLoaded();
    if (section < 0 || section >= int(d->sections.size()))
        return 0;
    return d->sections[section].rows();
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    d->ensureLoaded();
    return d->cellAt(indexPath);
}

QList<TableViewCell*> TableView::visibleCells() const
{
    d->ensureLoaded();
    QList<TableViewCell*> cells;
    for (const auto& [p, cell] : d->visible)
        cells.append(cell);
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    d->ensureLoaded();
    QList<IndexPath> paths;
    for (const auto& [p, cell] : d->visible)
        paths.append(p);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    // Looks through the cells in use, so a recycled cell gives no path.
    for (const auto& [p, c] : d->visible)
        if (c == cell)
            return p;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const Point& point) const
{
    d->ensureLoaded();
    // The point is in content coordinates and its x is ignored, so the margin beside a grouped
    // cell counts as the row.
    return d->rowAtContentY(point.y());
}

std::optional<IndexPath> TableView::indexPathForRowOfTouch(const Control& sender) const
{
    return indexPathForRowAtPoint(sender.lastTouchLocationInView(this));
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const
{
    d->ensureLoaded();
    if (!d->validRow(indexPath))
        return Rect();
    // Spans the table's whole width, even in the grouped style, where the cell itself is inset.
    return Rect(0, d->rowTop(indexPath), bounds().width(), d->rowHeightAt(indexPath));
}

Rect TableView::rectForSection(int section) const
{
    d->ensureLoaded();
    if (section < 0 || section >= int(d->sections.size()))
        return Rect();
    const auto& s = d->sections[section];
    return Rect(0, s.top, bounds().width(), s.bottom() - s.top);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const { return d->selected; }

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition scrollPosition)
{
    d->ensureLoaded();
    // Passing no path clears the selection. Unlike a tap, this tells the delegate nothing.
    if (d->selected && (!indexPath || *d->selected != *indexPath))
        deselectRowAtIndexPath(*d->selected, animated);
    if (!indexPath || !d->validRow(*indexPath))
        return;
    d->selected = indexPath;
    if (TableViewCell* cell = d->cellAt(indexPath))
        cell->setSelected(true, animated);
    if (scrollPosition != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, scrollPosition, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    if (d->selected && *d->selected == indexPath)
        d->selected.reset();
    if (TableViewCell* cell = d->cellAt(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    d->ensureLoaded();
    if (!d->validRow(indexPath))
        return;
    const double top = d->rowTop(indexPath);
    const double h = d->rowHeightAt(indexPath);
    const double view = d->height();
    // Without a wanted position the table scrolls as little as it can: not at all if the row is
    // fully in view, else to the edge nearer to the row.
    if (position == TableViewScrollPosition::None) {
        if (top >= d->offset() && top + h <= d->offset() + view)
            return;
        position = top < d->offset() ? TableViewScrollPosition::Top : TableViewScrollPosition::Bottom;
    }
    // For a row of 44 at 500 in a view 400 high, Top gives 500, Middle 522 - 200 = 322 and Bottom
    // 544 - 400 = 144.
    double y = top;
    if (position == TableViewScrollPosition::Middle)
        y = top + h / 2 - view / 2;
    else if (position == TableViewScrollPosition::Bottom)
        y = top + h - view;
    d->scrollTo(std::clamp(y, 0.0, d->maxOffset()), animated);
}

void TableView::setEditingWithRow(bool editing, const IndexPath& row, const std::function<void()>& changed)
{
    // Puts the extra row and anything queued by `changed` into one batch. `changed` runs before
    // endUpdates, so the caller can bring its data into line before the rows are counted again.
    beginUpdates();
    setEditing(editing, true);
    if (changed)
        changed();
    // The row is there while editing lasts: inserted on the way in, deleted on the way out.
    if (editing)
        insertRowsAtIndexPaths({row}, TableViewRowAnimation::Top);
    else
        deleteRowsAtIndexPaths({row}, TableViewRowAnimation::Top);
    endUpdates();
}

bool TableView::isEditing() const { return d->editing; }

void TableView::setEditing(bool editing, bool)
{
    if (d->editing == editing)
        return;
    d->ensureLoaded();
    // A row being dragged is put down at its current target and reported to the data source,
    // instead of springing back.
    if (d->gesture == TableViewPrivate::Gesture::Moving)
        d->endMove();
    d->gesture = TableViewPrivate::Gesture::None;
    // Runs while `editing` still has its old value; the cells get the new mode from
    // reconfigureVisible below.
    d->endConfirmation();
    d->editing = editing;
    // Rows cannot stay selected in a mode that does not allow selection.
    if (editing && !d->allowsSelectionDuringEditing && d->selected)
        deselectRowAtIndexPath(*d->selected, false);
    d->reconfigureVisible();
    d->layoutContent();
}

bool TableView::allowsSelectionDuringEditing() const { return d->allowsSelectionDuringEditing; }
void TableView::setAllowsSelectionDuringEditing(bool allows) { d->allowsSelectionDuringEditing = allows; }

double TableView::rowHeight() const { return d->rowHeight; }

void TableView::setRowHeight(double height)
{
    d->rowHeight = height;
    d->setNeedsReload();
}

double TableView::sectionHeaderHeight() const { return d->sectionHeaderHeight; }

void TableView::setSectionHeaderHeight(double height)
{
    d->sectionHeaderHeight = height;
    d->setNeedsReload();
}

double TableView::sectionFooterHeight() const { return d->sectionFooterHeight; }

void TableView::setSectionFooterHeight(double height)
{
    d->sectionFooterHeight = height;
    d->setNeedsReload();
}

TableViewCellSeparatorStyle TableView::separatorStyle() const { return d->separatorStyle; }

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    d->separatorStyle = style;
    // The separator does not affect heights, so configuring the cells again is enough and no
    // reload is needed.
    d->reconfigureVisible();
    update();
}

QColor TableView::separatorColor() const { return d->separatorColour; }

void TableView::setSeparatorColor(const QColor& colour)
{
    d->separatorColour = colour;
    d->reconfigureVisible();
    update();
}

View* TableView::tableHeaderView() const { return d->tableHeaderView; }

void TableView::setTableHeaderView(View* view)
{
    if (replaceSubview(d->tableHeaderView, view, *this))
        d->setNeedsReload();
}

View* TableView::tableFooterView() const { return d->tableFooterView; }

void TableView::setTableFooterView(View* view)
{
    if (replaceSubview(d->tableFooterView, view, *this))
        d->setNeedsReload();
}

Point TableView::contentOffset() const { return Point(0, d->offset()); }

void TableView::setContentOffset(const Point& offset, bool animated)
{
    d->ensureLoaded();
    d->scrollTo(offset.y(), animated);
}

Size TableView::contentSize() const
{
    d->ensureLoaded();
    return Size(bounds().width(), d->contentHeight());
}

bool TableView::isScrollEnabled() const { return d->scroller.isEnabled(); }
void TableView::setScrollEnabled(bool enabled) { d->scroller.setEnabled(enabled); }

void TableView::layoutSubviews()
{
    if (!d)
        return;
    // A reload sets the offset itself, so just a table that was loaded before needs it clamped
    // here, for instance after a change of height.
    const bool wasLoaded = !d->needsReload;
    d->ensureLoaded();
    if (wasLoaded)
        d->applyOffsetWithin(d->offset());
}

void TableView::showEvent(QShowEvent* event)
{
    View::showEvent(event);
    d->ensureLoaded();
}

void TableView::drawRect(QPainter& painter, const Rect& rect)
{
    const bool grouped = d->style == TableViewStyle::Grouped;
    const QColor fill = backgroundColor().isValid() ? backgroundColor() : grouped ? kGroupedBackground : QColor(Qt::white);
    painter.fillRect(rect, fill);
    // A plain list goes on ruled below its last row, as an empty page would.
    if (!grouped && d->separatorStyle != TableViewCellSeparatorStyle::None && !d->tableFooterView && d->rowHeight > 0) {
        painter.setPen(QPen(d->separatorColour, 1));
        const double w = rect.width() - (d->showsIndex() ? kIndexWidth : 0);
        // Works in viewport coordinates: with 132 of content, no offset and rows of 44, the first
        // line is for 176 and the next for 220. The positive row height tested above lets the loop
        // end, and lines above the top edge are skipped.
        for (double y = d->contentHeight() - d->offset() + d->rowHeight; y < rect.height() + d->rowHeight;
             y += d->rowHeight)
            if (y > 0)
                painter.drawLine(QPointF(0, y - 0.5), QPointF(w, y - 0.5));
    }
}

// ---------------------------------------------------------------------------------------
// Touches. They come in content coordinates; gestures follow the finger on the screen.

void TableView::touchesBegan(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    d->ensureLoaded();
    // A press catches a list that is still gliding.
    d->scroller.stop();
    const Point content = touches.first().location;
    // With an offset of 100, a touch at content 250 is at 150 on the screen. Content coordinates
    // would change under a still finger as the list scrolls.
    const Point at = content - Point(0, d->offset());
    d->touchStart = at;
    d->touchStartOffset = d->offset();
    d->touchRow.reset();
    d->touchHighlighted = false;
    using Gesture = TableViewPrivate::Gesture;

    // A row showing its Delete button: only that button counts, any other touch ends it.
    if (d->confirmRow) {
        TableViewCell* cell = d->cellAt(d->confirmRow);
        // The cell's rectangles are in its own coordinates, so the cell's origin is taken off the
        // touch first.
        if (cell && cell->deleteConfirmationRect().contains(content - cell->frame().topLeft())) {
            d->gesture = Gesture::Confirmation;
            d->touchRow = d->confirmRow;
        } else {
            d->gesture = Gesture::None;
            d->endConfirmation();
        }
        return;
    }

    // Set before a row is looked for, so a press on a header or on empty space can still scroll
    // the table.
    d->gesture = Gesture::Pending;
    const auto row = d->rowAtContentY(content.y());
    TableViewCell* cell = d->cellAt(row);
    if (!row || !cell)
        return;
    d->touchRow = row;
    const Point local = content - cell->frame().topLeft();
    if (d->editing) {
        // In editing mode the controls come before the rest of the cell. This one acts on release,
        // whereas the reorder control starts the drag at once.
        if (cell->editControlRect().contains(local)) {
            d->gesture = Gesture::EditControl;
            return;
        }
        if (cell->reorderControlRect().contains(local)) {
            d->beginMove(*row, at);
            return;
        }
    }
    if (cell->accessoryButtonRect().contains(local)) {
        d->gesture = Gesture::Accessory;
        return;
    }
    // The highlight shows at the press, before it is known to be a tap; touchesMoved takes it back
    // when a swipe or scroll begins.
    if (d->selectable() && cell->selectionStyle() != TableViewCellSelectionStyle::None)
        d->setHighlight(true);
}

void TableView::touchesMoved(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    const Point at = touches.first().location - Point(0, d->offset());
    using Gesture = TableViewPrivate::Gesture;
    switch (d->gesture) {
    case Gesture::Pending: {
        const double dx = at.x() - d->touchStart.x();
        const double dy = at.y() - d->touchStart.y();
        // A sideways stroke over a row that may be deleted shows its Delete button.
        if (d->touchRow && !d->editing && std::abs(dx) > kSwipeDistance && std::abs(dx) > 2 * std::abs(dy)
            && d->editingStyleFor(*d->touchRow) == TableViewCellEditingStyle::Delete) {
            // A stroke of 20 across and 5 down is a swipe, as 20 is above 12 and above twice 5.
            // With 12 down it is not, and it scrolls. After a swipe the rest of the stroke is
            // ignored.
            d->setHighlight(false);
            d->gesture = Gesture::None;
            // Copied, because the delegate's call may change the touch state; the table and the
            // row are checked again afterwards for the same reason.
            const IndexPath row = *d->touchRow;
            QPointer<TableView> guard = this;
            if (d->delegate)
                d->delegate->tableViewWillBeginEditingRowAtIndexPath(*this, row);
            if (guard && d->validRow(row))
                d->showConfirmation(row, true);
            return;
        }
        if (std::abs(dy) <= kScrollSlop && std::abs(dx) <= kSwipeDistance)
            return;
        d->setHighlight(false);
        // With scrolling switched off the press is given up, so it does not count as a tap either.
        d->gesture = d->scroller.isEnabled() ? Gesture::Scrolling : Gesture::None;
        if (d->gesture != Gesture::Scrolling)
            return;
        [[fallthrough]];
    }
    case Gesture::Scrolling:
        // The content follows the finger: from an offset of 100, moving up by 30 gives 130. The
        // move that began the scroll falls through to here, so its distance is not lost.
        d->applyOffsetWithin(d->touchStartOffset - (at.y() - d->touchStart.y()));
        break;
    case Gesture::Moving: d->updateMove(at); break;
    default: break;
    }
}

void TableView::touchesEnded(const QList<Touch>& touches)
{
    const Point at = touches.isEmpty() ? d->touchStart : touches.first().location - Point(0, d->offset());
    using Gesture = TableViewPrivate::Gesture;
    // Cleared before any callback runs, so a reload or update made there does not find a gesture
    // still going on.
    const Gesture gesture = std::exchange(d->gesture, Gesture::None);
    const std::optional<IndexPath> row = d->touchRow;
    TableViewCell* cell = d->cellAt(row);
    const Point local = cell ? at + Point(0, d->offset()) - cell->frame().topLeft() : Point();
    switch (gesture) {
    case Gesture::Pending:
        d->setHighlight(false);
        if (row && d->selectable())
            d->userSelect(*row);
        break;
    case Gesture::EditControl:
        // The release must still be on the control; sliding off it before letting go cancels the
        // press. The same holds for the accessory and Delete buttons below.
        if (cell && cell->editControlRect().contains(local)) {
            const TableViewCellEditingStyle style = d->editingStyleFor(*row);
            if (style == TableViewCellEditingStyle::Delete)
                d->showConfirmation(*row, false);
            else if (style == TableViewCellEditingStyle::Insert && d->dataSource)
                d->dataSource->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Insert, *row);
        }
        break;
    case Gesture::Accessory:
        if (cell && cell->accessoryButtonRect().contains(local) && d->delegate)
            d->delegate->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *row);
        break;
    case Gesture::Confirmation:
        if (cell && cell->deleteConfirmationRect().contains(local))
            d->commitDelete(*row);
        break;
    case Gesture::Moving:
        // Put back after the exchange above, since updateMove and displayedShift work only while
        // the gesture is Moving.
        d->gesture = Gesture::Moving;
        d->updateMove(at);
        d->endMove();
        break;
    default: break;
    }
}

void TableView::touchesCancelled(const QList<Touch>& touches)
{
    using Gesture = TableViewPrivate::Gesture;
    // A cancelled drag ends like a release, so the row lands at its target and the data source is
    // told.
    if (d->gesture == Gesture::Moving) {
        touchesEnded(touches);
        return;
    }
    d->setHighlight(false);
    d->gesture = Gesture::None;
}

void TableView::wheelEvent(QWheelEvent* event)
{
    if (!d->scroller.isEnabled()) {
        // An ignored wheel event goes on to the parent widget, so a table with scrolling off does
        // not block one around it.
        event->ignore();
        return;
    }
    d->ensureLoaded();
    // The exact pixel distance is used where the device gives one; otherwise the wheel's angle is
    // turned into a distance.
    const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                       : Scroller::wheelDistance(event->angleDelta()).y();
    d->scroller.stop();
    d->applyOffsetWithin(d->offset() - delta);
    // The pointer has not moved, but the content under it has, so the dragged row's target is
    // worked out again from the stored position.
    if (d->gesture == TableViewPrivate::Gesture::Moving)
        d->updateMove(Point(0, d->movePointer));
    event->accept();
}

} // namespace ui
