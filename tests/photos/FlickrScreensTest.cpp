// The Flickr screens that need no service: the photo row's visibility line, the actions sheet's
// rows and what Reauthorize and Log Out leave of the sign-in, and the sign-in's reading of the
// address the service returns to.
#include "photos/FlickrActionsTableViewController.h"
#include "photos/FlickrAuthorizationViewController.h"
#include "photos/FlickrTableViewCell.h"
#include "photos/FlickrViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/RegisteredSettings.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"

#include <gtest/gtest.h>

namespace {

// Checks the Flickr screens at three levels: plain functions compared with tables of expected
// values, the actions sheet driven on a real navigation stack, and the token that signing in
// leaves behind. This helper flattens the sheet's rows to "name|image" strings, so one list
// comparison covers texts, pictures and order. The stack test runs its steps on one fixture: the
// sheet's delegate rows first, then Reauthorize, then Log Out from the browser. Each of the last
// two steps stores a token of its own first, because the step before has cleared it.
QStringList rowNames(const QList<WebDavActionRow>& rows)
{
    QStringList out;
    for (const WebDavActionRow& row : rows)
        out << row.name + "|" + row.image;
    return out;
}

// Stands in for the browser as the sheet's delegate and writes down one word per call, in the
// order the calls arrive.
struct Heard : FlickrActionsDelegate {
    QStringList calls;
    void flickrDownloadSelected() override { calls << "download"; }
    void flickrUnSelectAll() override { calls << "uncheck"; }
    void flickrSelectAll() override { calls << "check"; }
    void flickrLogOut() override { calls << "logout"; }
};

class FlickrScreensTest : public librarytest::ScreenStackTest {};

} // namespace

TEST(FlickrVisibility, TheLineNamesWhoMaySeeThePhotoInOrder)
{
    // A flag counts only when it is "1": both "0" and an empty string leave the word out. Each
    // word brings its own two trailing spaces, so "1", "0", "1" gives "public  family  ".
    const struct {
        const char* pub;
        const char* friends;
        const char* family;
        const char* shown;
    } cases[] = {
        {"1", "0", "1", "public  family  "},
        {"0", "0", "0", ""},
        {"1", "1", "1", "public  friend  family  "},
        {"0", "1", "", "friend  "},
    };
    for (const auto& c : cases) {
        const QVariantMap photo{{"id", "7"}, {"ispublic", c.pub}, {"isfriend", c.friends}, {"isfamily", c.family}};
        EXPECT_EQ(flickrVisibilityText(photo), c.shown);
    }
}

TEST(FlickrSignIn, OnlyTheServicesReturnAddressCarriesAFrob)
{
    // The result tells a missing frob from an empty one. The return address with nothing after
    // "frob=" still yields a value, the empty string, while a foreign address yields a result that
    // tests false.
    EXPECT_EQ(FlickrAuthorizationViewController::frobOf(QUrl("td://auth?&frob=72157-abc")), QString("72157-abc"));
    EXPECT_EQ(FlickrAuthorizationViewController::frobOf(QUrl("td://auth?&frob=")), QString());
    // Three near misses: a web address with a frob, another host under the same scheme, and the
    // right host without the "&" before "frob".
    for (const char* other : {"https://flickr.example/services/auth/?frob=1", "td://other?&frob=1", "td://auth?frob=1"})
        EXPECT_FALSE(FlickrAuthorizationViewController::frobOf(QUrl(other))) << other;
}

TEST_F(FlickrScreensTest, TheActionsSheetsRowsAndWhatEachLeavesOfTheSignIn)
{
    // The two extra rows come last, so the first three keep their indexes whether or not files are
    // selected.
    EXPECT_EQ(rowNames(flickrActionRows(false)),
              (QStringList{"Reauthorize|system-switch-user", "Log Out|system-log-out", "Check All Files|checkAll"}));
    EXPECT_EQ(rowNames(flickrActionRows(true)),
              (QStringList{"Reauthorize|system-switch-user", "Log Out|system-log-out", "Check All Files|checkAll",
                           "Uncheck All Files|uncheckAll", "Download Selected Files|flickrDownload"}));

    // Each row but the first tells the delegate and leaves.
    Heard heard;
    // Starts at row 1, since row 0 is Reauthorize and is tried separately below. Row 3, for
    // example, is expected[2], "uncheck".
    const char* expected[] = {"logout", "check", "uncheck", "download"};
    for (int row = 1; row <= 4; ++row) {
        auto* sheet = new FlickrActionsTableViewController;
        sheet->setDelegate(&heard);
        // Rows 3 and 4 exist only when something is selected.
        sheet->setIsSelected(true);
        nav->pushViewController(sheet, false);
        testsupport::processEvents();
        sheet->tableViewDidSelectRowAtIndexPath(*sheet->tableView(), {0, row});
        testsupport::processEvents();
        // The recorder is not cleared between rows, so the call of row n sits at n - 1. value()
        // gives an empty string if the call never came, which fails the comparison without an
        // index out of range.
        EXPECT_EQ(heard.calls.value(row - 1), expected[row - 1]);
        EXPECT_EQ(nav->topViewController(), list);
    }

    // Reauthorize forgets the stored token before the sign-in page shows, and stays beneath it.
    delegate->setAndStoreFlickrAuthToken("72157-token");
    ASSERT_EQ(RegisteredSettings::secretForKey("FlickrAuthToken"), "72157-token");
    auto* sheet = new FlickrActionsTableViewController;
    nav->pushViewController(sheet, false);
    testsupport::processEvents();
    sheet->tableViewDidSelectRowAtIndexPath(*sheet->tableView(), {0, 0});
    testsupport::processEvents();
    // The token lives in two places, the running context and the stored secret, and both have to
    // be empty.
    EXPECT_TRUE(delegate->flickrContext().authToken().isEmpty());
    EXPECT_TRUE(RegisteredSettings::secretForKey("FlickrAuthToken").isEmpty());
    EXPECT_NE(qobject_cast<FlickrAuthorizationViewController*>(nav->topViewController()), nullptr);
    EXPECT_TRUE(delegate->isFlickrSignInPending()) << "the page is this program's own sign-in";
    // Takes the sign-in page and the sheet beneath it off together, so the next step starts from
    // the root.
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    // Log Out from the browser forgets it too and goes back to the root. Its listing goes
    // nowhere: a closed port of this machine.
    delegate->setAndStoreFlickrAuthToken("72157-token");
    delegate->flickrContext().setRestAddress(QUrl("http://127.0.0.1:1/services/rest/"));
    auto* browser = new FlickrViewController([this] { return context; });
    nav->pushViewController(browser, false);
    testsupport::processEvents();
    browser->flickrLogOut();
    testsupport::processEvents();
    EXPECT_TRUE(delegate->flickrContext().authToken().isEmpty());
    EXPECT_TRUE(RegisteredSettings::secretForKey("FlickrAuthToken").isEmpty());
    EXPECT_EQ(nav->topViewController(), list);
    // The refused listing may have left an alert, which must not stay on the screen after this
    // test.
    for (ui::AlertView* alert : librarytest::alertsOnScreen())
        alert->dismissWithClickedButtonIndex(0, false);
}
