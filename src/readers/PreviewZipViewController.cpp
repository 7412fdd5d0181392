/*
 * Lists the entries of a ZIP document and starts the extraction of one or all of them. The archive
 * is opened here just long enough to copy its listing; the extractions are left to zipjobs, which
 * gets this controller, the busy alert, the archive's file details, the password and the target
 * folder. The password should be set before the view loads, because viewDidLoad already opens the
 * archive with it. As a row number travels from tap to question to extractEntry, the listing must
 * keep its order meanwhile.
 */
#include "readers/PreviewZipViewController.h"

#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "readers/ArchiveWork.h"
#include "readers/ZipJobs.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {

using foundation::localizedString;

} // namespace

struct PreviewZipViewController::Private {
    store::RecordRef<Attachment> attachment;
    QString archivePassword;
    // Rows and elements share their index; viewDidLoad is the one place that fills the list.
    QList<ZipEntry> foldersArray;
    ThemedScreen screen;
    ui::BarButtonItemRef extractAll;
    QPointer<ui::TableView> tableView;
    archivework::BusyAlert busy;

    // Looks the record up afresh at each call, so a deleted document yields an empty ArchiveFile
    // instead of a dangling pointer. The extraction methods check attachment() first; failureText
    // does not, and its title then comes from that empty value.
    zipjobs::ArchiveFile archiveFile() const
    {
        const Attachment* archive = attachment.get();
        return archive ? zipjobs::archiveFileOf(*archive) : zipjobs::ArchiveFile();
    }
    // A null reference results both from an archive outside any folder and from a deleted archive.
    // Callers rule out the second by testing attachment() beforehand.
    store::RecordRef<Folder> archiveFolder() const
    {
        const Attachment* archive = attachment.get();
        return store::RecordRef<Folder>(archive ? archive->folder() : nullptr);
    }
};

PreviewZipViewController::PreviewZipViewController()
    : d(std::make_unique<Private>())
{
}

PreviewZipViewController::~PreviewZipViewController()
{
    // The table was given this controller in loadView; a table still alive after it must not ask
    // it for rows.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    // The alert may still be up for a running job when the screen goes away.
    d->busy.dismiss();
}

Attachment* PreviewZipViewController::attachment() const { return d->attachment.get(); }
void PreviewZipViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
QString PreviewZipViewController::archivePassword() const { return d->archivePassword; }
// Set after the view has loaded, a password no longer affects the listing, but the next extraction
// uses it.
void PreviewZipViewController::setArchivePassword(const QString& password) { d->archivePassword = password; }
const QList<ZipEntry>& PreviewZipViewController::foldersArray() const { return d->foldersArray; }
bool PreviewZipViewController::isBusy() const { return d->busy.isShowing(); }

ui::TableView* PreviewZipViewController::tableView() const { return d->tableView; }
ui::Label* PreviewZipViewController::lbTitle() const { return d->screen.title; }
ui::Toolbar* PreviewZipViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef PreviewZipViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef PreviewZipViewController::extractAllButton() const { return d->extractAll; }
ui::ImageView* PreviewZipViewController::miv_theme() const { return d->screen.theme; }

void PreviewZipViewController::loadView()
{
    // Kept in a member as well as in the bar, so that extractAllButton() can hand it out.
    d->extractAll = ui::BarButtonItem::withTitle(localizedString("Extract All"), ui::BarButtonItemStyle::Bordered, this,
                                                 [this](ui::BarButtonItem& sender) { UnZipAction(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); }, d->extractAll);
    d->tableView = addScreenTable(*d->screen.root, this);
    setView(d->screen.root);
}

// The listing reads the central directory only, so even a large archive lists at once.
void PreviewZipViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Zip Content"));
    d->foldersArray.clear();
    if (attachment()) {
        // One copy serves both the opening and the failure text, so both speak of the same file.
        const zipjobs::ArchiveFile file = d->archiveFile();
        ZipArchive archive(this);
        // An empty list alone would pass a damaged archive off as an empty one.
        if (archive.openForReading(file.path, d->archivePassword)) {
            // The entries are copied into the member list, so the archive can be closed at once;
            // later extractions start again from the path.
            archive.getZipFileContents(d->foldersArray);
            archive.closeForReading();
        } else {
            TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("The contents cannot be shown."),
                                                                    zipjobs::openFailure(file));
        }
    }
    // Also runs when opening failed or no document is set, which leaves a table without rows.
    d->tableView->reloadData();
}

// The archive's own texts name an entry at most: the alert's title says which archive.
void PreviewZipViewController::failureText(const QString& text)
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(d->archiveFile().shownName, text);
}

void PreviewZipViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void PreviewZipViewController::UnZipAction(QObject*)
{
    // One job at a time: while the busy alert shows, a further tap does nothing. The alert is
    // passed on by reference, so the job works with the very one tested here.
    if (d->busy.isShowing() || !attachment())
        return;
    zipjobs::unZip(*this, d->busy, d->archiveFile(), d->archivePassword, d->archiveFolder());
}

void PreviewZipViewController::extractEntry(int row)
{
    // The row comes from an alert's tag, so it is checked before it indexes the list: of 5
    // entries, row 4 is taken and row 5 ignored.
    if (d->busy.isShowing() || !attachment() || row < 0 || row >= d->foldersArray.size())
        return;
    // The job receives the entry's name, not its row, and so does not depend on this list.
    zipjobs::unZipEntry(*this, d->busy, d->archiveFile(), d->archivePassword, d->foldersArray[row].name,
                        d->archiveFolder());
}

int PreviewZipViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->foldersArray.size());
}

ui::TableViewCell* PreviewZipViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath)
{
    const ZipEntry& entry = d->foldersArray[indexPath.row];
    // The cell expects the full size before the compressed one; as both are qint64, the compiler
    // would not notice an exchange.
    return archivework::entryCell(tableView, {entry.name, entry.isDirectory, qint64(entry.size),
                                              qint64(entry.compressed_size), entry.created});
}

void PreviewZipViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The bounds come first, since the directory test reads the row. A directory is deselected
    // like any row but raises no question.
    if (indexPath.row < 0 || indexPath.row >= d->foldersArray.size() || d->foldersArray[indexPath.row].isDirectory)
        return;
    archivework::askToExtract(this, indexPath.row);
}

void PreviewZipViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    // Every button except cancel counts as consent, and extractEntry repeats the checks, as the
    // document may have gone while the question was open.
    if (buttonIndex != alertView.cancelButtonIndex())
        extractEntry(alertView.tag());
}
