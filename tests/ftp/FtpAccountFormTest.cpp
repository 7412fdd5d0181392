// The FTP account form: what a new and an edited account store (the encoding with them), the
// recent encodings a choice updates, where the form returns, and the hub's road to it through
// the library's opener.
#include "ftp/AddEditFtpAccountViewController.h"

#include "hub/HubFixture.h"
#include "hub/NewNetworkServiceViewController.h"
#include "library/ScreenOpeners.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "preview/NSStringEncoding.h"

#include <QPointer>

namespace {

using NSString_Encoding::nextRecentEncodings;
using NSString_Encoding::recentEncodings;
using NSString_Encoding::stringForEncoding;

constexpr int Accts = NetworkViewController::AccountsSection;

TEST(RecentEncodings, ANewChoiceGoesFirstAndAKnownOneChangesNothing)
{
    // Each row holds the recent list before, the chosen encoding and the list after. An unknown
    // choice goes in front and pushes out the last entry: {4, 1, 10} with 5 gives {5, 4, 1}, and
    // 10 is gone. A choice already in the list leaves the order alone, even from the last place.
    // Equal entries are not merged, so {4, 4, 4} with 30 keeps two of the fours. The value
    // 0x80000A02 has its top bit set and must pass through as an unsigned 32-bit number.
    const struct {
        QList<quint32> recent;
        quint32 chosen;
        QList<quint32> after;
    } cases[] = {
        {{4, 1, 10}, 5, {5, 4, 1}},
        {{5, 4, 1}, 1, {5, 4, 1}},
        {{5, 4, 1}, 5, {5, 4, 1}},
        {{5, 4, 1}, 4, {5, 4, 1}},
        {{4, 4, 4}, 30, {30, 4, 4}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{4, 1, 10}, 0x80000A02, {0x80000A02, 4, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextRecentEncodings(c.recent, c.chosen), c.after) << c.recent.value(0) << " " << c.chosen;
}

// Puts the form on a navigation stack like the one it has in use, so that the tests can see which
// screen is on top after Save or Back. Two plain screens take the places of the hub and the
// chooser, and the records live in the context of the base fixture.
class FtpAccountFormTest : public hubtest::HubTest {
protected:
    // The form over stand-ins for the hub and the chooser, as the chooser or the hub asks for it.
    AddEditFtpAccountViewController& openForm(Accounts* record, int numberOfAccounts, const QString& address = {})
    {
        hubScreen = new ui::ViewController;
        chooserScreen = new ui::ViewController;
        nav->pushViewController(hubScreen, false);
        // The chooser lies under the form only for a new account. A new account's Save therefore
        // has two screens to leave, while an edit's Save has one.
        if (!record)
            nav->pushViewController(chooserScreen, false);
        auto* form = new AddEditFtpAccountViewController;
        // The record, the count and the address are set before the push, so the form has them by
        // the time it comes on screen. A null record means a new account.
        form->setAccount(record);
        form->setNumberOfAccounts(numberOfAccounts);
        form->setAddressString(address);
        nav->pushViewController(form, true);
        testsupport::processEvents();
        return *form;
    }
    // Through the picker, as a person picks: the button, then the recent row of `encoding`.
    void pick(AddEditFtpAccountViewController& form, quint32 encoding)
    {
        form.encodingButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        testsupport::processEvents();
        // The cast gives null when another screen is on top. The ASSERT then leaves this helper
        // only, not the test that called it, so the caller's later checks still run.
        auto* picker = dynamic_cast<EditTextEncodingViewController*>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->nsStringEncoding(), form.nsStringEncoding()) << "the picker marks the form's encoding";
        // The row in the picker's recent table equals the index in the recent list. An encoding
        // outside the list gives -1, so a test has to bring it in first, through setRecent or
        // changeEncoding.
        const int row = int(recentEncodings().indexOf(encoding));
        ASSERT_GE(row, 0) << "set the encoding among the recent ones first";
        picker->tableViewDidSelectRowAtIndexPath(*picker->tableViewRecent(), ui::indexPathForRow(row, 0));
        testsupport::processEvents();
        // Choosing a row closes the picker by itself, and the same form object is on top again.
        EXPECT_EQ(nav->topViewController(), &form);
    }
    // Fills the three stored places in order, the most recent first. The settings take an int, so
    // a value above 0x7FFFFFFF would be stored as a negative number.
    static void setRecent(quint32 a, quint32 b, quint32 c)
    {
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        defaults.setInteger(int(a), SettingsKeys::RecentEncoding1);
        defaults.setInteger(int(b), SettingsKeys::RecentEncoding2);
        defaults.setInteger(int(c), SettingsKeys::RecentEncoding3);
    }
    static QString buttonText(quint32 encoding) { return "Encoding: " + stringForEncoding(encoding); }
    QList<Accounts*> stored()
    {
        // Sorted by orderedBy, so that the last record is the one with the highest place, which is
        // the one just added. A failed fetch reads as an empty list.
        return context->executeFetchRequestAs<Accounts>({"Accounts", std::nullopt, {{"orderedBy", true}}})
            .value_or(QList<Accounts*>());
    }

    // These pointers turn null when their screens are deleted, so a test can tell a screen that
    // was taken off and destroyed from one that is only covered.
    QPointer<ui::ViewController> hubScreen;
    QPointer<ui::ViewController> chooserScreen;
};

TEST_F(FtpAccountFormTest, ANewAccountStartsInMacRomanAndReturnsPastTheChooser)
{
    // The accounts take the places 0, 1 and 2. The form is told that there are 3, and the new
    // record has to get that count as its own place.
    for (int i = 0; i < 3; ++i)
        account("FTP", QString::number(i), i);
    save();
    AddEditFtpAccountViewController& form = openForm(nullptr, 3, "ftp://");
    EXPECT_EQ(form.lbTitle()->text(), "FTP Account");
    EXPECT_EQ(form.mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(form.addressTextField()->text(), "ftp://");
    EXPECT_EQ(form.aliasTextField()->placeholder(), "<alias>");
    EXPECT_EQ(form.loginTextField()->placeholder(), "<login>");
    EXPECT_EQ(form.passwordTextField()->placeholder(), "<password>");
    EXPECT_EQ(form.nsStringEncoding(), 30u);
    // Without a name for encoding 30 the button check below would compare two titles that both end
    // after "Encoding: " and would prove nothing.
    ASSERT_FALSE(stringForEncoding(30).isEmpty());
    EXPECT_EQ(form.encodingButton()->currentTitle(), buttonText(30));

    // Saved with nothing typed, so the record shows what the form supplies by itself: the service
    // name, encoding 30, the place 3 and the address it was opened with.
    form.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen) << "past the chooser, to the hub";
    // The chooser is not just skipped on the way back: it has been deleted by the time the events
    // are processed.
    EXPECT_FALSE(chooserScreen);
    const QList<Accounts*> all = stored();
    ASSERT_EQ(all.size(), 4);
    const Accounts* added = all.last();
    EXPECT_EQ(added->serviceName(), "FTP");
    EXPECT_EQ(added->encoding(), std::optional<qint64>(30));
    EXPECT_EQ(added->orderedBy(), 3);
    EXPECT_EQ(added->selected(), 0);
    EXPECT_EQ(added->alias(), "") << "a placeholder is not a text";
    EXPECT_EQ(added->address(), "ftp://");
}

TEST_F(FtpAccountFormTest, AnEditShowsTheRecordAndSavesItsFieldsAsTyped)
{
    // A record without an encoding is shown with 30, and Save then writes that 30 into it. The
    // last value does not fit a signed 32-bit number, so it would come back negative if it went
    // through an int on its way.
    const struct {
        std::optional<qint64> stored;
        quint32 shown;
    } cases[] = {{std::nullopt, 30}, {4, 4}, {qint64(0x80000A02), 0x80000A02}};
    int order = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The place goes up with each round, so the record of this round has order - 1 once the
        // increment is done.
        Accounts* record = account("FTP", "me", order++, "");
        record->setPassword("pw");
        record->setAddress("ftp://host/pub");
        record->setEncoding(c.stored);
        // A new account is stored with selected at 0, so a 1 here shows whether an edit leaves the
        // flag alone.
        record->setSelected(1);
        save();
        // The count of 9 matches no record's place. If an edit took its place from the count, as a
        // new account does, orderedBy would become 9.
        AddEditFtpAccountViewController& form = openForm(record, 9);
        EXPECT_EQ(form.aliasTextField()->text(), "");
        EXPECT_EQ(form.aliasTextField()->placeholder(), "") << "an edit shows no hints";
        EXPECT_EQ(form.loginTextField()->text(), "me");
        EXPECT_EQ(form.passwordTextField()->text(), "pw");
        EXPECT_EQ(form.addressTextField()->text(), "ftp://host/pub");
        EXPECT_EQ(form.nsStringEncoding(), c.shown);
        EXPECT_EQ(form.encodingButton()->currentTitle(), buttonText(c.shown));

        form.loginTextField()->setText("");
        form.addressTextField()->setText(" host.example ");
        form.save();
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), hubScreen) << "one screen back";
        EXPECT_EQ(record->login(), "");
        EXPECT_EQ(record->address(), " host.example ") << "nothing trimmed, no scheme added";
        EXPECT_EQ(record->encoding(), std::optional<qint64>(c.shown));
        EXPECT_EQ(record->serviceName(), "FTP");
        EXPECT_EQ(record->orderedBy(), order - 1);
        EXPECT_EQ(record->selected(), 1);
        // Takes this round's hub screen off, because openForm pushes a new one each time.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
    // Three rounds made three records, so no Save of an edit has added another.
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(FtpAccountFormTest, AChosenEncodingUpdatesTheRecentOnesAtOnceAndTheRecordOnlyOnSave)
{
    Accounts* record = account("FTP", "me", 0, "box");
    record->setEncoding(4);
    save();
    setRecent(4, 1, 10);
    AddEditFtpAccountViewController& form = openForm(record, 1);
    // A choice not among the recent ones, as the full list sends it.
    form.changeEncoding(5);
    // 5 was not in {4, 1, 10}, so it goes in front and 10 falls out, before anything is saved.
    EXPECT_EQ(recentEncodings(), (QList<quint32>{5, 4, 1}));
    EXPECT_EQ(form.nsStringEncoding(), 5u);
    EXPECT_EQ(form.encodingButton()->currentTitle(), buttonText(5));
    // 1 can be picked because it is still in the list, in the third row. The form takes it over
    // while the order of the list stays the same.
    pick(form, 1);
    EXPECT_EQ(recentEncodings(), (QList<quint32>{5, 4, 1})) << "a known choice keeps its place";
    EXPECT_EQ(form.encodingButton()->currentTitle(), buttonText(1));

    // The form holds 1 at this point and the record still 4. Leaving by Back drops the form's
    // choice but keeps the recent list, which belongs to the settings and not to the record.
    form.back();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen);
    EXPECT_EQ(record->encoding(), std::optional<qint64>(4)) << "Back leaves the record as it was";
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(recentEncodings(), (QList<quint32>{5, 4, 1}));

    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    // A second form on the same record reads the encoding from the record, so it starts at 4 and
    // not at the 1 picked before.
    AddEditFtpAccountViewController& again = openForm(record, 1);
    EXPECT_EQ(again.nsStringEncoding(), 4u);
    pick(again, 5);
    again.save();
    testsupport::processEvents();
    EXPECT_EQ(record->encoding(), std::optional<qint64>(5));
}

TEST_F(FtpAccountFormTest, BackFromANewAccountWritesNothing)
{
    AddEditFtpAccountViewController& form = openForm(nullptr, 0, "ftp://");
    // Gives the form a change to lose. Without it, a Back that wrote the fields could go
    // unnoticed.
    form.aliasTextField()->setText("changed");
    form.back();
    testsupport::processEvents();
    // Back goes one screen only, to the chooser, while Save of a new account goes past it.
    EXPECT_EQ(nav->topViewController(), chooserScreen);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(stored().isEmpty());
}

// The hub's own road, through the library's opener: the chooser's FTP row makes a new account,
// and the account's row in Edit mode opens it again.
class FtpAccountJourneyTest : public FtpAccountFormTest {
protected:
    void SetUp() override
    {
        FtpAccountFormTest::SetUp();
        // Installed after the base set-up and removed before the base tear-down, so the opener is
        // in place only while the fixture's screens exist. It is a global setting, and the null
        // keeps it from reaching the tests that follow.
        installScreenOpener(&openLibraryScreen);
    }
    void TearDown() override
    {
        installScreenOpener(nullptr);
        FtpAccountFormTest::TearDown();
    }
};

TEST_F(FtpAccountJourneyTest, TheChoosersRowAddsAnAccountAndItsHubRowEditsIt)
{
    account("SFTP", "a", 0);
    save();
    NetworkViewController& hub = openHub();
    hub.editButtonClicked();
    // In Edit mode the first row of the accounts section opens the chooser, so the accounts
    // themselves start one row further down.
    tap(hub, 0, Accts);
    auto* chooser = dynamic_cast<NewNetworkServiceViewController*>(nav->topViewController());
    ASSERT_NE(chooser, nullptr);
    // The row is looked up by its name, so the test does not depend on the order of the services.
    // It stays -1 when no row has that name.
    int ftpRow = -1;
    for (int row = 0; row < chooser->actionsArray().size(); ++row)
        if (chooser->actionsArray()[row].name == "FTP")
            ftpRow = row;
    ASSERT_GE(ftpRow, 0);
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), ui::indexPathForRow(ftpRow, 0));
    testsupport::processEvents();
    auto* form = dynamic_cast<AddEditFtpAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->addressTextField()->text(), "ftp://");
    form->aliasTextField()->setText("mirror");
    form->loginTextField()->setText("anon");
    form->addressTextField()->setText("ftp://127.0.0.1:2121/pub");
    form->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    // The list shows the alias where there is one and the login otherwise is not assumed here.
    ASSERT_EQ(listed(hub), QStringList({"a", "anon"}));
    Accounts* added = hub.accountsArray().last();
    EXPECT_EQ(added->serviceName(), "FTP");
    // One account was there before, at place 0, so the new one gets place 1.
    EXPECT_EQ(added->orderedBy(), 1);
    EXPECT_EQ(added->encoding(), std::optional<qint64>(30));

    // The new account is second in the list, at index 1, and the add row above moves it to row 2.
    tap(hub, 2, Accts);
    form = dynamic_cast<AddEditFtpAccountViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->aliasTextField()->text(), "mirror");
    EXPECT_EQ(form->addressTextField()->text(), "ftp://127.0.0.1:2121/pub");
    form->changeEncoding(4);
    form->save();
    testsupport::processEvents();
    ASSERT_EQ(nav->topViewController(), &hub);
    // The record is read from the hub's array again, so this also checks what the hub holds after
    // the edit.
    EXPECT_EQ(hub.accountsArray().last()->encoding(), std::optional<qint64>(4));
    EXPECT_EQ(hub.accountsArray().last()->orderedBy(), 1);
}

} // namespace
