// Two exchange screens over loopback TCP, as two programs meet: what arrives, where, under what
// name and creation time, what the alerts say, and what a cut link leaves. Both screens share
// one store here, so the received documents are the ones that were not there before.
#include "app/TessadriveAlert.h"
#include "exchange/BluetoothViewController.h"
#include "exchange/ExchangeProtocol.h"
#include "support/StoreFixtures.h"
#include "platform/media/MediaLibrary.h"
#include "platform/peers/PeerSession.h"
#include "support/EventLoop.h"
#include "support/ScopedEnv.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

namespace {

using librarytest::alertsOnScreen;

// The array may start uninitialized because the loop writes each byte; bounded(256) gives 0 to
// 255. With random contents a block that is lost, doubled or swapped changes the result, which a
// repeated filler byte could hide.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A file that cannot be opened reads as empty, the same as a file of no bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder of the script is fixed when the test is built, so it is found from any working
// directory. Its first argument, "receive" or "send", picks the role it plays.
const QString kPeer = QStringLiteral(TD_EXCHANGE_TEST_DIR "/exchange_peer.py");

// One side of the exchange: its own window and navigation stack, the exchange screen on top.
struct Side {
    std::unique_ptr<ui::Window> window;
    // Plain pointers for reaching the controllers: Side does not delete them itself.
    ui::ViewController* root = nullptr;
    ui::NavigationController* nav = nullptr;
    // Turns null when the screen is destroyed, which can happen once the exchange has taken it off
    // the stack.
    QPointer<BluetoothViewController> screen;

    // Tells that the exchange is over, not that it went well: the screen also leaves after a
    // cancel, a cut link or a broken announcement. Tests therefore wait for this and then check
    // what arrived.
    bool isBackAtRoot() const { return nav->topViewController() == root; }
};

class BluetoothExchangeTest : public librarytest::ScreenStackTest {
protected:
    // Alerts go first, then the busy message, then the windows with their screens, and the events
    // are run before the base class tears down. The screens fetch the context through this
    // fixture, so they must be gone before the base class takes down what it holds.
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        sides.clear();
        testsupport::processEvents();
        ScreenStackTest::TearDown();
    }

    // Opens a window with an exchange screen on top of an empty root. The settings are applied
    // before the push, because the screen's mode and folder have to be known when it appears.
    Side& open(const std::function<void(BluetoothViewController&)>& configure)
    {
        Side& side = sides.emplace_back();
        side.window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        side.root = new ui::ViewController;
        side.nav = new ui::NavigationController(side.root);
        side.window->setRootViewController(side.nav);
        side.window->makeKeyAndVisible();
        // The screen asks for the context through a function, so it gets the fixture's current one
        // at each call.
        side.screen = new BluetoothViewController([this] { return context; });
        configure(*side.screen);
        side.nav->pushViewController(side.screen, true);
        testsupport::processEvents();
        // The picker is expected to exist once the screen has been pushed. join and the tests that
        // connect to a port reach for it right after this.
        EXPECT_NE(side.screen->picker(), nullptr);
        return side;
    }
    // A null folder stands for the root of the library, the same meaning it has in documentsIn.
    Side& receiver(Folder* into)
    {
        return open([into](BluetoothViewController& s) { s.setFolder(into); });
    }

    // Joins two screens as their pickers would, with a session each over loopback TCP.
    static void join(Side& sending, Side& receiving)
    {
        // The first of the pair carries the sender's announcement of how many files and bytes will
        // come.
        auto [a, b] = peers::PeerSession::connectedPair(sending.screen->picker()->outgoingBatch());
        ASSERT_TRUE(a && b);
        // The ids are read before the sessions are moved away, as a and b are empty afterwards.
        const QString idA = b->peerID(), idB = a->peerID();
        // The receiving screen gets its session first, so it is already listening when the sending
        // screen gets its own and begins.
        receiving.screen->peerPickerControllerDidConnectPeer(*receiving.screen->picker(), idA, std::move(b));
        sending.screen->peerPickerControllerDidConnectPeer(*sending.screen->picker(), idB, std::move(a));
    }

    // Makes a document in the root with the extension "bin". orderedBy sets its place in the batch
    // and checked whether it is sent at all. The context is not saved here: tests do that once
    // their documents are complete.
    Attachment* document(const QString& name, const QByteArray& bytes, qint64 orderedBy, bool checked = true)
    {
        Attachment* a = librarytest::makeDocument(*context, names(), name, "bin", nullptr, bytes);
        a->setChecked(checked);
        a->setOrderedBy(orderedBy);
        return a;
    }
    // Loaded at the first document and kept for the rest of the test, so later documents are named
    // against the same LibraryNames.
    LibraryNames& names()
    {
        if (!libraryNames)
            libraryNames = LibraryNames::load(*context).value();
        return *libraryNames;
    }
    // Returns what has come into a folder since the last rememberDocuments, oldest first. Received
    // documents are dated at least a second apart, so this order is also the order of arrival.
    // Each one must have a creation time, since the sort dereferences it.
    QList<Attachment*> documentsIn(Folder* folder)
    {
        QList<Attachment*> in;
        for (Attachment* a : librarytest::allDocuments(*context))
            if (a->folder() == folder && !known.contains(a))
                in.append(a);
        std::sort(in.begin(), in.end(), [](Attachment* x, Attachment* y) { return *x->created() < *y->created(); });
        return in;
    }
    // To be called after a test has made its own documents and before the exchange starts, or they
    // would count as received. It adds to the set, so a test with several rounds can call it
    // before each.
    void rememberDocuments()
    {
        for (Attachment* a : librarytest::allDocuments(*context))
            known.insert(a);
    }

    // No daemon for listing programs nearby: a bus where none listens.
    testsupport::ScopedEnv noBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + testsupport::currentHome() + "/no-bus"};
    // A deque, because open hands out references: adding a second side at the end leaves the
    // reference to the first one valid, which a vector would not promise.
    std::deque<Side> sides;
    std::optional<LibraryNames> libraryNames;
    // Needed because both sides write to one store, where a sent document and its received copy
    // would otherwise look alike.
    QSet<Attachment*> known;
};

// What one received document should be; name and extension are kept apart, as the library stores
// them.
struct Expected {
    QString name;
    QString ext;
    QByteArray bytes;
};

void expectArrived(const QList<Attachment*>& got, const QList<Expected>& expected)
{
    // Guards the indexing below. A fatal failure leaves just this function, so the calling test
    // goes on with its next line.
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(got[i]->name(), expected[i].name);
        EXPECT_EQ(got[i]->ext(), expected[i].ext);
        EXPECT_EQ(fileBytes(MyStringsExp::getFilePathForAttachment(*got[i])), expected[i].bytes);
        // The sender's check mark and position do not travel. A received document starts unchecked
        // and at 0, so it does not join the next batch by itself.
        EXPECT_FALSE(got[i]->checked());
        EXPECT_EQ(got[i]->orderedBy(), 0);
        if (i > 0)
            EXPECT_GE(got[i - 1]->created()->secsTo(*got[i]->created()), 1);
    }
}

} // namespace

// Every checked document, in any folder, in ascending orderedBy, through the two programs'
// pickers; received in the hub's folder, byte for byte, each a second after the one before.
TEST_F(BluetoothExchangeTest, CheckedDocumentsArriveWholeInTheChosenFolder)
{
    // The sizes sit around the 512-byte block: nothing at all, exactly one block, one block and a
    // single byte, and 1 MiB, which is 2048 full blocks.
    const QByteArray empty, exact = randomBytes(512), over = randomBytes(513), big = randomBytes(1024 * 1024);
    Folder* elsewhere = librarytest::makeFolder(*context, "Elsewhere");
    Attachment* third = document("over", over, 3);
    // Both ends of the relation are set, the folder's list and the document's folder.
    elsewhere->addAttachmentsObject(third);
    third->setFolder(elsewhere);
    // The documents are made in the order 3, 4, 2, 1, so sending them in the order of creation
    // would fail. The unchecked one has 0 and would come first if the mark were ignored.
    document("big", big, 4);
    document("exact", exact, 2);
    document("empty", empty, 1);
    document("not checked", "no", 0, false);
    Folder* inbox = librarytest::makeFolder(*context, "Inbox");
    ASSERT_TRUE(context->save());
    rememberDocuments();

    Side& receiving = receiver(inbox);
    Side& sending = open([](BluetoothViewController& s) { s.setIsSending(true); });
    receiving.screen->picker()->setAcceptsIncomingWithoutAsking(true);
    // A real connection to the port the other picker listens on, with the question to the
    // receiving user switched off above.
    sending.screen->picker()->connectToAddress("127.0.0.1", receiving.screen->picker()->listeningPort());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sending.isBackAtRoot() && receiving.isBackAtRoot(); }));

    expectArrived(documentsIn(inbox), {{"empty", "bin", empty}, {"exact", "bin", exact}, {"over", "bin", over},
                                       {"big", "bin", big}});
    // Everything went to the chosen folder and nothing strayed into the root. The temporary
    // folder, where files grow while they arrive, is empty again.
    EXPECT_TRUE(documentsIn(nullptr).isEmpty());
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty());
}

// A selection of a photo and a music item arrives in the root as the item's own files.
TEST_F(BluetoothExchangeTest, APhotoAndAMusicItemArriveAsTheirFiles)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    const QString music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
    // A failed assertion inside the helper would leave just the helper; the wrapper makes it end
    // this test too.
    ASSERT_NO_FATAL_FAILURE(librarytest::addRedPhotoAndTone(pictures, music));
    const QList<media::Asset> photos = librarytest::savedPhotos();
    const QList<media::MediaItem> items = media::MediaQuery().items();
    ASSERT_EQ(photos.size(), 1);
    ASSERT_EQ(items.size(), 1);
    // The sending screen is given a pointer to this selection, so it has to live until the
    // exchange is over.
    const AlbumSelection selection{photos.first(), items.first()};
    rememberDocuments();

    Side& receiving = receiver(nullptr);
    Side& sending = open([&](BluetoothViewController& s) {
        s.setIsSending(true);
        s.setArraySelectedPhotos(&selection);
    });
    join(sending, receiving);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sending.isBackAtRoot() && receiving.isBackAtRoot(); }));

    // The photo is named after its date and the music item after its title, not after the files
    // red.JPG and tone.mp3. The extension arrives in small letters, and the contents are those of
    // the files on disk.
    expectArrived(documentsIn(nullptr), {{MyStringsExp::dateAsStringFor(photos.first()), "jpg", fileBytes(pictures + "/red.JPG")},
                                         {"Tone", "mp3", fileBytes(music + "/tone.mp3")}});
}

// The sender's alert names the file among the batch; the receiver's only counts.
TEST_F(BluetoothExchangeTest, AlertsOfABatchOfThree)
{
    document("a", "1", 1);
    document("b", "2", 2);
    document("c", "3", 3);
    ASSERT_TRUE(context->save());
    rememberDocuments();

    // Each side's alert is read when the other side hears the announcement it went with.
    struct Watch : exchange::ReceiverObserver, exchange::SenderObserver {
        QStringList titles;
        // Takes the titles of all alerts on screen, so a second alert open at the same time would
        // show up as an extra entry.
        void note()
        {
            for (ui::AlertView* alert : alertsOnScreen())
                titles << alert->title();
        }
        void receiverDidAnnounce(const exchange::FileHeader&) override { note(); }
        // An empty result means success, so the receiver carries on to the next file.
        std::expected<void, exchange::ExchangeError> receiverDidReceiveFile(const exchange::FileHeader&, const QString&) override
        {
            return {};
        }
        void receiverDidFail(const exchange::ExchangeError&) override {}
        void senderDidFinish() override {}
        void senderDidFail(const exchange::ExchangeError&) override {}
    };
    // The end of a link without a screen: it passes each packet to whatever function the test
    // sets.
    struct Bare : peers::PeerDataHandler {
        std::function<void(const QByteArray&)> onData;
        void receiveDataFromPeer(const QByteArray& data, const QString&, peers::PeerSession&) override { onData(data); }
    };

    {
        // First half: a real screen sends, and a bare receiver at the other end reads the screen's
        // alert at each announcement.
        Side& sending = open([](BluetoothViewController& s) { s.setIsSending(true); });
        auto [ours, theirs] = peers::PeerSession::connectedPair();
        Watch watch;
        // Three files and three bytes in all, since "1", "2" and "3" are one byte each. The
        // receiver's own packets go back over the link.
        exchange::ExchangeReceiver receiver([&](const QByteArray& m) { (void)theirs->sendDataToAllPeers(m); },
                                            foundation::temporaryDirectory(), {3, 3}, watch);
        Bare bare;
        bare.onData = [&](const QByteArray& m) { receiver.packetReceived(m); };
        // The handler is attached before the screen gets its session, so the first header has
        // somewhere to go.
        theirs->setDataReceiveHandler(&bare);
        // Read before the session is moved into the call, as the order in which arguments are
        // evaluated is not fixed.
        const QString peerID = ours->peerID();
        sending.screen->peerPickerControllerDidConnectPeer(*sending.screen->picker(), peerID, std::move(ours));
        ASSERT_TRUE(testsupport::waitUntil([&] { return sending.isBackAtRoot(); }));
        // Exactly three titles: one alert at each announcement, with the file's number counted
        // from one.
        EXPECT_EQ(watch.titles, QStringList({"Uploading file 1 of 3 a.bin", "Uploading file 2 of 3 b.bin",
                                             "Uploading file 3 of 3 c.bin"}));
        EXPECT_TRUE(alertsOnScreen().isEmpty());
    }
    {
        // Second half, the other way round: a real screen receives from a bare sender that is fed
        // from memory.
        Side& receiving = receiver(nullptr);
        auto [theirs, ours] = peers::PeerSession::connectedPair(peers::PeerBatch{3, 3});
        Watch watch;
        int next = 0;
        exchange::ExchangeSender sender(
            [&](const QByteArray& m) { (void)theirs->sendDataToAllPeers(m); },
            [&]() -> std::expected<std::optional<exchange::OutgoingFile>, exchange::ExchangeError> {
                // An empty optional tells the sender that the batch is complete.
                if (next == 3)
                    return std::nullopt;
                auto buffer = std::make_unique<QBuffer>();
                buffer->setData(QByteArray(1, char('x' + next)));
                buffer->open(QIODevice::ReadOnly);
                // The contents were taken before next is raised, and the name after it: the first
                // file is "f1.txt" holding "x", the second "f2.txt" holding "y". The buffer is
                // already open when it is handed over.
                return exchange::OutgoingFile{QString("f%1.txt").arg(++next), 1, std::move(buffer)};
            },
            3, watch);
        Bare bare;
        // Any packet from the screen is taken as its acknowledgement. The alert is read before it
        // is passed on, because that lets the sender move ahead, and the next announcement would
        // change the title.
        bare.onData = [&](const QByteArray&) {
            watch.note();
            sender.acknowledgementReceived();
            // The sender's end closes the link after the last acknowledgement, and the screen then
            // goes back to its root.
            if (sender.isDone())
                theirs->disconnectFromAllPeers();
        };
        theirs->setDataReceiveHandler(&bare);
        const QString peerID = ours->peerID();
        receiving.screen->peerPickerControllerDidConnectPeer(*receiving.screen->picker(), peerID, std::move(ours));
        // Started after the screen has taken its session, so the first announcement meets a
        // receiver.
        sender.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return receiving.isBackAtRoot(); }));
        // One file can bring several acknowledgements under the same title. Dropping the repeats
        // keeps the first of each, in order.
        watch.titles.removeDuplicates();
        EXPECT_EQ(watch.titles, QStringList({"Downloading file 1 of 3", "Downloading file 2 of 3", "Downloading file 3 of 3"}));
    }
}

// Cancel on the sender mid-file ends the link: the receiver keeps the file completed before
// it and nothing of the cut one, and both return to their root screens.
TEST_F(BluetoothExchangeTest, CutMidFileLeavesNoDocument)
{
    document("whole", "done", 1);
    // 200 blocks, or 102400 bytes, leave plenty to send after the point at which the test cancels.
    document("cut", randomBytes(200 * 512), 2);
    ASSERT_TRUE(context->save());
    rememberDocuments();

    Side& receiving = receiver(nullptr);
    Side& sending = open([](BluetoothViewController& s) { s.setIsSending(true); });
    join(sending, receiving);
    // Waits until 5120 bytes of a file have arrived. The first document has four bytes and cannot
    // reach that, so the cut falls in the second. With no file there yet, value(0) gives an empty
    // entry of size 0 and the wait goes on.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(foundation::temporaryDirectory()).entryInfoList(QDir::Files).value(0).size() >= 10 * 512; }));
    ASSERT_FALSE(alertsOnScreen().isEmpty());
    sending.screen->alertViewClickedButtonAtIndex(*alertsOnScreen().first(), 0); // Cancel
    ASSERT_TRUE(testsupport::waitUntil([&] { return sending.isBackAtRoot() && receiving.isBackAtRoot(); }));

    expectArrived(documentsIn(nullptr), {{"whole", "bin", "done"}});
    // The part that had arrived is deleted and not left in the temporary folder.
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty());
}

// Another implementation of the link, in Python with plistlib: it reads the header we send,
// and sends one we take, under a name that tries to leave the library.
TEST_F(BluetoothExchangeTest, APythonPeerReadsOurHeaderAndSendsOneWeTake)
{
    // 1500 bytes make two full blocks of 512 and a last one of 476.
    const QByteArray bytes = randomBytes(1500);
    // The dot inside the name must survive: the header carries "Report.final.bin", the name
    // followed by the real extension.
    document("Report.final", bytes, 1);
    ASSERT_TRUE(context->save());
    rememberDocuments();

    QTemporaryDir out;
    QProcess python;
    python.start("python3", {kPeer, "receive", out.path()});
    // The script prints its port once it listens, so the first line of output also says that it is
    // ready to be connected to.
    ASSERT_TRUE(python.waitForReadyRead(30'000)) << python.readAllStandardError().toStdString();
    const quint16 port = python.readLine().trimmed().toUShort();
    Side& sending = open([](BluetoothViewController& s) { s.setIsSending(true); });
    sending.screen->picker()->connectToAddress("127.0.0.1", port);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sending.isBackAtRoot(); }));
    // The script's files are read after it has ended, when they are complete.
    ASSERT_TRUE(python.waitForFinished(30'000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray headers = QJsonDocument::fromJson(fileBytes(out.filePath("headers.json"))).array();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0].toObject(), QJsonObject({{"name", "Report.final.bin"}, {"fileNo", 1}, {"total", 1}, {"size", 1500}}));
    // The announcement made before the exchange matches what was then sent: one file of 1500
    // bytes.
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(out.filePath("batch.json"))).object(), QJsonObject({{"files", 1}, {"bytes", 1500}}));
    EXPECT_EQ(fileBytes(out.filePath("file-1")), bytes);

    // The seconds a new text document would take are in use: what arrives goes past them.
    QList<Attachment*> occupying;
    // Cut to whole seconds, so that the five documents below sit at exactly now to now + 4.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    for (int k = 0; k < 5; ++k) {
        auto* kept = context->insertNewObject<Attachment>();
        kept->setName(QString("kept %1").arg(k));
        kept->setExt("txt");
        kept->setCreated(now.addSecs(k));
        // A file is written at each document's path, so an arrival that reused one of these
        // seconds would overwrite it; the last loop of the test checks that none did.
        QFile file(MyStringsExp::getFilePathForAttachment(*kept));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
        occupying << kept;
    }
    ASSERT_TRUE(context->save());
    // The five are marked as known, or they would be counted among what the script sends.
    rememberDocuments();

    QFile sent(out.filePath("payload"));
    ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
    sent.write(bytes);
    sent.close();
    Side& receiving = receiver(nullptr);
    QProcess peer;
    // The folders in "../../x.TXT" must be dropped and its extension put in small letters, which
    // leaves "x" and "txt".
    peer.start("python3", {kPeer, "send", QString::number(receiving.screen->picker()->listeningPort()), "../../x.TXT",
                           sent.fileName()});
    // The receiving user hears what is coming before anything comes.
    ASSERT_TRUE(testsupport::waitUntil([] { return alertsOnScreen().size() == 1; }));
    // The size is counted in thousands: 1500 bytes read as 1.5 kB.
    EXPECT_EQ(alertsOnScreen().first()->title(), "Python peer wants to send 1 file (1.5 kB)");
    librarytest::answerAlert("Accept");
    ASSERT_TRUE(testsupport::waitUntil([&] { return receiving.isBackAtRoot(); }));
    ASSERT_TRUE(peer.waitForFinished(30'000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

    expectArrived(documentsIn(nullptr), {{"x", "txt", bytes}});
    const QList<Attachment*> got = documentsIn(nullptr);
    ASSERT_EQ(got.size(), 1);
    // The name could be right and the place still wrong, so the folder of the stored file is
    // compared with the documents folder itself.
    EXPECT_EQ(QFileInfo(MyStringsExp::getFilePathForAttachment(*got.first())).absolutePath(),
              QFileInfo(foundation::documentsDirectory()).absoluteFilePath());
    for (Attachment* kept : occupying)
        EXPECT_EQ(fileBytes(MyStringsExp::getFilePathForAttachment(*kept)), "keep") << kept->name().toStdString();
}

// A peer that breaks the word it gave before the exchange: the receiver says so and ends the
// link; the file that was arriving leaves nothing, the file completed before it stays. A peer's
// numbering never dates a document: the receiver counts for itself.
TEST_F(BluetoothExchangeTest, APeerIsHeldToWhatItAnnounced)
{
    const QByteArray bytes = randomBytes(1500);
    QTemporaryDir out;
    QFile sent(out.filePath("payload"));
    ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
    sent.write(bytes);
    sent.close();
    // The script is told how to misbehave by the first column. In "overrun" the header promises
    // 1499 bytes and 1500 come. In "more-bytes" the file "first" holds 2 and x.bin 1500, which
    // makes 1502 against 1501 announced. In "more-files" a second file follows although one was
    // announced. "numbered" ends well and has no message.
    const struct {
        const char* how;
        const char* told; // empty: nothing to tell
        QList<Expected> arrived;
    } cases[] = {
        {"big-packet", "a packet of 600 bytes", {{"first", "txt", "ok"}}},
        {"overrun", "more of x.bin than the 1499 bytes", {{"first", "txt", "ok"}}},
        {"more-files", "more files than the 1 it announced", {{"first", "txt", "ok"}}},
        {"more-bytes", "more bytes than the 1501 it announced", {{"first", "txt", "ok"}}},
        {"numbered", "", {{"x", "bin", bytes}}},
    };
    qsizetype arrivedSoFar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Called for each case, so that the arrivals of the cases before it are not counted again.
        rememberDocuments();
        Side& receiving = receiver(nullptr);
        receiving.screen->picker()->setAcceptsIncomingWithoutAsking(true);
        QProcess peer;
        peer.start("python3", {kPeer, "send", QString::number(receiving.screen->picker()->listeningPort()), "x.bin",
                               sent.fileName(), c.how});
        // The screen returns to its root in the broken cases as well as in the good one, so one
        // wait serves all five.
        ASSERT_TRUE(testsupport::waitUntil([&] { return receiving.isBackAtRoot(); }));
        ASSERT_TRUE(peer.waitForFinished(30'000));
        EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

        const QList<Attachment*> got = documentsIn(nullptr);
        expectArrived(got, c.arrived);
        // Documents that arrive within one second take the seconds after it, one each: the
        // cases before this one may have taken some already.
        arrivedSoFar += got.size();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (Attachment* document : got)
            EXPECT_LE(document->created()->toSecsSinceEpoch(), now + arrivedSoFar) << "dated ahead";
        QStringList told;
        for (ui::AlertView* alert : alertsOnScreen()) {
            // The message is read before the alert is dismissed, and dismissing it keeps it out of
            // the next case.
            told << alert->message();
            alert->dismissWithClickedButtonIndex(0, false);
        }
        // An empty text is contained in any string, so this proves nothing for "numbered"; the
        // check below covers that case by asking for no alert at all.
        EXPECT_EQ(told.join('|').contains(c.told), true) << told.join('|').toStdString();
        if (!*c.told)
            EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
        EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty());
        testsupport::processEvents();
    }
}

// A document whose file has gone cannot deliver what a header would announce: the sender says
// which one and ends the link; what came before it stays on the other side.
TEST_F(BluetoothExchangeTest, AMissingFileEndsTheExchangeWithAMessage)
{
    document("first", "1", 1);
    Attachment* gone = document("gone", "2", 2);
    ASSERT_TRUE(context->save());
    // The document stays in the saved store while its file is gone, so it is still picked for the
    // batch and the failure comes to light in the middle of the exchange.
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));
    rememberDocuments();

    Side& receiving = receiver(nullptr);
    Side& sending = open([](BluetoothViewController& s) { s.setIsSending(true); });
    join(sending, receiving);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sending.isBackAtRoot() && receiving.isBackAtRoot(); }));

    // The file before the missing one was complete and is kept.
    expectArrived(documentsIn(nullptr), {{"first", "bin", "1"}});
    // The alerts of both screens are gathered into one text, so the check does not depend on how
    // many there are or which comes first.
    QStringList messages;
    for (ui::AlertView* alert : alertsOnScreen())
        messages << alert->message();
    EXPECT_TRUE(messages.join('|').contains("gone.bin")) << messages.join('|').toStdString();
}
