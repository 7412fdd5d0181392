/*
 * Serves two tables from one data source and delegate, so each callback first checks whether it
 * was called for the main table and otherwise answers for the upper one. loadView makes the
 * tables, viewDidLoad builds the encoding list, and refreshTables reloads both before it lays them
 * out, since the upper one's height follows from its rows. A tap on an encoding goes to
 * sendEncoding and then closeAfterChoice; a tap on an action row goes only to actionRowChosen.
 */
#include "preview/TextEncodingPicker.h"

#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

using NSString_Encoding::EncodingEntry;
using foundation::localizedString;

namespace {

constexpr double kBarHeight = 44;
const QString kCellIdentifier = QStringLiteral("EncodingCell");

graphics::Image named(const QString& name) { return Operations::iphoneIpadImageNamed(name); }

} // namespace

struct TextEncodingPicker::Private {
    // Kept in English and localized when the view loads.
    QString title;
    quint32 nsStringEncoding = 0;
    NSString_Encoding::EncodingList list;
    ThemedScreen screen;
    // The tables sit under the screen's root view, so these pointers turn null if the views are
    // deleted first.
    QPointer<ui::TableView> tableView;
    QPointer<ui::TableView> tableViewRecent;
};

TextEncodingPicker::TextEncodingPicker(QString title)
    : d(std::make_unique<Private>())
{
    d->title = std::move(title);
}

TextEncodingPicker::~TextEncodingPicker()
{
    // Both tables hold plain pointers to this picker as data source and delegate; they are cleared
    // so that a table living longer does not call it.
    for (ui::TableView* table : {d->tableView.data(), d->tableViewRecent.data()}) {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
}

quint32 TextEncodingPicker::nsStringEncoding() const { return d->nsStringEncoding; }

void TextEncodingPicker::setNsStringEncoding(quint32 encoding)
{
    // May be set before the view loads: refreshTables then returns early, and the cells read the
    // value when they are filled.
    d->nsStringEncoding = encoding;
    refreshTables();
}

void TextEncodingPicker::refreshTables()
{
    if (!d->tableView || !d->tableViewRecent)
        return;
    // The reloads come first because layoutTables measures the upper table's rows, and the number
    // of action rows may have changed.
    d->tableViewRecent->reloadData();
    d->tableView->reloadData();
    layoutTables();
}

const QList<EncodingEntry>& TextEncodingPicker::actionsArray() const { return d->list.actionsArray; }
const QStringList& TextEncodingPicker::lettersArray() const { return d->list.lettersArray; }

QList<EncodingEntry> TextEncodingPicker::arrayForTitleChar(const QString& letter) const
{
    QList<EncodingEntry> section;
    // Scans the full list on each call and keeps its order, so a row number means the same entry
    // when counted, drawn and tapped.
    for (const EncodingEntry& entry : d->list.actionsArray)
        if (NSString_Encoding::titleCharOfName(entry.name) == letter)
            section.append(entry);
    return section;
}

ui::TableView* TextEncodingPicker::tableView() const { return d->tableView; }
ui::TableView* TextEncodingPicker::tableViewRecent() const { return d->tableViewRecent; }
ui::Toolbar* TextEncodingPicker::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* TextEncodingPicker::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef TextEncodingPicker::mbBarButtonBack() const { return d->screen.back; }
ui::ImageView* TextEncodingPicker::miv_theme() const { return d->screen.theme; }

void TextEncodingPicker::cancel(QObject*)
{
    if (ui::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// The receiver may already have covered the picker with a screen of its own; that one goes
// with it, and nothing below the picker does.
void TextEncodingPicker::closeAfterChoice()
{
    ui::NavigationController* nav = navigationController();
    if (!nav)
        return;
    const QList<ui::ViewController*> stack = nav->viewControllers();
    // In a stack of list, picker, alert the picker is at 1 and the pop goes to the list, taking
    // the alert along. At 0 there is nothing to return to, and -1 means the picker has already
    // left the stack; both do nothing.
    const qsizetype at = stack.indexOf(this);
    if (at > 0)
        nav->popToViewController(stack[at - 1], true);
}

void TextEncodingPicker::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); });
    const ui::Rect frame = d->screen.root->frame();
    const auto makeTable = [&] {
        // Both tables start with the same frame below the bar; layoutTables divides the space once
        // there are rows to measure.
        auto* table = new ui::TableView(ui::RectMake(0, kBarHeight, frame.width(), frame.height() - kBarHeight));
        table->setBackgroundColor(Qt::transparent);
        table->setRowHeight(44);
        table->setDataSource(this);
        table->setDelegate(this);
        d->screen.root->addSubview(table);
        return table;
    };
    d->tableViewRecent = makeTable();
    // This table is made as tall as its content, so only the main one needs to scroll.
    d->tableViewRecent->setScrollEnabled(false);
    d->tableViewRecent->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->tableView = makeTable();
    d->tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setView(d->screen.root);
}

void TextEncodingPicker::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString(d->title));
    // The list must exist before the refresh, as the main table's sections and rows are counted
    // from it.
    d->list = NSString_Encoding::buildEncodingList();
    refreshTables();
}

void TextEncodingPicker::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The recent settings may have changed under a screen pushed from here.
    refreshTables();
}

// The upper table is as tall as its rows; the table of all encodings takes the rest.
void TextEncodingPicker::layoutTables()
{
    ui::TableView& recent = *d->tableViewRecent;
    // The bottom edge of the last section is the height of the whole content. There is at least
    // the recent section, so the index is not negative.
    const double recentHeight = recent.rectForSection(recent.numberOfSections() - 1).bottom();
    const ui::Rect frame = d->screen.root->bounds();
    recent.setFrame(ui::RectMake(0, kBarHeight, frame.width(), recentHeight));
    const double top = kBarHeight + recentHeight;
    // With a root 460 high and 154 of recent rows, top is 198 and the main table gets 262. An
    // upper table taller than the screen leaves it 0 instead of a negative height.
    d->tableView->setFrame(ui::RectMake(0, top, frame.width(), std::max(0.0, frame.height() - top)));
}

bool TextEncodingPicker::hasActionSection() const { return !actionRows().isEmpty(); }

int TextEncodingPicker::numberOfSectionsInTableView(ui::TableView& table)
{
    if (&table == d->tableView)
        return int(d->list.lettersArray.size());
    // The recent rows are section 1 when there are action rows and section 0 when there are none,
    // so the callbacks for the upper table test hasActionSection as well as the section number.
    return hasActionSection() ? 2 : 1;
}

int TextEncodingPicker::tableViewNumberOfRowsInSection(ui::TableView& table, int section)
{
    if (&table == d->tableView)
        return int(arrayForTitleChar(d->list.lettersArray.value(section)).size());
    if (hasActionSection() && section == 0)
        return int(actionRows().size());
    // Fixed at three, however many recent encodings there are; a row beyond the list gets encoding
    // 0 from value().
    return 3;
}

QString TextEncodingPicker::tableViewTitleForHeaderInSection(ui::TableView& table, int section)
{
    // The first section carries the heading of the whole table in place of its letter, which still
    // appears in the index.
    if (&table == d->tableView)
        return section == 0 ? localizedString(QStringLiteral("All Encoding")) : d->list.lettersArray.value(section);
    if (hasActionSection() && section == 0)
        return localizedString(QStringLiteral("Edit"));
    return localizedString(QStringLiteral("Recent Encoding"));
}

QStringList TextEncodingPicker::sectionIndexTitlesForTableView(ui::TableView& table)
{
    if (&table == d->tableView)
        return d->list.lettersArray;
    return {QStringLiteral("  ")};
}

ui::TableViewCell* TextEncodingPicker::dequeueCell(ui::TableView& table) const
{
    ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, kCellIdentifier);
    ui::Label* label = cell->textLabel();
    // Applied to reused cells too, so a reload picks up the current theme's text colour.
    label->setFont(ui::systemFontOfSize(15));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    return cell;
}

void TextEncodingPicker::fillEncodingCell(ui::TableViewCell& cell, quint32 encoding, const QString& name) const
{
    cell.textLabel()->setText(name);
    cell.imageView()->setImage(named(QStringLiteral("encoding")));
    // Rows of both tables pass through here, so an encoding that is also a recent one is checked
    // in both places.
    const bool inUse = encoding == d->nsStringEncoding;
    cell.setAccessoryView(new ui::ImageView(named(inUse ? QStringLiteral("checked") : QStringLiteral("unchecked"))));
}

ui::TableViewCell* TextEncodingPicker::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath)
{
    ui::TableViewCell* cell = dequeueCell(table);
    if (&table == d->tableView) {
        const EncodingEntry entry =
            arrayForTitleChar(d->list.lettersArray.value(indexPath.section)).value(indexPath.row);
        fillEncodingCell(*cell, entry.enc, entry.name);
    } else if (hasActionSection() && indexPath.section == 0) {
        const ActionRow row = actionRows().value(indexPath.row);
        cell->textLabel()->setText(localizedString(row.text));
        cell->imageView()->setImage(named(row.image));
        // Action and recent rows share one reuse identifier, so each kind sets text, image and
        // accessory anew; otherwise an action row could keep a check mark.
        cell->setAccessoryView(new ui::ImageView(named(QStringLiteral("myAccessory"))));
    } else {
        // Read as the row is drawn, so a choice made elsewhere shows at once.
        const quint32 encoding = NSString_Encoding::recentEncodings().value(indexPath.row);
        fillEncodingCell(*cell, encoding, NSString_Encoding::stringForEncoding(encoding));
    }
    return cell;
}

void TextEncodingPicker::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    quint32 chosen = 0;
    if (&table == d->tableView) {
        const QList<EncodingEntry> section = arrayForTitleChar(d->list.lettersArray.value(indexPath.section));
        if (indexPath.row >= section.size())
            return;
        chosen = section[indexPath.row].enc;
    } else if (hasActionSection() && indexPath.section == 0) {
        actionRowChosen(indexPath.row);
        // Leaves before sendEncoding and closeAfterChoice, as an action row chooses no encoding.
        return;
    } else {
        // Looked up before the report, because the receiver keeps the recent list and may reorder
        // it.
        chosen = NSString_Encoding::recentEncodings().value(indexPath.row);
    }
    // The receiver may reload or close screens; this picker may be gone when it returns.
    QPointer<TextEncodingPicker> self(this);
    sendEncoding(chosen);
    if (self)
        closeAfterChoice();
}
