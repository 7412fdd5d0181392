/*
 * Drives the HTTP download screen through a navigation stack and checks what reaches the user, the
 * library and the disk. Two table tests first cover the functions that turn an address into a file
 * name and a handed-over URL into field text. The screen tests share a fixture that builds the app
 * delegate, its object context and a window anew for each test. Screens opened through the fixture
 * report their end to one counter, and tests wait for that counter to rise while the event loop
 * runs. The socket servers here answer from the same event loop, so a test decides when bytes,
 * silence or a closed connection reach the screen.
 */
#include "core/SettingsKeysBrowsing.h"
#include "exchange/HttpAddress.h"
#include "exchange/LoadFromHttpViewController.h"

#include "app/LaunchFixture.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/PatternBytes.h"
#include "support/PeakResident.h"
#include "support/PythonFileServer.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QDir>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// The last component is split at its last dot and the extension is lowercased, so b.tar.gz gives
// "b.tar" and "gz". Trailing slashes are skipped, and with no path at all the host stands in as
// the name. In x.a\..\b the text after the last dot would be "\b", so the extension is dropped and
// the whole component stays as the name.
TEST(DownloadedFileNameTest, NameAndExtensionComeFromTheLastPathComponent)
{
    struct Case {
        const char* address;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"http://host/docs/Report.PDF", "Report", "pdf"},
        {"http://host/", "host", ""},
        {"http://host/get.php?id=3", "get", "php?id=3"},
        {"http://host/a/b.tar.gz", "b.tar", "gz"},
        {"http://host/files//", "files", ""},
        // The query is read as path: its slash starts the last component.
        {"http://host/x.pdf?next=/y.txt", "y", "txt"},
        // Nothing after the last dot may name another file.
        {"http://host/x.a\\..\\b", "x.a\\..\\b", ""},
    };
    for (const Case& c : cases) {
        const TypedFileName name = exchange::downloadedFileName(QString::fromUtf8(c.address));
        EXPECT_EQ(name.name, QString::fromUtf8(c.name)) << c.address;
        EXPECT_EQ(name.ext, QString::fromUtf8(c.ext)) << c.address;
        // Checked for each row besides its exact value, so a row added later is held to the same
        // rule whatever extension it expects.
        EXPECT_FALSE(name.ext.contains(QLatin1Char('/')) || name.ext.contains(QLatin1String(".."))) << c.address;
    }
}

TEST(HandedOverAddressTest, OwnSchemeBecomesHttpOthersStayAndShortOnesAreIgnored)
{
    struct Case {
        const char* url;
        // No value means the URL is ignored, which differs from an address that is an empty
        // string.
        std::optional<const char*> field;
    };
    const Case cases[] = {
        {"td://127.0.0.1:8000/x.pdf", "http://127.0.0.1:8000/x.pdf"},
        {"https://host/a.pdf", "https://host/a.pdf"},
        {"http://host/a.pdf", "http://host/a.pdf"},
        {"file:///tmp/a.txt", "file:///tmp/a.txt"},
        {"td://h", "http://h"},
        {"td://", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> field = exchange::handedOverAddress(QUrl(QString::fromUtf8(c.url)));
        // Must be an ASSERT: the comparison below dereferences the expected value whenever the
        // result has one, so both have to agree first.
        ASSERT_EQ(field.has_value(), c.field.has_value()) << c.url;
        if (field)
            EXPECT_EQ(*field, QString::fromUtf8(*c.field)) << c.url;
    }
}

} // namespace

// The download screen on a real navigation stack against local web servers: python3's file
// server for whole files, a scriptable one for the answers it does not give, and a raw socket
// for a body cut off mid-way. What lands in the library is checked byte for byte.
namespace {

using launchtest::alertsOnScreen;
using launchtest::toldOnScreen;
using testsupport::HttpTestServer;
using testsupport::PythonFileServer;
using testsupport::bytesOfSize;
using testsupport::waitUntil;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// A server that promises more than it sends: the head says `promised` bytes, `sent` follow,
// then the connection closes.
class CutOffServer {
public:
    // Both values are captured by copy because the handlers run from the event loop, long after
    // the constructor has returned. No port is given to listen(), so the system picks a free one
    // and url() reads it back.
    CutOffServer(qint64 promised, QByteArray sent)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, promised, sent] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, promised, sent] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                              + QByteArray::number(promised) + "\r\nConnection: close\r\n\r\n" + sent);
                // disconnectFromHost() lets the written data go out before it closes. With 100000
                // promised and 1000 sent, the client therefore gets all 1000 bytes and then sees
                // the body end 99000 short.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path)); }

private:
    QTcpServer m_server;
};

// A server whose body goes out as the test pushes it: the head at once, with the length or
// without one (the body then ends with the connection), then whatever push() is given.
class PushServer {
public:
    // One instance answers one request, since the answered flag is never cleared; tests make a new
    // server for each download. Without a length the client can't tell when the body is complete,
    // so such a test has to call close().
    explicit PushServer(std::optional<qint64> length)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, length] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this, length] {
                // A request head may arrive in several reads, so the pieces are gathered until the
                // blank line that ends it has come.
                m_request += m_socket->readAll();
                // The flag keeps a later read from writing a second head into the middle of the
                // body.
                if (m_answered || !m_request.contains("\r\n\r\n"))
                    return;
                m_answered = true;
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
                if (length)
                    head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
                m_socket->write(head + "Connection: close\r\n\r\n");
            });
        });
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path)); }
    bool answered() const { return m_answered; }
    // Does nothing before a client has connected or after its socket is gone. The bytes are all
    // 'p', so a test can rebuild the expected file from its length alone.
    void push(qint64 count)
    {
        if (m_socket)
            m_socket->write(QByteArray(count, 'p'));
    }
    void close()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    // Clears itself when the socket is destroyed, which is why push() and close() test it before
    // use.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    bool m_answered = false;
};

class LoadFromHttpScreenTest : public ::testing::Test {
protected:
    // Defaults are registered before the app delegate is made, and the context is taken from that
    // delegate. A failed ASSERT here makes the framework skip the test body, so tests can use the
    // context without checking it.
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        app = std::make_unique<TessadriveAppDelegate>();
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        stack = screentest::makeScreenWindow();
        // Gathers the IDs posted for preview, so a test can tell that a stored document was
        // offered once and that a failed download offered none.
        foundation::NotificationCenter::defaultCenter().observe(
            &observer, kHandlePreviewAttachmentLNotification, [this](const store::ObjectID& id) { previewed << id; });
    }
    // The order matters: open alerts go first, then the window with its screens, then pending
    // events run while the app delegate still exists, and the delegate goes last. Instant
    // animations are a static setting, so they are switched back for tests that follow.
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        stack.window.reset();
        testsupport::processEvents();
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    // The screen as the library's opener pushes it.
    LoadFromHttpViewController* open(const QUrl& url = {}, Folder* folder = nullptr)
    {
        // Folder and address are set before the push because a screen that was given an address
        // starts fetching it without any further input.
        auto* screen = new LoadFromHttpViewController;
        screen->setFolder(folder);
        screen->setM_url(url);
        stack.nav->pushViewController(screen, true);
        return watch(screen);
    }
    // Connects the screen's end signal to the shared counter and hands the same pointer back, so
    // it can wrap an expression. A screen made without it would leave waitForEnd() waiting for a
    // count that never rises.
    LoadFromHttpViewController* watch(LoadFromHttpViewController* screen)
    {
        EXPECT_NE(screen, nullptr);
        if (screen)
            QObject::connect(screen, &LoadFromHttpViewController::downloadEnded, [this] { ++ended; });
        return screen;
    }
    // Types the address and presses Return, then waits for the download to end.
    void download(LoadFromHttpViewController* screen, const QUrl& url)
    {
        screen->instructionsText()->setText(url.toString());
        // The keypress is passed as a callable, so the counter is read before the download can
        // begin.
        waitForEnd([&] { EXPECT_TRUE(screen->textFieldShouldReturn(*screen->instructionsText())); });
    }
    // The count is taken before start() runs, so a download that ends during start() is noticed as
    // well: with 0 before and 1 after, the wait returns at once. The signal also comes for failed
    // and cancelled downloads, so callers still have to check the outcome.
    void waitForEnd(const std::function<void()>& start)
    {
        const int before = ended;
        start();
        EXPECT_TRUE(waitUntil([&] { return ended > before; }));
    }

    // Starts the download of `url` on `screen`, and waits for the server's head to go out.
    void startPushed(LoadFromHttpViewController* screen, const PushServer& server, const QString& name)
    {
        screen->instructionsText()->setText(server.url(name).toString());
        EXPECT_TRUE(screen->textFieldShouldReturn(*screen->instructionsText()));
        // Waits until the server has written its head, which doesn't yet mean that the screen has
        // read it. Tests that depend on the head wait for body bytes afterwards.
        EXPECT_TRUE(waitUntil([&] { return server.answered(); }));
    }
    // Pushes `count` bytes and waits until the screen has them; false once its download ended.
    static bool pushAndWait(LoadFromHttpViewController* screen, PushServer& server, qint64 count, qint64& pushed)
    {
        // `pushed` is a running total kept by the caller, because the screen's count covers the
        // whole body: with steps of 512, the third call waits for 1536. The wait also ends when
        // the download stops, and the last check then turns that into false, so the push that
        // completes a body may return false too.
        if (!screen->isDownloading())
            return false;
        server.push(count);
        pushed += count;
        return waitUntil([&] { return !screen->isDownloading() || screen->m_downloaded() >= pushed; })
               && screen->isDownloading();
    }
    // Adds up the work files now in the temporary directory. The simulated small disk subtracts
    // this sum, so its free space shrinks as the download writes.
    static qint64 workFileBytes()
    {
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(foundation::temporaryDirectory()).entryInfoList({QStringLiteral("Download-*")}, QDir::Files))
            bytes += file.size();
        return bytes;
    }

    // Every position the busy alert's bar took until the download ended.
    QList<float> progressUntilEnd()
    {
        QList<float> progress;
        // The bar is sampled whenever the wait tests its condition, and a position is kept only if
        // it differs from the last one. A bar that never moves therefore leaves a single entry.
        EXPECT_TRUE(waitUntil([&] {
            for (ui::AlertView* alert : alertsOnScreen())
                if (auto* bar = alert->findChild<ui::ProgressView*>(); bar && (progress.isEmpty() || progress.last() != bar->progress()))
                    progress << bar->progress();
            // Compares with zero rather than an earlier count, so this helper fits only the first
            // download of a test.
            return ended > 0;
        }));
        return progress;
    }

    // Fetches the documents of all folders and sets no sort order, so a test with more than one
    // must not rely on their positions.
    QList<Attachment*> documents()
    {
        store::FetchRequest fetch(QStringLiteral("Attachment"));
        auto found = context->executeFetchRequestAs<Attachment>(fetch);
        EXPECT_TRUE(found.has_value());
        return found.value_or(QList<Attachment*>());
    }
    static QByteArray bytesOf(const Attachment& document)
    {
        return launchtest::readAll(MyStringsExp::getFilePathForAttachment(document));
    }
    // Files the library holds and work files left behind.
    static QStringList filesLeft()
    {
        // Lists names only. Tests compare it with a list taken before the download, so files that
        // were already there don't count as left behind.
        QStringList files = QDir(foundation::temporaryDirectory()).entryList({QStringLiteral("Download-*")}, QDir::Files);
        for (const QString& name : QDir(foundation::documentsDirectory()).entryList(QDir::Files))
            files << name;
        return files;
    }
    // Returns the folder, not the file, because that is what the file server is started on.
    // Repeated calls write into the same folder, so a test can add a second file for a server that
    // already runs.
    QString folderFile(const QString& name, const QByteArray& bytes)
    {
        const QString folder = QDir(testsupport::currentHome()).filePath(QStringLiteral("served"));
        QDir().mkpath(folder);
        launchtest::write(folder + QLatin1Char('/') + name, bytes);
        return folder;
    }

    std::unique_ptr<TessadriveAppDelegate> app;
    // Obtained from the app delegate and not to be used once TearDown has released it.
    store::ManagedObjectContext* context = nullptr;
    screentest::ScreenWindow stack;
    QObject observer;
    QList<store::ObjectID> previewed;
    // Counts ends over all watched screens of one test and is never reset, so a loop has to note
    // the value before each download.
    int ended = 0;
};

TEST_F(LoadFromHttpScreenTest, ALargeFileIsStoredByteForByteWithTheProgressMoving)
{
    const QByteArray bytes = bytesOfSize(50 * 1024 * 1024, 3);
    PythonFileServer server(folderFile(QStringLiteral("Big Report.PDF"), bytes));
    ASSERT_NE(server.port(), 0);
    LoadFromHttpViewController* screen = open();
    EXPECT_EQ(screen->lbTitle()->text(), QStringLiteral("Enter HTTP link"));
    EXPECT_TRUE(screen->instructionsText()->isFirstResponder());

    screen->instructionsText()->setText(QStringLiteral("http://127.0.0.1:%1/Big Report.PDF").arg(server.port()));
    screen->textFieldShouldReturn(*screen->instructionsText());
    EXPECT_EQ(toldOnScreen(), QStringLiteral("Downloading file Big Report.PDF\nPlease wait..."));
    // The body goes to disk as it arrives: the process never grows by anything near its size.
    const qint64 peakBefore = testsupport::peakResident();
    const QList<float> progress = progressUntilEnd();
    // The served bytes were built before the first reading, so they are already part of that peak.
    // Holding the 50 MB body in memory would add about twice the 25 MB on which the allowance is
    // based.
    EXPECT_LT(testsupport::peakResident() - peakBefore, testsupport::peakGrowthAllowance(bytes.size() / 2));

    const QList<Attachment*> stored = documents();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->name(), QStringLiteral("Big Report"));
    EXPECT_EQ(stored[0]->ext(), QStringLiteral("pdf"));
    EXPECT_EQ(stored[0]->folder(), nullptr);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two 50 MB arrays.
    EXPECT_TRUE(bytesOf(*stored[0]) == bytes);
    EXPECT_EQ(previewed, QList<store::ObjectID>{stored[0]->objectID()});
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    // The bar moved through the transfer, not only from empty to full.
    EXPECT_GE(std::count_if(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 1; }), 2)
        << progress.size();
    // The bar may pause but must never step back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// The busy alert names the size the server announced once its answer comes, beside the bar.
TEST_F(LoadFromHttpScreenTest, TheBusyAlertNamesTheAnnouncedSize)
{
    PushServer server(3000);
    LoadFromHttpViewController* screen = open();
    startPushed(screen, server, QStringLiteral("big.bin"));
    qint64 pushed = 0;
    // Once 1000 bytes are counted the screen must have read the head, so the announced length is
    // known. The other 2000 are held back to keep the busy alert up while its text is checked.
    ASSERT_TRUE(pushAndWait(screen, server, 1000, pushed));
    EXPECT_EQ(toldOnScreen(), QStringLiteral("Downloading file big.bin (3 KB)\nPlease wait..."));
    EXPECT_EQ(screen->m_fileSize(), 3000);
    waitForEnd([&] { server.push(2000); });
    const QList<Attachment*> stored = documents();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(bytesOf(*stored[0]), QByteArray(3000, 'p'));
}

// The time-out alone waits only for silence: a server that trickles, slower than 1 KB a second
// over a time-out, is stopped within that time-out, and leaves nothing. Faster is left alone.
TEST_F(LoadFromHttpScreenTest, ATransferSlowerThanTheFloorStopsAndLeavesNothing)
{
    // The row that stores a document has to stay last: the rows that stop expect an empty library
    // and an unchanged file list, both compared with the state before the loop.
    const struct {
        const char* what;
        qint64 bytesPerStep;
        std::chrono::seconds step;
        bool stops;
    } cases[] = {
        {"a byte every 5 seconds", 1, std::chrono::seconds(5), true},
        {"half a kilobyte a second", 512, std::chrono::seconds(1), true},
        {"two kilobytes a second", 2048, std::chrono::seconds(1), false},
    };
    const QStringList before = filesLeft();
    constexpr auto kGiveUp = std::chrono::seconds(90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 2048 bytes a step for 90 steps is 184320, so the fast row completes just as the loop's
        // limit is reached. At 512 a second only 46080 bytes could arrive by then, so the slow
        // rows can't end by completing.
        const qint64 length = 2048 * 90;
        PushServer server(length);
        // Time moves only when the loop advances it, so a minute of slow transfer takes hardly any
        // real time. The screen keeps a pointer to this clock, so it is popped and pending events
        // are run before the clock goes out of scope.
        foundation::ManualClock clock;
        LoadFromHttpViewController* screen = open();
        screen->setClock(&clock);
        const int endedBefore = ended;
        startPushed(screen, server, QStringLiteral("slow.bin"));
        qint64 pushed = 0;
        std::chrono::seconds elapsed{0};
        // The clock advances only after the screen has counted the pushed bytes, so each step has
        // a definite rate. A false result means the download has ended, and the elapsed time then
        // stays at the moment it stopped.
        while (elapsed < kGiveUp && pushAndWait(screen, server, c.bytesPerStep, pushed)) {
            clock.advance(c.step);
            elapsed += c.step;
        }
        ASSERT_TRUE(waitUntil([&] { return ended > endedBefore; })) << "still downloading after " << elapsed.count() << " s";
        if (c.stops) {
            // The limit is 60 seconds; the extra 15 leave room for steps of 5 seconds and for the
            // point at which the rate is measured.
            EXPECT_LT(elapsed, std::chrono::seconds(75));
            EXPECT_EQ(toldOnScreen(), QStringLiteral("Tessadrive\nError! The transfer was slower than 1 KB a second for 60 seconds. "));
            EXPECT_TRUE(documents().isEmpty());
            EXPECT_EQ(filesLeft(), before);
        } else {
            ASSERT_EQ(documents().size(), 1);
            EXPECT_EQ(bytesOf(*documents().first()), QByteArray(length, 'p'));
        }
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        // Returns to the root so that the next row opens its own screen with its own clock and
        // server.
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// A body the disk has no room for stops with a message and leaves nothing: one whose stated
// length is more than the disk holds at its answer, one without a length as it outgrows the
// room left (here a disk of 9 MB whose last 8 a download leaves free).
TEST_F(LoadFromHttpScreenTest, ABodyWithoutRoomOnTheDiskStopsAndLeavesNothing)
{
    // One byte more than the whole volume can't fit however much of it is free, so the first row
    // needs no simulated disk.
    const qint64 wholeDisk = QStorageInfo(foundation::homeDirectory()).bytesTotal();
    ASSERT_GT(wholeDisk, 0);
    const struct {
        const char* what;
        std::optional<qint64> length;
        bool smallDisk;
        QString told;
    } cases[] = {
        {"a length beyond the whole disk", wholeDisk + 1, false,
         "There is not enough room on the disk for the download of " + MyStringsExp::_stringForFileSize(quint64(wholeDisk + 1))},
        {"no length, and more than the room", std::nullopt, true, "There is not enough room on the disk for the download ("},
    };
    const QStringList before = filesLeft();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PushServer server(c.length);
        foundation::ManualClock clock; // the speed is not what this is about
        LoadFromHttpViewController* screen = open();
        screen->setClock(&clock);
        // Reports 9 MB less whatever the work files hold. With 8 MB to be left free, the download
        // may write about 1 MB, or four pushes of 256 KB, before it has to stop.
        if (c.smallDisk)
            screen->setFreeSpace([](const QString&) { return std::optional<qint64>(9 * 1024 * 1024 - workFileBytes()); });
        const int endedBefore = ended;
        startPushed(screen, server, QStringLiteral("huge.iso"));
        qint64 pushed = 0;
        // The condition does all the work. The 4 MB cap is well past the expected stop and keeps
        // the loop finite if the screen goes on accepting data.
        while (pushed < 4 * 1024 * 1024 && pushAndWait(screen, server, 256 * 1024, pushed)) {
        }
        // A body without a length ends with its connection, so if the screen hadn't stopped by
        // itself the wait below would still finish, and the message check would report the
        // failure.
        server.close();
        ASSERT_TRUE(waitUntil([&] { return ended > endedBefore; }));
        // Only the start is compared, because the second message goes on with a figure in brackets
        // that the table leaves out.
        EXPECT_TRUE(toldOnScreen().startsWith("Tessadrive\nError! " + c.told)) << toldOnScreen().toStdString();
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_EQ(filesLeft(), before);
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        stack.nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

// Without a total there is no fraction to show, so the bar stays at 0 while the document is still
// stored whole. The address also shows that the query becomes part of the extension.
TEST_F(LoadFromHttpScreenTest, AChunkedAnswerWithoutLengthCompletesWithTheBarAtRest)
{
    const QByteArray bytes = bytesOfSize(300 * 1024, 5);
    HttpTestServer server([&](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply;
        reply.body = bytes;
        reply.chunked = true;
        return reply;
    });
    LoadFromHttpViewController* screen = open();
    screen->instructionsText()->setText(server.url(QStringLiteral("/get.php?id=3")).toString());
    screen->textFieldShouldReturn(*screen->instructionsText());
    const QList<float> progress = progressUntilEnd();
    const QList<Attachment*> stored = documents();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->name(), QStringLiteral("get"));
    EXPECT_EQ(stored[0]->ext(), QStringLiteral("php?id=3"));
    EXPECT_TRUE(bytesOf(*stored[0]) == bytes);
    // Needed beside the next check, which would also pass on an empty list if the bar had never
    // been seen.
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](float p) { return p == 0; }));
}

// What the user is told, and that neither a document nor a file is left, when the download
// fails; the screen stays with the address for another try.
TEST_F(LoadFromHttpScreenTest, FailuresTellTheUserAndStoreNothing)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        HttpTestServer::Reply reply;
        if (request.target.startsWith("/missing")) {
            reply.status = 404;
            reply.body = "<html>Not Found</html>";
        } else if (request.target.startsWith("/broken")) {
            reply.status = 500;
            reply.body = "oops";
        } else {
            reply.silent = true;
        }
        return reply;
    });
    // Closes 99000 bytes short of its promise. The row for it checks only the fixed start of the
    // message, since the rest comes from the network layer.
    CutOffServer cutOff(100000, bytesOfSize(1000, 1));
    struct Case {
        QUrl url;
        QString told;
    };
    const Case cases[] = {
        {server.url(QStringLiteral("/missing.pdf")), QStringLiteral("Tessadrive\nError! The server answered with status 404. ")},
        {server.url(QStringLiteral("/broken.txt")), QStringLiteral("Tessadrive\nError! The server answered with status 500. ")},
        // The reason is the network layer's own words.
        {cutOff.url(QStringLiteral("part.zip")), QStringLiteral("Tessadrive\nError! ")},
        {server.url(QStringLiteral("/silent.txt")), QStringLiteral("Tessadrive\nError! The request timed out. ")},
    };
    const QStringList before = filesLeft();
    LoadFromHttpViewController* screen = open();
    // Short enough that the silent row ends quickly; it applies to the other rows too, whose
    // servers answer at once.
    screen->setTimeoutInterval(std::chrono::milliseconds(300));
    for (const Case& c : cases) {
        download(screen, c.url);
        EXPECT_TRUE(toldOnScreen().startsWith(c.told)) << toldOnScreen().toStdString();
        // Each alert is dismissed before the next row, or its text would still be on screen when
        // the next message is read.
        for (ui::AlertView* alert : alertsOnScreen()) {
            EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("OK"));
            alert->dismissWithClickedButtonIndex(0, false);
        }
        EXPECT_EQ(stack.nav->topViewController(), screen);
        EXPECT_EQ(screen->instructionsText()->text(), c.url.toString());
        EXPECT_FALSE(screen->isDownloading());
    }
    // Lets queued work run first, so that a late preview or a file stored after the error would be
    // caught by the checks below.
    testsupport::processEvents();
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(previewed.isEmpty());
    EXPECT_EQ(filesLeft(), before);
}

// The reply stalls before its 4096 bytes are through, so the transfer is still open when Cancel is
// pressed. Unlike a failure, which keeps the screen for another try, cancelling goes back to the
// root.
TEST_F(LoadFromHttpScreenTest, CancelOnTheBusyAlertStopsAndReturnsToTheRoot)
{
    HttpTestServer server([](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply;
        reply.body = bytesOfSize(4096, 2);
        reply.stallAfter = 100;
        return reply;
    });
    const QStringList before = filesLeft();
    LoadFromHttpViewController* screen = open();
    screen->instructionsText()->setText(server.url(QStringLiteral("/slow.bin")).toString());
    screen->textFieldShouldReturn(*screen->instructionsText());
    // Waits for the first bytes so that a running transfer is cancelled, not merely a request that
    // has had no answer.
    ASSERT_TRUE(waitUntil([&] { return screen->m_downloaded() > 0; }));
    const QList<ui::AlertView*> busy = alertsOnScreen();
    ASSERT_EQ(busy.size(), 1);
    EXPECT_EQ(busy[0]->buttonTitleAtIndex(0), QStringLiteral("Cancel"));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    ui::AlertButton* cancel = nullptr;
    // The button is found by its index and then tapped, which sends the cancel through touch
    // handling instead of calling the screen directly.
    for (auto* button : busy[0]->findChildren<ui::AlertButton*>())
        if (button->buttonIndex() == 0)
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    testsupport::tap(cancel);
    EXPECT_TRUE(waitUntil([&] { return stack.nav->topViewController() == stack.root; }));
    // Exactly one end is expected: cancelling must not be followed by a second report for the
    // broken-off transfer.
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(waitUntil([&] { return alertsOnScreen().isEmpty(); }));
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_EQ(filesLeft(), before);
}

// The library list and the browser hand over an address; it is fetched by itself, over plain
// http for the program's own scheme, into the root, and becomes the next default address.
TEST_F(LoadFromHttpScreenTest, AHandedOverOwnSchemeAddressIsFetchedOverHttpAndRemembered)
{
    const QByteArray bytes = bytesOfSize(2000, 9);
    HttpTestServer server([&](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply;
        reply.body = bytes;
        return reply;
    });
    const QString own = QStringLiteral("td://127.0.0.1:%1/notes/Plan.TXT").arg(server.port());
    const QString http = QStringLiteral("http://127.0.0.1:%1/notes/Plan.TXT").arg(server.port());
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::HttpAddressKey), QStringLiteral("http://"));
    LoadFromHttpViewController* screen = nullptr;
    // Opening the screen is itself the start of the download, so it has to happen inside
    // waitForEnd() for the earlier count to be taken in time.
    waitForEnd([&] { screen = open(QUrl(own)); });
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->instructionsText()->text(), http);
    // With an address supplied there is nothing to type, so the field doesn't take the focus as it
    // does on a manual opening.
    EXPECT_FALSE(screen->instructionsText()->isFirstResponder());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(server.requests()[0].target, QByteArray("/notes/Plan.TXT"));
    const QList<Attachment*> stored = documents();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->name(), QStringLiteral("Plan"));
    EXPECT_EQ(stored[0]->ext(), QStringLiteral("txt"));
    EXPECT_EQ(stored[0]->folder(), nullptr);
    EXPECT_TRUE(bytesOf(*stored[0]) == bytes);
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::HttpAddressKey), http);

    // The next manual opening offers that address; a too short one is ignored the same way.
    stack.nav->popToRootViewControllerAnimated(false);
    // An empty URL and a bare own scheme must behave alike: the remembered address is offered, the
    // field takes the focus and nothing is fetched.
    for (const QUrl& handed : {QUrl(), QUrl(QStringLiteral("td://"))}) {
        LoadFromHttpViewController* next = open(handed);
        EXPECT_EQ(next->instructionsText()->text(), http);
        EXPECT_TRUE(next->instructionsText()->isFirstResponder());
        // A fetch started by itself might only begin on a later turn of the event loop, so events
        // run before the screen is checked for being idle.
        testsupport::processEvents();
        EXPECT_FALSE(next->isDownloading());
        stack.nav->popToRootViewControllerAnimated(false);
    }
    // Still the single request from the first opening, which proves that neither later opening
    // contacted the server.
    EXPECT_EQ(server.requests().size(), 1);
}

// The hub's download row asks for the screen with the hub's folder (the hub's own test); the
// screen opened so stores there.
TEST_F(LoadFromHttpScreenTest, TheHubsDownloadRowStoresIntoTheHubsFolder)
{
    PythonFileServer server(folderFile(QStringLiteral("memo.txt"), "memo"));
    auto* work = context->insertNewObject<Folder>();
    work->setName(QStringLiteral("Work"));
    // The folder is saved before the screen receives it, so the download links its document to a
    // folder that is already in the store.
    ASSERT_TRUE(context->save());
    LoadFromHttpViewController* screen = open(QUrl(), work);
    testsupport::processEvents();
    // The toolbar's Download button starts it as Return does.
    EXPECT_EQ(screen->downloadButton()->title(), QStringLiteral("Download"));
    screen->instructionsText()->setText(server.url(QStringLiteral("memo.txt")).toString());
    waitForEnd([&] { screen->downloadButton()->trigger(); });
    const QList<Attachment*> stored = documents();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->folder(), work);
    // Checks the relation from the folder's side too, since the document's own link alone wouldn't
    // show that the folder lists it.
    EXPECT_TRUE(work->Attachments().contains(stored[0]));
    EXPECT_EQ(bytesOf(*stored[0]), QByteArray("memo"));
}

// Two downloads within one second both keep their own file.
TEST_F(LoadFromHttpScreenTest, DownloadsInOneSecondEachKeepTheirFile)
{
    PythonFileServer server(folderFile(QStringLiteral("a.txt"), "first"));
    // The returned folder is ignored because it is the one already being served; the call only
    // adds the second file.
    folderFile(QStringLiteral("b.txt"), "second");
    LoadFromHttpViewController* screen = open();
    download(screen, server.url(QStringLiteral("a.txt")));
    download(screen, server.url(QStringLiteral("b.txt")));
    const QList<Attachment*> stored = documents();
    ASSERT_EQ(stored.size(), 2);
    QStringList contents;
    for (const Attachment* document : stored)
        contents << QString::fromUtf8(bytesOf(*document));
    // The fetch sets no order, so the contents are sorted before they are compared.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"first", "second"}));
    // Even when both downloads fall within the same second, their creation times must differ.
    EXPECT_NE(stored[0]->created(), stored[1]->created());
}

} // namespace
