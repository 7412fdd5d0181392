// The new-folder dialog: the name it hands over (blanks turned to "_", nothing else touched),
// by Save or by the return key alike, and that it always closes.
#include "remote/NewWebDavFolderViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "app/UIImageOperations.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QPointer>
#include <optional>

namespace {

using remotetest::RemoteScreenTest;

// Notes each name, the screen on top when it came, and what that screen's field showed then.
class Browser : public QObject, public NewWebDavFolderDelegate {
public:
    // It is a QObject as well, so a test can destroy it and see whether the dialog's reference to
    // it turns null.
    explicit Browser(ui::NavigationController* nav)
        : nav(nav)
    {
    }
    QStringList names;
    // These pointers are only compared, never followed: by the time a test looks, the dialog has
    // left the stack.
    QList<ui::ViewController*> topAtCall;
    QStringList fieldAtCall;

    void createNewFolder(const QString& name) override
    {
        names << name;
        topAtCall << nav->topViewController();
        // If another screen were on top, nothing would be added here, and the comparison with one
        // expected text would fail instead of reading a wrong object.
        if (auto* dialog = qobject_cast<NewWebDavFolderViewController*>(nav->topViewController()))
            fieldAtCall << dialog->instructionsText()->text();
    }

private:
    ui::NavigationController* nav;
};

// Answers nothing: the protocol's one method is optional.
class SilentBrowser : public QObject, public NewWebDavFolderDelegate {};

// The two ways to accept a name; the tests run the same checks through both.
enum class Accept { Save, Return };

class NewWebDavFolderTest : public RemoteScreenTest {
protected:
    // The delegate is set before the push, so the dialog has it from the moment it is shown. The
    // tests never delete the returned dialog and use it only until it closes, apart from comparing
    // its address.
    NewWebDavFolderViewController* open(NewWebDavFolderDelegate* delegate)
    {
        auto* dialog = new NewWebDavFolderViewController;
        dialog->setDelegate(delegate);
        push(dialog);
        return dialog;
    }
    void accept(NewWebDavFolderViewController* dialog, Accept how)
    {
        // Save is tapped as a toolbar item, while the return key has to go to the line edit inside
        // the field, which is what receives key presses.
        if (how == Accept::Save)
            tapItem(dialog->m_topToolBar(), dialog->saveButton());
        else
            testsupport::pressKey(editorOf(dialog->instructionsText()), Qt::Key_Return);
        // tapItem() has already run the event loop, but the key press has not; without this the
        // closing might still be pending when the test checks the stack.
        testsupport::processEvents();
    }
};

TEST_F(NewWebDavFolderTest, OpensInTheRemoteServiceThemeWithTheDefaultNameAndTheKeyboardUp)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The two theme settings get different values, so a dialog that read the general theme's key
    // would show another picture.
    defaults.setInteger(7, SettingsKeys::CurrentThemeKey);
    defaults.setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    Browser browser(stack.nav);
    NewWebDavFolderViewController* dialog = open(&browser);

    EXPECT_EQ(dialog->m_topToolBar()->barStyle(), ui::BarStyle::Black);
    const QImage googleTheme = Operations::getCurrentGoogleTheme().bitmap();
    // Were the two pictures equal, the next check would pass whichever theme the dialog used, so
    // the test stops here.
    ASSERT_NE(googleTheme, Operations::getCurrentTheme().bitmap());
    EXPECT_EQ(dialog->miv_theme()->image().bitmap(), googleTheme);
    EXPECT_EQ(dialog->lbTitle()->text(), "New Folder Name");
    EXPECT_EQ(dialog->mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(dialog->instructionsText()->text(), "New_Folder");
    EXPECT_TRUE(dialog->instructionsText()->isEditing());
}

TEST_F(NewWebDavFolderTest, AnAcceptedNameHasItsBlanksTurnedToUnderscoresAndNothingElse)
{
    struct Case {
        const char* what;
        std::optional<QString> typed; // none: the default left as it came
        QString sent;
    };
    // Each blank becomes one underscore, with no trimming and no merging: two blanks before 2024
    // and one after give two underscores before and one after.
    const QList<Case> cases = {
        {"the untouched default", std::nullopt, "New_Folder"},
        {"two words", QString("Tax returns"), "Tax_returns"},
        {"leading and trailing blanks", QString("  2024 "), "__2024_"},
        {"only blanks", QString("   "), "___"},
        // The server and the browser judge the rest: it arrives as typed.
        {"slashes, dots and others", QString("a/b ../c\u00e9#?"), "a/b_../c\u00e9#?"},
    };
    // Five names by two ways make ten dialogs, each with a fresh Browser, so a name from an
    // earlier round cannot count for a later one.
    for (const Accept how : {Accept::Save, Accept::Return}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (how == Accept::Save ? ", Save" : ", return key"));
            Browser browser(stack.nav);
            NewWebDavFolderViewController* dialog = open(&browser);
            if (c.typed)
                retype(dialog->instructionsText(), *c.typed);
            accept(dialog, how);

            EXPECT_EQ(browser.names, QStringList{c.sent});
            // Stops the test before first() is called on an empty list.
            ASSERT_EQ(browser.topAtCall.size(), 1);
            EXPECT_EQ(browser.topAtCall.first(), dialog) << "the dialog is still on top during the call";
            EXPECT_EQ(browser.fieldAtCall, QStringList{c.sent}) << "the tidied name is put back into the field";
            EXPECT_TRUE(backAtTheRoot());
        }
    }
}

TEST_F(NewWebDavFolderTest, AnEmptyNameOrBackClosesWithoutACall)
{
    for (const Accept how : {Accept::Save, Accept::Return}) {
        SCOPED_TRACE(how == Accept::Save ? "Save" : "return key");
        Browser browser(stack.nav);
        NewWebDavFolderViewController* dialog = open(&browser);
        // An empty text makes retype() select everything and press Backspace. The check after it
        // makes sure the default name is really gone, as that name would rightly be sent.
        retype(dialog->instructionsText(), QString());
        ASSERT_TRUE(dialog->instructionsText()->text().isEmpty());
        accept(dialog, how);
        EXPECT_TRUE(browser.names.isEmpty());
        EXPECT_TRUE(backAtTheRoot());
    }

    Browser browser(stack.nav);
    NewWebDavFolderViewController* dialog = open(&browser);
    // A usable name is typed first, so the missing call is due to Back and not to an empty field.
    retype(dialog->instructionsText(), "Unwanted");
    tapItem(dialog->m_topToolBar(), dialog->mbBarButtonBack());
    EXPECT_TRUE(browser.names.isEmpty());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(NewWebDavFolderTest, ADelegateThatAnswersNothingOrHasGoneStillSeesTheDialogClose)
{
    SilentBrowser silent;
    open(&silent);
    // The cast is unchecked; it holds because open() has just pushed the dialog on top.
    accept(static_cast<NewWebDavFolderViewController*>(top()), Accept::Save);
    EXPECT_TRUE(backAtTheRoot());

    // Held by pointer so that it can be destroyed while the dialog is still open.
    auto gone = std::make_unique<Browser>(stack.nav);
    NewWebDavFolderViewController* dialog = open(gone.get());
    gone.reset();
    EXPECT_EQ(dialog->delegate(), nullptr);
    accept(dialog, Accept::Return);
    EXPECT_TRUE(backAtTheRoot());
}

} // namespace
