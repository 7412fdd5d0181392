/*
 * Shows one Google Docs entry with an editable title and star above a table of actions and
 * download formats. It works on two copies: m_importDoc is the entry as given and goes out with
 * every action, while m_edited collects the title and star and goes out when Done finds a change.
 * Set the entry before the view loads, since viewDidLoad fills the header and the rows from it.
 * Results leave through the delegate, which may be absent; the language and folder pickers are
 * pushed on the navigation stack and answer back here.
 */
#include "gdocs/GDocEntryDetailsViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "gdocs/GoogleDocsEntryLook.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "remote/RemoteNavigation.h"

using foundation::localizedString;
using gdocs::DetailsRow;
using gdocs::GoogleDocsEntry;
using UIColor_HSVAdditions::getCurrentGoogleThemeText1Color;
using UIColor_HSVAdditions::getCurrentGoogleThemeTextColor;

namespace {

constexpr double kFolderLineHeight = 24;
constexpr double kStarSide = 31;

// One reuse identifier serves both sections, as their cells are built by the same call.
const QString kCellIdentifier = QStringLiteral("RootFolderCell");

// The download section comes last, so a folder can drop it without renumbering the actions.
enum Section { ActionsSection = 0, DownloadSection = 1 };

// The title is a localization key, translated here once; the row then carries the translated text,
// and that text is what a tap is later matched against.
DetailsRow row(const char* title, const char* image, const char* exportFormat = "")
{
    return {localizedString(QString::fromLatin1(title)), QString::fromLatin1(image), QString::fromLatin1(exportFormat)};
}

DetailsRow download(const char* title, const char* exportFormat) { return row(title, "download", exportFormat); }

// Both sides are translated from the same key, so a title changed in detailsRows must change in
// the tap handler too, or its row would do nothing.
bool isTitled(const DetailsRow& row, const char* title)
{
    return MyStringsExp::isEqualToLocalizedString(row.name, localizedString(QString::fromLatin1(title)));
}

} // namespace

namespace gdocs {

// Builds the rows from the entry's kind and folder flag alone. A "document" gets Preview,
// Translate, Move to Folder and Delete, plus eight formats; a "pdf" gets the same actions without
// Translate, plus one format; a folder of another kind than "document" gets Delete and no
// downloads.
DetailsRows detailsRows(const GoogleDocsEntry& entry)
{
    DetailsRows rows;
    const QString& kind = entry.kind;
    if (!entry.isFolder)
        rows.actionsArray << row("Preview", "Preview");
    if (kind == QLatin1String("document"))
        rows.actionsArray << row("Translate", "Translate");
    if (!entry.isFolder)
        rows.actionsArray << row("Move to Folder", "MoveToFolder");
    rows.actionsArray << row("Delete", "trash_can");

    // The early return leaves downloadArray empty, which numberOfSectionsInTableView turns into a
    // table of one section.
    if (entry.isFolder)
        return rows;
    if (kind == QLatin1String("document")) {
        rows.downloadArray = {download("Microsoft Word(doc)", "doc"),  download("HTML Format(html)", "html"),
                              download("Open Document(odt)", "odt"),   download("Portable Document(pdf)", "pdf"),
                              download("Image Format(png)", "png"),    download("Rich Format(rtf)", "rtf"),
                              download("TXT File(txt)", "txt"),        download("ZIP archive(zip)", "zip")};
    } else if (kind == QLatin1String("presentation")) {
        rows.downloadArray = {download("Portable Document(pdf)", "pdf"), download("Image Format(png)", "png"),
                              download("Powerpoint Format(ppt)", "ppt"), download("Flash Format(swf)", "swf"),
                              download("TXT File(txt)", "txt")};
    } else if (kind == QLatin1String("spreadsheet")) {
        rows.downloadArray = {download("Microsoft Excel(xls)", "xls"), download("HTML Format(html)", "html"),
                              download("Open Document(ods)", "ods"),  download("Portable Document(pdf)", "pdf"),
                              download("Comma Separated(csv)", "csv"), download("Tab Separated(tsv)", "tsv")};
    } else if (kind == QLatin1String("pdf")) {
        rows.downloadArray = {download("Portable Document(pdf)", "pdf")};
    } else {
        // A stored file comes down as it is; its kind stands in for a format.
        rows.downloadArray = {{localizedString(QStringLiteral("Download")), QStringLiteral("download"), kind}};
    }
    return rows;
}

} // namespace gdocs

// The widgets the screen needs again after loadView. The QPointer members turn null when their
// widget is destroyed, so code that may run before loading or during teardown can test them.
struct GDocEntryDetailsViewController::Views {
    ThemedScreen screen;
    QPointer<ui::TableView> tableView;
    QPointer<ui::TextField> mtfName;
    QPointer<ui::Label> m_lbExt;
    QPointer<ui::Label> m_lbCreatedDate;
    QPointer<ui::Label> m_lbSize;
    QPointer<ui::ImageView> m_docTypeImg;
    QPointer<ui::Label> lbFolder;
    QPointer<ui::ImageView> imgFolder;
    QPointer<ui::Button> m_btnStar;
    ui::BarButtonItemRef done;
};

GDocEntryDetailsViewController::GDocEntryDetailsViewController()
    : m_moveToFolderService(&gdocs::sharedMoveToFolderDocsService)
    , m_views(std::make_unique<Views>())
{
}

// Takes this object out of the widgets and the language picker that may still be alive, so none of
// them calls a destroyed delegate. The picker is checked first, because its delegate may have been
// set to another object since. The destructor is defined here, where Views is complete, as the
// unique_ptr needs to delete it.
GDocEntryDetailsViewController::~GDocEntryDetailsViewController()
{
    if (m_languages && m_languages->delegate() == this)
        m_languages->setDelegate(nullptr);
    if (m_views->tableView) {
        m_views->tableView->setDataSource(nullptr);
        m_views->tableView->setDelegate(nullptr);
    }
    if (m_views->mtfName)
        m_views->mtfName->setDelegate(nullptr);
}

// Both copies start equal, so a star toggled later flips the value this entry came with.
void GDocEntryDetailsViewController::setImportDoc(const GoogleDocsEntry& entry)
{
    m_importDoc = entry;
    m_edited = entry;
}

void GDocEntryDetailsViewController::setMoveToFolderService(GDocEntryMoveToFolderViewController::ServiceSource service)
{
    m_moveToFolderService = std::move(service);
}

// The getters that read a QPointer of Views return null until loadView has run.
ui::TableView* GDocEntryDetailsViewController::tableView() const { return m_views->tableView; }
ui::TextField* GDocEntryDetailsViewController::mtfName() const { return m_views->mtfName; }
ui::Label* GDocEntryDetailsViewController::m_lbExt() const { return m_views->m_lbExt; }
ui::Label* GDocEntryDetailsViewController::m_lbCreatedDate() const { return m_views->m_lbCreatedDate; }
ui::Label* GDocEntryDetailsViewController::m_lbSize() const { return m_views->m_lbSize; }
ui::ImageView* GDocEntryDetailsViewController::m_docTypeImg() const { return m_views->m_docTypeImg; }
ui::Label* GDocEntryDetailsViewController::lbFolder() const { return m_views->lbFolder; }
ui::ImageView* GDocEntryDetailsViewController::imgFolder() const { return m_views->imgFolder; }
Accounts* GDocEntryDetailsViewController::account() const { return m_account.get(); }
void GDocEntryDetailsViewController::setAccount(Accounts* account) { m_account.set(account); }
ui::ImageView* GDocEntryDetailsViewController::miv_theme() const { return m_views->screen.theme; }
ui::Label* GDocEntryDetailsViewController::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef GDocEntryDetailsViewController::mbBarButtonBack() const { return m_views->screen.back; }
ui::Button* GDocEntryDetailsViewController::m_btnStar() const { return m_views->m_btnStar; }
ui::Toolbar* GDocEntryDetailsViewController::m_topToolBar() const { return m_views->screen.toolbar; }

// Views.

void GDocEntryDetailsViewController::loadView()
{
    Views& v = *m_views;
    // The Done item is made first because makeThemedScreen takes it together with the cancel
    // action.
    v.done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this, [this](ui::BarButtonItem&) { done(); });
    v.screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, v.done);
    ui::View* root = v.screen.root;
    const DocumentHeader header = addDocumentHeader(*root, this);
    v.m_docTypeImg = header.picture;
    v.mtfName = header.name;
    v.m_lbSize = header.size;
    v.m_lbCreatedDate = header.date;
    // Listening starts here, but the text itself is read in done(); each edit just sets the
    // modified flag.
    v.mtfName->addTarget(this, [this](ui::Control&) { valueChanged(); }, ui::ControlEventEditingChanged);

    // The star stands at the name field's right end, the field giving up its room.
    const ui::Rect field = v.mtfName->frame();
    // The field loses the star's 31 points and a gap of 6: a field 200 wide at x 10 becomes 163
    // wide and ends at 173, and the star takes 179 to 210, where the field used to end.
    v.mtfName->setFrame(ui::RectMake(field.x(), field.y(), field.width() - kStarSide - 6, field.height()));
    v.m_btnStar = new ui::Button(ui::ButtonType::Custom,
                                 ui::RectMake(field.x() + field.width() - kStarSide, field.y(), kStarSide, field.height()));
    // The flexible left margin keeps the star at the right edge when the screen widens.
    v.m_btnStar->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    v.m_btnStar->titleLabel()->setFont(ui::systemFontOfSize(26));
    v.m_btnStar->addTarget(this, [this](ui::Control&) { toogleSwitch(); }, ui::ControlEventTouchUpInside);
    root->addSubview(v.m_btnStar);

    // The kind at the right end of the size line.
    v.m_lbExt = addHeaderLabel(*root, v.m_lbSize->frame());
    v.m_lbExt->setTextAlignment(ui::TextAlignment::Right);

    const double folderTop = header.bottom;
    v.imgFolder = new ui::ImageView(ui::RectMake(10, folderTop, kFolderLineHeight, kFolderLineHeight));
    v.imgFolder->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root->addSubview(v.imgFolder);
    // The label starts at 44, after the 24-point picture and a margin of 10 on either side of it.
    // On a root 320 wide it is 266 wide and ends at 310, leaving 10 free on the right.
    v.lbFolder = addHeaderLabel(*root, ui::RectMake(20 + kFolderLineHeight, folderTop,
                                                    root->frame().width() - 30 - kFolderLineHeight, kFolderLineHeight));

    // The table begins 30 points below the header's bottom: 24 for the folder line and 6 of space.
    v.tableView = addDetailsTable(*root, folderTop + kFolderLineHeight + 6, this);
    setView(root);
}

void GDocEntryDetailsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Loading starts the edit afresh, dropping any earlier change to the star or title.
    m_isModified = false;
    m_edited = m_importDoc;
    applyGoogleTheme(m_views->screen, localizedString(QStringLiteral("Details")));
    fillHeader();
    // The rows must be in place before reloadData, since the data source methods read m_rows.
    m_rows = gdocs::detailsRows(m_importDoc);
    m_views->tableView->reloadData();
}

// Reads m_edited rather than m_importDoc, so the star follows each tap before anything is sent.
// The test covers a button that is not there yet or is already gone.
void GDocEntryDetailsViewController::showStar()
{
    if (m_views->m_btnStar) {
        m_views->m_btnStar->setTitle(gdocs::starText(m_edited.starred), ui::ControlStateNormal);
        m_views->m_btnStar->setTitleColor(getCurrentGoogleThemeTextColor(), ui::ControlStateNormal);
    }
}

void GDocEntryDetailsViewController::fillHeader()
{
    Views& v = *m_views;
    const GoogleDocsEntry& entry = m_importDoc;
    showStar();
    // An entry with several parents shows the first one's title. Without a parent the label is
    // cleared and the picture is left unset.
    if (!entry.parentLinks.isEmpty()) {
        v.lbFolder->setText(entry.parentLinks.first().title);
        v.imgFolder->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")));
    } else {
        v.lbFolder->setText(QString());
    }
    v.lbFolder->setTextColor(getCurrentGoogleThemeTextColor());
    v.m_docTypeImg->setImage(gdocs::entryKindImage(entry));
    // A missing size leaves the label blank, while a reported size of 0 is still formatted and
    // shown.
    v.m_lbSize->setText(entry.quotaBytesUsed ? Bytes::prettyBytes(*entry.quotaBytesUsed) : QString());
    v.m_lbSize->setTextColor(getCurrentGoogleThemeTextColor());
    v.m_lbExt->setText(entry.kind);
    v.m_lbExt->setTextColor(getCurrentGoogleThemeText1Color());
    v.mtfName->setText(entry.title);
    v.m_lbCreatedDate->setText(gdocs::entryDateText(entry));
    v.m_lbCreatedDate->setTextColor(getCurrentGoogleThemeText1Color());
}

// The star, the name, and leaving.

void GDocEntryDetailsViewController::toogleSwitch()
{
    // The flag records that something was touched, not that it differs: two taps restore the star,
    // yet Done still sends an update.
    m_isModified = true;
    m_edited.starred = !m_edited.starred;
    showStar();
}

void GDocEntryDetailsViewController::valueChanged() { m_isModified = true; }

// Return puts the keyboard away; the title is not sent until Done.
bool GDocEntryDetailsViewController::textFieldShouldReturn(ui::TextField& textField)
{
    textField.resignFirstResponder();
    return false;
}

// The title is copied into m_edited before the update goes out, so the delegate gets star and
// title in one entry. If the field was emptied, the flag is already set and the update still goes
// out, carrying the old title. With nothing touched the screen closes without calling the
// delegate.
void GDocEntryDetailsViewController::done()
{
    if (ui::TextField* field = m_views->mtfName) {
        field->resignFirstResponder();
        // An emptied field keeps the old title.
        if (!field->text().isEmpty())
            m_edited.title = field->text();
    }
    if (m_isModified)
        if (GDocEntryDetailsDelegate* target = delegate())
            target->updateDocument(m_edited);
    close();
}

// Closes without calling the delegate, so the changes held in m_edited go no further.
void GDocEntryDetailsViewController::cancel()
{
    if (m_views->mtfName)
        m_views->mtfName->resignFirstResponder();
    close();
}

void GDocEntryDetailsViewController::close() { remote::closeIfOnTop(*this); }

// The two pickers and their answers.

void GDocEntryDetailsViewController::openLanguages()
{
    ui::NavigationController* navigation = navigationController();
    // Checked before the picker is created, so no screen is allocated that has nowhere to be
    // pushed.
    if (!navigation)
        return;
    auto* languages = new SelectLangController;
    languages->setAttachment(nullptr);
    languages->setFolder(nullptr);
    languages->setDelegate(this);
    // Remembered so that the destructor can detach this screen from the picker.
    m_languages = languages;
    navigation->pushViewController(languages, true);
}

// Hands the delegate the unedited entry and no language, so the delegate has to learn the chosen
// language elsewhere.
void GDocEntryDetailsViewController::downloadAndTranslateDocument()
{
    if (GDocEntryDetailsDelegate* target = delegate())
        target->downloadAndTranslateDocument(m_importDoc);
}

void GDocEntryDetailsViewController::openFolderPicker()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* picker = new GDocEntryMoveToFolderViewController(m_moveToFolderService);
    // The folder lists, the delegate and the account are all set before the push, so the picker
    // has them by the time it appears.
    picker->setFoldersLevelArray(m_foldersLevelArray);
    picker->setGoogleFoldersArray(m_googleFoldersArray);
    picker->setDelegate(this);
    picker->setAccount(m_account.get());
    navigation->pushViewController(picker, true);
}

// Passes the picker's answer on with the document added. The folder is optional, so the delegate
// must handle an answer without one.
void GDocEntryDetailsViewController::moveToFolder(const std::optional<GoogleDocsEntry>& folder,
                                                  const QList<GoogleDocsEntry>& level)
{
    if (GDocEntryDetailsDelegate* target = delegate())
        target->moveDocToFolder(folder, m_importDoc, level);
}

// The table.

int GDocEntryDetailsViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return m_rows.downloadArray.isEmpty() ? 1 : 2;
}

QString GDocEntryDetailsViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == DownloadSection ? QStringLiteral("Download As") : QStringLiteral("Actions"));
}

// A section number other than the download one counts as actions, the same rule the cell and tap
// methods use.
int GDocEntryDetailsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return int(section == DownloadSection ? m_rows.downloadArray.size() : m_rows.actionsArray.size());
}

ui::TableViewCell* GDocEntryDetailsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath)
{
    const QList<DetailsRow>& rows = indexPath.section == DownloadSection ? m_rows.downloadArray : m_rows.actionsArray;
    // value() gives an empty row for an index out of range, where at() would assert.
    const DetailsRow shown = rows.value(indexPath.row);
    return webDavActionCell(tableView, kCellIdentifier, {shown.name, shown.image});
}

void GDocEntryDetailsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const QList<DetailsRow>& rows = indexPath.section == DownloadSection ? m_rows.downloadArray : m_rows.actionsArray;
    // An index the current rows do not cover is dropped here, which makes the at() below valid.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    // Row and entry are copied, so what the delegate receives does not refer to this screen's
    // members.
    const DetailsRow chosen = rows.at(indexPath.row);
    // The entry as the browser listed it: what the user has not confirmed with Done stays out.
    const GoogleDocsEntry entry = m_importDoc;
    GDocEntryDetailsDelegate* target = delegate();
    if (indexPath.section == DownloadSection) {
        if (target)
            target->downloadDocument(entry, chosen.exportFormat);
        // The screen closes even without a delegate, after the download has been handed over.
        close();
        return;
    }
    // The branches differ in what happens to the screen: Translate and Move to Folder push a
    // picker over it, Preview leaves it as it is, and Delete closes it, as the entry it shows is
    // being removed.
    if (isTitled(chosen, "Translate")) {
        openLanguages();
    } else if (isTitled(chosen, "Move to Folder")) {
        openFolderPicker();
    } else if (isTitled(chosen, "Preview")) {
        if (target)
            target->previewDocument(entry);
    } else if (isTitled(chosen, "Delete")) {
        if (target)
            target->deleteDocument(entry);
        close();
    }
}
