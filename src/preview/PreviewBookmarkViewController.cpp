/*
 * Shows the bookmarks of one attachment as a table, oldest first, and lets the user open, rename
 * or delete them. Each appearance copies the attachment's bookmarks into a sorted list, and the
 * table methods answer from that list by row number, so the list and the table have to change
 * together. Selecting a row hands its scroll position to the delegate, the accessory button pushes
 * the editor, and a delete removes the record from the attachment, the list and the store.
 */
#include "preview/PreviewBookmarkViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "preview/EditPreviewBookmarkViewController.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace {

// Earliest first. A bookmark without a date (none is made so, but the store allows it) goes
// before the dated ones, so the order stays total and repeatable.
bool comparePreviewBookMarkDate(const PreviewBookMark* a, const PreviewBookMark* b)
{
    const std::optional<QDateTime> left = a->created();
    const std::optional<QDateTime> right = b->created();
    // True only when the left date is missing and the right one is present. Two undated bookmarks
    // therefore compare as equal, and the stable sort leaves them in the order the attachment
    // gave.
    if (!left || !right)
        return !left && right;
    return *left < *right;
}

QString shortDateAndTime(const std::optional<QDateTime>& date)
{
    // A missing or invalid date gives an empty string; others are turned to local time and written
    // in the short form of the user's locale.
    return date && date->isValid() ? QLocale().toString(date->toLocalTime(), QLocale::ShortFormat) : QString();
}

} // namespace

struct PreviewBookmarkViewController::Private {
    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
    store::RecordRef<Attachment> attachment;
    PreviewBookmarkViewControllerDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that one that went is not called.
    QPointer<QObject> delegateObject;
    // Needed because the guarded pointer is null in two cases: the delegate never was a QObject,
    // or it was one and has been destroyed. Only the second must hide the delegate.
    bool delegateIsObject = false;
    // Row n of the table is entry n here. The entries are plain pointers to store records, so a
    // deleted record must leave the list as well.
    QList<PreviewBookMark*> bookMarksArray;
};

PreviewBookmarkViewController::PreviewBookmarkViewController()
    : d(std::make_unique<Private>())
{
}

PreviewBookmarkViewController::~PreviewBookmarkViewController()
{
    // The table may still exist here, and must not keep asking a destroyed screen for its rows.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

Attachment* PreviewBookmarkViewController::attachment() const { return d->attachment.get(); }
void PreviewBookmarkViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }

PreviewBookmarkViewControllerDelegate* PreviewBookmarkViewController::delegate() const
{
    // Callers must go through this method, not the stored pointer, which still holds the old
    // address after a QObject delegate has been destroyed.
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void PreviewBookmarkViewController::setDelegate(PreviewBookmarkViewControllerDelegate* delegate)
{
    d->delegate = delegate;
    // The delegate interface need not derive from QObject, so the check is made at run time. A
    // null delegate gives null here too, and delegate() then returns null.
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

const QList<PreviewBookMark*>& PreviewBookmarkViewController::bookMarksArray() const { return d->bookMarksArray; }
ui::TableView* PreviewBookmarkViewController::tableView() const { return d->tableView; }
ui::Toolbar* PreviewBookmarkViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* PreviewBookmarkViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef PreviewBookmarkViewController::mbBarButtonBack() const { return d->screen.back; }
ui::ImageView* PreviewBookmarkViewController::miv_theme() const { return d->screen.theme; }

void PreviewBookmarkViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void PreviewBookmarkViewController::loadView()
{
    // The themed screen comes first, because the table is added to its root view.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void PreviewBookmarkViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("BookMarks"));
}

// Refilled on every appearance, so a name changed in the editor shows when it pops.
void PreviewBookmarkViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    fillBookMarks();
}

void PreviewBookmarkViewController::fillBookMarks()
{
    d->bookMarksArray.clear();
    // Without an attachment the list stays empty and the table shows no rows.
    if (const Attachment* document = attachment())
        d->bookMarksArray = document->previewBookMarks();
    std::stable_sort(d->bookMarksArray.begin(), d->bookMarksArray.end(), comparePreviewBookMarkDate);
    // The table is absent until loadView has run; the list is filled regardless.
    if (d->tableView)
        d->tableView->reloadData();
}

// Null for a row outside the list, which the callers test before they use the bookmark.
PreviewBookMark* PreviewBookmarkViewController::bookMarkAt(int row) const
{
    // Unsigned, so that a negative row is out of range too.
    return unsigned(row) < unsigned(d->bookMarksArray.size()) ? d->bookMarksArray.at(row) : nullptr;
}

int PreviewBookmarkViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->bookMarksArray.size());
}

ui::TableViewCell* PreviewBookmarkViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("PreviewBookmarkCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    const PreviewBookMark* bookMark = bookMarkAt(indexPath.row);
    // A reused cell still carries the texts of its earlier row, so both labels are set on each
    // pass, to empty strings if there is no bookmark or date.
    cell->textLabel()->setText(bookMark ? bookMark->name() : QString());
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->detailTextLabel()->setText(bookMark ? shortDateAndTime(bookMark->created()) : QString());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    return cell;
}

void PreviewBookmarkViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath)
{
    // The highlight is cleared first, so it goes even when there is no bookmark or delegate to act
    // on.
    tableView.deselectRowAtIndexPath(indexPath, true);
    const PreviewBookMark* bookMark = bookMarkAt(indexPath.row);
    PreviewBookmarkViewControllerDelegate* receiver = delegate();
    if (bookMark && receiver)
        receiver->loadBookmark(float(bookMark->scrollTo()));
}

void PreviewBookmarkViewController::tableViewCommitEditingStyle(ui::TableView& tableView,
                                                               ui::TableViewCellEditingStyle style,
                                                               const ui::IndexPath& indexPath)
{
    PreviewBookMark* bookMark = bookMarkAt(indexPath.row);
    // From here on the row is known to be in range, which the removal from the list below relies
    // on.
    if (style != ui::TableViewCellEditingStyle::Delete || !bookMark)
        return;
    if (Attachment* document = attachment())
        document->removePreviewBookMarksObject(bookMark);
    // The list shrinks before the reload, so that the table counts and draws the rows that remain.
    d->bookMarksArray.removeAt(indexPath.row);
    tableView.reloadData();
    // The context is taken from the bookmark while the record still exists. The deletion comes
    // after the list and table have let go of it, and the save makes it lasting.
    store::ManagedObjectContext* context = bookMark->managedObjectContext();
    context->deleteObject(bookMark);
    saveOrExit(*context);
}

void PreviewBookmarkViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& indexPath)
{
    PreviewBookMark* bookMark = bookMarkAt(indexPath.row);
    ui::NavigationController* navigation = navigationController();
    // Checked before the editor is created, so that none is left without a navigation controller
    // to receive it.
    if (!bookMark || !navigation)
        return;
    auto* editor = new EditPreviewBookmarkViewController;
    editor->setMPreviewBookMark(bookMark);
    navigation->pushViewController(editor, true);
}
