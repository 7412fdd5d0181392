/*
 * Drives the application delegate through launches, activations, opened URLs and a memory warning,
 * and checks what ends up in the store, in the home's folders and in the notifications. The
 * fixture makes a delegate without launching it, so a test can first lay out files and links as an
 * earlier run or another program would leave them. It then calls applicationDidFinishLaunching,
 * and after that applicationDidBecomeActive or applicationHandleOpenURL. Results are read back
 * through the fixture's fetches and straight from disk. Calling relaunch stands for a new process:
 * the home stays, while the delegate and the shared state are replaced.
 */
#include "app/TessadriveAppDelegate.h"
#include "core/BuildSettings.h"
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLibrary.h"
#include "core/StoreFailure.h"
#include "core/ThumbnailCaches.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/HandOver.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/View.h"
#include "support/QtPrinters.h"
#include "support/StatementCount.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "platform/store/PersistentStore.h"
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Makes the missing folders on the way, replaces a file that is already there, and returns the
// path so that the call can stand where the path is needed. The file is closed on return, so its
// bytes are on disk for the next step.
QString write(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, so comparing with a text that is not empty also
// proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the delegate under test. Objects from attachments and accounts belong to the current
// delegate's context, so they must not be used after relaunch.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switch is static and would outlast the test, so TearDown turns it back.
        ui::View::setAnimationsInstant(true);
        relaunch();
    }
    void TearDown() override
    {
        // The delegate goes first and the loop turns afterwards, so events still waiting are
        // handled here and not in the next test.
        delegate.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }
    // A new process in the same home.
    void relaunch()
    {
        // The order matters: the old delegate must be gone before the shared state is reset and
        // before another opens the same store, and the default settings are registered before the
        // new delegate is made.
        delegate.reset();
        foundation::resetSharedState();
        RegisteredSettings::registerDefaults();
        delegate = std::make_unique<TessadriveAppDelegate>();
    }
    // Sorted by creation time, oldest first, which the batch test relies on when it reads its
    // documents by index. A failed fetch gives an empty list, so it shows up as a wrong count.
    QList<Attachment*> attachments()
    {
        auto list = delegate->managedObjectContext()->executeFetchRequestAs<Attachment>(
            {"Attachment", std::nullopt, {{"created", true}}});
        return list ? *list : QList<Attachment*>();
    }
    // Sorted by orderedBy, so the first launch test can check the order of the services and find
    // the test account at index 1.
    QList<Accounts*> accounts()
    {
        auto list = delegate->managedObjectContext()->executeFetchRequestAs<Accounts>(
            {"Accounts", std::nullopt, {{"orderedBy", true}}});
        return list ? *list : QList<Accounts*>();
    }

    std::unique_ptr<TessadriveAppDelegate> delegate;
};

TEST_F(AppDelegateTest, FirstLaunchMakesTheStoreTheManualAndTheAccountsOnce)
{
    // What the user left in Documents and a hand-over still in the Inbox are kept, as documents.
    write(foundation::documentsDirectory() + "/Left Behind.TXT", "mine");
    write(foundation::inboxDirectory() + "/Sent.pdf", "sent");
    // Lies in a subfolder, so the launch has to empty the temporary folder in depth.
    write(foundation::temporaryDirectory() + "/old/work.tmp");

    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey(SettingsKeys::FirstLaunchKey), 49);
    const QString storeFile = foundation::applicationSupportDirectory() + "/Tessadrive.sqlite";
    EXPECT_TRUE(QFileInfo::exists(storeFile));
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).isEmpty());

    const auto docs = attachments();
    QStringList shown;
    for (Attachment* a : docs) {
        // Built from the record and not from the file on disk: "Left Behind.TXT" must give the
        // extension "txt" in small letters, with the name unchanged.
        shown << a->name() + "." + a->ext();
        EXPECT_TRUE(QFileInfo::exists(MyStringsExp::getFilePathForAttachment(*a))) << a->name().toStdString();
    }
    // Sorted because the fetch goes by creation time, and the order in which the three were taken
    // in is not the point here.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Left Behind.txt", "Sent.pdf", "Tessadrive Manual.pdf"}));
    EXPECT_TRUE(QDir(foundation::inboxDirectory()).isEmpty());
    for (Attachment* a : docs) {
        if (a->name() == "Tessadrive Manual") {
            // The manual must be a real PDF and not an empty or missing file; such a file begins
            // with these four characters.
            EXPECT_TRUE(readAll(MyStringsExp::getFilePathForAttachment(*a)).startsWith("%PDF"));
        }
    }

    // The four WebDAV presets become accounts; the test account's password is in the
    // credential store, not in the store's files.
    const auto converted = accounts();
    // An ASSERT, as the lines below index into the list.
    ASSERT_EQ(converted.size(), 4);
    QStringList services;
    for (Accounts* a : converted)
        services << a->serviceName();
    EXPECT_EQ(services, (QStringList{"mobileme (iDisk)", "myDisk", "SwissDisk", "myDrive"}));
    EXPECT_EQ(converted.at(1)->login(), BuildSettings::publicTestAccountLogin());
    EXPECT_EQ(converted.at(1)->password(), BuildSettings::publicTestAccountPassword());
    const QByteArray password = BuildSettings::publicTestAccountPassword().toUtf8();
    // Looks through the raw bytes of each file beside the store as well, such as a journal SQLite
    // may keep there, for the password in UTF-8.
    for (const QString& file : QDir(foundation::applicationSupportDirectory()).entryList(QDir::Files))
        EXPECT_FALSE(readAll(foundation::applicationSupportDirectory() + "/" + file).contains(password))
            << file.toStdString();

    // The same home with a new delegate: the counts must stay at three documents and four
    // accounts, which shows that the first launch is remembered across processes.
    relaunch();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(attachments().size(), 3) << "no second manual";
    EXPECT_EQ(accounts().size(), 4) << "no second conversion";
}

TEST_F(AppDelegateTest, FilesDroppedIntoDocumentsBecomeABatchOfDocuments)
{
    delegate->applicationDidFinishLaunching();
    const int before = int(attachments().size());
    int announced = 0;
    auto token = foundation::NotificationCenter::defaultCenter().observe(newFileUploaded, [&announced] { ++announced; });
    write(foundation::documentsDirectory() + "/A.TXT", "a");
    write(foundation::documentsDirectory() + "/b.pdf", "b");
    write(foundation::documentsDirectory() + "/c", "c");
    // A folder among the files, to show that the scan passes it over: it is neither taken in nor
    // moved.
    QDir().mkpath(foundation::documentsDirectory() + "/a folder");

    delegate->applicationDidBecomeActive();
    // Three files, yet one notification: it is sent for the scan and not for each file.
    EXPECT_EQ(announced, 1);
    QList<Attachment*> added;
    for (Attachment* a : attachments())
        if (a->name() != "Tessadrive Manual")
            added << a;
    ASSERT_EQ(added.size(), 3);
    // The one document from before is the manual, which the loop above leaves out by its name.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(added.at(0)->name(), "A");
    EXPECT_EQ(added.at(0)->ext(), "txt");
    EXPECT_EQ(added.at(1)->ext(), "pdf");
    EXPECT_EQ(added.at(2)->name(), "c");
    EXPECT_EQ(added.at(2)->ext(), "");
    // The batch gets one second after another in the order A.TXT, b.pdf, c: if A has t, then b has
    // t + 1 and c has t + 2. Sorting by creation time therefore keeps the order of the names.
    const qint64 t = added.at(0)->created()->toSecsSinceEpoch();
    EXPECT_EQ(added.at(1)->created()->toSecsSinceEpoch(), t + 1);
    EXPECT_EQ(added.at(2)->created()->toSecsSinceEpoch(), t + 2);
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*added.at(1))), "b");
    EXPECT_TRUE(QFileInfo(foundation::documentsDirectory() + "/a folder").isDir()) << "folders are left alone";

    // The files taken in still lie in Documents, under names made from their time, so this scan
    // must know them as the documents' own. The total stays at 4, the manual and the three, and a
    // scan that finds nothing is announced too.
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(attachments().size(), 4) << "a second scan finds nothing new";
    EXPECT_EQ(announced, 2);
}

// Coming to the front with nothing new costs nothing that grows with the library: a folder
// that has not changed since a scan that found nothing is not read again, nor is the store.
TEST_F(AppDelegateTest, AnActivationWithNothingNewReadsNeitherTheFolderNorTheStore)
{
    delegate->applicationDidFinishLaunching();
    const QString documents = foundation::documentsDirectory();
    // Changed an hour ago: settled, as a folder not being written to is.
    const auto settle = [&] {
        // Sets both times of the folder, access and modification, 3600 seconds back. This has to
        // come after the launch, which itself puts files into the folder and so changes its time.
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(documents).constData(), anHourAgo, 0), 0);
    };
    settle();
    // The SQLite connection of the delegate's own store; countStatements counts what runs on it
    // during the given call, so 0 means that the store was not asked at all.
    sqlite3* connection = delegate->managedObjectContext()->persistentStore().connection();
    int announced = 0;
    auto token = foundation::NotificationCenter::defaultCenter().observe(newFileUploaded, [&announced] { ++announced; });
    // This scan finds nothing new in a folder that has long been at rest, which is what lets the
    // next activation skip the reading.
    EXPECT_GT(testsupport::countStatements(connection, [&] { delegate->applicationDidBecomeActive(); }), 0)
        << "the first scan reads the records";
    EXPECT_EQ(testsupport::countStatements(connection, [&] { delegate->applicationDidBecomeActive(); }), 0);
    EXPECT_EQ(announced, 2) << "every scan ends with its notification";

    // Adding a file sets the folder's modification time to now, so the scan can no longer be
    // skipped.
    write(documents + "/Later.txt", "later");
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(attachments().size(), 2) << "a file added since is taken in";
    // A folder that changed moments ago may change again within the same tick of the file
    // system's clock: a scan of it that found nothing is not trusted.
    write(documents + "/.hidden", "not a document");
    // This scan finds nothing to take in, but the folder changed only a moment ago. The activation
    // after it must read the records once more, so its count is above 0, unlike the settled case.
    delegate->applicationDidBecomeActive();
    EXPECT_GT(testsupport::countStatements(connection, [&] { delegate->applicationDidBecomeActive(); }), 0);
    EXPECT_EQ(attachments().size(), 2);
}

TEST_F(AppDelegateTest, AScanCutShortIsFinishedNotRepeated)
{
    delegate->applicationDidFinishLaunching();
    // What a killed scan leaves: the record saved, the file still under its own name.
    auto* record = delegate->managedObjectContext()->insertNewObject<Attachment>();
    // The record matches the file by name and extension, "Notes" and "txt". Its time of 1700000000
    // seconds decides the name the file must get, 1700000000.txt.
    record->setName("Notes");
    record->setExt("txt");
    record->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    saveOrExit(*delegate->managedObjectContext());
    write(foundation::documentsDirectory() + "/Notes.txt", "notes");

    delegate->applicationDidBecomeActive();
    // The manual and the one record: the scan must finish the record it finds and not add a second
    // for the same file.
    EXPECT_EQ(attachments().size(), 2);
    EXPECT_EQ(readAll(foundation::documentsDirectory() + "/1700000000.txt"), "notes");
    EXPECT_FALSE(QFileInfo::exists(foundation::documentsDirectory() + "/Notes.txt"));
}

TEST_F(AppDelegateTest, ACutShortScanOfNamesThatDifferInCaseFinishesBoth)
{
    delegate->applicationDidFinishLaunching();
    // The killed scan had given zz.TXT and zz.txt a record each, in listing order, and saved.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // Both records read "zz" and "txt", because extensions are stored in small letters, so only
    // their times, one second apart, tell them apart.
    for (int i = 0; i < 2; ++i) {
        auto* record = delegate->managedObjectContext()->insertNewObject<Attachment>();
        record->setName("zz");
        record->setExt("txt");
        record->setCreated(t.addSecs(i));
    }
    saveOrExit(*delegate->managedObjectContext());
    // Capitals sort before small letters, so zz.TXT is first in the listing and belongs to the
    // earlier record: "upper" must end up in 1700000000.txt and "lower" in 1700000001.txt.
    write(foundation::documentsDirectory() + "/zz.TXT", "upper");
    write(foundation::documentsDirectory() + "/zz.txt", "lower");

    delegate->applicationDidBecomeActive();
    EXPECT_EQ(attachments().size(), 3) << "no record lost, none added";
    EXPECT_EQ(readAll(foundation::documentsDirectory() + "/1700000000.txt"), "upper");
    EXPECT_EQ(readAll(foundation::documentsDirectory() + "/1700000001.txt"), "lower");
    // Name filters ignore case by default, so this one pattern finds a leftover of either file.
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).entryList({"zz.*"}, QDir::Files).isEmpty());
}

TEST_F(AppDelegateTest, HiddenFilesAreNotTakenIn)
{
    write(foundation::inboxDirectory() + "/.partial", "half");
    delegate->applicationDidFinishLaunching();
    // Written after the launch, so that the activation is the scan that meets them. Both must stay
    // where they are with their bytes unchanged, as a copy may still be going on.
    const QString copying = write(foundation::documentsDirectory() + "/.copy-Ab12Cd", "being copied");
    const QString hidden = write(foundation::documentsDirectory() + "/.settings.txt", "hidden");

    delegate->applicationDidBecomeActive();
    EXPECT_EQ(attachments().size(), 1) << "the manual only";
    EXPECT_EQ(readAll(copying), "being copied");
    EXPECT_EQ(readAll(hidden), "hidden");
    EXPECT_TRUE(QDir(foundation::inboxDirectory()).isEmpty());
}

// What lies outside the home, with contents and modes, to show that nothing there changed.
QMap<QString, QString> snapshot(const QString& folder)
{
    QMap<QString, QString> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        // The key is the path below the folder, the value the mode in hex, a colon and the
        // content. A folder cannot be read as a file, so it has only its mode. Comparing two maps
        // thus shows files that were added, removed, rewritten or given other rights.
        tree.insert(QDir(folder).relativeFilePath(entry.filePath()),
                    QString::number(entry.permissions(), 16) + ":" + QString::fromUtf8(readAll(entry.filePath())));
    }
    return tree;
}

// One place in the home where a link may stand in for a file or folder. An empty target means the
// outside folder as a whole.
struct LinkCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* what;
    QString link;      // below the home
    QString target;    // below the outside folder
    bool linkRemains;  // skipped, rather than removed as part of emptying
    QString mention;   // what the user is told; <home> stands for the home
};

// GoogleTest finds this by its name and prints the link for a case, where it would otherwise dump
// the bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.link.toStdString(); }

// Adds the parameter to the fixture, so each case gets the same fresh delegate as the other tests.
class LinksInTheHome : public AppDelegateTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinksInTheHome, AreNeverFollowed)
{
    const LinkCase& c = GetParam();
    QTemporaryDir outside;
    write(outside.path() + "/file.txt", "outside");
    write(outside.path() + "/sub/deep.txt", "deep");
    // A mode that is set on purpose before the snapshot, so that a change of rights made through
    // the link would show in the comparison.
    QFile::setPermissions(outside.path() + "/file.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QMap<QString, QString> before = snapshot(outside.path());
    const QString link = testsupport::currentHome() + "/" + c.link;
    // Clears whatever stands in the link's place, such as a real tmp or Inbox folder, and then
    // makes the parent folder, as QFile::link does not replace what is there and does not make
    // folders.
    QDir(link).removeRecursively();
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(c.target.isEmpty() ? outside.path() : outside.path() + "/" + c.target, link));

    ::testing::internal::CaptureStderr();
    // Launch and activation are both run, since the temporary folder is emptied at launch while
    // files in Documents are looked at on activation.
    delegate->applicationDidFinishLaunching();
    delegate->applicationDidBecomeActive();
    // A hand-over of what shows through the link.
    delegate->applicationHandleOpenURL(QUrl::fromLocalFile(foundation::inboxDirectory() + "/file.txt"));
    const std::string told = ::testing::internal::GetCapturedStderr();

    // The main check: neither emptying a folder nor taking in a file may have gone through the
    // link.
    EXPECT_EQ(snapshot(outside.path()), before);
    EXPECT_EQ(attachments().size(), 1) << "the manual only";
    // A document whose file is itself a link would still lead outside the home, even with the tree
    // there unchanged.
    for (Attachment* a : attachments())
        EXPECT_FALSE(QFileInfo(MyStringsExp::getFilePathForAttachment(*a)).isSymLink());
    // isSymLink looks at the link itself, not at its target, so this tells whether the link is
    // still there.
    EXPECT_EQ(QFileInfo(link).isSymLink(), c.linkRemains);
    // Replaced in a copy, since replace changes the string and the parameter is const. The home is
    // known only at run time, hence the mark in the table. An empty mention checks nothing.
    const QString mention = QString(c.mention).replace("<home>", testsupport::currentHome());
    if (!mention.isEmpty()) {
        EXPECT_NE(told.find(mention.toStdString()), std::string::npos) << told;
    }
}

// Three outcomes are covered. A link in place of tmp or Inbox, or of a file in Documents, stays
// and is reported. A link to a file inside the Inbox goes when the Inbox is emptied, but is still
// reported. Links inside the temporary folder are removed without a word, at the top or deeper,
// and their targets stay whole.
INSTANTIATE_TEST_SUITE_P(
    AppDelegate, LinksInTheHome,
    ::testing::Values(LinkCase{"TemporaryFolder", "tmp", "", true, "<home>/tmp"},
                      LinkCase{"Inbox", "Documents/Inbox", "", true, "<home>/Documents/Inbox"},
                      LinkCase{"FileInDocuments", "Documents/Linked.txt", "file.txt", true, "Linked.txt"},
                      LinkCase{"FileInInbox", "Documents/Inbox/Sent.txt", "file.txt", false, "Sent.txt"},
                      LinkCase{"FolderInTemporaryFolder", "tmp/work", "sub", false, ""},
                      LinkCase{"DeepInTemporaryFolder", "tmp/old/work", "sub", false, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AppDelegateTest, ALinkIsToldOfOnceForAsLongAsItStaysAndAgainWhenMadeAnew)
{
    QTemporaryDir outside;
    write(outside.path() + "/file.txt", "outside");
    // Nothing has been launched yet, so the folder that is to hold the second link is made here.
    QDir().mkpath(foundation::documentsDirectory());
    write(outside.path() + "/sub/other.txt", "other");
    // Each place has a second target, for the step where the link keeps its path but points
    // elsewhere.
    const struct {
        const char* what;
        QString link;
        QString target;
        QString elsewhere;
    } places[] = {
        {"the temporary folder, emptied at launch", foundation::temporaryDirectory(), outside.path(),
         outside.path() + "/sub"},
        {"a file in Documents, looked at on activation", foundation::documentsDirectory() + "/Linked.txt",
         outside.path() + "/file.txt", outside.path() + "/sub/other.txt"},
    };
    // What the step tells of the link, on stderr as in an alert; the alerts are answered after.
    const auto timesTold = [&](const QString& link, const std::function<void()>& step) {
        ::testing::internal::CaptureStderr();
        // The step and the loop after it both run while stderr is captured, so what is told from a
        // queued event is counted too.
        step();
        testsupport::processEvents();
        const QString told = QString::fromStdString(::testing::internal::GetCapturedStderr());
        // Alerts still open are closed here, so they do not pile up or get in the way of the next
        // step.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
                alert->dismissWithClickedButtonIndex(0, false);
        testsupport::processEvents();
        // Counts the whole phrase with the path on a line of its own, so a longer path that merely
        // begins with this one, such as a file below the temporary folder, is not counted.
        return int(told.count("left alone:\n" + link + "\n"));
    };
    // A launch with its first activation counts as one step, so an expected 1 also means that the
    // two together tell of the link only once.
    const auto launch = [&] {
        relaunch();
        delegate->applicationDidFinishLaunching();
        delegate->applicationDidBecomeActive();
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        // Two calls because the place may hold a folder or a file; whichever does not fit does no
        // harm, and the link needs the place free.
        QDir(place.link).removeRecursively();
        QFile::remove(place.link);
        ASSERT_TRUE(QFile::link(place.target, place.link));

        EXPECT_EQ(timesTold(place.link, launch), 1);
        EXPECT_EQ(timesTold(place.link, [&] { delegate->applicationDidBecomeActive(); }), 0) << "activated again";
        // The delegate and the shared state are new by now, so what has been told must be
        // remembered beyond the process.
        EXPECT_EQ(timesTold(place.link, launch), 0) << "started again";

        // Removed, and after a look that finds it gone, made again.
        ASSERT_TRUE(QFile::remove(place.link));
        // This launch finds no link. It is the look that lets the program forget, so that the same
        // link made later counts as new.
        EXPECT_EQ(timesTold(place.link, launch), 0);
        // The launch without the link may have made a real temporary folder there, which would
        // keep the link from being made.
        QDir(place.link).removeRecursively();
        ASSERT_TRUE(QFile::link(place.target, place.link));
        EXPECT_EQ(timesTold(place.link, launch), 1);
        EXPECT_EQ(timesTold(place.link, launch), 0);

        // Pointed elsewhere between two looks.
        ASSERT_TRUE(QFile::remove(place.link));
        // No launch comes between removing the old link and making this one, so only the target
        // differs. One more telling shows that the target counts and not the path alone.
        ASSERT_TRUE(QFile::link(place.elsewhere, place.link));
        EXPECT_EQ(timesTold(place.link, launch), 1);
        // Leaves the place free, so the link to the folder does not show up in the steps for the
        // next place.
        ASSERT_TRUE(QFile::remove(place.link));
    }
}

TEST_F(AppDelegateTest, NamesAreNeverSharedWithinASecondOrWithAFileInTheWay)
{
    delegate->applicationDidFinishLaunching();
    auto names = LibraryNames::load(*delegate->managedObjectContext());
    ASSERT_TRUE(names);
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Takes the name that a PDF created at t + 1 would get, though no record stands behind it.
    write(foundation::documentsDirectory() + "/1800000001.pdf");
    // Loaded after the file is there, so that it can be taken into account.
    auto again = LibraryNames::load(*delegate->managedObjectContext());
    EXPECT_EQ(again->allocate("pdf", t), t);
    EXPECT_EQ(again->allocate("pdf", t), t.addSecs(2)) << "a second taken, the next held by a file";
    EXPECT_EQ(again->allocate("txt", t), t) << "another extension is another name";
    // The 400 ms are dropped first, which gives t. For "pdf" t was handed out, t + 1 is held by
    // the file and t + 2 was handed out, so t + 3 is the first one free.
    EXPECT_EQ(again->allocate("pdf", t.addMSecs(400)), t.addSecs(3)) << "always whole seconds";
}

TEST_F(AppDelegateTest, OpenedURLsAreSortedByKind)
{
    delegate->applicationDidFinishLaunching();
    QUrl opened;
    std::optional<store::ObjectID> previewed;
    auto a = foundation::NotificationCenter::defaultCenter().observe(kHandleOpenURLNotification,
                                                                     [&opened](const QUrl& url) { opened = url; });
    auto b = foundation::NotificationCenter::defaultCenter().observe(
        kHandlePreviewAttachmentLNotification, [&previewed](const store::ObjectID& id) { previewed = id; });

    // An empty URL is the one case here that is answered with false.
    EXPECT_FALSE(delegate->applicationHandleOpenURL(QUrl()));

    const QString outside = write(testsupport::currentHome() + "/Report.DOCX", "report");
    // Puts the file into the Inbox and gives its URL there, so the delegate meets it as it would
    // one from another program. The capitals in DOCX must come out small in the record.
    auto url = sys::handOver(outside, "/");
    ASSERT_TRUE(url);
    EXPECT_TRUE(delegate->applicationHandleOpenURL(*url));
    Attachment* report = nullptr;
    for (Attachment* x : attachments())
        if (x->name() == "Report")
            report = x;
    ASSERT_TRUE(report);
    EXPECT_EQ(report->ext(), "docx");
    // The notification must carry the id of the very document that was made, so that its receiver
    // can look it up.
    EXPECT_EQ(previewed, report->objectID());
    EXPECT_FALSE(report->objectID().isTemporaryID()) << "saved before it is announced: the id lasts";
    EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*report)), "report");
    EXPECT_TRUE(QDir(foundation::inboxDirectory()).isEmpty());

    // A file:// URL that does not come from the Inbox takes nothing.
    const int count = int(attachments().size());
    // The answer is still true, though nothing is taken: the count stays the same and the file
    // remains where it was.
    EXPECT_TRUE(delegate->applicationHandleOpenURL(QUrl::fromLocalFile(outside)));
    EXPECT_EQ(attachments().size(), count);
    EXPECT_TRUE(QFileInfo::exists(outside));

    // Web and mail addresses are not fetched by the delegate; it passes them on unchanged with the
    // notification, where the observer above catches them.
    EXPECT_TRUE(delegate->applicationHandleOpenURL(QUrl("https://example.org/a.pdf")));
    EXPECT_EQ(opened, QUrl("https://example.org/a.pdf"));
    EXPECT_TRUE(delegate->applicationHandleOpenURL(QUrl("mailto:someone@example.org")));
    EXPECT_EQ(opened, QUrl("mailto:someone@example.org"));
    // No sign-in is waiting: the callback changes nothing.
    opened = QUrl();
    // The URL variable was emptied just before, so it would be filled again if this address were
    // passed on as the web and mail ones are.
    EXPECT_TRUE(delegate->applicationHandleOpenURL(QUrl("td://auth?&frob=1234")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(attachments().size(), count);
}

TEST_F(AppDelegateTest, ADamagedStoreIsSetAsideAndTheProgramStarts)
{
    // Written before the launch, in the store's own place. 4096 bytes of z lack the header that an
    // SQLite file begins with, so the store cannot be opened.
    write(foundation::applicationSupportDirectory() + "/Tessadrive.sqlite", QByteArray(4096, 'z'));
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->managedObjectContext());
    EXPECT_EQ(attachments().size(), 1) << "a new store with the manual";
    // The old file must be kept under a new name with ".damaged-" added, not deleted, so its
    // contents are still there to look at.
    const QStringList aside = QDir(foundation::applicationSupportDirectory()).entryList({"Tessadrive.sqlite.damaged-*"});
    EXPECT_FALSE(aside.isEmpty());
    testsupport::processEvents();
}

} // namespace

namespace {

TEST(AppDelegateMemory, AWarningEmptiesBothThumbnailCaches)
{
    // There is no fixture here, so the defaults are registered by hand, before the delegate is
    // made as in relaunch. Without a launch only the delegate's caches are used.
    RegisteredSettings::registerDefaults();
    TessadriveAppDelegate delegate;
    // One cache is keyed by URL and the other by file path, so each gets an entry of its own.
    // Without these the isEmpty checks would pass even if the warning did nothing.
    delegate.thumbnailCaches().cachedUrlImages().insert(QUrl("http://127.0.0.1/a.png"), LoadingPlaceholder);
    delegate.thumbnailCaches().cachedImages().insert("/tmp/a.png", LoadingPlaceholder);
    delegate.applicationDidReceiveMemoryWarning();
    EXPECT_TRUE(delegate.thumbnailCaches().cachedUrlImages().isEmpty());
    EXPECT_TRUE(delegate.thumbnailCaches().cachedImages().isEmpty());
}

} // namespace
