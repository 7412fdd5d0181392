// The FTP account slots of earlier versions: the list of eight with the current one checked,
// and the slot editor, which writes a field when its editing ends and all four on Save.
#include "ftp/FtpLoginViewController.h"
#include "ftp/MultipleFtpAccountsViewController.h"

#include "remote/RemoteScreenFixture.h"

#include "core/ImageResources.h"
#include "core/MyStringsExpAccounts.h"
#include "core/SettingsKeysServices.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

using namespace MyStringsExp;
using remotetest::RemoteScreenTest;

// The bitmap of a named image, for comparison with what a button shows.
QImage mark(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)).bitmap(); }
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Opens either screen on the base fixture's stack and reads the list through its cells, as it
// appears to a person. The stored slots are checked through the settings functions, apart from
// what the screens show.
class FtpAccountSlotsTest : public RemoteScreenTest {
protected:
    MultipleFtpAccountsViewController* openList()
    {
        auto* list = new MultipleFtpAccountsViewController;
        push(list);
        return list;
    }
    FtpLoginViewController* openEditor(int slot)
    {
        auto* editor = new FtpLoginViewController;
        // The slot is chosen before the push, so that the editor fills its fields from the right
        // one.
        editor->setMCurSelected(slot);
        push(editor);
        return editor;
    }
    static ui::TableViewCell* cellAt(MultipleFtpAccountsViewController* list, int row)
    {
        return list->tableView()->cellForRowAtIndexPath({0, row});
    }
    static ui::Button* checkOf(MultipleFtpAccountsViewController* list, int row)
    {
        ui::TableViewCell* cell = cellAt(list, row);
        // Gives null when there is no cell or when its accessory view is not a button. The callers
        // check for that or fail on it.
        return cell ? qobject_cast<ui::Button*>(cell->accessoryView()) : nullptr;
    }
    // Collects every checked row instead of looking for the first, so two checks at once or none
    // at all show up in the comparison. A check is recognised by its picture: the pixels of the
    // button's normal background have to equal those of the "checked" image.
    static QList<int> checkedRows(MultipleFtpAccountsViewController* list)
    {
        QList<int> rows;
        for (int row = 0; row < MultipleFtpAccountsViewController::kSlotCount; ++row) {
            ui::Button* check = checkOf(list, row);
            EXPECT_NE(check, nullptr) << row;
            if (check && check->backgroundImageForState(ui::ControlStateNormal).bitmap() == mark("checked"))
                rows << row;
        }
        return rows;
    }
    // A real click moves the focus, which ends the editing of the field used before. The editor
    // stores a field at that moment, so the order of these calls in a test decides what has been
    // written.
    static void clickAndRetype(ui::TextField* field, const QString& text)
    {
        testsupport::tap(editorOf(field));
        testsupport::processEvents();
        ASSERT_TRUE(field->isEditing());
        retype(field, text);
    }
};

TEST_F(FtpAccountSlotsTest, AFreshHomeListsTheEightDefaultFtpSlotsWithTheFirstChecked)
{
    // The WebDAV slots apart, so that a mix-up of services shows.
    setWebDavAlias("not ftp", 1);
    // With 5 as the current WebDAV slot, a list that read the wrong key would check the sixth row
    // and not the first.
    defaults().setInteger(5, SettingsKeys::CurrentWebDavAccountKey);
    MultipleFtpAccountsViewController* list = openList();
    EXPECT_EQ(list->lbTitle()->text(), "FTP Accounts");
    EXPECT_EQ(list->mbBarButtonBack()->title(), "Back");
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 8);
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        ui::TableViewCell* cell = cellAt(list, row);
        ASSERT_NE(cell, nullptr);
        // Both %1 marks take the same number, so row 0 reads "1. FTP Account 1". Rows count from 0
        // and names from 1.
        EXPECT_EQ(cell->textLabel()->text(), QString("%1. FTP Account %1").arg(row + 1));
        EXPECT_EQ(cell->detailTextLabel()->text(), "ftp://");
    }
    EXPECT_EQ(checkedRows(list), QList<int>{0});
    tapItem(list->m_topToolBar(), list->mbBarButtonBack());
    EXPECT_TRUE(backAtTheRoot());
}

TEST_F(FtpAccountSlotsTest, ACheckBoxMakesItsSlotCurrentEvenFromOutOfRange)
{
    // A negative value stands for any stored number that names no row. It must neither be moved to
    // the nearest slot nor keep a later tap from working.
    defaults().setInteger(-3, SettingsKeys::CurrentFtpAccountKey);
    MultipleFtpAccountsViewController* list = openList();
    EXPECT_TRUE(checkedRows(list).isEmpty()) << "a current slot outside 0 to 7 checks no row";

    testsupport::tap(checkOf(list, 6));
    testsupport::processEvents();
    EXPECT_EQ(list->mCurSelected(), 6);
    EXPECT_EQ(checkedRows(list), QList<int>{6});
    EXPECT_EQ(top(), list);
    // The tap stores the choice at once, with no Save. The WebDAV key stays at its default of 0,
    // so the two services keep their choices apart.
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::CurrentFtpAccountKey), 6);
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::CurrentWebDavAccountKey), 0);
}

TEST_F(FtpAccountSlotsTest, ATappedRowOpensItsSlotAndTheListShowsTheSaveOnReturn)
{
    MultipleFtpAccountsViewController* list = openList();
    tapRow(list->tableView(), 4, 100);
    auto* editor = qobject_cast<FtpLoginViewController*>(top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mCurSelected(), 4);
    EXPECT_EQ(editor->lbTitle()->text(), "FTP Account");
    // Slot 4 is the fifth one, hence the 5 in its default name.
    EXPECT_EQ(editor->aliasTextField()->text(), "FTP Account 5");
    EXPECT_EQ(editor->addressTextField()->text(), "ftp://");
    EXPECT_EQ(editor->loginTextField()->placeholder(), "<login>");
    EXPECT_EQ(editor->passwordTextField()->placeholder(), "<password>");

    clickAndRetype(editor->aliasTextField(), "Mirror");
    clickAndRetype(editor->addressTextField(), "ftp.example.org/pub");
    clickAndRetype(editor->loginTextField(), "anna");
    // No other field is clicked after this one, so the password is still being edited when Save is
    // tapped. It reaches the slot only if Save writes the fields itself.
    clickAndRetype(editor->passwordTextField(), "still typing");
    tapItem(editor->m_topToolBar(), editor->saveButton());
    ASSERT_EQ(top(), list);
    // The same list object shows the new texts, so it has read the slot again on return.
    EXPECT_EQ(cellAt(list, 4)->textLabel()->text(), "5. Mirror");
    EXPECT_EQ(cellAt(list, 4)->detailTextLabel()->text(), "ftp.example.org/pub") << "kept as typed";
    EXPECT_EQ(getFtpLoginForIndex(4), "anna");
    EXPECT_EQ(getFtpPasswordForIndex(4), "still typing");
    EXPECT_EQ(getWebDavAliasForIndex(4), "iDisk Account 5") << "the WebDAV slot is not touched";
}

TEST_F(FtpAccountSlotsTest, AnEmptiedAddressIsStoredEmptyAndReopensUnderItsHint)
{
    FtpLoginViewController* editor = openEditor(2);
    clickAndRetype(editor->loginTextField(), "bob");
    // The click into the address field ends the editing of the login, which is what stores "bob"
    // for the check below.
    clickAndRetype(editor->addressTextField(), "");
    EXPECT_EQ(getFtpLoginForIndex(2), "bob") << "leaving the field stored it before any Save";
    editor->addressTextField()->resignFirstResponder();
    EXPECT_EQ(getFtpAddressForIndex(2), "");
    tapItem(editor->m_topToolBar(), editor->mbBarButtonBack());
    EXPECT_TRUE(backAtTheRoot());

    editor = openEditor(2);
    EXPECT_EQ(editor->addressTextField()->text(), "");
    EXPECT_EQ(editor->addressTextField()->placeholder(), "ftp://");
    EXPECT_EQ(editor->loginTextField()->text(), "bob");
}

TEST_F(FtpAccountSlotsTest, AnIndexAboveSevenEditsSlotSeven)
{
    setFtpAlias("Last", 7);
    // Slots run from 0 to 7, so 11 is brought down to 7 for reading and for writing alike.
    FtpLoginViewController* editor = openEditor(11);
    EXPECT_EQ(editor->aliasTextField()->text(), "Last");
    clickAndRetype(editor->aliasTextField(), "Eleventh");
    testsupport::pressKey(editorOf(editor->aliasTextField()), Qt::Key_Return);
    testsupport::processEvents();
    EXPECT_TRUE(backAtTheRoot()) << "the return key writes the field and leaves";
    EXPECT_EQ(getFtpAliasForIndex(7), "Eleventh");
}

} // namespace
