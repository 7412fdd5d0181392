// The rows of the Actions screen that the list's earlier Actions sheet offered, carried out by
// the library's opener: each opens its real screen, or says that this version lacks it.
#include "hub/ActionsFixture.h"

#include "app/LockPasswordViewController.h"
#include "app/SelectThemeViewController.h"
#include "language/TranslationSetsTableViewController.h"
#include "library/ScreenOpeners.h"
#include "media/AudioRecorderViewController.h"
#include "media/QueuePlayerViewController.h"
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

// "Play Selected Files" opens the player on the checked media; with none it says so and the
// stack goes back to the root.
TEST_F(ActionsStandInRowsTest, PlaySelectedFilesOpensThePlayerOnTheCheckedMedia)
{
    document("song", "mp3", true);
    document("picture", "jpg", true);
    save();
    open();
    ASSERT_NO_FATAL_FAILURE(tapRow(0, "Play Selected Files"));
    auto* player = dynamic_cast<QueuePlayerViewController*>(nav->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->isMediaSel());
    EXPECT_EQ(player->arraySelectedPhotos(), nullptr);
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
