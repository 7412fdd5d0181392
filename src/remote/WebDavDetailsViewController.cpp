/*
 * Shows one remote entry and passes what the user picks to a delegate. The opener sets the entry,
 * the folder address and the optional sources first; loadView then builds the views, and
 * viewDidLoad fills them and asks rowsForEntry for the table's rows. The table methods read those
 * two stored lists, and a tapped action is recognised by its row's localized title. A new name
 * travels differently: it waits in the name field, flagged by valueChanged, until done sends it or
 * cancel drops it.
 */
#include "remote/WebDavDetailsViewController.h"

#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/Notifications.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "remote/DropBoxTableViewCell.h"
#include "remote/RemoteNavigation.h"

#include <QPointer>

using foundation::localizedString;
using UIColor_HSVAdditions::getCurrentGoogleThemeText1Color;
using UIColor_HSVAdditions::getCurrentGoogleThemeTextColor;

namespace {

constexpr double kFolderLineHeight = 24;

const QString kCellIdentifier = QStringLiteral("DetailsActionCell");

enum Section { ActionsSection = 0, DownloadSection = 1 };

// The rows are told apart by title alone: the English key is localized and compared with the row's
// name. A key used here must match the one given to actionRow word for word, or the row would show
// and do nothing when tapped.
bool isTitled(const WebDavActionRow& row, const char* title)
{
    return MyStringsExp::isEqualToLocalizedString(row.name, localizedString(QString::fromLatin1(title)));
}

} // namespace

WebDavDetailsRows webDavDetailsRows(const remote::Entry& entry, bool printingAvailable)
{
    WebDavDetailsRows rows;
    // The ".." row stands for the parent folder: deleting or renaming "its" entry would reach
    // the folder above the one shown.
    if (entry.isUpRow())
        return rows;
    if (!entry.isFolder()) {
        // Lower-cased before both lookups, so a file ending in "PDF" gets the same rows as one
        // ending in "pdf".
        const QString ext = entry.extension().toLower();
        if (MyStringsExp::canPreviewOrPlayExt(ext))
            rows.actionsArray << actionRow("Preview", "Preview");
        if (printingAvailable && MyStringsExp::canPrintExt(ext))
            rows.actionsArray << actionRow("Print", "printer");
        rows.actionsArray << actionRow("Move to Folder", "MoveToFolder");
        rows.downloadArray << actionRow("Download", "download");
    }
    // Outside the file block, so it comes last among a file's actions and is the one row a folder
    // has.
    rows.actionsArray << actionRow("Delete", "trash_can");
    return rows;
}

QString webDavFolderPathText(const QString& urlString)
{
    // Addresses are kept readable, so the path as it stands is already the one to show:
    // decoding it again would turn a folder named "50%25" into "50%".
    const qsizetype scheme = urlString.indexOf(QLatin1String("://"));
    const qsizetype slash = scheme > 0 ? urlString.indexOf(QLatin1Char('/'), scheme + 3) : -1;
    if (slash < 0 || slash == scheme + 3)
        return QStringLiteral("/");
    return urlString.mid(slash);
}

struct WebDavDetailsViewController::Private {
    // Not owned. Read it through delegate(), which first checks that a QObject delegate still
    // exists.
    WebDavDetailsDelegate* delegate = nullptr;
    // Set when the delegate is a QObject, so that a delegate gone meanwhile is never called.
    QPointer<QObject> delegateObject;
    // Tells a delegate that never was a QObject from one that has been destroyed; delegateObject
    // is null in both cases.
    bool delegateIsObject = false;
    remote::Entry listEntry;
    QList<remote::Entry> dirEntries;
    QString urlString;
    FolderPickerFactory folderPickerFactory;
    PictureSource pictureSource;
    // Holds no value until setEntryTexts is called, which is how fillHeader knows to use the
    // server's own date.
    std::optional<QString> dateText;
    QString modeText;
    QList<WebDavActionRow> actionsArray;
    QList<WebDavActionRow> downloadArray;
    bool isModified = false;

    ThemedScreen screen;
    ui::BarButtonItemRef done;
    // These pointers own nothing and turn null when their view is destroyed or before loadView has
    // run, so code that can run at such times tests them first.
    QPointer<ui::ImageView> m_docTypeImg;
    QPointer<ui::TextField> mtfName;
    QPointer<ui::Label> m_lbSize;
    QPointer<ui::Label> m_lbExt;
    QPointer<ui::Label> m_lbCreatedDate;
    QPointer<ui::ImageView> imgFolder;
    QPointer<ui::Label> lbFolder;
    QPointer<ui::TableView> tableView;
};

WebDavDetailsViewController::WebDavDetailsViewController()
    : d(std::make_unique<Private>())
{
}

WebDavDetailsViewController::~WebDavDetailsViewController()
{
    // A table or field that is still alive refers to this object; unhooking it here keeps it from
    // calling a screen that is already gone. Both are null if the view was never loaded.
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    if (d->mtfName)
        d->mtfName->setDelegate(nullptr);
}

WebDavDetailsDelegate* WebDavDetailsViewController::delegate() const
{
    // A delegate that is no QObject cannot be watched, so its raw pointer comes back unchecked.
    // Its owner must call setDelegate(nullptr) before destroying it.
    return d->delegateIsObject && !d->delegateObject ? nullptr : d->delegate;
}

void WebDavDetailsViewController::setDelegate(WebDavDetailsDelegate* delegate)
{
    d->delegate = delegate;
    // The cast gives null for a null delegate as well as for one whose class is no QObject. The
    // flag below is then false, and delegate() hands back the pointer as it was set.
    d->delegateObject = dynamic_cast<QObject*>(delegate);
    d->delegateIsObject = d->delegateObject != nullptr;
}

const remote::Entry& WebDavDetailsViewController::listEntry() const { return d->listEntry; }
// Only stores the entry. The header and rows are made from it in viewDidLoad, so a later change
// does not redraw them, though the delegate calls would already carry the new entry.
void WebDavDetailsViewController::setListEntry(const remote::Entry& entry) { d->listEntry = entry; }
const QList<remote::Entry>& WebDavDetailsViewController::dirEntries() const { return d->dirEntries; }
void WebDavDetailsViewController::setDirEntries(const QList<remote::Entry>& entries) { d->dirEntries = entries; }
const QString& WebDavDetailsViewController::urlString() const { return d->urlString; }
void WebDavDetailsViewController::setUrlString(const QString& address) { d->urlString = address; }
void WebDavDetailsViewController::setPictureSource(PictureSource source) { d->pictureSource = std::move(source); }

void WebDavDetailsViewController::setEntryTexts(const QString& dateText, const QString& modeText)
{
    d->dateText = dateText;
    d->modeText = modeText;
}

void WebDavDetailsViewController::setFolderPickerFactory(FolderPickerFactory factory)
{
    d->folderPickerFactory = std::move(factory);
}
const QList<WebDavActionRow>& WebDavDetailsViewController::actionsArray() const { return d->actionsArray; }
const QList<WebDavActionRow>& WebDavDetailsViewController::downloadArray() const { return d->downloadArray; }
bool WebDavDetailsViewController::isModified() const { return d->isModified; }

ui::TableView* WebDavDetailsViewController::tableView() const { return d->tableView; }
ui::TextField* WebDavDetailsViewController::mtfName() const { return d->mtfName; }
ui::Label* WebDavDetailsViewController::m_lbCreatedDate() const { return d->m_lbCreatedDate; }
ui::Label* WebDavDetailsViewController::m_lbSize() const { return d->m_lbSize; }
ui::Label* WebDavDetailsViewController::m_lbExt() const { return d->m_lbExt; }
ui::ImageView* WebDavDetailsViewController::m_docTypeImg() const { return d->m_docTypeImg; }
ui::Label* WebDavDetailsViewController::lbFolder() const { return d->lbFolder; }
ui::ImageView* WebDavDetailsViewController::imgFolder() const { return d->imgFolder; }
ui::ImageView* WebDavDetailsViewController::miv_theme() const { return d->screen.theme; }
ui::Label* WebDavDetailsViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef WebDavDetailsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef WebDavDetailsViewController::mbBarButtonDone() const { return d->done; }
ui::Toolbar* WebDavDetailsViewController::m_topToolBar() const { return d->screen.toolbar; }

// ---------------------------------------------------------------------------------------------
// Views

void WebDavDetailsViewController::loadView()
{
    // Made before the themed screen, which takes the item as an argument.
    d->done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->done);
    ui::View* root = d->screen.root;
    const DocumentHeader header = addDocumentHeader(*root, this);
    d->m_docTypeImg = header.picture;
    d->mtfName = header.name;
    d->m_lbSize = header.size;
    d->m_lbCreatedDate = header.date;
    // The mode label lies over the size label with the very same frame; its right alignment puts
    // the mode at the far end of the line.
    if (d->m_lbSize) {
        d->m_lbExt = addHeaderLabel(*root, d->m_lbSize->frame());
        d->m_lbExt->setTextAlignment(ui::TextAlignment::Right);
    }
    // Names on servers are case-sensitive and often not words: the field changes nothing typed.
    d->mtfName->setAutocorrectionType(ui::TextAutocorrectionType::No);
    d->mtfName->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    d->mtfName->addTarget(this, [this](ui::Control& sender) { valueChanged(&sender); }, ui::ControlEventEditingChanged);

    const double folderTop = header.bottom;
    // The icon takes x 10 to 34 and the label starts at 44, leaving 10 free on the right: in a
    // view 320 wide the label is 266 wide and ends at 310.
    d->imgFolder = new ui::ImageView(ui::RectMake(10, folderTop, kFolderLineHeight, kFolderLineHeight));
    d->imgFolder->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root->addSubview(d->imgFolder);
    d->lbFolder = addHeaderLabel(*root, ui::RectMake(20 + kFolderLineHeight, folderTop,
                                                     root->frame().width() - 30 - kFolderLineHeight, kFolderLineHeight));
    // The end of a long path names the folder itself, so that is the part kept in sight.
    d->lbFolder->setLineBreakMode(ui::LineBreakMode::HeadTruncation);

    d->tableView = addDetailsTable(*root, folderTop + kFolderLineHeight + 6, this);
    setView(root);
}

void WebDavDetailsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->isModified = false;
    applyGoogleTheme(d->screen, localizedString(QStringLiteral("Details")));
    fillHeader();
    // A picture may arrive after the screen has opened, so the source is asked again at each of
    // these notifications. Folders keep their folder image and need no observer.
    if (d->pictureSource && !d->listEntry.isFolder())
        foundation::NotificationCenter::defaultCenter().observe(this, kTableUpdateDataNotification, [this] {
            if (d->m_docTypeImg)
                showPicture();
        });
    // Goes through the virtual method, so a subclass can offer other rows. Both lists must be
    // stored before reloadData, because the table methods read nothing else.
    const WebDavDetailsRows rows = rowsForEntry(d->listEntry);
    d->actionsArray = rows.actionsArray;
    d->downloadArray = rows.downloadArray;
    d->tableView->reloadData();
}

WebDavDetailsRows WebDavDetailsViewController::rowsForEntry(const remote::Entry& entry) const
{
    return webDavDetailsRows(entry, ui::PrintInteractionController::isPrintingAvailable());
}

void WebDavDetailsViewController::showPicture()
{
    // Runs once from fillHeader and again at each table update notification. A null image, or no
    // source at all, falls back to the icon for the extension, so the picture view is filled while
    // the real picture is still on its way.
    const remote::Entry& entry = d->listEntry;
    const graphics::Image picture = d->pictureSource ? d->pictureSource() : graphics::Image();
    if (!picture.isNull()) {
        d->m_docTypeImg->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        d->m_docTypeImg->setImage(picture);
    } else {
        d->m_docTypeImg->setImage(MyStringsExp::getImageForExt(entry.extension()));
    }
}

void WebDavDetailsViewController::fillHeader()
{
    const remote::Entry& entry = d->listEntry;
    d->mtfName->setText(entry.displayName());

    d->lbFolder->setText(folderPathText(d->urlString));
    d->lbFolder->setTextColor(getCurrentGoogleThemeTextColor());
    d->imgFolder->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")));

    if (entry.isFolder()) {
        // The folder image follows the icon named in the entry, and the size is blanked because a
        // folder has none to show.
        d->m_docTypeImg->setImage(Operations::iphoneIpadImageNamed(remoteFolderImageName(entry.icon)));
        d->m_lbSize->setText(QString());
    } else {
        showPicture();
        // The whole 64-bit count: files of 2 GiB and more are common on these servers.
        d->m_lbSize->setText(entry.sizeText.isEmpty() ? Bytes::prettyBytes(entry.size()) : entry.sizeText);
    }
    d->m_lbSize->setTextColor(getCurrentGoogleThemeTextColor());
    // What counts is whether setEntryTexts was called, not what it was given: an empty date set
    // there shows as empty and does not fall back to lastModified.
    d->m_lbCreatedDate->setText(d->dateText.value_or(entry.lastModified));
    d->m_lbCreatedDate->setTextColor(getCurrentGoogleThemeText1Color());
    // The mode is written for files only. The label is missing when the header came without a size
    // label, hence the test.
    if (d->m_lbExt && !entry.isFolder()) {
        d->m_lbExt->setText(d->modeText);
        d->m_lbExt->setTextColor(getCurrentGoogleThemeText1Color());
    }
}

// ---------------------------------------------------------------------------------------------
// The name, and leaving

void WebDavDetailsViewController::done(QObject*)
{
    // Without a loaded view there is no name to send, and the call only closes the screen.
    if (d->mtfName) {
        // Ends the editing before the text is read.
        d->mtfName->resignFirstResponder();
        const QString name = d->mtfName->text();
        // Sending the present name again would only ask the server to move the entry onto itself.
        if (d->isModified && !name.isEmpty() && name != d->listEntry.displayName() && !d->listEntry.isUpRow()) {
            if (WebDavDetailsDelegate* target = delegate())
                target->updateDocument(d->listEntry, name);
        }
    }
    // Comes after updateDocument, so the delegate is called while this screen is still on the
    // stack.
    close();
}

void WebDavDetailsViewController::cancel(QObject*)
{
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    close();
}

// Once raised, the flag is lowered only by viewDidLoad. Typing the old name back leaves it set,
// which is why done also compares the texts.
void WebDavDetailsViewController::valueChanged(QObject*) { d->isModified = true; }

bool WebDavDetailsViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // Return only ends the editing; the name is sent by done alone.
    textField.resignFirstResponder();
    return false;
}

void WebDavDetailsViewController::close() { remote::closeIfOnTop(*this); }

void WebDavDetailsViewController::moveToFolder(const QString& address)
{
    if (WebDavDetailsDelegate* target = delegate())
        target->moveDocToFolder(address, d->listEntry);
}

void WebDavDetailsViewController::openFolderPicker()
{
    // Quietly does nothing when the screen is in no navigation stack, when no factory was set, or
    // when the factory returns null. The factory is handed this screen so that it can read the
    // address and folder rows from it.
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !d->folderPickerFactory)
        return;
    if (ui::ViewController* picker = d->folderPickerFactory(*this))
        navigation->pushViewController(picker, true);
}

// ---------------------------------------------------------------------------------------------
// Table

int WebDavDetailsViewController::numberOfSectionsInTableView(ui::TableView&)
{
    // With no download rows the second section is dropped, so no "Download" title stands over an
    // empty space. The first section stays even when it has no rows, as for "..".
    return d->downloadArray.isEmpty() ? 1 : 2;
}

QString WebDavDetailsViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == DownloadSection ? QStringLiteral("Download") : QStringLiteral("Actions"));
}

int WebDavDetailsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return int(section == DownloadSection ? d->downloadArray.size() : d->actionsArray.size());
}

ui::TableViewCell* WebDavDetailsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath)
{
    const QList<WebDavActionRow>& rows = indexPath.section == DownloadSection ? d->downloadArray : d->actionsArray;
    // value() gives a default-made row for an index outside the list, where at() would not allow
    // one.
    return webDavActionCell(tableView, kCellIdentifier, rows.value(indexPath.row));
}

void WebDavDetailsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const QList<WebDavActionRow>& rows = indexPath.section == DownloadSection ? d->downloadArray : d->actionsArray;
    // The stored lists decide what is a valid row; an index outside them is ignored before at() is
    // reached.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    // A copy: the delegate's answer may change what this screen holds.
    const remote::Entry entry = d->listEntry;
    WebDavDetailsDelegate* target = delegate();
    if (indexPath.section == DownloadSection) {
        // A missing delegate only means that nobody is told: the screen closes just the same, here
        // and for Delete.
        if (target)
            target->downloadDocument(entry);
        close();
        return;
    }
    const WebDavActionRow& chosen = rows.at(indexPath.row);
    // Asked before the titles below, so a subclass can take over one of these rows as well as
    // handle rows of its own.
    if (chooseRow(chosen, entry))
        return;
    if (isTitled(chosen, "Move to Folder")) {
        // The screen stays beneath the picker, whose answer comes back through moveToFolder.
        // Preview and Print do not close the screen either; Delete does.
        openFolderPicker();
    } else if (isTitled(chosen, "Preview")) {
        if (target)
            target->previewDocument(entry);
    } else if (isTitled(chosen, "Delete")) {
        if (target)
            target->deleteDocument(entry);
        close();
    } else if (isTitled(chosen, "Print")) {
        if (target)
            target->printDocument(entry);
    }
}
