// The new-account chooser and the WebDAV and Dropbox form: what each chooser row hands its
// form, the service a saved address files the account under, and where the form returns.
#include "HubFixture.h"

#include "core/AccountServiceRule.h"
#include "hub/AddEditAccountViewController.h"
#include "hub/NewNetworkServiceViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace {

using hubtest::HubTest;
constexpr int Accts = NetworkViewController::AccountsSection;

// Expected addresses come from the same rule the program asks, so a changed preset needs no edit
// here. The two literals that match presets, "/" for Dropbox and the iCloud address, are what pin
// actual text in the chooser test.
QString preset(const char* service) { return AccountServiceRule::presetAddress(QString::fromLatin1(service)); }

class AccountFormTest : public HubTest {
protected:
    // Clearing the requests comes last, after the push has settled, so a test counts only what its
    // own taps ask for. The number of accounts is set before the push because the chooser passes
    // it on to the form it opens.
    NewNetworkServiceViewController& openChooser(int numberOfAccounts)
    {
        auto* chooser = new NewNetworkServiceViewController;
        chooser->setNumberOfAccounts(numberOfAccounts);
        nav->pushViewController(chooser, true);
        testsupport::processEvents();
        requests.clear();
        return *chooser;
    }
    // The form as the chooser or the hub asks for it.
    AddEditAccountViewController& openForm(Accounts* record, int numberOfAccounts, const QString& address)
    {
        // All three values are set before the push, so the form has them by the time it comes on
        // screen. A null record stands for a new account.
        auto* form = new AddEditAccountViewController;
        form->setAccount(record);
        form->setNumberOfAccounts(numberOfAccounts);
        form->setAddressString(address);
        nav->pushViewController(form, true);
        testsupport::processEvents();
        return *form;
    }
    // Writes into the fields as typing would. The address replaces the one given to openForm, so a
    // later save shows whether the form reads the field or clings to its opening address.
    static void fill(AddEditAccountViewController& form, const QString& alias, const QString& login,
                     const QString& password, const QString& address)
    {
        form.aliasTextField()->setText(alias);
        form.loginTextField()->setText(login);
        form.passwordTextField()->setText(password);
        form.addressTextField()->setText(address);
    }
    // Sorted by orderedBy with the lowest first, which lets a caller find the saved account at the
    // end. A failed fetch gives an empty list, and the size check after it then fails.
    QList<Accounts*> stored()
    {
        return context->executeFetchRequestAs<Accounts>({"Accounts", std::nullopt, {{"orderedBy", true}}})
            .value_or(QList<Accounts*>());
    }
};

TEST_F(AccountFormTest, EachChooserRowOpensItsFormWithItsPreset)
{
    // The address is optional because no address and an empty one are different answers: Google
    // Docs expects none at all, Box.net expects an empty string.
    struct Case {
        const char* title;
        const char* image;
        LibraryScreen form;
        std::optional<QString> address;
        bool isPicasa;
    };
    using S = LibraryScreen;
    // The position in this table is the row in the chooser, so a new service must be added at the
    // same place in both.
    const Case cases[] = {
        {"mobileme (iDisk)", "webdav_drive", S::AddEditAccountViewController, preset("mobileme (iDisk)"), false},
        {"Dropbox", "dropbox", S::AddEditAccountViewController, QString("/"), false},
        {"FTP", "FTP", S::AddEditFtpAccountViewController, QString("ftp://"), false},
        {"SFTP", "SFTP", S::AddEditSftpAccountViewController, QString("sftp://"), false},
        {"Google Docs", "GDocs", S::AddGoogleServiceViewController, std::nullopt, false},
        {"Picasa", "Picasa", S::AddGoogleServiceViewController, std::nullopt, true},
        {"Box.net", "box_net", S::AddEditBoxNetAccountViewController, QString(""), false},
        {"4Shared", "4Shared", S::Add4SharedServiceViewController, std::nullopt, false},
        {"iCloud", "icloud", S::AddEditAccountViewController, QString("https://idisk.icloud.com/"), false},
        {"SwissDisk", "SwissDisk", S::AddEditAccountViewController, preset("SwissDisk"), false},
        {"myDisk", "mydisk", S::AddEditAccountViewController, preset("myDisk"), false},
        {"myDrive", "mydrive", S::AddEditAccountViewController, preset("myDrive"), false},
        {"Other WebDAV", "iDisk", S::AddEditAccountViewController, QString("https://"), false},
    };
    NewNetworkServiceViewController& chooser = openChooser(3);
    ui::TableView& table = *chooser.tableView();
    // Stops the test on a wrong row count, since the loop indexes the chooser's own array with the
    // positions of this table.
    ASSERT_EQ(table.numberOfRowsInSection(0), int(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.title);
        EXPECT_EQ(chooser.actionsArray()[row].name, c.title);
        EXPECT_EQ(chooser.actionsArray()[row].image, c.image);
        EXPECT_FALSE(chooser.tableViewCanEditRowAtIndexPath(table, ui::indexPathForRow(row, 0)));
        requests.clear();
        chooser.tableViewDidSelectRowAtIndexPath(table, ui::indexPathForRow(row, 0));
        testsupport::processEvents();
        // Takes off whatever the tap pushed, so each row is tapped with the chooser on top. It
        // relies on the chooser staying in the stack.
        while (nav->topViewController() != &chooser)
            nav->popViewControllerAnimated(false);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].screen, c.form);
        EXPECT_EQ(requests[0].account, nullptr);
        EXPECT_EQ(requests[0].numberOfAccounts, 3);
        EXPECT_EQ(requests[0].addressString, c.address);
        EXPECT_EQ(requests[0].isPicasa, c.isPicasa);
    }
}

TEST_F(AccountFormTest, TheFormsTitleFollowsTheAddress)
{
    // SwissDisk with an "x" appended shows that the start of the address decides. The sftp address
    // gets the general WebDAV title here, although saving such an address files the account under
    // SFTP: title and service are separate answers.
    const std::pair<QString, const char*> cases[] = {
        {preset("mobileme (iDisk)"), "mobileme (iDisk) Account"},
        {"/", "Dropbox Account"},
        {"ftp://host", "FTP Account"},
        {"sftp://host", "Other WebDAV Account"},
        {preset("iCloud"), "iCloud Account"},
        {preset("SwissDisk") + "x", "SwissDisk Account"},
        {preset("myDisk"), "myDisk Account"},
        {preset("myDrive"), "myDrive Account"},
        {"https://", "Other WebDAV Account"},
    };
    for (const auto& [address, title] : cases)
        EXPECT_EQ(AddEditAccountViewController::titleForAddress(address), title) << address.toStdString();
    AddEditAccountViewController& form = openForm(nullptr, 0, preset("myDisk"));
    EXPECT_EQ(form.lbTitle()->text(), "myDisk Account");
    EXPECT_EQ(form.addressTextField()->text(), preset("myDisk"));
    EXPECT_EQ(form.loginTextField()->placeholder(), "<login>");
    EXPECT_TRUE(form.passwordTextField()->isSecureTextEntry());
}

// The saved address decides the service, for new and edited accounts alike.
TEST_F(AccountFormTest, SavingFilesTheAccountUnderTheServiceOfItsAddress)
{
    struct Case {
        const char* what;
        const char* before;  // service of an existing record; null: a new account
        QString typed;
        const char* service;
    };
    // The last two rows miss a preset by little: chopped(1) removes only the closing slash, and
    // http differs from https by one letter. Both fall to "Other WebDAV", as does "Photos/", which
    // no longer starts with the slash that marks Dropbox.
    const Case cases[] = {
        {"new, the WebDAV preset unchanged", nullptr, "https://", "Other WebDAV"},
        {"new, an SFTP address", nullptr, "sftp://files.example.org", "SFTP"},
        {"new, the iCloud preset", nullptr, preset("iCloud"), "iCloud"},
        {"myDisk moved to another host", "myDisk", "https://dav.example.org/", "Other WebDAV"},
        {"edited to an SFTP address", "Other WebDAV", "sftp://files.example.org", "SFTP"},
        {"Dropbox no longer under /", "Dropbox", "Photos/", "Other WebDAV"},
        {"a preset host without its /", "SwissDisk", preset("SwissDisk").chopped(1), "Other WebDAV"},
        {"plain http to the iCloud host", "iCloud", "http://idisk.icloud.com/", "Other WebDAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store. The deletions and the new records are committed
        // together by the one save before the form opens.
        for (Accounts* a : stored())
            context->deleteObject(a);
        account("FTP", "a", 0);
        account("FTP", "b", 1);
        // Order 7 and the selected mark are values a new account would not get, so an edit that
        // rebuilt the record instead of changing it would show.
        Accounts* record = c.before ? account(QString::fromLatin1(c.before), "me", 7) : nullptr;
        if (record)
            record->setSelected(1);
        save();
        // A new account takes its order from the number passed here, not from a count of the
        // store: two accounts are stored, 3 is passed, and 3 is expected.
        AddEditAccountViewController& form = openForm(record, 3, "https://");
        fill(form, "alias", "me", "pw", c.typed);
        form.save();
        nav->popToRootViewControllerAnimated(false);
        const QList<Accounts*> all = stored();
        // Two FTP accounts and one more in both situations: a new account is inserted, while an
        // edited one must not be added a second time.
        ASSERT_EQ(all.size(), 3);
        // The FTP accounts have orders 0 and 1, so the saved one, with 3 or 7, sorts last.
        Accounts* saved = all.last();
        EXPECT_EQ(saved->serviceName(), c.service);
        EXPECT_EQ(saved->address(), c.typed);
        EXPECT_EQ(saved->password(), "pw");
        EXPECT_EQ(saved->orderedBy(), record ? 7 : 3);
        EXPECT_EQ(saved->selected(), record ? 1 : 0);
    }
}

} // namespace
