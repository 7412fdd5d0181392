// The details screen of one Google Docs entry: the rows each kind gets, what Done and Back hand
// over (and what they keep to themselves), the rows that close the screen, and the two pickers
// whose answers go on to the browser beneath.
#include "gdocs/GDocEntryDetailsViewController.h"

#include "StubDocList.h"
#include "remote/RemoteScreenFixture.h"

#include "gdocs/GDocEntryMoveToFolderViewController.h"
#include "language/SelectLangController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace {

using gdocs::DetailsRow;
using gdocs::GoogleDocsEntry;
using gdocstest::StubDocList;
using remotetest::RemoteScreenTest;

QStringList texts(const QList<DetailsRow>& rows)
{
    QStringList out;
    // An action has no export format and gives its bare name; a download reads like "HTML
    // Format(html) -> html".
    for (const DetailsRow& row : rows)
        out << (row.exportFormat.isEmpty() ? row.name : row.name + " -> " + row.exportFormat);
    return out;
}

// The resource id is the kind with ":1" after it, such as "presentation:1", which the delete test
// looks for. The folder flag follows the kind, so a test that wants the two to disagree has to set
// it by hand.
GoogleDocsEntry entryOf(const QString& kind, const QString& title)
{
    GoogleDocsEntry e;
    e.id = "http://docs.test/id/" + kind;
    e.resourceId = kind + ":1";
    e.kind = kind;
    e.isFolder = kind == QLatin1String("folder");
    e.title = title;
    e.etag = "\"e1\"";
    e.updated = QDateTime::fromString("2021-03-04T05:06:00Z", Qt::ISODate);
    return e;
}

TEST(GDocEntryDetailsRows, EachKindGetsItsActionsAndExportFormats)
{
    // Only a document gets Translate, and a folder can only be deleted. The pdf, file and unknown
    // kinds have a single download whose format is the kind itself, while the three editable kinds
    // list their conversions. The order matters, because later tests tap rows by index.
    const struct {
        const char* kind;
        QStringList actions;
        QStringList downloads;
    } cases[] = {
        {"folder", {"Delete"}, {}},
        {"pdf", {"Preview", "Move to Folder", "Delete"}, {"Portable Document(pdf) -> pdf"}},
        {"file", {"Preview", "Move to Folder", "Delete"}, {"Download -> file"}},
        {"unknown", {"Preview", "Move to Folder", "Delete"}, {"Download -> unknown"}},
        {"document",
         {"Preview", "Translate", "Move to Folder", "Delete"},
         {"Microsoft Word(doc) -> doc", "HTML Format(html) -> html", "Open Document(odt) -> odt",
          "Portable Document(pdf) -> pdf", "Image Format(png) -> png", "Rich Format(rtf) -> rtf", "TXT File(txt) -> txt",
          "ZIP archive(zip) -> zip"}},
        {"presentation",
         {"Preview", "Move to Folder", "Delete"},
         {"Portable Document(pdf) -> pdf", "Image Format(png) -> png", "Powerpoint Format(ppt) -> ppt",
          "Flash Format(swf) -> swf", "TXT File(txt) -> txt"}},
        {"spreadsheet",
         {"Preview", "Move to Folder", "Delete"},
         {"Microsoft Excel(xls) -> xls", "HTML Format(html) -> html", "Open Document(ods) -> ods",
          "Portable Document(pdf) -> pdf", "Comma Separated(csv) -> csv", "Tab Separated(tsv) -> tsv"}},
    };
    for (const auto& c : cases) {
        const gdocs::DetailsRows rows = gdocs::detailsRows(entryOf(c.kind, "x"));
        EXPECT_EQ(texts(rows.actionsArray), c.actions) << c.kind;
        EXPECT_EQ(texts(rows.downloadArray), c.downloads) << c.kind;
        for (const DetailsRow& row : rows.downloadArray)
            EXPECT_EQ(row.image, "download");
    }
    // A folder is known by being one, not by its label.
    GoogleDocsEntry labelled = entryOf("document", "Box");
    // The kind stays "document" while the flag says folder. Preview, Move to Folder and the
    // downloads go by the flag and vanish; Translate goes by the kind and stays.
    labelled.isFolder = true;
    EXPECT_EQ(texts(gdocs::detailsRows(labelled).actionsArray), (QStringList{"Translate", "Delete"}));
    EXPECT_TRUE(gdocs::detailsRows(labelled).downloadArray.isEmpty());
}

// Stands for the browser: notes what the screen hands it.
class Browser : public ui::ViewController, public GDocEntryDetailsDelegate {
public:
    QStringList calls;
    // Empty until the first call arrives, so the tests compare the log before they read it.
    std::optional<GoogleDocsEntry> last;
    // The path that came with the latest move. Clearing the log does not clear it.
    QList<GoogleDocsEntry> level;

    void downloadDocument(const GoogleDocsEntry& e, const QString& format) override { note("download " + format, e); }
    // No folder stands for the top level and is logged as "(top)".
    void moveDocToFolder(const std::optional<GoogleDocsEntry>& folder, const GoogleDocsEntry& e,
                         const QList<GoogleDocsEntry>& path) override
    {
        level = path;
        note("move to " + (folder ? folder->title : QStringLiteral("(top)")), e);
    }
    void downloadAndTranslateDocument(const GoogleDocsEntry& e) override { note("translate", e); }
    // The star goes into the text too, so one string comparison covers both things the screen can
    // edit.
    void updateDocument(const GoogleDocsEntry& e) override
    {
        note(QStringLiteral("update %1 %2").arg(e.title, e.starred ? "starred" : "unstarred"), e);
    }
    void deleteDocument(const GoogleDocsEntry& e) override { note("delete", e); }
    void previewDocument(const GoogleDocsEntry& e) override { note("preview", e); }

private:
    void note(const QString& call, const GoogleDocsEntry& e)
    {
        calls << call;
        last = e;
    }
};

class DetailsTest : public RemoteScreenTest {
protected:
    GDocEntryDetailsViewController* open(const GoogleDocsEntry& entry)
    {
        // Later opens reuse the browser already on the stack. The guarded pointer turns null if
        // the navigation deletes that screen, and the next open then pushes a new one.
        if (!browser) {
            browser = new Browser;
            push(browser);
        }
        // The entry, both lists, the delegate and the service are set before the push, so they are
        // in place when the screen appears.
        auto* details = new GDocEntryDetailsViewController;
        details->setImportDoc(entry);
        details->setFoldersLevelArray(level);
        details->setGoogleFoldersArray(folders);
        details->setDelegate(browser);
        // The service is given as a function that returns the fixture's stub, so requests made by
        // the picker land in a log the tests can read.
        details->setMoveToFolderService([this]() -> gdocs::DocListService& { return docs; });
        push(details);
        return details;
    }
    void tapDetailsRow(GDocEntryDetailsViewController* details, int section, int row)
    {
        // The row may lie below the visible part, so it is scrolled into view first, without
        // animation, for its position to be final when the tap is worked out.
        details->tableView()->scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents();
        ui::TableView* table = details->tableView();
        const ui::Rect r = table->rectForRowAtIndexPath({section, row});
        // The row's rectangle is in content coordinates, while the tap needs a point in the
        // visible table. With a row centre at 500 and an offset of 300, the tap lands at 200.
        testsupport::tap(table, QPoint(160, int(r.center().y() - table->contentOffset().y())));
        // Lets the pushes, pops and delegate calls that the tap set off finish before the caller
        // checks them.
        testsupport::processEvents();
    }
    bool backAtTheBrowser() const { return top() == browser; }

    // The screen beneath the details, which the navigation owns.
    QPointer<Browser> browser;
    StubDocList docs;
    QList<GoogleDocsEntry> level;
    QList<GoogleDocsEntry> folders;
};

TEST_F(DetailsTest, TheHeaderShowsTheEntryAndAFolderHasNoDownloadSection)
{
    GoogleDocsEntry doc = entryOf("spreadsheet", "Budget 2021");
    doc.starred = true;
    doc.quotaBytesUsed = 2048;
    // The label must show the link's title, not its address.
    doc.parentLinks = {{QUrl("http://docs.test/f/folder:9"), "Accounts"}};
    GDocEntryDetailsViewController* details = open(doc);
    EXPECT_EQ(details->lbTitle()->text(), "Details");
    EXPECT_EQ(details->mtfName()->text(), "Budget 2021");
    // 0x2605 is the filled star, and 0x2606, expected for the folder below, is the outlined one.
    EXPECT_EQ(details->m_btnStar()->titleForState(ui::ControlStateNormal), QString(QChar(0x2605)));
    EXPECT_EQ(details->m_lbExt()->text(), "spreadsheet");
    // 2048 bytes divided by 1024 is 2, shown with two decimals.
    EXPECT_EQ(details->m_lbSize()->text(), "2.00 KB");
    EXPECT_FALSE(details->m_lbCreatedDate()->text().isEmpty());
    EXPECT_EQ(details->lbFolder()->text(), "Accounts");
    EXPECT_FALSE(details->imgFolder()->image().isNull());
    ui::TableView* table = details->tableView();
    EXPECT_EQ(details->numberOfSectionsInTableView(*table), 2);
    EXPECT_EQ(details->tableViewTitleForHeaderInSection(*table, 1), "Download As");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "Preview");
    // Takes the first details screen away, so that the folder's screen again stands directly over
    // the browser.
    details->cancel();
    testsupport::processEvents();

    // A folder at the top level: no size, no parent, one section with Delete alone.
    GDocEntryDetailsViewController* folder = open(entryOf("folder", "Projects"));
    EXPECT_EQ(folder->m_btnStar()->titleForState(ui::ControlStateNormal), QString(QChar(0x2606)));
    EXPECT_EQ(folder->m_lbSize()->text(), "");
    EXPECT_EQ(folder->lbFolder()->text(), "");
    EXPECT_EQ(folder->numberOfSectionsInTableView(*folder->tableView()), 1);
    EXPECT_EQ(folder->tableViewNumberOfRowsInSection(*folder->tableView(), 0), 1);
}

TEST_F(DetailsTest, DoneHandsOverTheEditedCopyOnlyAfterAChangeAndBackHandsOverNothing)
{
    // An empty optional leaves the name field untouched, while a null string inside it clears the
    // field. Clearing the name does not count as a new title: with the star tapped the browser
    // gets "Memo" starred. Typing the old name again does count as a change, so the update goes
    // out although the title is the same.
    const struct {
        const char* what;
        bool star;
        std::optional<QString> name; // retyped to this
        bool viaBack;
        QStringList calls;
    } cases[] = {
        {"nothing changed", false, std::nullopt, false, {}},
        {"the star, the name emptied", true, QString(), false, {"update Memo starred"}},
        {"a new name", false, QString("Memo 2"), false, {"update Memo 2 unstarred"}},
        {"a name typed back as it was", false, QString("Memo"), false, {"update Memo unstarred"}},
        {"the star, then Back", true, std::nullopt, true, {}},
        {"a new name, then Back", false, QString("Other"), true, {}},
    };
    for (const auto& c : cases) {
        const GoogleDocsEntry listed = entryOf("document", "Memo");
        GDocEntryDetailsViewController* details = open(listed);
        browser->calls.clear();
        if (c.star)
            testsupport::tap(details->m_btnStar());
        if (c.name) {
            // The field's editor needs the focus before the new text is typed into it.
            editorOf(details->mtfName())->setFocus();
            retype(details->mtfName(), *c.name);
        }
        // Done is found as the last item of the top toolbar, so adding an item after it would make
        // this tap hit the wrong one.
        tapItem(details->m_topToolBar(), c.viaBack ? details->mbBarButtonBack()
                                                   : details->m_topToolBar()->items().last());
        testsupport::processEvents();
        EXPECT_EQ(browser->calls, c.calls) << c.what;
        EXPECT_TRUE(backAtTheBrowser()) << c.what;
        // What the browser listed is never what the screen edits.
        EXPECT_EQ(listed.title, "Memo");
        EXPECT_FALSE(listed.starred);
    }
}

TEST_F(DetailsTest, DownloadAsAndDeleteGoBackToTheBrowserAndPreviewStays)
{
    GDocEntryDetailsViewController* details = open(entryOf("presentation", "Slides"));
    // Section 1, row 2 of a presentation is the third download after pdf and png, which is ppt.
    tapDetailsRow(details, 1, 2);
    EXPECT_EQ(browser->calls, QStringList{"download ppt"});
    EXPECT_TRUE(backAtTheBrowser());

    browser->calls.clear();
    details = open(entryOf("presentation", "Slides"));
    // An unconfirmed star does not travel with the other choices.
    testsupport::tap(details->m_btnStar());
    tapDetailsRow(details, 0, 0);
    EXPECT_EQ(browser->calls, QStringList{"preview"});
    // Preview leaves the details in place, so the delete below can be tapped on the same screen
    // without opening it again.
    EXPECT_EQ(top(), details);
    EXPECT_FALSE(browser->last->starred);
    // A presentation has no Translate row, which puts Delete at index 2; for a document it would
    // be 3.
    tapDetailsRow(details, 0, 2);
    EXPECT_EQ(browser->calls, (QStringList{"preview", "delete"}));
    EXPECT_TRUE(backAtTheBrowser());
    EXPECT_EQ(browser->last->resourceId, "presentation:1");
}

TEST_F(DetailsTest, TranslateAsksTheLanguagesAndTheirDoneReturnsToTheBrowser)
{
    GDocEntryDetailsViewController* details = open(entryOf("document", "Letter"));
    // Row 1 of a document is Translate, right after Preview.
    tapDetailsRow(details, 0, 1);
    auto* languages = qobject_cast<SelectLangController*>(top());
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->attachment(), nullptr);
    // The language screen answers to the details, not to the browser, so the details have to pass
    // the choice on.
    EXPECT_EQ(languages->delegate(), details);
    // Nothing is asked of the browser until the languages are confirmed.
    EXPECT_TRUE(browser->calls.isEmpty());

    // Back from the languages: the details again, unchanged.
    languages->cancelAction();
    testsupport::processEvents();
    EXPECT_EQ(top(), details);

    tapDetailsRow(details, 0, 1);
    languages = qobject_cast<SelectLangController*>(top());
    ASSERT_NE(languages, nullptr);
    languages->doneAction();
    testsupport::processEvents();
    EXPECT_EQ(browser->calls, QStringList{"translate"});
    EXPECT_EQ(browser->last->title, "Letter");
    // One Done takes both the language screen and the details off the stack.
    EXPECT_TRUE(backAtTheBrowser());
}

TEST_F(DetailsTest, MoveToFolderOpensThePickerOnTheBrowsersFoldersAndItsChoiceGoesOn)
{
    const GoogleDocsEntry work = docs.add("folder", "Work");
    // The parent's resource id is what places Inner inside Work.
    const GoogleDocsEntry inner = docs.add("folder", "Inner", {work.resourceId});
    // These fixture lists are handed to the details by open, so they have to be filled before it
    // is called.
    level = {work};
    folders = {inner};
    GDocEntryDetailsViewController* details = open(entryOf("pdf", "scan.pdf"));
    tapDetailsRow(details, 0, 1);
    QPointer<GDocEntryMoveToFolderViewController> picker = qobject_cast<GDocEntryMoveToFolderViewController*>(top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->foldersLevelArray().size(), 1);
    EXPECT_EQ(picker->googleFoldersArray().size(), 1);
    EXPECT_EQ(picker->delegate(), details);
    // The picker shows the lists it was given, so opening it sends no request.
    EXPECT_TRUE(docs.log.isEmpty());

    // Back from the picker: the details again, nothing chosen.
    tapItem(picker->m_topToolBar(), picker->mbBarButtonBack());
    EXPECT_EQ(top(), details);
    EXPECT_TRUE(browser->calls.isEmpty());

    tapDetailsRow(details, 0, 1);
    picker = qobject_cast<GDocEntryMoveToFolderViewController*>(top());
    ASSERT_NE(picker, nullptr);
    // The path is not empty, so row 0 is the ".." row and Inner comes at row 1. The cast also
    // proves that this row is a folder cell with a move button.
    auto* row = qobject_cast<GoogleDocsTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(row, nullptr);
    testsupport::tap(row->m_downloadButton());
    testsupport::processEvents();
    EXPECT_EQ(browser->calls, QStringList{"move to Inner"});
    EXPECT_EQ(browser->last->title, "scan.pdf");
    // The size is asserted first because first() on an empty list is not allowed. The path is the
    // one the folder was listed in, so it holds Work but not Inner itself.
    ASSERT_EQ(browser->level.size(), 1);
    EXPECT_EQ(browser->level.first().title, "Work");
    EXPECT_TRUE(backAtTheBrowser());
}

} // namespace
