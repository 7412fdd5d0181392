// The services hub's account journey as the library's opener stacks its screens: a new
// account through the chooser and the form, then an edit, each ending on the hub.
#include "hub/HubFixture.h"

#include "core/AccountServiceRule.h"
#include "hub/AddEditAccountViewController.h"
#include "hub/NewNetworkServiceViewController.h"
#include "library/ScreenOpeners.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

namespace {

// Installs the library's real screen opener over the hub fixture, so that taps on the hub push
// real screens, and follows one account from creation to edit. The steps build on each other: the
// account added first is the one edited next and then left by Back. After each save the hub's own
// list is read again, since that is where the result has to show.
constexpr int Accts = NetworkViewController::AccountsSection;

QString preset(const char* service) { return AccountServiceRule::presetAddress(QString::fromLatin1(service)); }

class AccountFormTest : public hubtest::HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        installScreenOpener(&openLibraryScreen);
    }
    void TearDown() override
    {
        // The opener is a global setting, so it is cleared before the base tears the screens down
        // and does not carry over into other tests.
        installScreenOpener(nullptr);
        HubTest::TearDown();
    }
};

// Add from the hub through the chooser, then edit: each save ends on the hub, refetched.
TEST_F(AccountFormTest, ANewAccountReturnsToTheHubPastTheChooserAndAnEditPopsToIt)
{
    // Three accounts in places 0 to 2, so the one added later should get place 3 and come last.
    account("FTP", "a", 0);
    account("FTP", "b", 1);
    account("FTP", "c", 2);
    save();
    NetworkViewController& hub = openHub();
    // In edit mode the section starts with a row for adding, which moves the accounts down by one:
    // row 0 opens the chooser and row 4 is the fourth account.
    hub.editButtonClicked();
    tap(hub, 0, Accts);
    auto* chooser = dynamic_cast<NewNetworkServiceViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), ui::indexPathForRow(1, 0));  // Dropbox
    testsupport::processEvents();
    auto* form = dynamic_cast<AddEditAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->addressTextField()->text(), "/");
    form->loginTextField()->setText("box-user");
    form->passwordTextField()->setText("pw");
    form->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    ASSERT_EQ(listed(hub), QStringList({"a", "b", "c", "box-user"}));
    Accounts* added = hub.accountsArray().last();
    EXPECT_EQ(added->serviceName(), "Dropbox");
    EXPECT_EQ(added->orderedBy(), 3);
    EXPECT_TRUE(hub.tableView()->isEditing()) << "edit mode survives the trip";

    tap(hub, 4, Accts);
    form = dynamic_cast<AddEditAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->lbTitle()->text(), "Dropbox Account");
    EXPECT_EQ(form->passwordTextField()->text(), "pw");
    // Only the address is changed here, yet the saved service name is expected to follow it, since
    // the address is what decides the service.
    form->addressTextField()->setText(preset("myDisk"));
    form->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    EXPECT_EQ(hub.accountsArray().last()->serviceName(), "myDisk");
    EXPECT_EQ(hub.tableView()->cellForRowAtIndexPath(ui::indexPathForRow(4, Accts))->textLabel()->text(), "myDisk");

    // Back leaves the record as it was.
    tap(hub, 4, Accts);
    form = dynamic_cast<AddEditAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    form->loginTextField()->setText("changed");
    form->back();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    EXPECT_EQ(hub.accountsArray().last()->login(), "box-user");
}

} // namespace
