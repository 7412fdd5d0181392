// The 4shared account form: a new record with what was typed (nothing checked), an edit that
// changes only alias, login and password, the password typed hidden, and the sign-up page of
// the settings handed to the desktop.
#include "forshared/Add4SharedServiceViewController.h"

#include "hub/HubFixture.h"
#include "platform/clients/ForSharedSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "support/Touch.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QPointer>

namespace {

// Takes the addresses the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Holds the addresses in the order they came, so comparing the whole list also shows a page
    // opened twice.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name with the address, so it must stay a slot called
    // "open".
    void open(const QUrl& url) { opened << url; }
};

class ForSharedAccountFormTest : public hubtest::HubTest {
protected:
    // Rebuilds the stack a user would have: hub and form for an edit, hub, chooser and form for a
    // new account. A null record is what makes the form create one. Each call pushes a new hub and
    // points hubScreen at it.
    Add4SharedServiceViewController& openForm(Accounts* record, int numberOfAccounts)
    {
        hubScreen = new ui::ViewController;
        nav->pushViewController(hubScreen, false);
        if (!record)
            nav->pushViewController(new ui::ViewController, false); // the new-service chooser
        auto* form = new Add4SharedServiceViewController;
        form->setAccount(record);
        form->setNumberOfAccounts(numberOfAccounts);
        nav->pushViewController(form, true);
        testsupport::processEvents();
        return *form;
    }
    QList<Accounts*> accounts()
    {
        // A fetch that fails gives an empty list, which the callers' size check then reports.
        return context->executeFetchRequestAs<Accounts>({"Accounts", std::nullopt, {}}).value_or(QList<Accounts*>());
    }

    // Becomes null if the hub screen is destroyed, so a later comparison never meets a dangling
    // pointer.
    QPointer<ui::ViewController> hubScreen;
};

} // namespace

TEST_F(ForSharedAccountFormTest, ANewAccountTakesWhatIsTypedAndAnEditOnlyItsThreeFields)
{
    Add4SharedServiceViewController& form = openForm(nullptr, 3);
    EXPECT_EQ(form.lbTitle()->text(), "4Shared Account");
    EXPECT_EQ(form.aliasTextField()->placeholder(), "<alias>");
    EXPECT_EQ(form.passwordTextField()->placeholder(), "<password>");
    EXPECT_EQ(form.loginTextField()->placeholder(), "<login>");
    EXPECT_TRUE(form.addressTextField()->isHidden());
    // Saved with nothing typed: the record must be made all the same, with empty strings in its
    // text fields.
    form.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen) << "past the chooser, to the hub";
    ASSERT_EQ(accounts().size(), 1);
    Accounts* added = accounts().first();
    EXPECT_EQ(added->serviceName(), "4Shared");
    // The number of accounts given to the form, 3, becomes the place of the new one in the order.
    EXPECT_EQ(added->orderedBy(), 3);
    EXPECT_EQ(added->selected(), 0);
    EXPECT_EQ(added->alias(), "");
    EXPECT_EQ(added->login(), "");
    EXPECT_EQ(added->password(), "");
    EXPECT_EQ(added->address(), "");

    // Values a new record would not have (address "", selected 0), so an edit that wrote them
    // afresh would show at the end.
    added->setAddress("kept");
    added->setSelected(1);
    added->setPassword("old secret");
    save();
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // The count is 9 now while the record's place is 3; the last checks find 3 again, so an edit
    // does not renumber.
    Add4SharedServiceViewController& edit = openForm(added, 9);
    // The text field wraps a QLineEdit, and only that one tells how the characters are echoed.
    QLineEdit* password = edit.passwordTextField()->findChild<QLineEdit*>();
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password) << "the stored password is never shown in clear";
    edit.aliasTextField()->setText("Work");
    edit.loginTextField()->setText("anna");
    edit.passwordTextField()->setText("new secret");
    edit.back();
    testsupport::processEvents();
    EXPECT_EQ(added->alias(), "") << "Back writes nothing";

    Add4SharedServiceViewController& again = openForm(added, 9);
    again.aliasTextField()->setText("Work");
    again.loginTextField()->setText("anna");
    again.passwordTextField()->setText("new secret");
    again.save();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), hubScreen);
    EXPECT_EQ(added->alias(), "Work");
    EXPECT_EQ(added->login(), "anna");
    EXPECT_EQ(added->password(), "new secret");
    EXPECT_EQ(added->serviceName(), "4Shared");
    EXPECT_EQ(added->orderedBy(), 3);
    EXPECT_EQ(added->selected(), 1);
    EXPECT_EQ(added->address(), "kept");
}

TEST_F(ForSharedAccountFormTest, TheSignUpButtonOpensTheSignUpPageOfTheSettingsWebHost)
{
    clients::ForSharedSettings::setWebAddress(QUrl("http://127.0.0.1:9/"));
    UrlCatcher catcher;
    // The handler is set for the whole process and points at a local object, so it is taken off
    // again before the test returns.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    Add4SharedServiceViewController& form = openForm(nullptr, 0);
    EXPECT_EQ(form.signUpButton()->titleForState(ui::ControlStateNormal), "Get 4Shared Account for free...");
    testsupport::tap(form.signUpButton());
    testsupport::processEvents();
    QDesktopServices::unsetUrlHandler("http");
    // The page name is joined to the host set above, and the desktop is asked exactly once.
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl("http://127.0.0.1:9/signup.jsp")});
}

#include "ForSharedAccountFormTest.moc"
