// The services hub as a person uses it: which record a row stands for in each mode, what a tap
// opens, deleting and reordering, and that the order survives a relaunch.
#include "HubFixture.h"

#include "core/BuildSettings.h"
#include "core/SettingsKeysLanguage.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

using hubtest::HubTest;
using hubtest::alertsOnScreen;
constexpr int Accts = NetworkViewController::AccountsSection;
constexpr int Services = NetworkViewController::ServicesSection;

// Each mode numbers the rows its own way: which record a delete at a row takes.
TEST_F(HubTest, DeleteTakesTheRecordOfTheRowInEachMode)
{
    // In swipe mode a row is the account's place in the list, so the last of three is row 2. In
    // edit mode "Add Account" takes row 0 and pushes each account down by one, so the same account
    // is row 3.
    struct Case {
        const char* mode;
        bool editing;
        bool swipe;
        int row;
        QStringList left;
    };
    const Case cases[] = {
        {"swipe, first row", false, true, 0, {"b", "c"}},
        {"swipe, last row", false, true, 2, {"a", "b"}},
        {"edit mode, first account", true, false, 1, {"b", "c"}},
        {"edit mode, last account", true, false, 3, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The cases share one store. The hub of the case before is popped first, so that it is not
        // on screen while the accounts it listed are deleted.
        nav->popToRootViewControllerAnimated(false);
        auto existing = context->executeFetchRequestAs<Accounts>({"Accounts"});
        for (Accounts* a : existing.value_or(QList<Accounts*>()))
            context->deleteObject(a);
        account("FTP", "a", 0);
        account("FTP", "b", 1);
        account("FTP", "c", 2);
        save();
        NetworkViewController& hub = openHub();
        ui::TableView& table = *hub.tableView();
        if (c.editing)
            hub.editButtonClicked();
        // The hub is driven here in the order of a real swipe: editing of the row begins, the
        // delete is committed, editing ends. The first call is what tells the hub that rows are
        // numbered without "Add Account".
        if (c.swipe)
            hub.tableViewWillBeginEditingRowAtIndexPath(table, ui::indexPathForRow(c.row, Accts));
        ASSERT_EQ(hub.tableViewEditingStyleForRowAtIndexPath(table, ui::indexPathForRow(c.row, Accts)),
                  ui::TableViewCellEditingStyle::Delete);
        hub.tableViewCommitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::indexPathForRow(c.row, Accts));
        if (c.swipe)
            hub.tableViewDidEndEditingRowAtIndexPath(table, ui::indexPathForRow(c.row, Accts));
        EXPECT_EQ(listed(hub), c.left);
        // Two accounts remain, so the table should show 2 rows after a swipe and 3 in edit mode.
        // The hub's list is checked at once, while the table is given time to catch up.
        const int expectedRows = int(c.left.size()) + (c.editing ? 1 : 0);
        EXPECT_TRUE(testsupport::waitUntil([&] { return table.numberOfRowsInSection(Accts) == expectedRows; }));
        hub.viewWillAppear(false);
        EXPECT_EQ(listed(hub), c.left) << "the store keeps the deletion";
    }
}

TEST_F(HubTest, EditModeAddsTheAddAccountRowAndShiftsTheAccounts)
{
    // With no accounts, edit mode still has its one row for adding, and leaving it brings the
    // section back to none. The button's title changes with each toggle.
    NetworkViewController& empty = openHub();
    ui::TableView& table = *empty.tableView();
    empty.editButtonClicked();
    EXPECT_EQ(table.numberOfRowsInSection(Accts), 1);
    EXPECT_EQ(table.cellForRowAtIndexPath(ui::indexPathForRow(0, Accts))->textLabel()->text(), "Add Account");
    EXPECT_EQ(empty.mbBarButtonEdit()->title(), "Done");
    empty.editButtonClicked();
    EXPECT_EQ(table.numberOfRowsInSection(Accts), 0);
    EXPECT_EQ(empty.mbBarButtonEdit()->title(), "Edit");

    nav->popToRootViewControllerAnimated(false);
    account("SFTP", "first", 0, "home");
    account("FTP", "second", 1);
    save();
    NetworkViewController& hub = openHub();
    ui::TableView& shown = *hub.tableView();
    // An alias is shown before the login with a colon between them; without one the login stands
    // alone.
    EXPECT_EQ(shown.cellForRowAtIndexPath(ui::indexPathForRow(0, Accts))->detailTextLabel()->text(), "home:first");
    EXPECT_EQ(shown.cellForRowAtIndexPath(ui::indexPathForRow(1, Accts))->detailTextLabel()->text(), "second");
    hub.editButtonClicked();
    // Two accounts and the "Add Account" row. The account seen at row 0 a moment ago is therefore
    // looked for at row 1 below, while the Services section keeps its 8 rows.
    ASSERT_EQ(shown.numberOfRowsInSection(Accts), 3);
    EXPECT_EQ(hub.tableViewEditingStyleForRowAtIndexPath(shown, ui::indexPathForRow(0, Accts)),
              ui::TableViewCellEditingStyle::Insert);
    EXPECT_FALSE(hub.tableViewCanMoveRowAtIndexPath(shown, ui::indexPathForRow(0, Accts)));
    EXPECT_FALSE(hub.tableViewCanMoveRowAtIndexPath(shown, ui::indexPathForRow(0, Services)));
    EXPECT_EQ(shown.cellForRowAtIndexPath(ui::indexPathForRow(1, Accts))->detailTextLabel()->text(), "home:first");
    EXPECT_EQ(shown.numberOfRowsInSection(Services), 8);
    // A row dragged onto "Add Account" or into the Services springs back.
    const ui::IndexPath source = ui::indexPathForRow(2, Accts);
    // Answering with the source row is how a drop is refused. The target in the accounts section
    // is the "Add Account" row, above which no account may go.
    EXPECT_EQ(hub.tableViewTargetIndexPathForMoveFromRowAtIndexPath(shown, source, ui::indexPathForRow(0, Accts)), source);
    EXPECT_EQ(hub.tableViewTargetIndexPathForMoveFromRowAtIndexPath(shown, source, ui::indexPathForRow(3, Services)), source);
    // While a swipe's Delete button shows, Edit changes nothing on the table.
    hub.editButtonClicked();
    // The toggle just before has left edit mode, so this row is an account again and the call
    // counts as a swipe. Turning editing on now must not insert the "Add Account" row, or the
    // table would have 3 rows while the swipe still counts without it.
    hub.tableViewWillBeginEditingRowAtIndexPath(shown, ui::indexPathForRow(0, Accts));
    hub.setEditing(true, false);
    EXPECT_FALSE(shown.isEditing());
    EXPECT_EQ(shown.numberOfRowsInSection(Accts), 2);
}

// Numbering only the moved range left the records outside it where deletions had put them,
// so a refetch listed the moved record elsewhere.
TEST_F(HubTest, ReorderAfterDeletionsKeepsItsOrderAcrossARelaunch)
{
    // Logins a to f with the numbers 0 to 5.
    for (int i = 0; i < 6; ++i)
        account("FTP", QString(QChar('a' + i)), i);
    save();
    NetworkViewController& hub = openHub();
    ui::TableView& table = *hub.tableView();
    // Row 0 is deleted each time because the next account moves up into it. This takes a, b and c
    // and leaves d, e and f with the numbers 3, 4 and 5, which no longer match their places.
    for (int i = 0; i < 3; ++i)
        hub.tableViewCommitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, ui::indexPathForRow(0, Accts));
    ASSERT_EQ(listed(hub), QStringList({"d", "e", "f"}));
    hub.editButtonClicked();
    // The last account (row 3 in edit mode) to the second place (row 2).
    hub.tableViewMoveRowAtIndexPath(table, ui::indexPathForRow(3, Accts), ui::indexPathForRow(2, Accts));
    // Less the "Add Account" row, the move is from index 2 to index 1, so f passes e. Had only
    // those two places been renumbered, f would have 1, e 2 and d still 3, and a refetch would
    // list f, e, d.
    EXPECT_EQ(listed(hub), QStringList({"d", "f", "e"}));

    // The relaunch drops the old context with its delegate and pops the old hub, so the order
    // below can only come from what was saved. The hub, table and accounts obtained before must
    // not be used after it.
    relaunch();
    NetworkViewController& again = openHub();
    EXPECT_EQ(listed(again), QStringList({"d", "f", "e"}));
    // The numbers start from 0 with no gaps, which shows that the whole list was renumbered and
    // not just the accounts that changed places.
    QList<qint64> numbers;
    for (const Accounts* a : again.accountsArray())
        numbers << a->orderedBy();
    EXPECT_EQ(numbers, QList<qint64>({0, 1, 2}));
}

TEST_F(HubTest, ANewAccountIsNumberedAfterEveryListedOne)
{
    // Deleting b leaves two accounts, numbered 0 and 2. Numbering a new one by the count would
    // give 2 and collide with c; one past the highest number gives 3.
    account("FTP", "a", 0);
    account("FTP", "b", 1);
    account("FTP", "c", 2);
    save();
    NetworkViewController& hub = openHub();
    hub.tableViewCommitEditingStyle(*hub.tableView(), ui::TableViewCellEditingStyle::Delete, ui::indexPathForRow(1, Accts));
    hub.editButtonClicked();
    // In edit mode row 0 is "Add Account", so this tap asks for the form for a new service. The
    // request carries the number meant for the new account.
    tap(hub, 0, Accts);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::NewNetworkServiceViewController);
    EXPECT_EQ(requests[0].numberOfAccounts, 3) << "2 is still c's number";
}

TEST_F(HubTest, DeletingAnAccountTakesItsSecretsFromTheCredentialStore)
{
    Accounts* doomed = account("SFTP", "me", 0);
    // The secrets are set on the record like other attributes. After the save they can be read
    // from the credential store under a key made from the entity, the row and the attribute name.
    doomed->setPassword(QStringLiteral("s3cret"));
    doomed->setAuthToken(QStringLiteral("tok"));
    save();
    const auto key = [&](const char* attribute) {
        return context->persistentStore().secretKey("Accounts", doomed->objectID().row, QLatin1String(attribute));
    };
    // Both keys are worked out while the record still exists, because its object ID is not to be
    // asked for after the deletion.
    const QString passwordKey = key("password"), tokenKey = key("authToken");
    auto& credentials = keychain::Keychain::shared();
    // The result has two levels: whether the read worked, and whether there is a value. A failed
    // read becomes "no value" here, which does not equal the secret, so the test stops. This also
    // proves that the secret was there to be deleted.
    ASSERT_EQ(credentials.stringForKey(passwordKey).value_or(std::nullopt), QStringLiteral("s3cret"));

    NetworkViewController& hub = openHub();
    hub.tableViewWillBeginEditingRowAtIndexPath(*hub.tableView(), ui::indexPathForRow(0, Accts));
    hub.tableViewCommitEditingStyle(*hub.tableView(), ui::TableViewCellEditingStyle::Delete, ui::indexPathForRow(0, Accts));
    // The fallback is the other way round here. A read that fails gives "?", which is not the
    // expected absence, so an unreadable store cannot pass for a deleted secret.
    EXPECT_EQ(credentials.stringForKey(passwordKey).value_or(QStringLiteral("?")), std::nullopt);
    EXPECT_EQ(credentials.stringForKey(tokenKey).value_or(QStringLiteral("?")), std::nullopt);
}

TEST_F(HubTest, AnAccountOpensItsBrowserOnlyWithTheInternetAndItsFormInEditMode)
{
    Folder* folder = context->insertNewObject<Folder>();
    folder->setName("Work");
    // The two services have different browsers and different forms, so each tap below has its own
    // screen to be told by. Out of edit mode they are rows 0 and 1, in edit mode rows 1 and 2.
    Accounts* drive = account("myDrive", "me", 0);
    account("Google Docs", "g", 1);
    save();
    NetworkViewController& hub = openHub(folder);
    EXPECT_FALSE(hub.tableView()->cellForRowAtIndexPath(ui::indexPathForRow(0, Accts))->imageView()->image().isNull());

    // Set for the test, so the result does not depend on the machine's own connection. The tap
    // must end in the alert alone, with no screen requested.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    tap(hub, 0, Accts);
    EXPECT_TRUE(requests.isEmpty());
    const QList<ui::AlertView*> alerts = alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), "Network Connection Error");
    EXPECT_EQ(alerts[0]->message(), "You require an internet connection to use this feature.");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    // Dismissed here so that the check for alerts in edit mode sees only new ones.
    alerts[0]->dismissWithClickedButtonIndex(0, false);

    // The forms touch only the store: no test in edit mode.
    hub.editButtonClicked();
    // The connection is still reported as missing, so a form that opens without an alert proves
    // that edit mode skips the test.
    tap(hub, 1, Accts);
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    tap(hub, 2, Accts);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].screen, LibraryScreen::AddEditAccountViewController);
    EXPECT_EQ(requests[0].account, drive);
    EXPECT_FALSE(requests[0].addressString.has_value());
    EXPECT_EQ(requests[1].screen, LibraryScreen::AddGoogleServiceViewController);
    EXPECT_FALSE(requests[1].isPicasa);
    hub.editButtonClicked();

    // The two form requests are dropped so that the indexes below start at the browsers.
    requests.clear();
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    tap(hub, 0, Accts);
    tap(hub, 1, Accts);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].screen, LibraryScreen::WebDavListViewController);
    EXPECT_EQ(requests[0].account, drive);
    // The folder given to the hub travels on with the request, so the browser knows where the user
    // came from. No upload is offered and no attachment is passed, since the hub was opened
    // without a document to send.
    EXPECT_EQ(requests[0].folder, folder);
    EXPECT_FALSE(requests[0].isUploadAvailable);
    EXPECT_EQ(requests[0].attachment, nullptr);
    EXPECT_EQ(requests[1].screen, LibraryScreen::ImportGoogleDocsViewController);
    EXPECT_FALSE(requests[1].biIsOCR || requests[1].biIsUploadOnly);
}

TEST_F(HubTest, AnUnknownServiceIsListedWithoutIconAndOpensNothing)
{
    // Neither name is recognised. The second differs from the known "FTP" only in its letters'
    // case, which shows that service names are compared exactly.
    account("Gopher", "old", 0);
    account("ftp", "lowercase", 1);
    save();
    NetworkViewController& hub = openHub();
    for (int row : {0, 1}) {
        ui::TableViewCell* cell = hub.tableView()->cellForRowAtIndexPath(ui::indexPathForRow(row, Accts));
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->imageView()->image().isNull());
    }
    // The same two accounts are tapped in both modes, as rows 0 and 1 and then as rows 1 and 2, so
    // that neither a browser nor a form opens for them.
    tap(hub, 0, Accts);
    tap(hub, 1, Accts);
    hub.editButtonClicked();
    tap(hub, 1, Accts);
    tap(hub, 2, Accts);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    // It can still be moved and deleted.
    EXPECT_TRUE(hub.tableViewCanMoveRowAtIndexPath(*hub.tableView(), ui::indexPathForRow(1, Accts)));
    // Still in edit mode, so row 1 is the first account, "Gopher", and the other one stays.
    hub.tableViewCommitEditingStyle(*hub.tableView(), ui::TableViewCellEditingStyle::Delete, ui::indexPathForRow(1, Accts));
    EXPECT_EQ(listed(hub), QStringList({"lowercase"}));
}

// Every Services row opens its own screen, the same in either mode, without the network test.
TEST_F(HubTest, EachServiceRowRequestsItsScreen)
{
    Folder* folder = context->insertNewObject<Folder>();
    folder->setName("Inbox");
    save();
    // Rows 3 and 4 open the addresses kept in the user defaults. Values set here show that the
    // rows read them.
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString("https://dict.example.org/w/last", SettingsKeys::GoogleDict);
    defaults.setString("https://translate.example.org/#fr", SettingsKeys::GoogleTranslate);
    // With no connection, a row that made the network test would raise an alert, and the loop
    // checks for one after each tap.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    // With a token stored the first row leads to the Flickr screen; without one it would ask for
    // the authorization screen instead.
    delegate->setAndStoreFlickrAuthToken("signed-in");
    // An empty url stands for a request without an address. The screens that open a web page from
    // an address get no folder, while the others get the hub's.
    struct Case {
        int row;
        LibraryScreen screen;
        QString url;
        bool folderGiven;
    };
    const Case cases[] = {
        {0, LibraryScreen::FlickrViewController, {}, true},
        {1, LibraryScreen::GoogleWebViewController, BuildSettings::newsStartPage(), false},
        {2, LibraryScreen::GoogleWebViewController, BuildSettings::tasksPageAddress(), false},
        {3, LibraryScreen::GoogleWebViewController, "https://dict.example.org/w/last", false},
        {4, LibraryScreen::GoogleWebViewController, "https://translate.example.org/#fr", false},
        {5, LibraryScreen::GMailWebViewController, {}, true},
        {6, LibraryScreen::LoadFromHttpViewController, {}, true},
        {7, LibraryScreen::BluetoothViewController, {}, true},
    };
    NetworkViewController& hub = openHub(folder);
    EXPECT_EQ(hub.actionsArray().size(), 8);
    // One hub serves both passes, and the second switches it to edit mode. Only the accounts shift
    // there, so the same row numbers hold for the Services.
    for (bool editing : {false, true}) {
        if (editing)
            hub.editButtonClicked();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.row);
            // Emptied before each tap, so that the size check below proves exactly one request for
            // each row.
            requests.clear();
            tap(hub, c.row, Services);
            // What a screen this version lacks tells the user is the library opener's part.
            EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
            EXPECT_EQ(nav->topViewController(), &hub);
            ASSERT_EQ(requests.size(), 1);
            const ScreenRequest& r = requests[0];
            EXPECT_EQ(r.screen, c.screen);
            EXPECT_EQ(r.m_url, QUrl(c.url));
            EXPECT_EQ(r.folder, c.folderGiven ? folder : nullptr);
            EXPECT_FALSE(r.isSending);
            EXPECT_FALSE(r.isUploadAvailable);
            EXPECT_EQ(r.attachment, nullptr);
            EXPECT_FALSE(r.photoEntry.has_value());
        }
    }
    EXPECT_TRUE(alertsOnScreen().isEmpty());
}

TEST_F(HubTest, FlickrWithoutASignInAsksForOneWithNothingParked)
{
    // An empty token counts as not being signed in.
    delegate->setAndStoreFlickrAuthToken("");
    auto* parked = context->insertNewObject<Attachment>();
    parked->setName("waiting");
    save();
    delegate->setAttachment(parked);
    // Makes sure that something is parked before the tap; otherwise the check for an empty slot at
    // the end would pass without proving anything.
    ASSERT_TRUE(delegate->attachment().has_value());
    NetworkViewController& hub = openHub();
    tap(hub, 0, Services);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::FlickrAuthorizationViewController);
    // Opening Flickr from the hub starts with no picture to send, so a document parked earlier
    // must not still be waiting when the sign-in screen is asked for.
    EXPECT_FALSE(delegate->photoEntry().has_value());
    EXPECT_FALSE(delegate->attachment().has_value());
}

} // namespace
