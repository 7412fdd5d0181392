/*
 * Fills a pictures folder in the test home with albums and checks how the delegate lists them in
 * the background. The fixture points the PicturesFolder setting at that folder and starts counting
 * update and refusal notifications before a test builds its delegate. Each test then asks for the
 * groups, pumps the event loop until a count moves, and compares the counts and the list.
 */
#include "app/TessadriveAppDelegate.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

void picture(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "JPG");
}

template <class Done>
void pumpUntil(Done done)
{
    // Waits fifteen seconds at most. Running out is not reported here, so the caller's
    // expectations have to notice it.
    const QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class AssetGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        pictures = testsupport::currentHome() + "/Pictures";
        foundation::UserDefaults::standardUserDefaults().setString(pictures, "PicturesFolder");
        updates = foundation::NotificationCenter::defaultCenter().observe(kTableUpdateDataAssetNotification,
                                                                          [this] { ++updated; });
        refusals = foundation::NotificationCenter::defaultCenter().observe(kAlertAboutLocationServices,
                                                                           [this] { ++refused; });
    }

    QString pictures;
    int updated = 0;
    int refused = 0;
    foundation::ObserverToken updates, refusals;
};

TEST_F(AssetGroupsTest, AlbumsArriveOneByOneAndEachIsAnnounced)
{
    picture(pictures + "/root.jpg");
    picture(pictures + "/Holidays/a.jpg");
    picture(pictures + "/Family/b.jpg");
    TessadriveAppDelegate delegate;
    EXPECT_TRUE(delegate.assetGroups().isEmpty()) << "answered at once, filled later";
    pumpUntil([&] { return updated >= 4; });
    // The loose root.jpg makes an album of its own beside Holidays and Family: three albums, so
    // three announcements plus the closing one.
    EXPECT_EQ(delegate.assetGroups().size(), 3);
    EXPECT_EQ(updated, 4) << "once per album and once at the end";

    // A second request starts nothing; a refresh empties the list and fills it again.
    delegate.assetGroups();
    QCoreApplication::processEvents();
    EXPECT_EQ(updated, 4);
    delegate.refreshAssetsGroups();
    EXPECT_TRUE(delegate.assetGroups().isEmpty());
    // The count is not reset between rounds, so the refresh adds its four to the first four.
    pumpUntil([&] { return updated >= 8; });
    EXPECT_EQ(delegate.assetGroups().size(), 3);
    EXPECT_EQ(refused, 0);
}

TEST_F(AssetGroupsTest, ARefusedLibraryIsAnnouncedOnceAndTheListStaysEmpty)
{
    // A file where the pictures folder should be cannot be read as one.
    QDir().mkpath(testsupport::currentHome());
    QFile blocker(pictures);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TessadriveAppDelegate delegate;
    delegate.assetGroups();
    // Either outcome ends the wait, so a wrong update fails at once instead of after the deadline.
    // The extra event pass gives a second refusal the chance to show.
    pumpUntil([&] { return refused > 0 || updated > 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(delegate.assetGroups().isEmpty());
}

} // namespace
