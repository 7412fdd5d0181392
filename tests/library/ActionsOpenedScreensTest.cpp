// The rows of the Actions screen that the list's earlier Actions sheet offered, carried out by
// the library's opener: each opens its real screen, or says that this version lacks it.
#include "hub/ActionsFixture.h"

#include "app/LockPasswordViewController.h"
#include "app/SelectThemeViewController.h"
#include "language/TranslationSetsTableViewController.h"
#include "library/ScreenOpeners.h"
#include "media/AudioRecorderViewController.h"
#include "photos/FlickrAuthorizationViewController.h"
#include "preview/NewTextDocViewController.h"

namespace {

using librarytest::answerAlert;

class ActionsStandInRowsTest : public hubtest::ActionsScreenTest {
protected:
    void SetUp() override
    {
        ActionsScreenTest::SetUp();
        installScreenOpener(&openLibraryScreen);
    }
    template <class Screen>
    bool onTop()
    {
        return dynamic_cast<Screen*>(nav->topViewController()) != nullptr;
    }
};

// The rows the list's Actions sheet offered before this screen: each opens its real screen.
TEST_F(ActionsStandInRowsTest, TheFixedRowsOpenTheirScreens)
{
    const struct {
        const char* row;
        std::function<bool()> opened;
    } rows[] = {
        {"New Text File", [this] { return onTop<NewTextDocViewController>(); }},
        {"Translated Sets", [this] { return onTop<TranslationSetsTableViewController>(); }},
        {"App Lock Password", [this] { return onTop<LockPasswordViewController>(); }},
        {"Select App Theme", [this] { return onTop<SelectThemeViewController>(); }},
        {"New Audio File", [this] { return onTop<AudioRecorderViewController>(); }},
    };
    open();
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        ASSERT_NO_FATAL_FAILURE(tapRow(0, c.row));
        EXPECT_TRUE(c.opened());
        nav->popToViewController(actions, false);
        testsupport::processEvents();
    }
}

// Rows whose screens this version lacks tell the user so, over the Actions screen.
TEST_F(ActionsStandInRowsTest, RowsOfScreensNotInThisVersionSaySo)
{
    document("song", "mp3", true);
    document("picture", "jpg", true);
    save();
    const struct {
        int section;
        const char* row;
        const char* told;
    } rows[] = {
        {0, "Play Selected Files", "The player of selected files is not in this version of Tessadrive."},
    };
    open();
    for (const auto& c : rows) {
        SCOPED_TRACE(c.row);
        ASSERT_NO_FATAL_FAILURE(tapRow(c.section, c.row));
        EXPECT_EQ(nav->topViewController(), actions.data());
        const QList<ui::AlertView*> shown = librarytest::alertsOnScreen();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0]->title(), "Not Available Yet");
        EXPECT_EQ(shown[0]->message(), c.told);
        ASSERT_NO_FATAL_FAILURE(answerAlert("OK"));
    }
}

// Signed out, the Flickr upload row asks for the sign-in first.
TEST_F(ActionsStandInRowsTest, TheFlickrUploadRowSignsInFirst)
{
    document("picture", "jpg", true);
    save();
    open();
    ASSERT_NO_FATAL_FAILURE(tapRow(1, "Upload Sel. to Flickr"));
    EXPECT_TRUE(onTop<FlickrAuthorizationViewController>());
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}

} // namespace
