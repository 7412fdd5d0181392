/*
 * Lists the store's folders below a fixed first row for the root, and files something into the row
 * the user taps. viewDidLoad reads the folders into foldersArray, and the table methods reach it
 * by subtracting one from the row, so a null folder stands for the root from the tap through to
 * the final alert. What the tap does depends on the item the opener set beforehand: a media item
 * or photo is copied in, a document is moved, and with none set the checked documents move as one
 * batch. Without a store context the list stays empty and a tap has no effect.
 */
#include "library/MoveToFolderViewController.h"

#include "app/StoreContext.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/StoreFailure.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QLocale>
#include <QPointer>

namespace {

// The name an earlier release gave its photo-library folder.
const QString kPhotoLibraryFolderName = QStringLiteral("4b879324-8ec0-4120-bba6-890eb0aa3fc0");

void showAlert(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

// %d takes the count before %@ takes the name, so a folder named with "%d" keeps its name.
QString movedTitle(int count, const Folder* folder)
{
    // The root has no record and arrives as null, so this test has to come before name() is read.
    if (!folder)
        return foundation::localizedString("%d Files Moved to Root Folder.").replace(QLatin1String("%d"), QString::number(count));
    // This stored name gets a wording of its own, here and in the cell, so the user does not see
    // it raw.
    if (folder->name() == kPhotoLibraryFolderName)
        return foundation::localizedString("%d Files Moved to Photo Library").replace(QLatin1String("%d"), QString::number(count));
    // With 3 documents and a folder named "%d", the first replace fills in the 3 and the second
    // puts "%d" in untouched. The other way round, the folder's name would also turn into 3.
    return foundation::localizedString("%d Files Moved to Folder: %@.")
        .replace(QLatin1String("%d"), QString::number(count))
        .replace(QLatin1String("%@"), folder->name());
}

} // namespace

// tableView is a QPointer, which turns null when the table is destroyed. The pointers in
// foldersArray are plain ones to the store's records, and this screen does not delete them.
struct MoveToFolderViewController::Private {
    StoreContextSource contextSource;
    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
    QList<Folder*> foldersArray;
    store::RecordRef<Attachment> attachment;
    std::optional<media::Asset> photoEntry;
    std::optional<media::MediaItem> mediaItem;
};

MoveToFolderViewController::MoveToFolderViewController(StoreContextSource context)
    : d(std::make_unique<Private>())
{
    d->contextSource = std::move(context);
}

MoveToFolderViewController::~MoveToFolderViewController()
{
    // The table can outlive the screen object, so it must not keep the object as data source or
    // delegate. The test covers a view that was never loaded and a table that is already gone.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
}

Attachment* MoveToFolderViewController::attachment() const { return d->attachment.get(); }
void MoveToFolderViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }

const std::optional<media::Asset>& MoveToFolderViewController::photoEntry() const { return d->photoEntry; }
void MoveToFolderViewController::setPhotoEntry(const std::optional<media::Asset>& asset) { d->photoEntry = asset; }
const std::optional<media::MediaItem>& MoveToFolderViewController::mediaItem() const { return d->mediaItem; }
void MoveToFolderViewController::setMediaItem(const std::optional<media::MediaItem>& item) { d->mediaItem = item; }
const QList<Folder*>& MoveToFolderViewController::foldersArray() const { return d->foldersArray; }
void MoveToFolderViewController::setFoldersArray(const QList<Folder*>& folders) { d->foldersArray = folders; }

ui::Toolbar* MoveToFolderViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef MoveToFolderViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Label* MoveToFolderViewController::lbTitle() const { return d->screen.title; }
ui::ImageView* MoveToFolderViewController::miv_theme() const { return d->screen.theme; }
ui::TableView* MoveToFolderViewController::tableView() const { return d->tableView; }

void MoveToFolderViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void MoveToFolderViewController::fetchData(QList<store::ManagedObject*>& array, const QString& entity,
                                           const QString& key, bool ascending)
{
    // Cleared before the context is asked for, so that a missing store leaves an empty list and
    // not the caller's old contents.
    array.clear();
    store::ManagedObjectContext* context = contextOf(d->contextSource);
    if (!context)
        return;
    array = fetchOrExit<store::ManagedObject>(*context, {entity, std::nullopt, {{key, ascending}}});
}

void MoveToFolderViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); });
    // The table goes into the root that makeThemedScreen has just built, so these two steps cannot
    // be swapped.
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void MoveToFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Select Folder"));

    // The store's plain comparison: upper case sorts before lower case.
    QList<store::ManagedObject*> folders;
    fetchData(folders, QString::fromLatin1(Folder::kEntityName), QStringLiteral("name"), true);
    d->foldersArray.clear();
    // The static cast holds because the fetch named Folder's own entity. It checks nothing, so a
    // change of the entity name above has to change the cast too.
    for (store::ManagedObject* folder : std::as_const(folders))
        d->foldersArray.append(static_cast<Folder*>(folder));
    // The row count comes from foldersArray, so the table is made to ask again once the list is
    // filled.
    d->tableView->reloadData();
}

int MoveToFolderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    // The extra row is the root: 4 folders give 5 rows, and an empty store still offers one.
    return int(d->foldersArray.size()) + 1;
}

ui::TableViewCell* MoveToFolderViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath)
{
    const bool root = indexPath.row == 0;
    // Root and folder cells are made with different styles, so each kind is recycled under its own
    // identifier. A root cell reused for a folder would have the wrong style for the date line set
    // below.
    const QString identifier = root ? QStringLiteral("RootFolderCell") : QStringLiteral("FolderCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(root ? ui::TableViewCellStyle::Default : ui::TableViewCellStyle::Subtitle,
                                     identifier);
    // The look is set on each pass and not only for a new cell, since a recycled one still carries
    // what its last row left on it.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")));
    if (root) {
        cell->textLabel()->setText(QStringLiteral("Root Folder"));
        return cell;
    }
    // Row 1 shows foldersArray[0]. QList::value answers null for an index outside the list, and
    // the test below then returns the cell before a folder is read.
    const Folder* folder = d->foldersArray.value(indexPath.row - 1);
    if (!folder)
        return cell;
    // An ordinary folder "Work" with 3 documents reads "Work (3)". Both places are filled by one
    // arg() call, so a "%2" inside a folder's name is not taken for a placeholder.
    if (folder->name() == kPhotoLibraryFolderName)
        cell->textLabel()->setText(foundation::localizedString("Photo Library"));
    else
        cell->textLabel()->setText(
            QStringLiteral("%1 (%2)").arg(folder->name(), QString::number(folder->Attachments().size())));
    // The date can be absent or present but invalid. Both cases set an empty text, which also
    // wipes the date a recycled cell showed for another folder.
    const std::optional<QDateTime> created = folder->created();
    cell->detailTextLabel()->setText(created && created->isValid()
                                         ? QLocale().toString(created->toLocalTime(), QLocale::ShortFormat)
                                         : QString());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    return cell;
}

void MoveToFolderViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // The early returns, here and after a failed copy, leave the picker on screen. The other ways
    // through the method reach the pop at the end.
    store::ManagedObjectContext* context = contextOf(d->contextSource);
    if (!context)
        return;
    // Row 0 gives null for the root, and row 3 gives foldersArray[2].
    Folder* target = indexPath.row == 0 ? nullptr : d->foldersArray.value(indexPath.row - 1);

    if (d->mediaItem || d->photoEntry) {
        // A copy that did not complete leaves nothing behind; the user may pick again or leave.
        auto copied = d->mediaItem ? copyMediaItemToLibrary(*context, *d->mediaItem, target)
                                   : copyAssetToLibrary(*context, *d->photoEntry, target);
        // Both copy functions report failure in the same form, so one alert with their own message
        // serves the photo and the music item.
        if (!copied) {
            showAlert(foundation::localizedString("File not copied."), copied.error().message);
            return;
        }
        showAlert(foundation::localizedString("File copied."));
    } else if (d->attachment.isSet()) {
        // A document deleted while the screen was up has nothing left to move.
        if (Attachment* document = attachment()) {
            // The branch is chosen by isSet() and not by attachment(): a deleted document still
            // counts as the opener's item. Choosing by attachment() would drop into the branch
            // below and move the checked documents instead.
            moveDocumentToFolder(document, target);
            saveOrExit(*context);
        }
    } else {
        // This reads all documents in the order of orderedBy; the checked flag and the folder are
        // tested one by one in the loop.
        const QList<Attachment*> documents = fetchOrExit<Attachment>(
            *context, {QString::fromLatin1(Attachment::kEntityName), std::nullopt, {{QStringLiteral("orderedBy"), true}}});
        int moved = 0;
        for (Attachment* document : documents) {
            // Documents already in the target are neither moved nor counted: with 5 checked and 2
            // of them there, the alert says 3. For the root, target is null and matches documents
            // whose folder() is null.
            if (!document->checked() || document->folder() == target)
                continue;
            moveDocumentToFolder(document, target);
            ++moved;
        }
        // One transaction for the whole batch: a failure cannot leave half of it saved.
        saveOrExit(*context);
        // Shown after the save, and also when nothing had to move; the count then reads 0.
        showAlert(movedTitle(moved, target));
    }

    // Goes back past the screen that opened the picker, whereas cancelAction returns to that
    // screen.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
