/*
 * Shows the stored web bookmarks in a table and turns taps, swipes and detail taps into a delegate
 * call, a deletion or a pushed editor. Data runs one way: viewWillAppear() calls fillBookMarks(),
 * which fetches the records through fetchData(), replaces the row array and reloads the table. The
 * table callbacks then find their record through bookMarkAt(), so a row that no longer exists is
 * passed over. The array borrows its records from the store, so whatever deletes a record must
 * take it out of the array as well.
 */
#include "browser/WebBookmarksViewController.h"

#include "app/StoreContext.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "app/ThemedScreen.h"
#include "browser/EditWebBookmarksViewController.h"
#include "browser/WebBookmarkTheme.h"
#include "browser/WebBookmarksViewControllerDelegate.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

#include <QLocale>
#include <QPointer>

namespace {

QString shortDateAndTime(const std::optional<QDateTime>& date)
{
    // A missing or invalid date gives an empty string, so such a bookmark still gets its row, with
    // a blank second line.
    return date && date->isValid() ? QLocale().toString(date->toLocalTime(), QLocale::ShortFormat) : QString();
}

} // namespace

struct WebBookmarksViewController::Private {
    ThemedScreen screen;
    // Becomes null by itself if the view tree is destroyed before the controller; the destructor
    // and fillBookMarks() check for that.
    QPointer<ui::TableView> tableView;
    WebBookmarksViewControllerDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that one that went is not called.
    QPointer<QObject> delegateObject;
    bool delegateIsObject = false;
    QList<WebBookMark*> bookMarksArray;
};

WebBookmarksViewController::WebBookmarksViewController()
    : d(std::make_unique<Private>())
{
}

WebBookmarksViewController::~WebBookmarksViewController()
{
    // A table that outlives the controller would otherwise go on calling a destroyed data source
    // and delegate.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

WebBookmarksViewControllerDelegate* WebBookmarksViewController::delegate() const
{
    // Once a QObject delegate is destroyed its guard is null while the plain pointer still holds
    // the old address, so null is returned. A delegate that is no QObject has a null guard from
    // the start; the flag tells the two cases apart.
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void WebBookmarksViewController::setDelegate(WebBookmarksViewControllerDelegate* delegate)
{
    d->delegate = delegate;
    // The delegate interface does not derive from QObject, so this casts across to the object's
    // other base. It gives null both for a null delegate and for a class that is no QObject.
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

const QList<WebBookMark*>& WebBookmarksViewController::bookMarksArray() const { return d->bookMarksArray; }
ui::TableView* WebBookmarksViewController::tableView() const { return d->tableView; }
ui::Toolbar* WebBookmarksViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* WebBookmarksViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef WebBookmarksViewController::mbBarButtonBack() const { return d->screen.back; }
ui::ImageView* WebBookmarksViewController::miv_theme() const { return d->screen.theme; }

// Serves the Back button and also closes the list after a choice. The sender is ignored, and
// without a navigation controller nothing happens.
void WebBookmarksViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void WebBookmarksViewController::fetchData(QList<store::ManagedObject*>& array, const QString& entity,
                                           const QString& key, bool ascending)
{
    // Emptied before the context is looked up, so without a store the caller gets no records
    // rather than stale ones.
    array.clear();
    if (store::ManagedObjectContext* context = applicationContext())
        array = fetchOrExit<store::ManagedObject>(*context, {entity, std::nullopt, {{key, ascending}}});
}

void WebBookmarksViewController::loadView()
{
    // The order matters: the table is added to the root view that makeThemedScreen() creates, and
    // the finished tree is then handed over as the controller's view.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); });
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void WebBookmarksViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, foundation::localizedString("BookMarks"));
    // The list starts empty; the first rows arrive with viewWillAppear(), which follows loading.
    d->bookMarksArray.clear();
}

// Refetched on every appearance: the editor changes records under the list, and the opener may
// have added some since the list last showed.
void WebBookmarksViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    fillBookMarks();
}

void WebBookmarksViewController::fillBookMarks()
{
    QList<store::ManagedObject*> records;
    fetchData(records, QString::fromLatin1(WebBookMark::kEntityName), QStringLiteral("created"), true);
    d->bookMarksArray.clear();
    // fetchData() deals in the base record type. The downcast holds because the fetch names
    // WebBookMark's own entity.
    for (store::ManagedObject* record : std::as_const(records))
        d->bookMarksArray.append(static_cast<WebBookMark*>(record));
    // The table must ask again for its row count and cells, as the old ones describe the array
    // just replaced.
    if (d->tableView)
        d->tableView->reloadData();
}

// Gives null for a row outside the array, which each caller checks. Row -1, for example, converts
// to 4294967295 and fails the comparison.
WebBookMark* WebBookmarksViewController::bookMarkAt(int row) const
{
    // Unsigned, so that a negative row is out of range too.
    return unsigned(row) < unsigned(d->bookMarksArray.size()) ? d->bookMarksArray.at(row) : nullptr;
}

int WebBookmarksViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->bookMarksArray.size());
}

ui::TableViewCell* WebBookmarksViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                             const ui::IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("WebBookmarkCell");
    // A reused cell still carries another row's content, so both texts and both colours are set
    // below each time, to empty strings if the row has no record.
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    const WebBookMark* bookMark = bookMarkAt(indexPath.row);
    cell->textLabel()->setText(bookMark ? bookMark->url() : QString());
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->detailTextLabel()->setText(bookMark ? shortDateAndTime(bookMark->created()) : QString());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeText1Color());
    return cell;
}

void WebBookmarksViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const WebBookMark* bookMark = bookMarkAt(indexPath.row);
    if (!bookMark)
        return;
    // The address is passed on before the list is popped. With no delegate left the list closes
    // all the same.
    if (WebBookmarksViewControllerDelegate* receiver = delegate())
        receiver->loadBookmark(bookMark->url());
    cancelAction();
}

void WebBookmarksViewController::tableViewCommitEditingStyle(ui::TableView& tableView,
                                                            ui::TableViewCellEditingStyle style,
                                                            const ui::IndexPath& indexPath)
{
    // Looked up before the array changes, since afterwards the same index means the next bookmark
    // or none.
    WebBookMark* bookMark = bookMarkAt(indexPath.row);
    if (style != ui::TableViewCellEditingStyle::Delete || !bookMark)
        return;
    // The row leaves the array and the table is reloaded before the record is deleted, so the
    // table is not left with a row that points at a deleted record.
    d->bookMarksArray.removeAt(indexPath.row);
    tableView.reloadData();
    // Taken from the record while it is still intact, because the save after the deletion needs
    // it.
    store::ManagedObjectContext* context = bookMark->managedObjectContext();
    context->deleteObject(bookMark);
    saveOrExit(*context);
}

void WebBookmarksViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath& indexPath)
{
    WebBookMark* bookMark = bookMarkAt(indexPath.row);
    ui::NavigationController* navigation = navigationController();
    if (!bookMark || !navigation)
        return;
    // Created after both checks have passed: until it is pushed the editor has no owner, and an
    // early return would leak it.
    auto* editor = new EditWebBookmarksViewController;
    // The editor receives the listed record itself, by pointer, so the record must stay in the
    // store while the editor is open.
    editor->setMWebBookMark(bookMark);
    navigation->pushViewController(editor, true);
}
