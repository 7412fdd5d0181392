// The library list's share button end to end: the sheet, the bar and its labels, the alerts,
// with the real server on a free port of 127.0.0.1 standing in for the Wi-Fi's address.
#include "library/AttachmentsTableViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "library/LibraryFixtures.h"
#include "library/WebSharingServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/IdleTimer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using librarytest::alertsOnScreen;

// Titles come in index order, so comparing the list also checks the order of the buttons and that
// Cancel stands last.
QStringList buttonTitles(ui::ActionSheet& sheet)
{
    QStringList titles;
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        titles << sheet.buttonTitleAtIndex(i);
    return titles;
}

// Tells whether something listens on the port by really connecting to it over the loopback. The
// operating system completes the connection for a listening socket, so this blocking wait works
// although the server's own event loop is not running meanwhile. A closed port gives false, and
// five seconds is the longest wait.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

// Holds one application delegate, one window and one library list per test. A test usually calls
// readAlbums() first, then show(), and only then the tap helpers, which use the list that show()
// creates.
class LibrarySharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        // With instant animations the bar's frame has its final value once events have run, which
        // barIsUp() and barIsDown() rely on.
        ui::View::setAnimationsInstant(true);
        // No pictures folder yet: no albums.
        pictures = testsupport::currentHome() + "/Pictures";
        foundation::UserDefaults::standardUserDefaults().setString(pictures, media::kPicturesFolderKey);
        // Port 0 lets the system pick a free port, so tests read the real one from
        // httpServer()->port(). Setting it here also undoes the taken port that the failed start
        // test leaves behind.
        foundation::UserDefaults::standardUserDefaults().setInteger(0, "WebServerTestPort");
        auto& center = foundation::NotificationCenter::defaultCenter();
        // Both notifications feed one counter, because readAlbums() only needs to know that the
        // reading has ended, by success or by refusal.
        albumsRead = center.observe(kTableUpdateDataAssetNotification, [this] { ++albumNotices; });
        albumsRefused = center.observe(kAlertAboutLocationServices, [this] { ++albumNotices; });
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        // The list reaches its context through the delegate, so the window goes first and the
        // events still queued run before the delegate is destroyed.
        window.reset();
        testsupport::processEvents();
        delegate.reset();
        ui::View::setAnimationsInstant(false);
    }

    // The application's albums read to the end (a notice per album and one at the end, or
    // one refusal); as many as the library reads itself.
    int readAlbums()
    {
        // Counts the albums independently of the delegate. A refusal gives no value and is
        // recorded as a failure, and the count then falls back to 0.
        const std::optional<QList<media::AssetsGroup>> expected = librarytest::enumerateGroups(media::ALAssetsGroupAll);
        EXPECT_TRUE(expected.has_value());
        const int albums = expected ? int(expected->size()) : 0;
        // Zeroed before the refresh, or notices of an earlier reading would end the wait too soon.
        // With 2 albums the wait needs 3 notices, with none it needs 1.
        albumNotices = 0;
        delegate->refreshAssetsGroups();
        EXPECT_TRUE(testsupport::waitUntil([&] { return albumNotices >= albums + 1; }));
        EXPECT_EQ(delegate->assetGroups().size(), albums);
        return int(delegate->assetGroups().size());
    }

    AttachmentsTableViewController& show()
    {
        WebSharing::Platform platform = webSharingPlatform();
        // The address is looked up at each call, so a test can take the Wi-Fi away while the list
        // is already showing.
        platform.wifiAddress = [this] { return address; };
        platform.idleTimer = &idle;
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        list = new AttachmentsTableViewController([this] { return context; }, platform);
        window->setRootViewController(new ui::NavigationController(list));
        window->makeKeyAndVisible();
        testsupport::processEvents();
        // Measured after the first layout and before any sharing; both bar checks compare with
        // this value.
        barAtRest = list->shareView()->frame().y();
        return *list;
    }

    void tapShareButton()
    {
        // The share button is the last item of the bottom bar.
        ui::Toolbar* bottom = nullptr;
        for (ui::Toolbar* bar : list->view()->findChildren<ui::Toolbar*>())
            if (!bar->items().isEmpty() && (!bottom || bar->frame().y() > bottom->frame().y()))
                bottom = bar;
        // A fatal assertion here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_NE(bottom, nullptr);
        testsupport::tap(bottom->viewForItem(bottom->items().last().get()));
        testsupport::processEvents();
    }

    void tapSheetButton(const QString& title)
    {
        ui::ActionSheet* sheet = list->popoverActionsheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        ui::AlertButton* button = librarytest::sheetButton(*sheet, title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        testsupport::tap(button);
        testsupport::processEvents();
    }

    // Up means a smaller y: a bar resting at 460 stands at 416 while sharing.
    bool barIsUp() const { return list->shareView()->frame().y() == barAtRest - 44; }
    bool barIsDown() const { return list->shareView()->frame().y() == barAtRest; }

    void share(const QString& button)
    {
        tapShareButton();
        tapSheetButton(button);
    }

    QString pictures;
    QString address = "127.0.0.1";
    sys::IdleTimer idle;
    int albumNotices = 0;
    foundation::ObserverToken albumsRead, albumsRefused;
    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<ui::Window> window;
    AttachmentsTableViewController* list = nullptr;
    double barAtRest = 0;
};

TEST_F(LibrarySharingTest, TheSheetOffersThePhotoLibraryOnlyWithAnAlbum)
{
    ASSERT_EQ(readAlbums(), 0);
    show();
    tapShareButton();
    ASSERT_NE(list->popoverActionsheet(), nullptr);
    EXPECT_TRUE(list->popoverActionsheet()->title().isEmpty());
    EXPECT_EQ(buttonTitles(*list->popoverActionsheet()), QStringList({"Share Selected Files", "Share All Files", "Cancel"}));
    tapSheetButton("Cancel");
    EXPECT_FALSE(list->bIsSharingEnabled());
    EXPECT_EQ(list->httpServer(), nullptr);
    EXPECT_TRUE(barIsDown());

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The folder set in SetUp() comes into being only now, so the same list must offer the photo
    // library after a second reading, without being shown anew.
    ASSERT_TRUE(QDir().mkpath(pictures + "/Holidays"));
    ASSERT_TRUE(image.save(pictures + "/Holidays/a.jpg", "JPG"));
    ASSERT_GE(readAlbums(), 1);
    tapShareButton();
    EXPECT_EQ(buttonTitles(*list->popoverActionsheet()),
              QStringList({"Share Selected Files", "Share All Files", "Share Photo Library", "Cancel"}));
    tapSheetButton("Share Photo Library");
    ASSERT_TRUE(list->bIsSharingEnabled());
    // The three modes are 0 for all files, 1 for the selected ones and 2 for the photo library.
    EXPECT_EQ(delegate->iSharedAllFiles(), 2);
    EXPECT_EQ(list->shareLabel()->text(), QString("Sharing Photo Lib @ http://127.0.0.1:%1/").arg(list->httpServer()->port()));
}

TEST_F(LibrarySharingTest, AModeSlidesTheBarUpAndTheShareButtonSwitchesItOff)
{
    ASSERT_EQ(readAlbums(), 0);
    show();
    struct Case {
        const char* button;
        int mode;
        const char* label;
    };
    const Case cases[] = {{"Share All Files", 0, "Sharing All @ http://127.0.0.1:%1/"},
                          {"Share Selected Files", 1, "Sharing Selected @ http://127.0.0.1:%1/"}};
    // Each pass ends with sharing off, because the share button offers the sheet only then; while
    // sharing is on, the same tap stops it.
    for (const Case& c : cases) {
        share(c.button);
        ASSERT_TRUE(list->bIsSharingEnabled()) << c.button;
        EXPECT_EQ(delegate->iSharedAllFiles(), c.mode);
        EXPECT_TRUE(barIsUp());
        const quint16 port = list->httpServer()->port();
        EXPECT_EQ(list->shareLabel()->text(), QString(c.label).arg(port));
        EXPECT_TRUE(idle.isIdleTimerDisabled());
        EXPECT_TRUE(accepts(port));

        tapShareButton();
        EXPECT_FALSE(list->bIsSharingEnabled());
        EXPECT_TRUE(barIsDown());
        EXPECT_FALSE(idle.isIdleTimerDisabled());
        EXPECT_FALSE(accepts(port));
        EXPECT_TRUE(alertsOnScreen().isEmpty());
    }
}

TEST_F(LibrarySharingTest, ASecondTapClosesTheSheetAndStartsNothing)
{
    ASSERT_EQ(readAlbums(), 0);
    show();
    tapShareButton();
    // Closing may delete the sheet, so a guarded pointer is kept: a null pointer and a hidden
    // sheet both count as closed below.
    QPointer<ui::ActionSheet> sheet = list->popoverActionsheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    tapShareButton();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_FALSE(list->bIsSharingEnabled());
    EXPECT_EQ(list->httpServer(), nullptr);
    EXPECT_TRUE(barIsDown());
}

TEST_F(LibrarySharingTest, WithoutWiFiTheButtonAlertsAndOffersNoSheet)
{
    // Cleared before the tap, so the missing address is noticed before a sheet is made.
    address.clear();
    show();
    tapShareButton();
    EXPECT_EQ(list->popoverActionsheet(), nullptr);
    const QList<ui::AlertView*> alerts = alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), "Network Connection Error");
    EXPECT_EQ(alerts[0]->message(), "You require an internet connection via WiFi to use this feature.");
}

// A start that fails leaves the bar down, sharing off and the user told why; the next tap
// offers the sheet again.
TEST_F(LibrarySharingTest, AFailedStartKeepsTheBarDownAndTellsTheUser)
{
    ASSERT_EQ(readAlbums(), 0);
    show();
    // A first session leaves an address in the labels.
    share("Share All Files");
    ASSERT_TRUE(list->bIsSharingEnabled());
    tapShareButton();

    // Keeps its port occupied until the test ends, so a server told to use that port cannot listen
    // on it.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        const char* title;
    };
    const Case cases[] = {
        {"port taken",
         [&] { foundation::UserDefaults::standardUserDefaults().setInteger(squatter.serverPort(), "WebServerTestPort"); },
         "Could not start server"},
        {"address gone after the sheet", [&] { address.clear(); }, "Network Connection Error"},
    };
    for (const Case& c : cases) {
        tapShareButton();
        // Broken only once the sheet is open, so the failure strikes at the start itself and not
        // at the share button's earlier address check.
        c.breakIt();
        tapSheetButton("Share All Files");
        EXPECT_FALSE(list->bIsSharingEnabled()) << c.what;
        EXPECT_TRUE(barIsDown()) << c.what;
        EXPECT_FALSE(idle.isIdleTimerDisabled()) << c.what;
        EXPECT_TRUE(list->shareLabel()->text().isEmpty()) << c.what << ": no address of the first session";
        const QList<ui::AlertView*> alerts = alertsOnScreen();
        ASSERT_EQ(alerts.size(), 1) << c.what;
        // The port from the first case is still taken in the second, yet the network title is
        // expected there: a missing address is reported ahead of a busy port.
        EXPECT_EQ(alerts[0]->title(), c.title) << c.what;
        EXPECT_FALSE(alerts[0]->message().isEmpty()) << c.what;
        // Dismissed so that the next pass again finds exactly one alert.
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        testsupport::processEvents();
        // The next pass needs an address again, or its tap would alert instead of offering the
        // sheet.
        address = "127.0.0.1";
    }
}

} // namespace
