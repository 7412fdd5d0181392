// The account slots of earlier versions: the list of eight with the current one checked, and
// the slot editor, which writes a field when its editing ends, all four on Save, and keeps
// the password out of the settings file.
#include "WebDAV/MultipleWebDavAccountsViewController.h"
#include "WebDAV/WebDavLoginViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "app/UIImageOperations.h"
#include "core/BuildSettings.h"
#include "core/ImageResources.h"
#include "core/MyStringsExpAccounts.h"
#include "core/SettingsKeysServices.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>

namespace {

using namespace MyStringsExp;
using remotetest::RemoteScreenTest;

// The bytes on the disk, read past the settings object, so the tests see what was really written.
// A missing file gives an empty array.
QByteArray settingsFile()
{
    QFile file(testsupport::currentHome() + QStringLiteral("/Library/Preferences/Tessadrive.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Loads a picture by name through the application's own lookup, so it can be compared with what a
// check box shows.
QImage mark(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)).bitmap(); }

// Adds to the screen fixture the ways to open the list and the editor and to read the check boxes.
// The helpers that use assertions return nothing, as the ASSERT macros require.
class WebDavAccountSlotsTest : public RemoteScreenTest {
protected:
    MultipleWebDavAccountsViewController* openList()
    {
        auto* list = new MultipleWebDavAccountsViewController;
        push(list);
        return list;
    }
    WebDavLoginViewController* openEditor(int slot)
    {
        auto* editor = new WebDavLoginViewController;
        // The slot is set before the push, so the editor knows which one to show when it appears.
        editor->setMCurSelected(slot);
        push(editor);
        return editor;
    }
    static ui::TableViewCell* cellAt(MultipleWebDavAccountsViewController* list, int row)
    {
        return list->tableView()->cellForRowAtIndexPath({0, row});
    }
    // Null if the row has no cell or its accessory is no button, which lets the callers report the
    // row instead of crashing.
    static ui::Button* checkOf(MultipleWebDavAccountsViewController* list, int row)
    {
        ui::TableViewCell* cell = cellAt(list, row);
        return cell ? qobject_cast<ui::Button*>(cell->accessoryView()) : nullptr;
    }
    // The rows whose check box shows "checked".
    static QList<int> checkedRows(MultipleWebDavAccountsViewController* list)
    {
        QList<int> rows;
        for (int row = 0; row < MultipleWebDavAccountsViewController::kSlotCount; ++row) {
            ui::Button* check = checkOf(list, row);
            EXPECT_NE(check, nullptr) << row;
            // Both pictures are compared: a box that shows neither fails the test. An empty result
            // therefore means that the boxes are unchecked, not that they were unreadable.
            if (check && check->backgroundImageForState(ui::ControlStateNormal).bitmap() == mark("checked"))
                rows << row;
            else if (check)
                EXPECT_EQ(check->backgroundImageForState(ui::ControlStateNormal).bitmap(), mark("unchecked")) << row;
        }
        return rows;
    }
    // Clicks into the field, so that its editing begins (and the field that had it ends),
    // and types the text over what it held.
    static void clickAndRetype(ui::TextField* field, const QString& text)
    {
        // A failed ASSERT in here leaves only this helper; the test that called it goes on with
        // the failure recorded.
        testsupport::tap(editorOf(field));
        // Lets the change of focus arrive before the field is asked whether it is being edited.
        testsupport::processEvents();
        ASSERT_TRUE(field->isEditing());
        retype(field, text);
        ASSERT_EQ(field->text(), text);
    }
};

TEST_F(WebDavAccountSlotsTest, AFreshHomeListsTheEightDefaultSlotsWithTheFirstChecked)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The library's theme and the services' apart, so that a mix-up shows.
    defaults.setInteger(7, SettingsKeys::CurrentThemeKey);
    defaults.setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    // Colours are stored as red, green and blue from 0 to 1, so the titles are to be blue and the
    // details red, as the cells below must show.
    defaults.setObject(QVariantList{0.0, 0.0, 1.0}, SettingsKeys::CustomGoogleText1Color);
    defaults.setObject(QVariantList{1.0, 0.0, 0.0}, SettingsKeys::CustomGoogleText2Color);
    // Opened after the settings are in place, so that its first display already uses them.
    MultipleWebDavAccountsViewController* list = openList();

    EXPECT_EQ(list->lbTitle()->text(), "iDisk Accounts");
    EXPECT_EQ(list->mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(list->miv_theme()->image().bitmap(), Operations::getCurrentGoogleTheme().bitmap());
    EXPECT_EQ(list->mCurSelected(), 0);

    // The first four slots start with preset addresses, the last four with the bare scheme.
    const QStringList addresses = {BuildSettings::webDavPresetAddress(0), BuildSettings::webDavPresetAddress(1),
                                   BuildSettings::webDavPresetAddress(2), BuildSettings::webDavPresetAddress(3),
                                   "http://", "http://", "http://", "http://"};
    ui::TableView* table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 8);
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        ui::TableViewCell* cell = cellAt(list, row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "CheckListCellIdentifier");
        EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
        // arg() fills both places marked %1 with the same number, so row 2 reads "3. iDisk Account
        // 3".
        EXPECT_EQ(cell->textLabel()->text(), QString("%1. iDisk Account %1").arg(row + 1));
        EXPECT_EQ(cell->textLabel()->textColor(), QColor::fromRgbF(0, 0, 1));
        EXPECT_EQ(cell->detailTextLabel()->text(), addresses[row]);
        EXPECT_EQ(cell->detailTextLabel()->textColor(), QColor::fromRgbF(1, 0, 0));
        ui::Button* check = checkOf(list, row);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->frame().size(), Operations::iphoneIpadImageNamed("checked").size());
    }
    // Checks the form alone, since the address itself comes from the build settings.
    EXPECT_TRUE(addresses[0].startsWith("https://") && addresses[0].endsWith('/'));
    EXPECT_EQ(checkedRows(list), QList<int>{0});

    tapItem(list->m_topToolBar(), list->mbBarButtonBack());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(WebDavAccountSlotsTest, WhateverTheSlotsHoldTheListHasEightRows)
{
    // Slot 2 gets empty texts and slot 3 an alias with place markers, so that the rows are built
    // from awkward content as well as from defaults.
    setWebDavAlias(QString(), 2);
    setWebDavAddress(QString(), 2);
    // If the title were built by filling in the number after the alias, the markers would be
    // replaced. They must come out as typed.
    setWebDavAlias(QStringLiteral("%1 and %2 stay"), 3);
    // Out of range: nothing is checked, and nothing breaks.
    foundation::UserDefaults::standardUserDefaults().setInteger(12, SettingsKeys::CurrentWebDavAccountKey);
    MultipleWebDavAccountsViewController* list = openList();

    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 8);
    // Slots count from 0 and the shown numbers from 1, so slot 2 is "3. ".
    EXPECT_EQ(cellAt(list, 2)->textLabel()->text(), "3. ") << "an empty alias leaves the row's number";
    EXPECT_EQ(cellAt(list, 2)->detailTextLabel()->text(), "");
    EXPECT_EQ(cellAt(list, 3)->textLabel()->text(), "4. %1 and %2 stay");
    EXPECT_TRUE(checkedRows(list).isEmpty());
}

TEST_F(WebDavAccountSlotsTest, CheckingRowFiveMakesSlotFourTheCurrentOne)
{
    MultipleWebDavAccountsViewController* list = openList();
    // Row 4 counted from 0, which is the fifth on the screen.
    ui::Button* check = checkOf(list, 4);
    ASSERT_NE(check, nullptr);
    testsupport::tap(check);
    testsupport::processEvents();

    EXPECT_EQ(list->mCurSelected(), 4);
    // The whole list is read again, so this also proves that the first row lost its check.
    EXPECT_EQ(checkedRows(list), QList<int>{4});
    EXPECT_EQ(top(), list) << "the check box opens no editor";
    // Written through to the file at once.
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey(SettingsKeys::CurrentWebDavAccountKey), 4);
    // The file is parsed by itself, because the settings object could answer from memory. The
    // value must be a JSON number, not a text.
    const QJsonObject written = QJsonDocument::fromJson(settingsFile()).object();
    EXPECT_EQ(written.value("CurrentWebDavAccountKey"), QJsonValue(4)) << settingsFile().toStdString();

    // A list opened later starts from it.
    stack.nav->popViewControllerAnimated(false);
    // Lets the pop finish before another list is pushed.
    testsupport::processEvents();
    MultipleWebDavAccountsViewController* again = openList();
    EXPECT_EQ(again->mCurSelected(), 4);
    EXPECT_EQ(checkedRows(again), QList<int>{4});
}

TEST_F(WebDavAccountSlotsTest, ATappedRowOpensItsSlotAndTheListShowsTheEditOnReturn)
{
    MultipleWebDavAccountsViewController* list = openList();
    tapRow(list->tableView(), 2, 100);
    auto* editor = qobject_cast<WebDavLoginViewController*>(top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mCurSelected(), 2);
    // The row must not stay highlighted once its editor has opened.
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow().has_value());
    EXPECT_EQ(list->mCurSelected(), 0) << "opening a slot does not make it the current one";
    EXPECT_EQ(editor->aliasTextField()->text(), "iDisk Account 3");

    clickAndRetype(editor->aliasTextField(), "Office");
    clickAndRetype(editor->addressTextField(), "https://dav.example/office/");
    tapItem(editor->m_topToolBar(), editor->saveButton());
    // The same list object is on top again, not a new one, so the texts below show that it reads
    // the slots anew when it returns.
    ASSERT_EQ(top(), list);
    EXPECT_EQ(cellAt(list, 2)->textLabel()->text(), "3. Office");
    EXPECT_EQ(cellAt(list, 2)->detailTextLabel()->text(), "https://dav.example/office/");
}

TEST_F(WebDavAccountSlotsTest, TheEditorShowsTheSlotAndHintsForWhatIsEmpty)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(7, SettingsKeys::CurrentThemeKey);
    defaults.setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    // Slot 6 has a login and password but no alias or address, the opposite of the untouched slot
    // 5. Between them each of the four fields is seen both empty and filled.
    setWebDavPassword(QStringLiteral("pa55"), 6);
    setWebDavLogin(QStringLiteral("carol"), 6);
    setWebDavAlias(QString(), 6);
    setWebDavAddress(QString(), 6);

    // A field with a text expects an empty hint, so a hint set without need fails too.
    struct Case {
        int slot;
        QString alias, login, password, address;                   // the fields' texts
        QString aliasHint, loginHint, passwordHint, addressHint; // hints where a field is empty
    };
    // The hint for an empty address is the first slot's preset, whichever slot is open.
    const QString idisk = BuildSettings::webDavPresetAddress(0);
    const QList<Case> cases = {
        {1, "iDisk Account 2", BuildSettings::publicTestAccountLogin(), BuildSettings::publicTestAccountPassword(),
         BuildSettings::webDavPresetAddress(1), "", "", "", ""},
        {5, "iDisk Account 6", "", "", "http://", "", "<login>", "<password>", ""},
        {6, "", "carol", "pa55", "", "<alias>", "", "", idisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        WebDavLoginViewController* editor = openEditor(c.slot);
        EXPECT_EQ(editor->lbTitle()->text(), "iDisk Account");
        EXPECT_EQ(editor->mbBarButtonBack()->title(), "Back");
        EXPECT_EQ(editor->miv_theme()->image().bitmap(), Operations::getCurrentGoogleTheme().bitmap());
        EXPECT_EQ(editor->aliasTextField()->text(), c.alias);
        EXPECT_EQ(editor->loginTextField()->text(), c.login);
        EXPECT_EQ(editor->passwordTextField()->text(), c.password);
        EXPECT_EQ(editor->addressTextField()->text(), c.address);
        EXPECT_EQ(editor->aliasTextField()->placeholder(), c.aliasHint);
        EXPECT_EQ(editor->loginTextField()->placeholder(), c.loginHint);
        EXPECT_EQ(editor->passwordTextField()->placeholder(), c.passwordHint);
        EXPECT_EQ(editor->addressTextField()->placeholder(), c.addressHint);
        EXPECT_TRUE(editor->passwordTextField()->isSecureTextEntry());
        EXPECT_EQ(editor->mScrollView()->contentSize(),
                  ui::Size(ui::Screen::mainScreen().bounds().width(), ui::Screen::mainScreen().bounds().height() - 160));
        // Back to the root each time, so that every case opens its editor from the same place.
        tapItem(editor->m_topToolBar(), editor->mbBarButtonBack());
        EXPECT_TRUE(backAtTheRoot());
    }
}

TEST_F(WebDavAccountSlotsTest, AFieldIsWrittenWhenItsEditingEndsAndBackWritesNothingMore)
{
    WebDavLoginViewController* editor = openEditor(3);
    clickAndRetype(editor->loginTextField(), "bob");
    EXPECT_EQ(getWebDavLoginForIndex(3), "") << "nothing is written while the field is edited";
    // Leaving the field for another ends its editing.
    clickAndRetype(editor->passwordTextField(), "half-typed");
    // Clicking into the password field ended the login's editing, and that alone wrote it; Save
    // was never tapped.
    EXPECT_EQ(getWebDavLoginForIndex(3), "bob");

    tapItem(editor->m_topToolBar(), editor->mbBarButtonBack());
    EXPECT_TRUE(backAtTheRoot());
    EXPECT_EQ(getWebDavLoginForIndex(3), "bob");
    // The password field was still being edited when Back was tapped, so its text is lost while
    // the finished login stays.
    EXPECT_EQ(getWebDavPasswordForIndex(3), "") << "Back drops what was still being typed";
    EXPECT_EQ(getWebDavAliasForIndex(3), "iDisk Account 4");
    EXPECT_EQ(getWebDavAddressForIndex(3), BuildSettings::webDavPresetAddress(3));

    // Each field goes into its own key, and an emptied field is kept empty.
    struct Case {
        // The pairing of a field's getter with the function that reads its stored value lets one
        // loop check all four. A field wired to another's key would fail at its own reader.
        ui::TextField* (WebDavLoginViewController::*field)() const;
        QString (*read)(int);
        QString typed;
    };
    const QList<Case> cases = {
        {&WebDavLoginViewController::aliasTextField, &getWebDavAliasForIndex, "Home"},
        {&WebDavLoginViewController::loginTextField, &getWebDavLoginForIndex, ""},
        {&WebDavLoginViewController::passwordTextField, &getWebDavPasswordForIndex, "s3cret"},
        {&WebDavLoginViewController::addressTextField, &getWebDavAddressForIndex, ""},
    };
    editor = openEditor(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The inner parentheses are needed, since a call binds more tightly than the member
        // pointer operator.
        clickAndRetype((editor->*c.field)(), c.typed);
        (editor->*c.field)()->resignFirstResponder();
        // Two of the typed texts are empty: clearing a field must store the empty text, not bring
        // the default back.
        EXPECT_EQ(c.read(3), c.typed);
    }
    EXPECT_EQ(getWebDavAliasForIndex(2), "iDisk Account 3") << "no other slot is touched";

    // The emptied address shows the hint the next time the slot is opened.
    tapItem(editor->m_topToolBar(), editor->mbBarButtonBack());
    editor = openEditor(3);
    EXPECT_EQ(editor->addressTextField()->text(), "");
    // Slot 3 has a preset of its own, yet the field stays empty and hints at the first slot's
    // address.
    EXPECT_EQ(editor->addressTextField()->placeholder(), BuildSettings::webDavPresetAddress(0));
}

TEST_F(WebDavAccountSlotsTest, SaveAndTheReturnKeyWriteAndLeave)
{
    WebDavLoginViewController* editor = openEditor(7);
    clickAndRetype(editor->aliasTextField(), "Archive");
    clickAndRetype(editor->addressTextField(), "http://127.0.0.1:8/dav/");
    clickAndRetype(editor->loginTextField(), "eve");
    // Left in the middle of editing on purpose, unlike the three before it, whose editing ended at
    // the next click.
    clickAndRetype(editor->passwordTextField(), "still typing");
    tapItem(editor->m_topToolBar(), editor->saveButton());
    EXPECT_TRUE(backAtTheRoot());
    EXPECT_EQ(getWebDavAliasForIndex(7), "Archive");
    EXPECT_EQ(getWebDavAddressForIndex(7), "http://127.0.0.1:8/dav/");
    EXPECT_EQ(getWebDavLoginForIndex(7), "eve");
    EXPECT_EQ(getWebDavPasswordForIndex(7), "still typing") << "Save writes the field still being edited";

    editor = openEditor(7);
    clickAndRetype(editor->aliasTextField(), "Renamed");
    // The key goes to the line edit inside the field, where typing would arrive. It must both
    // store the alias and close the editor.
    testsupport::pressKey(editorOf(editor->aliasTextField()), Qt::Key_Return);
    testsupport::processEvents();
    EXPECT_TRUE(backAtTheRoot());
    EXPECT_EQ(getWebDavAliasForIndex(7), "Renamed");
    // The return key must leave the other stored values as they were.
    EXPECT_EQ(getWebDavLoginForIndex(7), "eve");
}

TEST_F(WebDavAccountSlotsTest, ASlotsPasswordNeverReachesTheSettingsFile)
{
    // Two unusual texts, so that finding one in the file can only mean a leak. One is stored when
    // its editing ends, the other by Save, which covers both ways of writing.
    const QString typed = QStringLiteral("Zq7-slot-pass");
    const QString saved = QStringLiteral("Wv4-saved-pass");
    WebDavLoginViewController* editor = openEditor(2);
    clickAndRetype(editor->passwordTextField(), typed);
    clickAndRetype(editor->loginTextField(), "dave"); // ends the password's editing
    // Ends the login's editing so that "dave" is stored; Back would drop it, and the check of the
    // file below relies on it.
    editor->loginTextField()->resignFirstResponder();
    ASSERT_EQ(getWebDavPasswordForIndex(2), typed);
    tapItem(editor->m_topToolBar(), editor->mbBarButtonBack());

    editor = openEditor(4);
    clickAndRetype(editor->passwordTextField(), saved);
    tapItem(editor->m_topToolBar(), editor->saveButton());
    ASSERT_EQ(getWebDavPasswordForIndex(4), saved);

    const QByteArray file = settingsFile();
    // An empty or missing file would hold no password either, so first something that belongs
    // there must be found.
    ASSERT_TRUE(file.contains("dave")) << "the settings file was written";
    for (const QString& secret : {typed, saved}) {
        EXPECT_FALSE(file.contains(secret.toUtf8())) << secret.toStdString();
    }
    // The key's name must be missing as well, which also rules out a password stored there in an
    // encoded form.
    EXPECT_FALSE(file.contains("WebDavPassword"));
    // Nor the preset test account's, which Save writes back from the field it was shown in.
    editor = openEditor(1);
    // Nothing was typed, so Save stores the fields as they were filled in when the editor opened.
    tapItem(editor->m_topToolBar(), editor->saveButton());
    EXPECT_EQ(getWebDavPasswordForIndex(1), BuildSettings::publicTestAccountPassword());
    EXPECT_FALSE(settingsFile().contains("WebDavPassword"));
    // Every byte array contains the empty one, so without a preset password this check would fail
    // for no reason.
    if (!BuildSettings::publicTestAccountPassword().isEmpty())
        EXPECT_FALSE(settingsFile().contains(BuildSettings::publicTestAccountPassword().toUtf8()));
}

} // namespace
