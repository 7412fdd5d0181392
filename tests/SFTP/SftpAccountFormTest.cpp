// The SFTP account form: the port a typed text stands for, what a new and an edited account
// store, where the form returns, and the hub's road to it through the library's opener.
#include "SFTP/AddEditSftpAccountViewController.h"

#include "hub/HubFixture.h"
#include "hub/NewNetworkServiceViewController.h"
#include "library/ScreenOpeners.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <QFile>
#include <QPointer>
#include <climits>

namespace {

// The hub's section of accounts, which the journey test at the end hands to tap() beside a row
// number.
constexpr int Accts = NetworkViewController::AccountsSection;

// Only a text with no characters at all stands for the default port 22. Blanks alone, or a text
// that does not start with a number, give 0, so "" and "   " have different results.
TEST(SftpPort, IsReadFromTheTextsStartAsAtoiReadsIt)
{
    // Reading stops at the first character that is no digit: "22 33" is 22, and "0x1F" is the 0
    // before the x. One sign is taken, so "+-2" holds no number. The result is not held to the
    // range of real ports: "-1" stays -1, and a number too long for an int ends at INT_MAX or
    // INT_MIN.
    const std::pair<const char*, int> cases[] = {
        {"", 22},
        {"2222", 2222},
        {"2222x", 2222},
        {"22 33", 22},
        {"abc", 0},
        {"x22", 0},
        {" 22", 22},
        {"\t\n 8022", 8022},
        {"   ", 0},
        {"+22", 22},
        {"-1", -1},
        {"+-2", 0},
        {"0x1F", 0},
        {"0022", 22},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
        {"\u0662\u0662", 0},      // digits of another script are not C's digits
        {"\u00a022", 0},          // nor is a no-break space one of C's blanks
        {"\uff12\uff12", 0},      // nor are full-width digits
    };
    // The failure message quotes the text, so that blanks at either end can be seen.
    for (const auto& [text, port] : cases)
        EXPECT_EQ(sftpPortFromText(QString::fromUtf8(text)), port) << '"' << text << '"';
}

class SftpAccountFormTest : public hubtest::HubTest {
protected:
    // The form over stand-ins for the hub and the chooser, as the chooser or the hub asks for it.
    AddEditSftpAccountViewController& openForm(Accounts* record, int numberOfAccounts, const QString& address = {})
    {
        // The navigation controller takes over the screens pushed here. The QPointers only watch
        // them, and turn null once a popped screen is destroyed.
        hubScreen = new ui::ViewController;
        chooserScreen = new ui::ViewController;
        nav->pushViewController(hubScreen, false);
        // No record means a new account, which is reached through the chooser, so save() has two
        // screens to leave. An edit comes straight from the hub and has one.
        if (!record)
            nav->pushViewController(chooserScreen, false);
        // The record, the count and the address are set before the push, so the form has them by
        // the time it appears. The returned reference is good only while the form is on the stack:
        // don't use it after save() or back().
        auto* form = new AddEditSftpAccountViewController;
        form->setAccount(record);
        form->setNumberOfAccounts(numberOfAccounts);
        form->setAddressString(address);
        nav->pushViewController(form, true);
        testsupport::processEvents();
        return *form;
    }
    // Replaces the text of all five fields, so an address given to openForm() does not survive it.
    static void fill(AddEditSftpAccountViewController& form, const QString& alias, const QString& login,
                     const QString& password, const QString& address, const QString& port)
    {
        form.aliasTextField()->setText(alias);
        form.loginTextField()->setText(login);
        form.passwordTextField()->setText(password);
        form.addressTextField()->setText(address);
        form.portTextField()->setText(port);
    }
    QList<Accounts*> stored()
    {
        // No predicate, sorted by orderedBy: the account placed last in the hub's list is last
        // here too. A failed fetch becomes an empty list, which the callers' size checks report.
        return context->executeFetchRequestAs<Accounts>({"Accounts", std::nullopt, {{"orderedBy", true}}})
            .value_or(QList<Accounts*>());
    }
    // Every byte the store keeps on disk: the file and its log.
    QByteArray storeBytes() const
    {
        QByteArray bytes;
        // SQLite can hold fresh writes in a file beside the database, "-wal" or "-journal" by its
        // journal mode, so reading the main file alone could miss them. A file that does not exist
        // fails to open and adds nothing.
        for (const char* suffix : {"", "-wal", "-journal"}) {
            QFile file(context->persistentStore().path() + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }

    QPointer<ui::ViewController> hubScreen;
    QPointer<ui::ViewController> chooserScreen;
};

TEST_F(SftpAccountFormTest, ANewAccountIsOrderedLastAndReturnsPastTheChooser)
{
    // These take the places 0 to 4, so the count of 5 passed to the form is the next free place.
    for (int i = 0; i < 5; ++i)
        account("FTP", QString::number(i), i);
    save();
    AddEditSftpAccountViewController& form = openForm(nullptr, 5, "sftp://");
    EXPECT_EQ(form.lbTitle()->text(), "SFTP Account");
    EXPECT_EQ(form.mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(form.addressTextField()->text(), "sftp://");
    EXPECT_EQ(form.aliasTextField()->placeholder(), "<alias>");
    EXPECT_EQ(form.loginTextField()->placeholder(), "<login>");
    EXPECT_EQ(form.passwordTextField()->placeholder(), "<password>");
    EXPECT_EQ(form.portTextField()->placeholder(), "port");
    EXPECT_EQ(form.portTextField()->text(), "");
    EXPECT_TRUE(form.passwordTextField()->isSecureTextEntry());

    // The port has a letter after it on purpose: it must be stored as 2222, as in the table of
    // sftpPortFromText().
    fill(form, "home", "me", "pw-8b1f", "sftp://files.example.org/srv", "2222x");
    form.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen) << "past the chooser, to the hub";
    // Null here means that the chooser was destroyed, not just covered or hidden.
    EXPECT_FALSE(chooserScreen);

    const QList<Accounts*> all = stored();
    ASSERT_EQ(all.size(), 6);
    // The new account has orderedBy 5, the highest of the six, so the sorted fetch puts it last.
    const Accounts* added = all.last();
    EXPECT_EQ(added->serviceName(), "SFTP");
    EXPECT_EQ(added->alias(), "home");
    EXPECT_EQ(added->login(), "me");
    EXPECT_EQ(added->password(), "pw-8b1f");
    EXPECT_EQ(added->address(), "sftp://files.example.org/srv");
    EXPECT_EQ(added->port(), 2222);
    EXPECT_EQ(added->orderedBy(), 5);
    EXPECT_EQ(added->selected(), 0);
}

// Nothing is checked: empty fields are stored empty, an empty port as 22.
TEST_F(SftpAccountFormTest, AnEmptyFormIsStoredAsItStands)
{
    AddEditSftpAccountViewController& form = openForm(nullptr, 0, "sftp://");
    fill(form, "", "", "", "", "");
    form.save();
    testsupport::processEvents();
    // An alert would mean that the form had started to check its fields.
    EXPECT_EQ(hubtest::alertsOnScreen().size(), 0);
    const QList<Accounts*> all = stored();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->serviceName(), "SFTP");
    // QString compares a null string equal to "", so this holds for either.
    EXPECT_EQ(all[0]->address(), "");
    EXPECT_EQ(all[0]->port(), 22);
}

TEST_F(SftpAccountFormTest, AnEditShowsTheRecordAndKeepsItsPlaceInTheList)
{
    account("FTP", "first", 0);
    // Place 2 differs both from the record's index in the list, 1, and from the count of 9 given
    // to the form. If an edit wrote either of them to orderedBy, the check at the end would show
    // it.
    Accounts* record = account("SFTP", "me", 2, "box");
    record->setPassword("pw");
    record->setAddress("sftp://host/home/me");
    record->setPort(8022);
    // A new account gets 0 here, so 1 shows whether an edit resets the field.
    record->setSelected(1);
    save();
    AddEditSftpAccountViewController& form = openForm(record, 9);
    EXPECT_EQ(form.lbTitle()->text(), "SFTP Account");
    EXPECT_EQ(form.aliasTextField()->text(), "box");
    EXPECT_EQ(form.loginTextField()->text(), "me");
    EXPECT_EQ(form.passwordTextField()->text(), "pw");
    EXPECT_EQ(form.addressTextField()->text(), "sftp://host/home/me");
    EXPECT_EQ(form.portTextField()->text(), "8022");

    form.aliasTextField()->setText("work");
    form.passwordTextField()->setText("new-pw");
    // Clearing the port does not keep the old 8022: the empty text is read like that of a new
    // account and gives 22.
    form.portTextField()->setText("");
    form.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen) << "one screen back";

    const QList<Accounts*> all = stored();
    ASSERT_EQ(all.size(), 2);
    // Comparing pointers shows that the form changed the record it was given and did not put
    // another in its place.
    EXPECT_EQ(all[1], record);
    EXPECT_EQ(record->alias(), "work");
    EXPECT_EQ(record->password(), "new-pw");
    EXPECT_EQ(record->port(), 22);
    EXPECT_EQ(record->serviceName(), "SFTP");
    EXPECT_EQ(record->orderedBy(), 2);
    EXPECT_EQ(record->selected(), 1);
}

TEST_F(SftpAccountFormTest, BackWritesNothing)
{
    Accounts* record = account("SFTP", "me", 0, "box");
    record->setPort(2200);
    save();
    // The cast gives both list elements the type Accounts*. With a bare nullptr the list's type
    // could not be deduced.
    for (Accounts* opened : {static_cast<Accounts*>(nullptr), record}) {
        SCOPED_TRACE(opened ? "edit" : "add");
        AddEditSftpAccountViewController& form = openForm(opened, 1, "sftp://");
        fill(form, "changed", "changed", "changed", "sftp://changed", "1");
        form.back();
        testsupport::processEvents();
        // Back leaves one screen in both cases: an edit lands on the hub, an add on the chooser.
        EXPECT_EQ(nav->topViewController(), opened ? hubScreen : chooserScreen);
        // Unsaved changes left in the context would be written by the next save made for some
        // other reason, so it must hold none.
        EXPECT_FALSE(context->hasChanges());
        const QList<Accounts*> all = stored();
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all[0]->alias(), "box");
        EXPECT_EQ(all[0]->port(), 2200);
        // Takes off the screens of this round, so that openForm() starts from the root again in
        // the next.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// The password goes to the credential store: the store's file never holds it, and the account
// still has it after a restart.
TEST_F(SftpAccountFormTest, ThePasswordIsNotWrittenIntoTheStoresFile)
{
    const QString password = "Q7-only-in-the-credential-store";
    AddEditSftpAccountViewController& form = openForm(nullptr, 0, "sftp://");
    fill(form, "a", "me", password, "sftp://host", "22");
    form.save();
    testsupport::processEvents();
    // Without an account in the store, the searches below would find no password and pass for
    // nothing.
    ASSERT_EQ(stored().size(), 1);
    EXPECT_FALSE(storeBytes().contains(password.toUtf8()));
    // The Base64 form is looked for as well, since a password that was merely encoded would escape
    // the plain search.
    EXPECT_FALSE(storeBytes().contains(password.toUtf8().toBase64()));

    relaunch();
    const QList<Accounts*> all = stored();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->password(), password);
    // Searched again, because fetching the password after the restart must not bring it into the
    // file either.
    EXPECT_FALSE(storeBytes().contains(password.toUtf8()));
}

// The hub's own road, through the library's opener: the chooser's SFTP row makes a new account,
// and the account's row in Edit mode opens it again.
class SftpAccountJourneyTest : public SftpAccountFormTest {
protected:
    void SetUp() override
    {
        SftpAccountFormTest::SetUp();
        // The opener is installed by a free function and so outlives the fixture. TearDown()
        // therefore takes it out again, before the base class clears up the screens.
        installScreenOpener(&openLibraryScreen);
    }
    void TearDown() override
    {
        installScreenOpener(nullptr);
        SftpAccountFormTest::TearDown();
    }
};

TEST_F(SftpAccountJourneyTest, TheChoosersRowAddsAnAccountAndItsHubRowEditsIt)
{
    account("FTP", "a", 0);
    account("FTP", "b", 1);
    save();
    NetworkViewController& hub = openHub();
    hub.editButtonClicked();
    // In Edit mode the first row of the section leads to the chooser, and the accounts follow from
    // row 1.
    tap(hub, 0, Accts);
    auto* chooser = dynamic_cast<NewNetworkServiceViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    // The row number is fixed below, so its name is checked first: a reordered list stops here and
    // does not open another service's form.
    ASSERT_EQ(chooser->actionsArray()[3].name, "SFTP");
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), ui::indexPathForRow(3, 0));
    testsupport::processEvents();
    auto* form = dynamic_cast<AddEditSftpAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->addressTextField()->text(), "sftp://");
    fill(*form, "shell", "me", "pw", "sftp://127.0.0.1/home", "2022");
    form->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    // The hub lists these accounts by login, hence "me" and not the alias "shell".
    ASSERT_EQ(listed(hub), QStringList({"a", "b", "me"}));
    Accounts* added = hub.accountsArray().last();
    EXPECT_EQ(added->serviceName(), "SFTP");
    EXPECT_EQ(added->orderedBy(), 2);

    // The hub is still in Edit mode. Row 0 adds an account and "a" and "b" are rows 1 and 2, so
    // the new account, at index 2 of the array, is row 3.
    tap(hub, 3, Accts);
    form = dynamic_cast<AddEditSftpAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->aliasTextField()->text(), "shell");
    EXPECT_EQ(form->addressTextField()->text(), "sftp://127.0.0.1/home");
    EXPECT_EQ(form->portTextField()->text(), "2022");
    form->portTextField()->setText("2200");
    form->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    // Read from the hub's array again, to show that the hub has the new port after the form has
    // closed.
    EXPECT_EQ(hub.accountsArray().last()->port(), 2200);
    EXPECT_EQ(hub.accountsArray().last()->orderedBy(), 2);
}

} // namespace
