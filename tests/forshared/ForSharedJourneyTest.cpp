// The 4shared browser against the fake service (tests/support/fake_4shared.py), as a user drives
// it: a refused sign-in and the next listing signing in again, a folder entered and left by
// "..", a rename and new folders the service refuses, two checked files moved in one request, a
// delete queue of three with one listing after it, and a folder deleted by a swipe; then the
// transfers: uploads through the six preparing steps and the form post (and every refusal),
// downloads, a song played, a document previewed, a PDF printed and the rows' pictures.
#include "forshared/ForSharedBackend.h"
#include "forshared/ForSharedListViewController.h"

#include "core/Entities.h"
#include "platform/clients/ForSharedSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/TableView.h"
#include "remote/DropBoxTableViewCell.h"
#include "support/FakeForShared.h"
#include "support/FakeRemoteBackend.h"
#include "support/PdfChecks.h"
#include "support/PrintedPdfs.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/TestHome.h"

#include <QPrinter>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

using testsupport::FakeForShared;

namespace {

// The table's section of folder rows, ".." among them; the files are in section 1.
constexpr int kFolders = 0;

// Each test starts from the same tree on the fake: Docs, Archive, a.txt and b.txt at the top, and
// in Docs the folder Inner with three files. Tests drive the screen, then compare the requests the
// fake logged and the alerts left on screen.
class ForSharedJourneyTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        // The base comes first, for the context and the navigation stack used below are its own.
        ScreenStackTest::SetUp();
        fake = std::make_unique<FakeForShared>();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the service.
        ASSERT_TRUE(fake->isRunning());
        clients::ForSharedSettings::setApiAddress(fake->address());
        clients::ForSharedSettings::setServiceNamespace(FakeForShared::kNamespace);
        root = fake->rootId();
        docs = fake->addFolder(root, "Docs");
        archive = fake->addFolder(root, "Archive");
        inner = fake->addFolder(docs, "Inner");
        // Ids are kept in the order of creation: docFiles[0] is one.txt, and below topFiles[0] is
        // a.txt and topFiles[1] b.txt.
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            docFiles << fake->addFile(docs, {QString::fromLatin1(name), 10});
        for (const char* name : {"a.txt", "b.txt"})
            topFiles << fake->addFile(root, {QString::fromLatin1(name), 20});

        account = context->insertNewObject<Accounts>();
        account->setServiceName("4Shared");
        account->setLogin(FakeForShared::kLogin);
        account->setPassword(FakeForShared::kPassword);
        ASSERT_TRUE(context->save());
    }
    void TearDown() override
    {
        // Alerts a test left open are closed before the base takes the screens down, so none
        // reaches the next test.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    // Pushes the browser and waits for its first listing, whether that succeeds or is refused. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    ForSharedListViewController* open()
    {
        auto* screen = new ForSharedListViewController([this] { return context; }, &makeForSharedBackend);
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(idle(screen));
        return screen;
    }
    static bool idle(ForSharedListViewController* screen)
    {
        // The model is tested for null first, so a screen that has none yet counts as busy.
        return testsupport::waitUntil([&] { return screen->model() && screen->model()->isIdle(); });
    }
    // The methods the service was sent since the last call, each with its arguments after the
    // password ("getItems 1000").
    QStringList sent()
    {
        // Drops the first two parameters, login and password, then adds the file ids and the
        // folder ids: moving files 7 and 8 into folder 3 reads "pasteFilesDirs 3 false file:7
        // file:8". A request the fake found a problem in fails the test here. The log is cleared
        // at the end, so calling this and ignoring the result sets a new starting point.
        QStringList out;
        for (const FakeForShared::Request& request : fake->requests()) {
            EXPECT_TRUE(request.problem.isEmpty()) << request.problem.toStdString();
            QStringList words{request.method};
            words << request.params.mid(2);
            for (qint64 id : request.fileIds)
                words << QStringLiteral("file:%1").arg(id);
            for (qint64 id : request.dirIds)
                words << QStringLiteral("dir:%1").arg(id);
            out << words.join(' ');
        }
        fake->clearLog();
        return out;
    }
    // Reads each message before closing its alert, then lets the events of the closing run, so a
    // second call sees only newer alerts.
    static QStringList takeAlerts()
    {
        QStringList out;
        for (ui::AlertView* alert : librarytest::alertsOnScreen()) {
            out << alert->message();
            alert->dismissWithClickedButtonIndex(0, false);
        }
        testsupport::processEvents();
        return out;
    }
    // The Folders row of that name; -1 when none shows it.
    static int folderRow(ForSharedListViewController* screen, const QString& href)
    {
        // The index in the model's list is the row in the table, so ".." counts as a row wherever
        // it is listed.
        const QList<remote::Entry>& rows = screen->model()->dirEntries();
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].href == href)
                return row;
        return -1;
    }
    // Enters a folder the way a tap does. Its ASSERTs only leave this helper, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void select(ForSharedListViewController* screen, const QString& href)
    {
        const int row = folderRow(screen, href);
        ASSERT_GE(row, 0) << href.toStdString();
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kFolders, row});
        ASSERT_TRUE(idle(screen));
    }
    // Toggles the files in the order of the rows, not of `names`. A file checked already would be
    // unchecked, and a name without a row is passed over silently.
    void check(ForSharedListViewController* screen, const QStringList& names)
    {
        for (const remote::Entry& entry : screen->model()->listEntries())
            if (names.contains(entry.href))
                screen->model()->toggleCheck(entry);
    }
    static QString id(qint64 value) { return QString::number(value); }

    // Lives until the fixture is destroyed, so the service is still there while TearDown closes
    // the screens.
    std::unique_ptr<FakeForShared> fake;
    Accounts* account = nullptr;
    qint64 root = 0, docs = 0, archive = 0, inner = 0;
    QList<qint64> docFiles, topFiles;
};

} // namespace

TEST_F(ForSharedJourneyTest, SignInRefusedThenListedEnteredAndLeftByTheUpRow)
{
    // A fault meets one call only: the next login, further down, succeeds without anything being
    // reset.
    fake->fault("login", "refuse", "Invalid login or password");
    ForSharedListViewController* screen = open();
    EXPECT_EQ(sent(), QStringList{"login"});
    EXPECT_EQ(takeAlerts(), QStringList{"Login error: Invalid login or password"});
    EXPECT_TRUE(screen->model()->dirEntries().isEmpty());

    // The refusal left no session and no root id, so this listing goes through all three calls.
    screen->listAction();
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(sent(), (QStringList{"login", "getRoot", "getItems " + id(root)}));
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Archive/", "Docs/"})) << "no \"..\" at the top";
    EXPECT_EQ(testsupport::hrefs(screen->model()->listEntries()), (QStringList{"a.txt", "b.txt"}));

    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    EXPECT_EQ(sent(), QStringList{"getItems " + id(docs)}) << "signed in: one request";
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"..", "Inner/"}));
    EXPECT_EQ(screen->urlText()->text(), "/Docs/");

    ASSERT_NO_FATAL_FAILURE(select(screen, ".."));
    // Going up asks the service about the folder above before listing it, one request more than
    // going down.
    EXPECT_EQ(sent(), (QStringList{"getDirInfo " + id(root), "getItems " + id(root)}));
    EXPECT_EQ(screen->model()->listedAddress(), "/");

    // A folder the service no longer describes: the rows stay the top's.
    fake->fault("getItems", "not_xml");
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    EXPECT_EQ(takeAlerts(), QStringList{"Soap response parsing error"});
    // The address changes only with a listing that was read, so the screen never names a folder
    // whose rows it does not show.
    EXPECT_EQ(screen->model()->listedAddress(), "/");
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), (QStringList{"Archive/", "Docs/"}));
}

TEST_F(ForSharedJourneyTest, RefusalsAMoveOfTwoADeleteQueueAndASwipedFolder)
{
    ForSharedListViewController* screen = open();
    sent();
    ASSERT_EQ(testsupport::hrefs(screen->model()->listEntries()), (QStringList{"a.txt", "b.txt"}));
    // A copy, taken before the rename: its id stays good for both attempts although the name on
    // the service changes.
    const remote::Entry a = screen->model()->listEntries().first();

    // A rename the service refuses with 0, then one it takes.
    fake->fault("renameFile", "refuse", "0");
    screen->updateDocument(a, "renamed.txt");
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(takeAlerts(), QStringList{"Login error: 0"});
    // A refused change is not followed by a listing; the accepted one below is.
    EXPECT_EQ(sent(), QStringList{"renameFile " + id(topFiles[0]) + " renamed.txt"});
    screen->updateDocument(a, "renamed.txt");
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(sent(), (QStringList{"renameFile " + id(topFiles[0]) + " renamed.txt", "getItems " + id(root)}));
    EXPECT_EQ(fake->node(topFiles[0])->name, "renamed.txt");

    // New folders refused with 1 and with 2.
    for (const char* refusal : {"1", "2"}) {
        // Set again in each round, since the fault is spent by the one call it meets.
        fake->fault("createNewFolder", "refuse", refusal);
        screen->createNewFolder("New");
        ASSERT_TRUE(idle(screen));
        EXPECT_EQ(takeAlerts(), QStringList{QStringLiteral("Login error: ") + refusal});
        EXPECT_EQ(sent(), QStringList{"createNewFolder " + id(root) + " New"});
    }

    // Two checked files into Archive, in one request.
    check(screen, {"renamed.txt", "b.txt"});
    // The target is given as a path and reaches the service as the folder's id, with no lookup
    // request in between.
    screen->moveToFolder("/Archive/");
    ASSERT_TRUE(idle(screen));
    EXPECT_TRUE(takeAlerts().isEmpty());
    // In the order they were checked: the rows' order by name.
    EXPECT_EQ(sent(), (QStringList{"pasteFilesDirs " + id(archive) + " false file:" + id(topFiles[1]) + " file:" +
                                       id(topFiles[0]),
                                   "getItems " + id(root)}));
    // Checked on the service's side too: the file really has a new parent, and is not merely gone
    // from the rows.
    EXPECT_EQ(fake->node(topFiles[1])->parent, archive);
    EXPECT_TRUE(screen->model()->listEntries().isEmpty());

    // Three checked files deleted one by one, then one listing.
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    // Throws away the listing of Docs, so the log starts with the first delete.
    sent();
    screen->model()->checkAllFiles();
    screen->webDavDeleteSelected();
    ASSERT_TRUE(idle(screen));
    QStringList deletes;
    for (qint64 file : docFiles)
        deletes << "deleteFile " + id(file);
    const QStringList queue = sent();
    EXPECT_EQ(queue.mid(0, 3).size(), 3);
    // Compared as sets, so the deletes may come in whatever order the queue takes them; the
    // listing must still come after all three.
    EXPECT_EQ(QSet<QString>(queue.cbegin(), queue.cbegin() + 3), QSet<QString>(deletes.cbegin(), deletes.cend()));
    EXPECT_EQ(queue.mid(3), QStringList{"getItems " + id(docs)});
    EXPECT_TRUE(screen->model()->listEntries().isEmpty());

    // A swipe on a folder row deletes the folder.
    const int innerRow = folderRow(screen, "Inner/");
    ASSERT_GE(innerRow, 0);
    // The row is looked up because ".." takes the first one: Inner/ is row 1 here, not 0.
    screen->tableViewCommitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete,
                                        {kFolders, innerRow});
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(sent(), (QStringList{"deleteFolder " + id(inner), "getItems " + id(docs)}));
    // The way up is not a folder of the service and stays when the last real one is gone.
    EXPECT_EQ(testsupport::hrefs(screen->model()->dirEntries()), QStringList{".."});
    EXPECT_FALSE(fake->node(inner));
}

namespace {

// The transfers of the browser against the fake: uploads through the six preparing steps and
// the form post, downloads through the file's direct address, previews and prints.
class ForSharedTransfersTest : public ForSharedJourneyTest {
protected:
    // A checked library document of these bytes (in `folder`, nullptr: the top), in order.
    Attachment* checkedDocument(const QString& name, const QString& ext, const QByteArray& bytes,
                                Folder* folder = nullptr)
    {
        // The running number becomes the document's custom order, so documents made later go up
        // later whatever their name or library folder.
        Attachment* document = librarytest::makeDocument(*context, libraryNames, name, ext, folder, bytes);
        document->setChecked(true);
        document->setOrderedBy(order++);
        EXPECT_TRUE(context->save());
        return document;
    }
    // A file of the fake with bytes of its own; its id.
    qint64 servedFile(qint64 parent, const QString& name, const QByteArray& bytes)
    {
        // Declares the size of the real bytes and has the fake serve them from a file named after
        // the id, so equal names cannot collide. Callers add the id to `served` themselves, or
        // newFiles() would count it as an upload.
        const qint64 file = fake->addFile(parent, {name, bytes.size()});
        const QString path = testsupport::currentHome() + "/served-" + QString::number(file);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closed before the fake is told the path, so the bytes are no longer in this object's
        // buffer when it reads them.
        out.close();
        fake->setContent(file, path);
        return file;
    }
    // The files of the fake's tree that are not the fixture's own.
    QStringList newFiles()
    {
        // Told apart by id, not by name. A file at the top reads "first.txt in top"; elsewhere the
        // parent's id takes the place of "top".
        QStringList out;
        for (const FakeForShared::Node& node : fake->tree())
            if (!node.folder && !docFiles.contains(node.id) && !topFiles.contains(node.id) && !served.contains(node.id))
                out << QStringLiteral("%1 in %2").arg(node.name, node.parent == root ? "top" : id(node.parent));
        return out;
    }
    // The bytes the form post brought for the file of that name, wherever it lies.
    QByteArray uploaded(const QString& name)
    {
        // Takes the first node of that name. Without one the result is a text naming the missing
        // file, so the failed comparison explains itself.
        for (const FakeForShared::Node& node : fake->tree())
            if (node.name == name)
                return remotetest::readAll(fake->upload(node.id).path);
        return "<no " + name.toUtf8() + " on the service>";
    }
    // The model is done and one plain message is up: no busy alert ("Please wait...") is left.
    static bool messageShown()
    {
        // No alert at all is false as well. Tests wait for this together with an idle model,
        // because takeAlerts() reads only what is on screen at that moment.
        const QList<ui::AlertView*> shown = librarytest::alertsOnScreen();
        return !shown.isEmpty() && std::none_of(shown.cbegin(), shown.cend(), [](ui::AlertView* alert) {
            return alert->message() == QLatin1String("Please wait...");
        });
    }
    qint64 nodeNamed(const QString& name)
    {
        // The -1 for no such file lets the cancel test wait for a started file to disappear.
        for (const FakeForShared::Node& node : fake->tree())
            if (node.name == name)
                return node.id;
        return -1;
    }

    // The methods sent since the last call, leaving out what the rows' pictures asked for.
    QStringList transfers()
    {
        // Rows of pictures fetch their previews when they are shown, at moments a test does not
        // control; leaving those out keeps the expected lists exact.
        QStringList out;
        for (const FakeForShared::Request& request : fake->requests())
            if (request.method != "getPreviewLink" && !request.path.startsWith("/p/"))
                out << request.method;
        fake->clearLog();
        return out;
    }

    LibraryNames libraryNames = LibraryNames::fromRecords({}, {});
    // Never reset within a test, so a second batch of documents sorts after the first.
    int order = 0;
    // Files a test put on the service for itself, which newFiles() leaves out.
    QList<qint64> served;
};

// The calls that come before the post of each document, in the order they must be sent. With the
// post that makes seven requests for a file that stays at the top, and eight when a move follows.
const QStringList kSixSteps{"getFreeSpace",         "getMaxFileSize",      "uploadStartFile",
                            "createUploadSessionKey", "getNewFileDataCenter", "getUploadFormUrl"};

// The methods of `sent` without their arguments.
QStringList methodsOf(const QStringList& sent)
{
    // Keeps the text before the first space: "getItems 1000" becomes "getItems".
    QStringList out;
    for (const QString& line : sent)
        out << line.section(' ', 0, 0);
    return out;
}

} // namespace

TEST_F(ForSharedTransfersTest, DocumentsGoUpInTheirOrderIntoTheTopAndIntoAFolder)
{
    checkedDocument("first", "txt", "the first document");
    ForSharedListViewController* screen = open();
    sent();
    QSignalSpy started(screen->model(), &remote::RemoteBrowserModel::queueItemStarted);
    // Made after the screen's first listing, so the count starts at 0 and the first listing seen
    // is the one after the upload.
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    ASSERT_TRUE(screen->uploadHere());
    ASSERT_TRUE(remotetest::relisted(screen, 0, listings));
    EXPECT_TRUE(takeAlerts().isEmpty());
    // Into the top: no move after the post, and the top listed again.
    EXPECT_EQ(methodsOf(sent()), (kSixSteps + QStringList{"form", "getItems"}));
    EXPECT_EQ(uploaded("first.txt"), "the first document");
    EXPECT_EQ(newFiles(), QStringList{"first.txt in top"});
    EXPECT_TRUE(screen->model()->listEntries().contains(remotetest::fileRow(screen, "first.txt")));

    // Three documents of two library folders into "Docs": each moved there after its post.
    for (Attachment* document : librarytest::allDocuments(*context))
        document->setChecked(false);
    // The first document was unchecked above, or it would go up again as one of the queue.
    Folder* letters = librarytest::makeFolder(*context, "Letters");
    // These get the orders 1, 2 and 3. Sorted by name they would go a, b, c, and by folder b and c
    // would be neighbours, so only the custom order gives b, a, c.
    checkedDocument("b", "txt", "bytes of b", letters);
    checkedDocument("a", "pdf", "bytes of a");
    checkedDocument("c", "TXT", "bytes of c", letters);
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    sent();
    started.clear();
    const int before = int(listings.count());
    ASSERT_TRUE(screen->uploadHere());
    ASSERT_TRUE(remotetest::relisted(screen, before, listings));
    EXPECT_TRUE(takeAlerts().isEmpty());
    QStringList titles;
    // The signal's arguments 1, 2 and 3 are the position, the length of the queue and the file's
    // name.
    for (const QList<QVariant>& item : started)
        titles << QStringLiteral("%1 of %2 %3").arg(item.at(1).toInt()).arg(item.at(2).toInt()).arg(item.at(3).toString());
    EXPECT_EQ(titles, (QStringList{"1 of 3 b.txt", "2 of 3 a.pdf", "3 of 3 c.TXT"})) << "by their custom order";
    const QStringList queue = sent();
    const QStringList oneFile = kSixSteps + QStringList{"form", "pasteFilesDirs"};
    // Three times eight requests and one listing for the whole queue, 25 in all.
    EXPECT_EQ(methodsOf(queue), oneFile + oneFile + oneFile + QStringList{"getItems"});
    // The ids after "file:" are given by the service during the upload, so only the start of each
    // line can be foretold.
    for (const QString& line : queue.filter("pasteFilesDirs"))
        EXPECT_TRUE(line.startsWith("pasteFilesDirs " + id(docs) + " false file:")) << qPrintable(line);
    const QStringList expected{"first.txt in top", "b.txt in " + id(docs), "a.pdf in " + id(docs), "c.TXT in " + id(docs)};
    EXPECT_EQ(newFiles(), expected);
    EXPECT_EQ(uploaded("c.TXT"), "bytes of c");
    EXPECT_EQ(testsupport::hrefs(screen->model()->listEntries()).size(), 6) << "the three and Docs' own three";
}

TEST_F(ForSharedTransfersTest, APhotoAndASongGoUpAsTheyAreStored)
{
    // The shared check is given two functions: one opens this service's browser after `set` has
    // prepared it, the other finds the file that holds what the service received under a name.
    remotetest::sendAPhotoAndASong(
        [this](std::function<void(RemoteListViewController&)> set) {
            auto* screen = new ForSharedListViewController([this] { return context; }, &makeForSharedBackend);
            screen->setAccount(account);
            // Set before the push, since it is what makes the screen ask "Upload Here?" once it
            // appears.
            screen->setIsUploadAvailable(true);
            set(*screen);
            nav->pushViewController(screen, false);
            EXPECT_TRUE(idle(screen));
            EXPECT_EQ(librarytest::alertTitles(), QStringList{"Upload Here?"});
            // Closed with its cancel button, so the check gets a screen with no question in the
            // way.
            for (ui::AlertView* alert : librarytest::alertsOnScreen())
                alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
            return screen;
        },
        [this](const QString& name) { return fake->upload(nodeNamed(name)).path; });
    EXPECT_TRUE(takeAlerts().isEmpty());
}

TEST_F(ForSharedTransfersTest, EachRefusalStopsTheUploadSaysWhyAndLeavesNoFileBehind)
{
    // One row for each way an upload can end. A null `told` means it succeeds, and a null `left`
    // that the service keeps nothing, even where the failure comes after the file was started.
    const struct {
        const char* method; // the call that meets the fault, or "form" for the post
        const char* kind;
        const char* value;
        const char* told;   // what the alert says after the document's name; none: it went up
        const char* left;   // what the service keeps of it
    } cases[] = {
        {"getFreeSpace", "refuse", "100", "Not enough space", nullptr},
        {"getMaxFileSize", "refuse", "50", "Too big File", nullptr},
        {"uploadStartFile", "refuse", "0", "Something goes wrong", nullptr},
        {"createUploadSessionKey", "refuse", "", "You can't upload to this directory", nullptr},
        {"getNewFileDataCenter", "refuse", "0", "Something goes wrong", nullptr},
        {"getUploadFormUrl", "refuse", "ftp://127.0.0.1/upload", "You can't upload to this directory", nullptr},
        {"getMaxFileSize", "not_xml", "", "Soap response parsing error", nullptr},
        {"getNewFileDataCenter", "http_500", "", "Soap response parsing error", nullptr},
        {"form", "500", "", "Listing Failed. ", nullptr},
        {"form", "drop", "", "Listing Failed. ", nullptr},
        // A negative free space is no limit.
        {"getFreeSpace", "refuse", "-1", nullptr, "big.bin in Docs"},
        // Refused the move, the whole file stays where the service made it.
        {"pasteFilesDirs", "refuse", "Access denied", "Login error: Access denied", "big.bin in top"},
    };
    // 101 bytes, one more than the 100 bytes of free space in the first case, and above the limit
    // of 50 in the second.
    checkedDocument("big", "bin", QByteArray(101, 'x'));
    ForSharedListViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.kind + " " + c.value);
        // The last two cases leave a big.bin each, so what a round added is found by comparing ids
        // with those present before it.
        QSet<qint64> known;
        for (const FakeForShared::Node& node : fake->tree())
            known << node.id;
        // The post is not one of the service's methods and has its own switch in the fake, which
        // takes the kind alone.
        if (QString::fromLatin1(c.method) == "form")
            fake->formReply(c.kind);
        else
            fake->fault(c.method, c.kind, c.value);
        // Needed in each round: the text after << in the last check is evaluated only when that
        // check fails, so a round that passes leaves its log behind.
        sent();
        const int before = int(listings.count());
        ASSERT_TRUE(screen->uploadHere());
        // Success shows as a new listing of the folder, a refusal as a message, so each is waited
        // for in its own way.
        if (!c.told) {
            ASSERT_TRUE(remotetest::relisted(screen, before, listings));
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return screen->model()->isIdle() && messageShown(); }));
            const QStringList told = takeAlerts();
            ASSERT_EQ(told.size(), 1) << "the busy alert is gone, one message stays";
            // Only the beginning is compared, as more text may follow, for instance after "Listing
            // Failed. ".
            EXPECT_TRUE(told.first().startsWith(QStringLiteral("\u201Cbig.bin\u201D: ") + c.told))
                << qPrintable(told.first());
            EXPECT_EQ(listings.count(), before) << "the folder is not listed again";
        }
        QStringList left;
        // Folders are not filtered out here, so a stray folder would be reported as well.
        for (const FakeForShared::Node& node : fake->tree())
            if (!known.contains(node.id))
                left << node.name + (node.parent == root ? " in top" : node.parent == docs ? " in Docs" : " elsewhere");
        EXPECT_EQ(left, c.left ? QStringList{c.left} : QStringList()) << qPrintable(methodsOf(sent()).join(' '));
    }
}

TEST_F(ForSharedTransfersTest, CheckedFilesComeDownIntoTheLibraryFolderAndAFailureStopsTheQueue)
{
    const qint64 a = servedFile(docs, "a.pdf", "%PDF-1.4 a");
    const qint64 b = servedFile(docs, "b.txt", "bytes of b");
    const qint64 c = servedFile(docs, "c.jpg", "bytes of c");
    served << a << b << c;
    Folder* into = librarytest::makeFolder(*context, "Inbox from 4shared");
    ASSERT_TRUE(context->save());
    auto* screen = new ForSharedListViewController([this] { return context; }, &makeForSharedBackend);
    screen->setAccount(account);
    // Set before the push; the downloads are stored in this library folder instead of at the top.
    screen->setFolder(into);
    nav->pushViewController(screen, false);
    ASSERT_TRUE(idle(screen));
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    check(screen, {"a.pdf", "b.txt", "c.jpg"});
    sent();
    QSignalSpy started(screen->model(), &remote::RemoteBrowserModel::queueItemStarted);
    // Works through the three checked files one after another, asking for each file's direct
    // address and then fetching it.
    screen->webDavDownloadSelected();
    ASSERT_TRUE(remotetest::settled(screen));
    EXPECT_TRUE(takeAlerts().isEmpty());
    QStringList titles;
    for (const QList<QVariant>& item : started)
        titles << QStringLiteral("%1 of %2 %3").arg(item.at(1).toInt()).arg(item.at(2).toInt()).arg(item.at(3).toString());
    EXPECT_EQ(titles, (QStringList{"1 of 3 a.pdf", "2 of 3 b.txt", "3 of 3 c.jpg"}));
    // Two requests for each of three files, strictly in turn: the next address is asked for only
    // after the previous file has arrived.
    EXPECT_EQ(transfers(), (QStringList{"getDirectLink", "GET", "getDirectLink", "GET", "getDirectLink", "GET"}))
        << "no listing after a download";
    QStringList arrived;
    for (const Attachment* document : librarytest::allDocuments(*context)) {
        EXPECT_EQ(document->folder(), into);
        EXPECT_FALSE(document->checked());
        // Name, extension and stored bytes in one string, so a file saved under another's name
        // would show.
        arrived << document->name() + "|" + document->ext() + "|" +
                       QString::fromUtf8(remotetest::readAll(MyStringsExp::getFilePathForAttachment(*document)));
    }
    // The library's fetch promises no order here, so both sides are compared sorted.
    arrived.sort();
    EXPECT_EQ(arrived, (QStringList{"a|pdf|%PDF-1.4 a", "b|txt|bytes of b", "c|jpg|bytes of c"}));

    // One file at a time from the details: its name up to the last dot, the extension lower-cased.
    for (Attachment* document : librarytest::allDocuments(*context))
        context->deleteObject(document);
    ASSERT_TRUE(context->save());
    served << servedFile(docs, "Report.Final.DOCX", "docx bytes") << servedFile(docs, "README", "read me");
    // The two files were added behind the screen's back and have no rows until it lists the folder
    // again.
    screen->listAction();
    ASSERT_TRUE(remotetest::settled(screen));
    for (const char* name : {"Report.Final.DOCX", "README"}) {
        screen->downloadDocument(remotetest::fileRow(screen, name));
        ASSERT_TRUE(remotetest::settled(screen));
    }
    arrived.clear();
    for (const Attachment* document : librarytest::allDocuments(*context))
        arrived << document->name() + "|" + document->ext();
    arrived.sort();
    // Cut at the last dot, "Report.Final.DOCX" gives "Report.Final" and "docx"; README has no dot
    // and gets an empty extension.
    EXPECT_EQ(arrived, (QStringList{"README|", "Report.Final|docx"}));

    // An error page, a body cut short and an empty address store nothing and stop the queue.
    for (Attachment* document : librarytest::allDocuments(*context))
        context->deleteObject(document);
    // The library is empty from here on, so a document found after a failure can only come from
    // that failure.
    ASSERT_TRUE(context->save());
    const struct {
        // A function, because the cases use different switches of the fake. It runs just before
        // the download and acts on the first file, a.pdf.
        std::function<void()> fault;
        const char* told;
        int fetched; // the files asked for before the queue stopped
    } failures[] = {
        {[&] { fake->serveNext("error"); }, "\u201Ca.pdf\u201D: Listing Failed. ", 1},
        {[&] { fake->serveNext("cut"); }, "\u201Ca.pdf\u201D: Listing Failed. ", 1},
        {[&] { fake->fault("getDirectLink", "refuse", ""); }, "\u201Ca.pdf\u201D: getFileDownloadLinkResult error", 1},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.told);
        // b.txt is checked only to show that the queue stops: one getDirectLink in the log means
        // it was never reached.
        check(screen, {"a.pdf", "b.txt"});
        f.fault();
        sent();
        screen->webDavDownloadSelected();
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->model()->isIdle() && messageShown(); }));
        const QStringList told = takeAlerts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().startsWith(QString::fromUtf8(f.told))) << qPrintable(told.first());
        EXPECT_EQ(transfers().count("getDirectLink"), f.fetched) << "b.txt is not asked for";
        EXPECT_TRUE(librarytest::allDocuments(*context).isEmpty());
        EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty()) << "no work file is left";
        // A failed download leaves the marks, and check() toggles, so without this the next round
        // would start with nothing checked.
        screen->model()->uncheckAll();
    }
}

TEST_F(ForSharedTransfersTest, SoundPlaysADocumentIsPreviewedAnArchiveDoesNothingAndAPdfPrints)
{
    const QByteArray pdf = testsupport::pdfOfPages(2);
    const QString tone = testsupport::currentHome() + "/tone.mp3";
    // A real one-second tone made with ffmpeg, so the player gets sound it can decode.
    ASSERT_TRUE(mediatest::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=1", "-c:a", "libmp3lame", tone}));
    served << servedFile(docs, "song.MP3", remotetest::readAll(tone)) << servedFile(docs, "notes.txt", "some notes")
           << servedFile(docs, "archive.zip", "PK") << servedFile(docs, "two.pdf", pdf);
    ForSharedListViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    sent();

    screen->previewDocument(remotetest::fileRow(screen, "song.MP3"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->modalViewController() != nullptr; }));
    // The type matters: a web preview shown as a modal screen would satisfy the wait above too.
    EXPECT_NE(qobject_cast<ui::MoviePlayerViewController*>(screen->modalViewController()), nullptr);
    EXPECT_EQ(methodsOf(sent()), (QStringList{"getDirectLink", "GET"}));
    // Played from a work file of its own, named by nothing the service said but the extension.
    const QStringList played = QDir(foundation::temporaryDirectory()).entryList(QDir::Files);
    // The extension is lower-cased from "song.MP3". This list also serves as the measure at the
    // end, where printing must add nothing to it.
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played.first().startsWith("download-") && played.first().endsWith(".mp3")) << qPrintable(played.first());
    screen->dismissModalViewControllerAnimated(false);
    testsupport::processEvents();
    takeAlerts(); // a machine without a sound server says so

    QList<QUrl> opened;
    // Notes the address of each web screen the browser asks for; requests for other screens are
    // ignored.
    setScreenRequestObserverForTesting([&](const ScreenRequest& request) {
        if (request.screen == LibraryScreen::GoogleWebViewController && request.urlRequest)
            opened << request.urlRequest->url;
    });
    screen->previewDocument(remotetest::fileRow(screen, "notes.txt"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.isEmpty(); }));
    // Sent while the observer still listens, so a preview wrongly opened for the zip would make
    // two addresses.
    screen->previewDocument(remotetest::fileRow(screen, "archive.zip"));
    testsupport::processEvents();
    // Taken off before the local list it writes to goes out of scope.
    setScreenRequestObserverForTesting(nullptr);
    // From a copy: the service may answer the address as a download, which no web view shows.
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(opened.first().isLocalFile()) << qPrintable(opened.first().toString());
    EXPECT_EQ(remotetest::readAll(opened.first().toLocalFile()), "some notes");
    EXPECT_EQ(methodsOf(sent()), (QStringList{"getDirectLink", "GET"})) << "nothing for a zip";
    // The preview's copy is removed by hand, or the comparison of work files at the end would find
    // it.
    QFile::remove(opened.first().toLocalFile());
    // Goes back past whatever the preview pushed, so the browser is on top again when it prints.
    while (nav->topViewController() != screen)
        nav->popViewControllerAnimated(false);

    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    ASSERT_NE(controller, nullptr);
    const QString printed = testsupport::currentHome() + "/printed.pdf";
    // The shared controller's printer writes a PDF file, so no real printer is needed and the
    // pages can be counted.
    controller->printer().setOutputFormat(QPrinter::PdfFormat);
    controller->printer().setOutputFileName(printed);
    screen->printDocument(remotetest::fileRow(screen, "two.pdf"));
    QPrintDialog* dialog = testsupport::shownPrintDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    testsupport::processEvents();
    EXPECT_EQ(pdftest::pageCount(printed), 2);
    // The song's work file is still there, so the list must equal the earlier one rather than be
    // empty.
    EXPECT_EQ(QDir(foundation::temporaryDirectory()).entryList(QDir::Files), played) << "the print's copy went";
}

TEST_F(ForSharedTransfersTest, PictureAndVideoRowsShowTheServicesPreviewAndOtherRowsTheirIcon)
{
    // Twice as wide as high and in one plain colour, so both the scaling and the source of the
    // picture can be told from the cell.
    QImage green(60, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString preview = testsupport::currentHome() + "/preview.png";
    ASSERT_TRUE(green.save(preview));
    const qint64 photo = fake->addFile(docs, {"photo.JPG", 100});
    fake->setContent(photo, preview, preview);
    const qint64 text = fake->addFile(docs, {"read.txt", 10});
    // The text has a preview on the service as well, so its icon stays by the browser's choice and
    // not for lack of a picture.
    fake->setContent(text, preview, preview);
    served << photo << text;
    ForSharedListViewController* screen = open();
    ASSERT_NO_FATAL_FAILURE(select(screen, "Docs/"));
    // Reads the image from the cell in section 1. Without a cell it returns an empty image, whose
    // size matches nothing, so the wait simply tries again.
    const auto shown = [&](const QString& name) {
        const int row = int(screen->model()->listEntries().indexOf(remotetest::fileRow(screen, name)));
        auto* cell = qobject_cast<DropBoxTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({1, row}));
        return cell ? cell->m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap() : QImage();
    };
    // The preview arrives some time after the row. 60 by 30 is scaled by 1.25 to 75 by 37.5, and
    // the height is rounded to 38.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown("photo.JPG").size() == QSize(75, 38); }))
        << "the longer side 75 points";
    EXPECT_EQ(QColor(shown("photo.JPG").pixel(10, 10)), QColor(Qt::green));
    // The wait above asks for the cell again and again, yet that must not send a new request each
    // time.
    EXPECT_EQ(fake->methods().count("getPreviewLink"), 1) << "only the picture's row asks, once";
    EXPECT_NE(QColor(shown("read.txt").pixel(10, 10)), QColor(Qt::green)) << "a text keeps its type icon";
}

TEST_F(ForSharedTransfersTest, CancelDuringThePostStopsItClosesTheBrowserAndLeavesNoFile)
{
    // 8 MiB of contents, 8388608 bytes, for the post that is held up and then cancelled.
    checkedDocument("large", "bin", QByteArray(8 << 20, 'z'));
    ForSharedListViewController* screen = open();
    // The fake leaves the post without an answer, which keeps the upload under way until Cancel is
    // pressed.
    fake->formReply("stall");
    ASSERT_TRUE(screen->uploadHere());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<FakeForShared::Request> requests = fake->requests();
        // A status of -1 marks a request that has arrived but was not answered, so Cancel is
        // pressed in the middle of the post and not before it.
        return std::any_of(requests.cbegin(), requests.cend(),
                           [](const FakeForShared::Request& r) { return r.method == "form" && r.status == -1; });
    }));
    ASSERT_NE(nodeNamed("large.bin"), -1) << "the service started the file";
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("Cancel"));
    testsupport::processEvents();
    EXPECT_NE(nav->topViewController(), screen) << "the browser closed";
    // The file is removed on the service after the browser has closed, so this has to be waited
    // for; a cancel that only dropped the connection would leave it there.
    EXPECT_TRUE(testsupport::waitUntil([&] { return nodeNamed("large.bin") == -1; })) << "the started file went";
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}
