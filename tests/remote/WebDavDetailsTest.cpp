// The details screen of one remote entry: the rows each kind of entry gets, what its header
// shows, which choices reach the browser (and which send nothing), and when the screen closes.
#include "remote/WebDavDetailsViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "app/UIImageOperations.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QLineEdit>
#include <QPointer>
#include <optional>

namespace {

using remote::Entry;
using remotetest::RemoteScreenTest;
using remotetest::rowTexts;

// The blank in the name and the slash at the end are both meant to be seen: the folder line has to
// show this address as "/dav/My Docs/", with the blank not escaped.
const QString kFolder = QStringLiteral("http://127.0.0.1:8080/dav/My Docs/");

// The values go in by position: name, length, date and the entry's own address. The last stays
// empty here, while the ".." entries in these tests carry one. The default length of 2048 is shown
// as "2.00 KB".
Entry file(const QString& name, const QString& length = QStringLiteral("2048"))
{
    return {name, length, QStringLiteral("Tue, 15 Dec 2026 10:00:00 GMT"), {}};
}
// The slash that marks a folder has to be in the href already, as nothing adds it here:
// "notes.txt/" is a folder, "notes.txt" a file. A folder has no length.
Entry folder(const QString& href) { return {href, {}, QStringLiteral("Mon, 14 Dec 2026 09:00:00 GMT"), {}}; }

TEST(WebDavDetailsRows, EachKindOfEntryGetsItsRowsInOrder)
{
    const QString preview = "Preview|Preview", print = "Print|printer", move = "Move to Folder|MoveToFolder",
                  remove = "Delete|trash_can", download = "Download|download";
    struct Case {
        Entry entry;
        bool printing;
        QStringList actions;
        QStringList downloads;
    };
    // Preview and Print are decided separately: "song.mp3" can be previewed but not printed, and
    // "icon.ico" the other way round. Print also needs the printing flag. ".txt" gets the same
    // rows as "README", so a leading dot does not start an extension. A folder gets Delete alone,
    // even when its name ends like a text file's.
    const QList<Case> cases = {
        // The extension is judged in lower case.
        {file("notes.TXT"), true, {preview, print, move, remove}, {download}},
        {file("notes.TXT"), false, {preview, move, remove}, {download}},
        {file("song.mp3"), true, {preview, move, remove}, {download}},
        {file("report.pdf"), true, {preview, print, move, remove}, {download}},
        {file("icon.ico"), true, {print, move, remove}, {download}},
        {file("backup.zip"), true, {move, remove}, {download}},
        {file("README"), true, {move, remove}, {download}},
        {file(".txt"), true, {move, remove}, {download}},
        {folder("photos/"), true, {remove}, {}},
        {folder("notes.txt/"), true, {remove}, {}},
        // The parent folder, offered for nothing: its Delete would remove the folder above.
        {Entry{"..", {}, {}, "http://127.0.0.1:8080/dav/"}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry.href.toStdString() << (c.printing ? ", printing" : ", no printing"));
        const WebDavDetailsRows rows = webDavDetailsRows(c.entry, c.printing);
        EXPECT_EQ(rowTexts(rows.actionsArray), c.actions);
        EXPECT_EQ(rowTexts(rows.downloadArray), c.downloads);
        // Both sections are joined for this check, so a picture name without a picture is found in
        // either of them.
        for (const WebDavActionRow& row : rows.actionsArray + rows.downloadArray)
            EXPECT_FALSE(Operations::iphoneIpadImageNamed(row.image).isNull()) << row.image.toStdString();
    }
}

TEST(WebDavDetailsRows, TheFolderLineIsThePathOfTheAddressAsItStands)
{
    // The line is what follows the host, from its first slash on. An ordinary URL parser would end
    // the path of the second address at "#" and leave "/a", but here "#" and "?" belong to folder
    // names and stay. An address without a scheme, a host or a path comes out as "/".
    const QList<std::pair<QString, QString>> cases = {
        {kFolder, "/dav/My Docs/"},
        {"https://user@host:8443/a#b/?x/", "/a#b/?x/"},
        // Addresses are kept readable: an escape in one is part of the folder's name.
        {"http://host/50%25/", "/50%25/"},
        {"http://host", "/"},
        {"http:///dav/", "/"},
        {"dav/docs/", "/"},
        {"", "/"},
    };
    for (const auto& [address, shown] : cases)
        EXPECT_EQ(webDavFolderPathText(address), shown) << address.toStdString();
}

// As the browser answers: it notes each call and the screen on top when it came.
class Browser : public QObject, public WebDavDetailsDelegate {
public:
    // The navigation controller is borrowed; note() asks it for its top screen during each call.
    explicit Browser(ui::NavigationController* nav)
        : nav(nav)
    {
    }
    QStringList calls;
    // Entry n belongs to call n of the list above. By the time a test looks, the screen may have
    // been closed and destroyed, so these pointers are for comparing and not for following.
    QList<ui::ViewController*> topAtCall;

    void previewDocument(const Entry& entry) override { note("preview " + entry.href); }
    void printDocument(const Entry& entry) override { note("print " + entry.href); }
    void downloadDocument(const Entry& entry) override { note("download " + entry.href); }
    void deleteDocument(const Entry& entry) override { note("delete " + entry.href); }
    // The new name is noted exactly as it came, so blanks typed by the user stay visible: " b
    // c.txt" gives two blanks after "to".
    void updateDocument(const Entry& entry, const QString& newName) override
    {
        note("rename " + entry.href + " to " + newName);
    }
    void moveDocToFolder(const QString& address, const Entry& entry) override { note("move " + entry.href + " to " + address); }

private:
    // The stack is read but left alone. Closing is the details screen's own part, and the top
    // screen noted here shows whether the call came before it.
    void note(const QString& call)
    {
        calls << call;
        topAtCall << nav->topViewController();
    }
    ui::NavigationController* nav;
};

// Answers nothing: every method of the protocol is optional.
class SilentBrowser : public QObject, public WebDavDetailsDelegate {};

// Focus and key presses have to go to the Qt line edit inside the field, so the tests look it up
// among the field's children.
QLineEdit* editorOf(ui::TextField* field) { return field->findChild<QLineEdit*>(); }

class WebDavDetailsTest : public RemoteScreenTest {
protected:
    // The screen gets its entry, folder, listing and delegate before it is pushed, so all are in
    // place when it first shows. The listing of ".." and one folder is what a folder picker is
    // handed later. The delegate may be null.
    WebDavDetailsViewController* open(const Entry& entry, WebDavDetailsDelegate* delegate)
    {
        auto* details = new WebDavDetailsViewController;
        details->setListEntry(entry);
        details->setUrlString(kFolder);
        details->setDirEntries({Entry{"..", {}, {}, "http://127.0.0.1:8080/dav/"}, folder("archive/")});
        details->setDelegate(delegate);
        push(details);
        return details;
    }
    // A tap where a person's click on the row lands, the row scrolled into sight first.
    static void tapRow(WebDavDetailsViewController* details, ui::IndexPath indexPath)
    {
        ui::TableView* table = details->tableView();
        table->scrollToRowAtIndexPath(indexPath, ui::TableViewScrollPosition::Middle, false);
        testsupport::processEvents();
        const ui::Rect r = table->rectForRowAtIndexPath(indexPath);
        // The row's rectangle is measured in the table's content, while a tap is placed in the
        // visible part, so the scroll offset is taken off. A row centred at 300 in a table
        // scrolled by 120 is tapped at 180.
        testsupport::tap(table, QPoint(160, int(r.center().y() - table->contentOffset().y())));
        testsupport::processEvents();
    }
    // Replaces the name as a person does: everything selected, then typed over.
    static void retype(WebDavDetailsViewController* details, const QString& text)
    {
        QLineEdit* edit = editorOf(details->mtfName());
        edit->setFocus();
        // With the whole name selected, the first key typed replaces it instead of being added to
        // it.
        edit->selectAll();
        // Typing an empty text would press no key and leave the old name standing, so the
        // selection is deleted with Backspace instead.
        if (text.isEmpty())
            testsupport::pressKey(edit, Qt::Key_Backspace);
        else
            testsupport::typeText(edit, text);
    }
    static QStringList cellTexts(ui::TableView* table, int section)
    {
        QStringList out;
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            // The row is scrolled into sight first, since a table may hold cells just for the rows
            // it shows.
            table->scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
            ui::TableViewCell* cell = table->cellForRowAtIndexPath({section, row});
            // A missing cell becomes a text of its own, so the comparison fails with a readable
            // list instead of a crash on a null pointer.
            out << (cell ? cell->textLabel()->text() : QStringLiteral("(no cell)"));
        }
        return out;
    }
};

TEST_F(WebDavDetailsTest, AFileShowsItsNameFolderSizeDateAndBothSections)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The library's theme and the services' apart, so that a mix-up shows.
    defaults.setInteger(7, SettingsKeys::CurrentThemeKey);
    defaults.setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    // The first text colour blue, the second red.
    defaults.setObject(QVariantList{0.0, 0.0, 1.0}, SettingsKeys::CustomGoogleText1Color);
    defaults.setObject(QVariantList{1.0, 0.0, 0.0}, SettingsKeys::CustomGoogleText2Color);
    WebDavDetailsViewController* details = open(file("notes.TXT"), nullptr);

    EXPECT_EQ(details->lbTitle()->text(), "Details");
    EXPECT_EQ(details->mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(details->m_topToolBar()->barStyle(), ui::BarStyle::Black);
    const QImage googleTheme = Operations::getCurrentGoogleTheme().bitmap();
    // Without a difference between the two themes, the check after this one could not tell which
    // of them the screen has used.
    ASSERT_NE(googleTheme, Operations::getCurrentTheme().bitmap());
    EXPECT_EQ(details->miv_theme()->image().bitmap(), googleTheme);

    EXPECT_EQ(details->mtfName()->text(), "notes.TXT");
    // The default length of 2048 bytes divided by 1024 is 2.00.
    EXPECT_EQ(details->m_lbSize()->text(), "2.00 KB");
    EXPECT_EQ(details->m_lbCreatedDate()->text(), "Tue, 15 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(details->lbFolder()->text(), "/dav/My Docs/");
    // The file is named "notes.TXT", so this also shows that the extension is lowered before its
    // picture is looked up.
    EXPECT_EQ(details->m_docTypeImg()->image().bitmap(), MyStringsExp::getImageForExt("txt").bitmap());
    EXPECT_EQ(details->imgFolder()->image().bitmap(), Operations::iphoneIpadImageNamed("folder").bitmap());
    EXPECT_EQ(details->m_lbSize()->textColor(), QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(details->lbFolder()->textColor(), QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(details->m_lbCreatedDate()->textColor(), QColor::fromRgbF(1, 0, 0));
    // Putting the name into the field as the screen opens does not count as an edit. Typing does,
    // as the renaming test shows.
    EXPECT_FALSE(details->isModified());

    ui::TableView* table = details->tableView();
    // The checks below ask for section 1, so the test stops if there is no such section.
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(details->tableViewTitleForHeaderInSection(*table, 0), "Actions");
    EXPECT_EQ(details->tableViewTitleForHeaderInSection(*table, 1), "Download");
    // Printing is there wherever the program has its windows.
    EXPECT_EQ(cellTexts(table, 0), (QStringList{"Preview", "Print", "Move to Folder", "Delete"}));
    EXPECT_EQ(cellTexts(table, 1), QStringList{"Download"});
}

TEST_F(WebDavDetailsTest, AFolderShowsItsBareNameAndOnlyDelete)
{
    Browser browser(stack.nav);
    // The href is a whole path here. The field shows just its last part without slashes, "photos",
    // while the delegate gets the entry with its href unchanged, "/photos/".
    WebDavDetailsViewController* details = open(folder("/photos/"), &browser);
    EXPECT_EQ(details->mtfName()->text(), "photos");
    // A folder's size is left blank, unlike that of a file with no usable length, which shows "-".
    EXPECT_EQ(details->m_lbSize()->text(), "");
    EXPECT_EQ(details->m_docTypeImg()->image().bitmap(), Operations::iphoneIpadImageNamed("folder").bitmap());
    ui::TableView* table = details->tableView();
    // A folder has no download rows, and the empty section is left out altogether instead of
    // standing there as a bare heading.
    ASSERT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(cellTexts(table, 0), QStringList{"Delete"});

    tapRow(details, {0, 0});
    EXPECT_EQ(browser.calls, QStringList{"delete /photos/"});
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(WebDavDetailsTest, SizesPastTwoGibibytesShowWhole)
{
    // The first two lengths lie on either side of the limit of a signed 32-bit number, 2147483647,
    // and the later ones well past it, so a length squeezed into 32 bits would show. 5000000000
    // divided by 1073741824 is 4.657, shown as "4.66 GB". An empty length and one that is no
    // number both give "-".
    const QList<std::pair<QString, QString>> cases = {
        {"2147483647", "2.00 GB"},
        {"2147483648", "2.00 GB"},
        {"3221225472", "3.00 GB"},
        {"5000000000", "4.66 GB"},
        {"", "-"},
        {"twelve", "-"},
    };
    for (const auto& [length, shown] : cases) {
        SCOPED_TRACE(length.toStdString());
        WebDavDetailsViewController* details = open(file("disk.img", length), nullptr);
        EXPECT_EQ(details->m_lbSize()->text(), shown);
        // Each case opens its own screen, so the present one is taken off before the next is
        // pushed.
        stack.nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(WebDavDetailsTest, DoneRenamesOnlyAnEditedNameThatIsNewAndNotEmpty)
{
    struct Case {
        const char* what;
        std::optional<QString> typed; // none: the field left as it came
        QStringList calls;
    };
    const QList<Case> cases = {
        {"a new name", QString("b.txt"), {"rename a.txt to b.txt"}},
        {"a name with blanks, as typed", QString(" b c.txt"), {"rename a.txt to  b c.txt"}},
        {"never edited", std::nullopt, {}},
        {"emptied", QString(), {}},
        {"edited back to the present name", QString("a.txt"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Browser browser(stack.nav);
        WebDavDetailsViewController* details = open(file("a.txt"), &browser);
        // This asks whether there is something to type, not whether it is empty: the "emptied"
        // case holds an empty string and still goes through retype(), while "never edited" holds
        // nothing and skips it.
        if (c.typed) {
            retype(details, *c.typed);
            // The flag is set even when the same name is typed again. It therefore cannot decide
            // alone, and the new name has to be compared with the present one before a rename is
            // sent.
            EXPECT_TRUE(details->isModified());
        }
        tapItem(details->m_topToolBar(), details->mbBarButtonDone());
        EXPECT_EQ(browser.calls, c.calls);
        // Where no rename was sent, the list is empty and this loop checks nothing. The pointer is
        // compared after the screen has closed, and is not followed.
        for (ui::ViewController* top : browser.topAtCall)
            EXPECT_EQ(top, details) << "the screen is still on top during the call";
        // Done closes the screen in all of the cases, whether or not it sent a rename.
        EXPECT_TRUE(backAtTheRoot());
    }
}

TEST_F(WebDavDetailsTest, TheParentRowIsNeverRenamed)
{
    Browser browser(stack.nav);
    WebDavDetailsViewController* details = open(Entry{"..", {}, {}, "http://127.0.0.1:8080/dav/"}, &browser);
    EXPECT_EQ(details->tableView()->numberOfRowsInSection(0), 0);
    // "elsewhere" is an edited name, new and not empty, which would be enough to rename an
    // ordinary file. The parent entry has to be refused for what it is.
    retype(details, "elsewhere");
    tapItem(details->m_topToolBar(), details->mbBarButtonDone());
    EXPECT_TRUE(browser.calls.isEmpty());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(WebDavDetailsTest, BackAndTheReturnKeyRenameNothing)
{
    Browser browser(stack.nav);
    WebDavDetailsViewController* details = open(file("a.txt"), &browser);
    retype(details, "b.txt");
    // Return ends the editing and nothing more: the screen stays open with the new name in its
    // field, and no rename is sent.
    testsupport::pressKey(editorOf(details->mtfName()), Qt::Key_Return);
    testsupport::processEvents();
    EXPECT_FALSE(details->mtfName()->isEditing()) << "the keyboard goes away";
    EXPECT_EQ(top(), details);

    // Back drops the edit. With the same "b.txt" in the field, Done would have sent a rename.
    tapItem(details->m_topToolBar(), details->mbBarButtonBack());
    EXPECT_TRUE(browser.calls.isEmpty());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(WebDavDetailsTest, EachRowReachesItsMethodAndDeleteAndDownloadClose)
{
    struct Case {
        ui::IndexPath row;
        QString call;
        bool closes;
    };
    // Each pair is a section and a row. Row 2 of the first section, "Move to Folder", is missing
    // because it opens a picker instead of calling the delegate, and has a test of its own.
    const QList<Case> cases = {
        {{0, 0}, "preview notes.txt", false},
        {{0, 1}, "print notes.txt", false},
        {{0, 3}, "delete notes.txt", true},
        {{1, 0}, "download notes.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        Browser browser(stack.nav);
        WebDavDetailsViewController* details = open(file("notes.txt"), &browser);
        tapRow(details, c.row);
        EXPECT_EQ(browser.calls, QStringList{c.call});
        // The test stops here if no call came, since first() must not be used on an empty list.
        ASSERT_EQ(browser.topAtCall.size(), 1);
        // The delegate is called before the screen closes, even for the two rows that close it.
        EXPECT_EQ(browser.topAtCall.first(), details);
        // Closing does not wait for the server: the request is only starting.
        EXPECT_EQ(backAtTheRoot(), c.closes);
        EXPECT_EQ(alertsOnScreen(), 0);
        // Preview and Print leave the screen open, so it is taken off here before the next round.
        if (!c.closes) {
            stack.nav->popViewControllerAnimated(false);
            testsupport::processEvents();
        }
    }
}

TEST_F(WebDavDetailsTest, MoveToFolderOpensThePickerWhoseChoiceMovesTheEntry)
{
    Browser browser(stack.nav);
    WebDavDetailsViewController* details = open(file("a.txt"), &browser);
    QList<Entry> handedEntries;
    QString handedFolder;
    QPointer<ui::ViewController> picker;
    // The lambda notes what the details screen offers to a picker, then hands back a plain screen
    // for it to push. It holds the variables above by reference, so it must not be run once this
    // test has returned.
    details->setFolderPickerFactory([&](WebDavDetailsViewController& opener) {
        handedEntries = opener.dirEntries();
        handedFolder = opener.urlString();
        picker = new ui::ViewController;
        return picker.data();
    });
    tapRow(details, {0, 2});
    ASSERT_TRUE(picker);
    EXPECT_EQ(top(), picker.data()) << "the picker stands over the details screen";
    EXPECT_EQ(handedFolder, kFolder);
    ASSERT_EQ(handedEntries.size(), 2);
    EXPECT_TRUE(handedEntries.first().isUpRow());
    // Opening the picker moves nothing yet; the browser hears of it when a folder is chosen.
    EXPECT_TRUE(browser.calls.isEmpty());

    // The test speaks for the picker here. The details screen adds its own entry to the address
    // and passes both on to its delegate.
    details->moveToFolder("http://127.0.0.1:8080/dav/My Docs/archive/");
    EXPECT_EQ(browser.calls, QStringList{"move a.txt to http://127.0.0.1:8080/dav/My Docs/archive/"});
    // Taking the stack back to the browser is the picker's part.
    EXPECT_EQ(top(), picker.data());
}

TEST_F(WebDavDetailsTest, WithoutAPickerOrADelegateNothingBreaks)
{
    for (const bool hadOne : {false, true}) {
        SCOPED_TRACE(hadOne ? "its delegate has gone" : "one that answers nothing");
        auto gone = std::make_unique<Browser>(stack.nav);
        SilentBrowser silent;
        // The two choices are pointers to different classes, so one is cast to their common base
        // for the conditional to have a type. In both rounds the screen starts with a delegate,
        // and in the second it loses it on the next line.
        WebDavDetailsViewController* details = open(file("a.txt"), hadOne ? static_cast<WebDavDetailsDelegate*>(gone.get()) : &silent);
        gone.reset();
        if (hadOne) {
            EXPECT_EQ(details->delegate(), nullptr);
        }
        // No picker factory: "Move to Folder" stays where it is.
        tapRow(details, {0, 2});
        EXPECT_EQ(top(), details);
        // The choice has nobody to carry it out here, either because the delegate has gone or
        // because it leaves this method unanswered. The call has to end quietly.
        details->moveToFolder("http://127.0.0.1:8080/dav/other/");
        retype(details, "b.txt");
        tapItem(details->m_topToolBar(), details->mbBarButtonDone());
        EXPECT_TRUE(backAtTheRoot());
        // Done has closed the first screen, so this is a new one, this time without a delegate
        // from the start.
        details = open(file("a.txt"), nullptr);
        tapRow(details, {1, 0});
        EXPECT_TRUE(backAtTheRoot()) << "Download closes even with no one to hear it";
    }
}

} // namespace
