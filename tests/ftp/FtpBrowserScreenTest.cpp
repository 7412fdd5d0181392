// The FTP browser's own words over a backend of the test's own: the size lines of its rows and
// of its details screen, and the alerts its failures show.
#include "core/Entities.h"
#include "ftp/FtpDetailsViewController.h"
#include "ftp/FtpRules.h"
#include "ftp/ListController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"
#include "support/StoreFixtures.h"

#include <gtest/gtest.h>

using remote::Entry;
using testsupport::FakeRemoteBackend;

namespace {

// The section of the screen's table that holds the file rows. A row number in it is used as an
// index into listEntries().
constexpr int kFilesSection = 1;

// Date sorts by date; any other key falls back to the name order.
remote::EntryComparison ftpFolderOrder(remote::SortKey key)
{
    return key == remote::SortKey::Date ? &ftp::ftpCompareDate : &ftp::ftpCompareName;
}

FakeRemoteBackend::Rules ftpRules()
{
    return {&ftp::parentAddress, &ftpFolderOrder, &ftpFolderOrder};
}

// The size stays text, as a listing gives it, so an empty string can stand for a size the server
// did not tell, apart from "0". A mode of nullopt means the listing line carried none.
Entry file(const char* href, const char* size, std::optional<quint32> mode)
{
    return Entry{QString::fromUtf8(href), QString::fromLatin1(size), {}, {}, mode};
}

// Each test fills the shared server state, calls open() to show a screen that lists it, then reads
// the cells, details or alerts that result. The base class supplies the store context and the
// navigation stack, so its SetUp() has to run before the account is made here.
class FtpBrowserScreen : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("FTP"));
        account->setLogin(QStringLiteral("bob"));
        account->setAddress(QStringLiteral("ftp://h/"));
        ASSERT_TRUE(context->save());
    }

    ListController* open()
    {
        // Each backend made by this factory holds the same state object, so what a test later
        // writes to server, such as a failure, reaches the screen already open.
        auto* screen = new ListController([this] { return context; }, [this](const Accounts&) {
            return std::make_unique<FakeRemoteBackend>(server, ftpRules());
        });
        screen->setAccount(account);
        // The folder contents must be in the state before this push, because open() returns only
        // once the model is idle after its first listing.
        nav->pushViewController(screen, false);
        EXPECT_TRUE(idle(screen));
        return screen;
    }

    // The model may not exist yet when the wait begins, so a null model counts as not idle.
    static bool idle(ListController* screen)
    {
        return testsupport::waitUntil([&] { return screen->model() && screen->model()->isIdle(); });
    }

    std::shared_ptr<FakeRemoteBackend::State> server = std::make_shared<FakeRemoteBackend::State>();
    Accounts* account = nullptr;
};

} // namespace

TEST_F(FtpBrowserScreen, SizesReadAsTheRowsAndTheDetailsWordThem)
{
    // The rows count in thousands and the details in 1024s: 1500 is 1.5 KB in the row, but 1500 /
    // 1024 gives 1.46 KB in the details. The file type bits of the mode decide first: a symbolic
    // link (0120000) or character device (0020000) shows "-" whatever its size. For a regular file
    // an empty size shows "?", while zero is "0 bytes" in the row and "-" in the details.
    const struct {
        Entry entry;
        const char* row;
        const char* details;
    } cases[] = {
        {file("a.txt", "1500", 0644 | 0100000), "1.5 KB", "1.46 KB"},
        {file("b.txt", "12", 0644 | 0100000), "12 bytes", "12 Bytes"},
        {file("empty.txt", "0", 0644 | 0100000), "0 bytes", "-"},
        {file("link", "7", 0777 | 0120000), "-", "-"},
        {file("tty", "0", 0620 | 0020000), "-", "-"},
        {file("unsized.txt", "", 0644 | 0100000), "?", "?"},
        // A line of the DOS form has no mode: a regular file.
        {file("dos.txt", "2048", std::nullopt), "2 KB", "2.00 KB"},
    };
    QList<Entry> listed;
    for (const auto& c : cases)
        listed << c.entry;
    server->folders[QStringLiteral("ftp://h/")] = listed;
    ListController* screen = open();
    ASSERT_TRUE(librarytest::alertsOnScreen().isEmpty());

    ui::TableView& table = *screen->tableView();
    const QList<Entry>& files = screen->model()->listEntries();
    ASSERT_EQ(files.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.href.toStdString());
        // The row is looked up by value, since the model may order the files differently from the
        // table of cases.
        const int row = int(files.indexOf(c.entry));
        // The cell is asked of the screen itself, not of the table, so the row does not have to be
        // scrolled into view.
        auto* cell = qobject_cast<DropBoxTableViewCell*>(screen->tableViewCellForRowAtIndexPath(table, {kFilesSection, row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->m_lbSize()->text().toStdString(), c.row);

        auto* details = new FtpDetailsViewController;
        // The entry and its folder address are set before the push, so they are in place when the
        // details view fills its labels.
        details->setListEntry(c.entry);
        details->setUrlString(QStringLiteral("ftp://h/"));
        nav->pushViewController(details, false);
        testsupport::processEvents();
        EXPECT_EQ(details->m_lbSize()->text().toStdString(), c.details);
        // Popping brings the list back to the top, so the next case pushes its details over the
        // same screen.
        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(FtpBrowserScreen, StreamFailuresShowTheStatusAloneAndCommandFailuresTheSessionsReport)
{
    const Entry doc = file("doc.txt", "3", 0644 | 0100000);
    server->folders[QStringLiteral("ftp://h/")] = {doc};
    // No failure is set yet, so this first listing succeeds and each case below starts from a
    // working screen.
    ListController* screen = open();
    // A listing or download shows the bare status under an empty title. The four commands put it
    // between "Error! " and a trailing space, which is part of the text compared.
    const struct {
        const char* what;
        std::function<void()> act;
        const char* title;
        const char* message;
    } cases[] = {
        {"listing", [&] { screen->listAction(); }, "", "530 Login incorrect."},
        {"download", [&] { screen->downloadDocument(doc); }, "", "530 Login incorrect."},
        {"new folder", [&] { screen->createNewFolder(QStringLiteral("x")); }, "Tessadrive",
         "Error! 530 Login incorrect. "},
        {"delete", [&] { screen->deleteDocument(doc); }, "Tessadrive", "Error! 530 Login incorrect. "},
        {"rename", [&] { screen->updateDocument(doc, QStringLiteral("new.txt")); }, "Tessadrive",
         "Error! 530 Login incorrect. "},
        {"move", [&] { screen->moveDocToFolder(QStringLiteral("ftp://h/sub/"), doc); }, "Tessadrive",
         "Error! 530 Login incorrect. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case just before its action, so the failure falls on that action.
        server->failNext = QStringLiteral("530 Login incorrect.");
        c.act();
        // A progress alert reading "Please wait..." can be up first. The wait passes over it and
        // ends only when a single alert with another message is left.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const QList<ui::AlertView*> alerts = librarytest::alertsOnScreen();
            return alerts.size() == 1 && alerts.first()->message() != QStringLiteral("Please wait...");
        }));
        ui::AlertView* alert = librarytest::alertsOnScreen().first();
        EXPECT_EQ(alert->title().toStdString(), c.title);
        EXPECT_EQ(alert->message().toStdString(), c.message);
        alert->dismissWithClickedButtonIndex(0, false);
        // The alert must be gone before the next case, or that case's wait would be met at once by
        // this old alert.
        ASSERT_TRUE(testsupport::waitUntil([] { return librarytest::alertsOnScreen().isEmpty(); }));
        EXPECT_EQ(nav->topViewController(), screen);
    }
}
