/*
 * Lists the entries of a RAR document and turns one of them, or the whole archive, into library
 * documents. The listing is read once when the view loads, and from then on a row number stands
 * for an entry: a tap passes it to the question, the alert brings it back as its tag, and
 * extractEntry looks the name up by it. A worker unpacks the entry from copied strings alone;
 * importEntry then takes the file back into the library. The busy alert also serves as the lock
 * that keeps a second single-entry extraction from starting.
 */
#include "readers/PreviewRarViewController.h"

#include "app/StoreContext.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "readers/ArchiveWork.h"
#include "readers/RarExtraction.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {

using foundation::localizedString;

void showMessage(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

// Worker: the entry alone in a fresh work folder, ready for the import, which moves it into
// the library.
std::expected<QString, rar::Error> extractIntoWorkFolder(const QString& archivePath, const QString& entryName,
                                                         const QString& shownName)
{
    // The folder's own error is wrapped as a rar::Error, so the caller handles one error type
    // whether the folder or the extraction failed.
    const auto work = archivework::makeFreshWorkFolder();
    if (!work)
        return std::unexpected(rar::Error{work.error()});
    return rar::extractEntry(archivePath, entryName, *work, shownName);
}

} // namespace

struct PreviewRarViewController::Private {
    ThemedScreen screen;
    // Guarded because the view can be destroyed before this controller; the destructor tests it
    // before use.
    QPointer<ui::TableView> tableView;
    store::RecordRef<Attachment> attachment;
    // Element n is table row n. The list is filled in viewDidLoad and left alone afterwards, so a
    // row number kept by an open question still means the same entry.
    QList<rar::Entry> foldersArray;
    archivework::BusyAlert busy;
};

PreviewRarViewController::PreviewRarViewController()
    : d(std::make_unique<Private>())
{
}

PreviewRarViewController::~PreviewRarViewController()
{
    // A table that outlives this controller must not call back into it for rows or taps.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    // The callback that normally takes the alert down is tied to this screen, so leaving during an
    // extraction has to do it here.
    d->busy.dismiss();
}

Attachment* PreviewRarViewController::attachment() const { return d->attachment.get(); }
void PreviewRarViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
const QList<rar::Entry>& PreviewRarViewController::foldersArray() const { return d->foldersArray; }
bool PreviewRarViewController::isBusy() const { return d->busy.isShowing(); }

ui::Toolbar* PreviewRarViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef PreviewRarViewController::mbBarButtonBack() const { return d->screen.back; }
ui::Label* PreviewRarViewController::lbTitle() const { return d->screen.title; }
ui::ImageView* PreviewRarViewController::miv_theme() const { return d->screen.theme; }
ui::TableView* PreviewRarViewController::tableView() const { return d->tableView; }

void PreviewRarViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void PreviewRarViewController::UnRarAction(QObject*)
{
    Attachment* document = attachment();
    if (!document)
        return;
    // Works from the document and its folder, not from the rows listed here.
    rarextraction::extractAllIntoLibrary(navigationController(), *document, document->folder());
}

void PreviewRarViewController::loadView()
{
    auto extractAll = ui::BarButtonItem::withTitle(localizedString("Extract All"), ui::BarButtonItemStyle::Bordered, this,
                                                   [this](ui::BarButtonItem& sender) { UnRarAction(&sender); });
    // The button has to exist before this call places it in the bar, and the call has to come
    // before the table, which is added to the root it creates.
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); }, extractAll);
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

void PreviewRarViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Rar Content"));
    d->foldersArray.clear();
    // An archive that cannot be listed shows an empty table, and says why: an empty list alone
    // would pass a damaged archive off as an empty one.
    if (const Attachment* document = attachment()) {
        auto listed = rar::listEntries(MyStringsExp::getFilePathForAttachment(*document),
                                       MyStringsExp::getFileNameForAttachment(*document));
        if (listed)
            d->foldersArray = std::move(*listed);
        else
            showMessage(localizedString("The contents cannot be shown."), listed.error().message);
    }
    // Reached after a failed listing or with no document too; the list was cleared above, so the
    // table then has no rows.
    d->tableView->reloadData();
}

int PreviewRarViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->foldersArray.size());
}

ui::TableViewCell* PreviewRarViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath)
{
    const rar::Entry& entry = d->foldersArray.at(indexPath.row);
    // Unpacked size goes before packed size. Both are qint64, so a swap would compile and show the
    // wrong figures.
    return archivework::entryCell(tableView, {entry.name, entry.isFolder(), qint64(entry.unpackedSize),
                                              qint64(entry.packedSize), entry.time});
}

void PreviewRarViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The range is tested before at() reads the row, and a folder row ends here without a
    // question.
    if (indexPath.row < 0 || indexPath.row >= d->foldersArray.size() || d->foldersArray.at(indexPath.row).isFolder())
        return;
    archivework::askToExtract(this, indexPath.row);
}

void PreviewRarViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    // Extraction needs the first non-cancel button; any other index, cancel included, leaves the
    // archive as it is.
    if (buttonIndex == alertView.firstOtherButtonIndex())
        extractEntry(alertView.tag());
}

void PreviewRarViewController::extractEntry(int row)
{
    const Attachment* document = attachment();
    // Tested again although the tap was checked: the question stayed open in between, and the
    // document may have been deleted meanwhile. With 3 entries, rows 0 to 2 pass and 3 is refused.
    if (d->busy.isShowing() || !document || row < 0 || row >= d->foldersArray.size())
        return;
    // Path and names are copied out here, so the worker never touches a library record.
    const QString archivePath = MyStringsExp::getFilePathForAttachment(*document);
    const QString shownName = MyStringsExp::getFileNameForAttachment(*document);
    const QString name = d->foldersArray.at(row).name;
    // Null means the archive lies at the top of the library. The callback's toRoot keeps that
    // fact, because a reference that reads null later could also mean a deleted folder: null with
    // toRoot true imports at the top, null with toRoot false discards the file.
    Folder* archiveFolder = document->folder();
    d->busy.show(localizedString("Decompressing"));
    // A large entry takes its time, and only the screen that asked may import it.
    foundation::runInBackground(
        foundation::Receiver(this),
        [archivePath, name, shownName] { return extractIntoWorkFolder(archivePath, name, shownName); },
        [this, folder = store::RecordRef<Folder>(archiveFolder), toRoot = archiveFolder == nullptr](
            const std::expected<QString, rar::Error>& file) {
            // Taken down first, so the busy alert is gone before importEntry shows a message or
            // leaves the screen.
            d->busy.dismiss();
            importEntry(file, folder.get(), toRoot);
        });
}

void PreviewRarViewController::importEntry(const std::expected<QString, rar::Error>& file, Folder* folder, bool toRoot)
{
    store::ManagedObjectContext* context = applicationContext();
    // Comes before any use of *file: a failed extraction holds an error and no path.
    if (!file)
        return showMessage(localizedString("File not extracted."), file.error().message);
    // A folder deleted while the alert was up takes nothing: the file stays out rather than
    // land somewhere the user did not choose.
    if (!context || (!folder && !toRoot)) {
        // The import that would have moved the file out of the work folder does not happen, so it
        // is deleted here.
        QFile::remove(*file);
        if (context)
            showMessage(localizedString("File not extracted."),
                        localizedString("The folder of the archive is no longer in the library."));
        return;
    }
    const archivework::ImportOutcome imported = archivework::importFiles(*context, {*file}, folder);
    if (!imported.failures.isEmpty())
        return showMessage(localizedString("File not extracted."), imported.failures.join(QLatin1Char('\n')));
    // Reached after a successful import; every failure returns earlier and leaves the listing up
    // for another try.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
