// The Google account form (a new account is two records, an edit changes one) and the screens
// of the Google account slots of earlier versions.
#include "gdocs/AddGoogleServiceViewController.h"
#include "gdocs/GoogleLoginViewController.h"
#include "gdocs/MultipleGoogleAccountViewController.h"
#include "hub/HubFixture.h"
#include "hub/NewNetworkServiceViewController.h"
#include "core/MyStringsExpAccounts.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "support/EventLoop.h"

#include <QDesktopServices>

namespace {

// Catches the pages handed to the desktop's browser.
class OpenedPages : public QObject {
    Q_OBJECT
public:
    // Qt finds the handler by its method name, so "open" must remain a slot with that name. Pages
    // with another scheme are not caught.
    OpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Gives https pages back to the desktop, so that later tests do not run with this handler.
    ~OpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> pages;
public slots:
    void open(const QUrl& url) { pages << url; }
};

class GoogleAccountFormTest : public hubtest::HubTest {
protected:
    // A null record asks for a new account and any other record is edited in place. The number of
    // accounts is the place a new record gets, so callers pass the count already stored.
    AddGoogleServiceViewController& openForm(Accounts* record, int numberOfAccounts, bool isPicasa)
    {
        // A new account's form stands over the chooser, which stands over the hub.
        if (!record) {
            // A plain screen plays the hub, so the test can see how far a save goes back.
            nav->pushViewController(new ui::ViewController, false);
            nav->pushViewController(new NewNetworkServiceViewController, false);
        }
        // The record and the flags are set before the push, so the form has them when it fills its
        // fields.
        auto* form = new AddGoogleServiceViewController;
        form->setAccount(record);
        form->setNumberOfAccounts(numberOfAccounts);
        form->setIsPicasa(isPicasa);
        nav->pushViewController(form, true);
        testsupport::processEvents();
        return *form;
    }
    // Sorted by place, so an index in the list can be compared with the order the hub keeps. A
    // failed fetch gives an empty list, which the size checks then report.
    QList<Accounts*> stored()
    {
        return context->executeFetchRequestAs<Accounts>({"Accounts", std::nullopt, {{"orderedBy", true}}})
            .value_or(QList<Accounts*>());
    }
    // One line for a whole record: service, alias, login, password, address, place and selected
    // flag. The address is empty in these tests, hence the two bars in a row.
    static QString row(const Accounts* a)
    {
        return QStringList{a->serviceName(), a->alias(), a->login(), a->password(), a->address(),
                           QString::number(a->orderedBy()), QString::number(a->selected())}
            .join('|');
    }
};

TEST_F(GoogleAccountFormTest, ANewAccountIsGoogleDocsAtItsPlaceAndPicasaRightAfter)
{
    // The three accounts take places 0 to 2, so the new pair must get 3 and 4.
    for (int i = 0; i < 3; ++i)
        account("FTP", QString("ftp%1").arg(i), i);
    save();
    // The Picasa flag changes the title, yet saving still makes both records with the same alias,
    // login and password.
    AddGoogleServiceViewController& form = openForm(nullptr, 3, true);
    EXPECT_EQ(form.lbTitle()->text(), "Picasa Account");
    EXPECT_TRUE(form.passwordTextField()->isSecureTextEntry());
    EXPECT_TRUE(form.addressTextField()->isHidden());
    EXPECT_EQ(form.loginTextField()->placeholder(), "<login>");
    EXPECT_EQ(form.getGoogleAccountButton()->titleForState(ui::ControlStateNormal), "Get Google Account for free...");
    form.aliasTextField()->setText("Ann");
    form.loginTextField()->setText("ann@example.com");
    form.passwordTextField()->setText("secret");
    form.save();
    testsupport::processEvents();

    const QList<Accounts*> rows = stored();
    // Asserted, because the lines below index the list directly.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(row(rows.at(3)), "Google Docs|Ann|ann@example.com|secret||3|0");
    EXPECT_EQ(row(rows.at(4)), "Picasa|Ann|ann@example.com|secret||4|0");
    // Back to the hub, past the chooser.
    EXPECT_EQ(nav->viewControllers().size(), 2);
}

TEST_F(GoogleAccountFormTest, EditingOneRowLeavesTheOtherAndBackWritesNothing)
{
    // Both records start with the same login and password, so an edit that spilled over to the
    // other row would show.
    Accounts* docs = account("Google Docs", "old@example.com", 0, "Old");
    docs->setPassword("one");
    Accounts* picasa = account("Picasa", "old@example.com", 1, "Old");
    picasa->setPassword("one");
    save();

    AddGoogleServiceViewController& form = openForm(picasa, 2, true);
    EXPECT_EQ(form.loginTextField()->text(), "old@example.com");
    EXPECT_EQ(form.passwordTextField()->text(), "one");
    form.loginTextField()->setText("new@example.com");
    form.passwordTextField()->setText("two");
    form.save();
    testsupport::processEvents();
    // The place stays 1: an edit does not move the row.
    EXPECT_EQ(row(picasa), "Picasa|Old|new@example.com|two||1|0");
    EXPECT_EQ(row(docs), "Google Docs|Old|old@example.com|one||0|0");

    AddGoogleServiceViewController& again = openForm(docs, 2, false);
    EXPECT_EQ(again.lbTitle()->text(), "Google Account");
    again.aliasTextField()->setText("Typed");
    // Going back drops the typed alias and leaves the stored one.
    again.back();
    testsupport::processEvents();
    EXPECT_EQ(docs->alias(), "Old");
    // Neither the save nor the way back added a record.
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(GoogleAccountFormTest, TheSlotsListEightAliasesAndTheEditorWritesSlotZeroWithoutADigit)
{
    // Slots count from 0 and their labels from 1, so row 0 reads "1. Google Account 1".
    auto* list = new MultipleGoogleAccountViewController;
    nav->pushViewController(list, false);
    testsupport::processEvents();
    EXPECT_EQ(list->lbTitle()->text(), "Google Accounts");
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 8);
    for (int r = 0; r < 8; ++r) {
        ui::TableViewCell* cell = list->tableViewCellForRowAtIndexPath(*list->tableView(), ui::indexPathForRow(r, 0));
        EXPECT_EQ(cell->textLabel()->text(), QString("%1. Google Account %1").arg(r + 1));
        EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Default);
    }

    // Has to outlive the loop, because both sign-up pages are counted after it.
    OpenedPages opened;
    // These two slots cover both forms of the keys: slot 0 writes "Gmail" with no digit, slot 1
    // writes "Gmail1".
    for (int slot : {0, 1}) {
        list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::indexPathForRow(slot, 0));
        testsupport::processEvents();
        auto* editor = qobject_cast<GoogleLoginViewController*>(nav->topViewController());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->lbTitle()->text(), "Google Account");
        EXPECT_TRUE(editor->passwordTextField()->isSecureTextEntry());
        EXPECT_TRUE(editor->addressTextField()->isHidden());
        // Until an alias is written, the editor offers the default one, numbered from 1.
        EXPECT_EQ(editor->aliasTextField()->text(), QString("Google Account %1").arg(slot + 1));
        EXPECT_EQ(editor->passwordTextField()->placeholder(), "<password>");
        // The sign-up page opens outside and changes no slot.
        editor->getGoogleAccount();
        editor->aliasTextField()->setText(QString("Mine %1").arg(slot));
        editor->loginTextField()->setText(QString("me%1@example.com").arg(slot));
        editor->passwordTextField()->setText(QString("pw%1").arg(slot));
        editor->save();
        testsupport::processEvents();
    }
    // One page for each of the two slots.
    ASSERT_EQ(opened.pages.size(), 2);
    EXPECT_EQ(opened.pages.first().path(), "/accounts/NewAccount");

    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("GoogleAliasKey"), "Mine 0");
    EXPECT_EQ(defaults.stringForKey("Gmail"), "me0@example.com");
    EXPECT_EQ(defaults.stringForKey("GoogleAliasKey1"), "Mine 1");
    EXPECT_EQ(defaults.stringForKey("Gmail1"), "me1@example.com");
    // Passwords are read back by slot index through MyStringsExp, while the aliases and logins
    // above are read by their keys.
    EXPECT_EQ(MyStringsExp::getGooglePasswordForIndex(0), "pw0");
    EXPECT_EQ(MyStringsExp::getGooglePasswordForIndex(1), "pw1");
    EXPECT_TRUE(MyStringsExp::isGoogleLoginValidForIndex(0));
    // Slot 2 was not edited, so it has no login to accept.
    EXPECT_FALSE(MyStringsExp::isGoogleLoginValidForIndex(2));
}

} // namespace

#include "GoogleAccountFormTest.moc"
