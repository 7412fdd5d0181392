/*
 * Runs the SFTP browser screens as a user would, first over an in-memory backend and then over a
 * real local server. Three fixtures build on each other: one saves an account and opens a screen
 * on the fake, the next starts a server and points the same account at it, and the last adds
 * helpers for queued transfers. A test sets up the account and the server's files, pushes a
 * screen, lets the event loop run until the listing is there, and then checks labels, alerts,
 * remembered host keys, stored bytes or files on the server's disk. The account must carry the
 * server's address and port before a screen is opened on it.
 */
#include "SFTP/FLXSSHSession.h"
#include "SFTP/SftpDetailsViewController.h"
#include "SFTP/SftpListViewController.h"
#include "SFTP/SftpMoveToFolderViewController.h"
#include "SFTP/SftpRules.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "support/Touch.h"
#include "platform/store/PersistentStore.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/TransferServers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using remote::Entry;
using testsupport::AsyncSshOptions;
using testsupport::AsyncSshServer;
using testsupport::FakeRemoteBackend;
using remotetest::readAll;
using remotetest::relisted;
using remotetest::settled;

namespace {

// Keeps the rows' order, so comparing the result with an expected list checks the order as well as
// the names.
QStringList titles(const QList<WebDavActionRow>& rows)
{
    QStringList out;
    for (const WebDavActionRow& row : rows)
        out << row.name;
    return out;
}

// Positional members: the parent lookup, then two choosers of comparison. The first chooser goes
// by date for the Date key and by name for the others; the second goes by name whatever the key,
// so listings from the fake don't depend on the file sort key.
FakeRemoteBackend::Rules sftpRules()
{
    return {FakeRemoteBackend::parentsBelow(QStringLiteral("sftp://h/")),
            [](remote::SortKey key) -> remote::EntryComparison {
                return key == remote::SortKey::Date ? &sftp::sftpCompareDate : &sftp::sftpCompareName;
            },
            [](remote::SortKey) -> remote::EntryComparison { return &sftp::sftpCompareName; }};
}

// Every byte the document store keeps on disk, its journal included.
QByteArray storeBytes(store::ManagedObjectContext& context)
{
    QByteArray bytes;
    const QString path = context.persistentStore().path();
    // Fresh changes may sit in a side file before they reach the main one, so a search of the main
    // file alone could miss text that is on disk. A side file that doesn't exist fails to open and
    // adds nothing.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-journal")}) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    return bytes;
}

// Puts one saved account on the stack of screens and gives it a two-entry server held in memory.
// Tests steer the server by changing its folders and read its log to see what was asked of it.
class SftpBrowserScreen : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        // Has to run first: the context used on the next line comes from the base fixture.
        ScreenStackTest::SetUp();
        account = context->insertNewObject<Accounts>();
        account->setServiceName(QStringLiteral("SFTP"));
        account->setLogin(QStringLiteral("alice"));
        account->setAddress(QStringLiteral("sftp://h/"));
        account->setPort(22);
        account->setPassword(QStringLiteral("secret"));
        ASSERT_TRUE(context->save());
        // Folder addresses end in a slash, and so does a folder's name within a listing. The mode
        // is the last member: 040755 for the folder, 0100640 for the three-byte file.
        server->folders[QStringLiteral("sftp://h/")] = {Entry{QStringLiteral("docs/"), {}, {}, {}, 040755},
                                                        Entry{QStringLiteral("a.txt"), QStringLiteral("3"), {}, {}, 0100640}};
        // Present but empty, so that opening docs/ has a listing to arrive at.
        server->folders[QStringLiteral("sftp://h/docs/")] = {};
    }

    // Returns without waiting for a listing, because an account with no password stops at an alert
    // first. Callers wait for what they expect, with listedAt() or for an alert.
    SftpListViewController* open()
    {
        // The screen gets a way to make a backend, not a backend. Each one made shares the same
        // server state, so the test sees the requests of them all in one log.
        auto* screen = new SftpListViewController(
            [this] { return context; },
            [this](const Accounts&) { return std::make_unique<FakeRemoteBackend>(server, sftpRules()); }, &keys);
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        return screen;
    }

    // Waits for a finished listing of the given address with no alert in the way. An alert that
    // stays up uses the whole 20 seconds and is then reported by title and message, so a failure
    // tells its reason. The address alone can't tell a new listing from an earlier one of the same
    // folder; a test that relists in place should wait for the model's listed signal first.
    bool listedAt(SftpListViewController* screen, const QString& address)
    {
        const bool listed = testsupport::waitUntil([&] {
            return screen->model() && screen->model()->listedAddress() == address && !screen->model()->isBusy()
                   && librarytest::alertsOnScreen().isEmpty();
        }, std::chrono::seconds(20));
        // ADD_FAILURE is used because the ASSERT macros can't stand in a function that returns a
        // value.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            ADD_FAILURE() << "alert: " << qPrintable(alert->title()) << " " << qPrintable(alert->message());
        return listed;
    }

    // Shared with every fake backend that open() hands out, so it outlives any one of them.
    std::shared_ptr<FakeRemoteBackend::State> server = std::make_shared<FakeRemoteBackend::State>();
    // Host keys of this test alone; screens get a pointer to it, so what one screen remembers the
    // next one knows.
    FLXSSHHostFingerprints keys;
    Accounts* account = nullptr;
};

} // namespace

// The rows follow from the name alone. An ending slash makes a folder, which can't be previewed,
// moved or downloaded; a known extension adds Preview, whatever its case, as song.MP3 shows; and
// ".." offers nothing.
TEST(SftpDetailsRows, FilesAndFoldersGetTheirOwnRows)
{
    struct Case {
        const char* href;
        QStringList actions;
        QStringList download;
    } cases[] = {
        {"notes.txt", {"Preview", "Move to Folder", "Delete"}, {"Download"}},
        {"song.MP3", {"Preview", "Move to Folder", "Delete"}, {"Download"}},
        {"archive.zip", {"Move to Folder", "Delete"}, {"Download"}},
        {"README", {"Move to Folder", "Delete"}, {"Download"}},
        {"photos/", {"Remove Recursively", "Delete"}, {}},
        {"..", {}, {}},
    };
    for (const Case& c : cases) {
        // Size, date and mode stay empty, so a row can't come to depend on them unnoticed.
        const WebDavDetailsRows rows = sftpDetailsRows(Entry{QString::fromUtf8(c.href), {}, {}, {}, {}});
        EXPECT_EQ(titles(rows.actionsArray), c.actions) << c.href;
        EXPECT_EQ(titles(rows.downloadArray), c.download) << c.href;
    }
}

// Goes through the three answers to the password alert on one account and one store, so each round
// has to undo what the last one left behind.
TEST_F(SftpBrowserScreen, AnAccountWithoutPasswordAsksAndKeepsTheAnswerOnlyWhenTold)
{
    // The flag lists says whether the answer leads to a listing, and kept whether the account has
    // the password afterwards. A plain "OK" does the first without the second.
    struct Case {
        const char* button;
        bool lists;
        bool kept;
    } cases[] = {{"OK", true, false}, {"OK, Keep It", true, true}, {"Cancel", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared in each round, since "OK, Keep It" leaves a password that would keep the next
        // alert from showing.
        account->setPassword(QString());
        ASSERT_TRUE(context->save());
        // The checks for an empty log below are about this round only.
        server->log.clear();
        SftpListViewController* screen = open();
        ASSERT_TRUE(testsupport::waitUntil([] { return librarytest::alertTitles() == QStringList{"SFTP Password"}; }));
        EXPECT_EQ(librarytest::alertsOnScreen().first()->message(), QStringLiteral("alice"));
        EXPECT_TRUE(server->log.isEmpty()) << "nothing is asked of the server before the password";
        // The alert's text field is found by its tag, 10.
        auto* field = qobject_cast<ui::TextField*>(librarytest::alertsOnScreen().first()->viewWithTag(10));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isSecureTextEntry());
        field->setText(QStringLiteral("pa55-typed"));
        librarytest::answerAlert(QString::fromLatin1(c.button));
        if (c.lists) {
            ASSERT_TRUE(listedAt(screen, QStringLiteral("sftp://h/")));
            // With a plain "OK" the screen is the only holder of the typed password; the account
            // stays without one.
            EXPECT_EQ(screen->sessionPassword(), QStringLiteral("pa55-typed"));
            // Entering a folder saves the account: the typed password must not ride along.
            screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{0, 0});
            ASSERT_TRUE(testsupport::waitUntil([&] { return account->address() == QStringLiteral("sftp://h/docs/"); }));
        } else {
            // Cancel leaves the browser altogether and returns to the screen below it, with
            // nothing sent to the server.
            EXPECT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }));
            EXPECT_TRUE(server->log.isEmpty());
        }
        EXPECT_EQ(account->password(), c.kept ? QStringLiteral("pa55-typed") : QString());
        // Holds for "OK, Keep It" too: the account gives the password back, yet its plain text is
        // in none of the store's files.
        EXPECT_FALSE(storeBytes(*context).contains("pa55-typed"));
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        // Entering docs/ moved the account's address there. The save at the start of the next
        // round stores this one, so that round lists the top folder again.
        account->setAddress(QStringLiteral("sftp://h/"));
    }
}

namespace {

// A public key line reads type, base64 data, comment. The second field is decoded and its raw
// bytes are hashed, which gives the 16 bytes that the browser's remembered fingerprints are
// compared with. A line without a second field would hash as empty data.
QByteArray keyMD5(const QByteArray& publicKeyLine)
{
    return QCryptographicHash::hash(QByteArray::fromBase64(publicKeyLine.split(' ').value(1)), QCryptographicHash::Md5);
}

// The browser over a real server: the SFTP backend the screen makes itself, with host keys of
// the test's own.
class SftpBrowserOnServer : public SftpBrowserScreen {
protected:
    void SetUp() override
    {
        SftpBrowserScreen::SetUp();
        QString why;
        sshd = AsyncSshServer::start(serverFolder.path(), options, &why);
        ASSERT_TRUE(sshd) << qPrintable(why);
        account->setPassword(QStringLiteral("secret"));
        // Read from the running server and not fixed beforehand; the account has to have it before
        // a screen connects.
        account->setPort(sshd->port());
        account->setAddress(QStringLiteral("sftp://127.0.0.1/"));
        ASSERT_TRUE(context->save());
    }

    // Differs from open() in the empty backend maker, which leaves the screen to build its own
    // SFTP backend. The host keys are still the fixture's, so the program's own are not touched.
    SftpListViewController* openOnServer()
    {
        auto* screen = new SftpListViewController([this] { return context; }, {}, &keys);
        screen->setAccount(account);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        return screen;
    }

    // Declared ahead of sshd, so it is destroyed after the server that works in it. Restarting a
    // server on the same folder keeps the files in it.
    QTemporaryDir serverFolder;
    // Kept as a member so that a test can change an option and start the server again. The shell
    // is on for the recursive removal.
    AsyncSshOptions options = [] {
        AsyncSshOptions o;
        o.shell = true;
        return o;
    }();
    std::unique_ptr<AsyncSshServer> sshd;
};

} // namespace

// Creates one folder and one file with known modes and compares the row labels with them.
TEST_F(SftpBrowserOnServer, RowsShowModesAndLocalDatesUnderTheTitleSftp)
{
    ASSERT_TRUE(QDir(sshd->root()).mkdir(QStringLiteral("docs")));
    QFile file(sshd->root() + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    // Both modes are set outright because a new file's or folder's mode depends on the process's
    // umask. This one is 0640 and shows as "-rw-r-----"; the folder's is 0755.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::setPermissions(sshd->root() + QStringLiteral("/docs"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // Taken from the disk after writing, so the label is compared with the file's real time and
    // not with a clock read nearby.
    const QDateTime written = QFileInfo(file).lastModified();

    SftpListViewController* screen = openOnServer();
    ASSERT_TRUE(listedAt(screen, QStringLiteral("sftp://127.0.0.1/")));
    EXPECT_EQ(screen->m_titleLabel()->text(), QStringLiteral("SFTP"));
    ui::TableView& table = *screen->tableView();
    auto* folder = qobject_cast<DropBoxTableViewCell*>(screen->tableViewCellForRowAtIndexPath(table, ui::IndexPath{0, 0}));
    auto* row = qobject_cast<DropBoxTableViewCell*>(screen->tableViewCellForRowAtIndexPath(table, ui::IndexPath{1, 0}));
    ASSERT_TRUE(folder && row);
    // The name is shown without the slash that marks a folder in a listing.
    EXPECT_EQ(folder->labelName()->text(), QStringLiteral("docs"));
    EXPECT_EQ(folder->m_lbExt()->text(), QStringLiteral("drwxr-xr-x "));
    EXPECT_EQ(row->m_lbExt()->text(), QStringLiteral("-rw-r----- "));
    EXPECT_EQ(row->m_lbCreatedDate()->text(), QLocale().toString(written.toLocalTime(), QLocale::ShortFormat));
}

// The first key of an unknown host is remembered without a question: listedAt() would fail on an
// alert. A different key for the same host and port has to be accepted by the user.
TEST_F(SftpBrowserOnServer, RemembersTheFirstKeyAndAsksWithBothWhenItChanges)
{
    SftpListViewController* screen = openOnServer();
    ASSERT_TRUE(listedAt(screen, QStringLiteral("sftp://127.0.0.1/")));
    const QByteArray first = keyMD5(sshd->hostPublicKey());
    EXPECT_EQ(keys.fingerprintFor(QStringLiteral("127.0.0.1"), sshd->port()), first);

    // The same port, a new key: a man in the middle looks just like this.
    const quint16 port = sshd->port();
    // The old server has to let go of the port before a new one can listen there.
    sshd.reset();
    QString why;
    ASSERT_TRUE(AsyncSshServer::changeHostKey(serverFolder.path(), &why)) << qPrintable(why);
    options.port = port;
    sshd = AsyncSshServer::start(serverFolder.path(), options, &why);
    ASSERT_TRUE(sshd) << qPrintable(why);
    const QByteArray second = keyMD5(sshd->hostPublicKey());
    ASSERT_NE(first, second);

    // Lists again from the same screen, which now meets the new key.
    screen->listAction();
    // On failure the message gives the titles of the alerts that did show and the first one's
    // text, with a check for there being none.
    ASSERT_TRUE(testsupport::waitUntil([] { return librarytest::alertTitles() == QStringList{"Host Key Changed"}; }, std::chrono::seconds(15)))
        << qPrintable(librarytest::alertTitles().join(",") + (librarytest::alertsOnScreen().isEmpty() ? QString() : librarytest::alertsOnScreen().first()->message()));
    // Both fingerprints have to be in the text, so that the user can compare the old key with the
    // new.
    const QString message = librarytest::alertsOnScreen().first()->message();
    EXPECT_TRUE(message.contains(FLXSSHHostFingerprints::text(first))) << qPrintable(message);
    EXPECT_TRUE(message.contains(FLXSSHHostFingerprints::text(second))) << qPrintable(message);
    EXPECT_EQ(keys.fingerprintFor(QStringLiteral("127.0.0.1"), port), first) << "nothing changes before the answer";
    librarytest::answerAlert(QStringLiteral("Accept"));
    ASSERT_TRUE(listedAt(screen, QStringLiteral("sftp://127.0.0.1/")));
    // Accepting replaces the remembered key and lets the listing go on.
    EXPECT_EQ(keys.fingerprintFor(QStringLiteral("127.0.0.1"), port), second);
}

// The removal goes through a shell on the server, so a name full of shell characters has to arrive
// there as one plain word.
TEST_F(SftpBrowserOnServer, RemoveRecursivelyTakesExactlyTheFolderWhateverItsName)
{
    // The shell's paths are the machine's own: the browser must see the same ones.
    sshd.reset();
    options.unconfined = true;
    QString why;
    sshd = AsyncSshServer::start(serverFolder.path(), options, &why);
    ASSERT_TRUE(sshd) << qPrintable(why);
    const QString root = sshd->root();
    const QString top = QStringLiteral("sftp://127.0.0.1") + root + QLatin1Char('/');
    // The restarted server may be on another port than the one SetUp() stored.
    account->setPort(sshd->port());
    account->setAddress(top);
    ASSERT_TRUE(context->save());
    // Holds a space, both kinds of quote and a command substitution. Split at the space, it would
    // name "a"; expanded by the shell, it would create a file called x.
    const QString hostile = QStringLiteral("a b'\"$(touch x)");
    ASSERT_TRUE(QDir(root).mkpath(hostile + QStringLiteral("/inner")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sibling")));
    // A file two levels down makes the folder one that a plain removal of an empty directory can't
    // take.
    QFile inside(root + QLatin1Char('/') + hostile + QStringLiteral("/inner/file.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();

    SftpListViewController* screen = openOnServer();
    ASSERT_TRUE(listedAt(screen, top));
    const QList<Entry>& folders = screen->model()->dirEntries();
    const auto found = std::find_if(folders.begin(), folders.end(),
                                    [&](const Entry& e) { return e.displayName() == hostile; });
    ASSERT_NE(found, folders.end());
    // Made after the first listing, so its count starts at zero and the relisting after the
    // removal is number one.
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    screen->removeRecursively(*found);
    // The disk is watched first, then the signal: the folder can be gone before the screen has
    // listed again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(root + QLatin1Char('/') + hostile); },
                                       std::chrono::seconds(20)))
        << qPrintable(librarytest::alertTitles().join(",") + (librarytest::alertsOnScreen().isEmpty() ? QString() : librarytest::alertsOnScreen().first()->message()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listings.count() == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(listedAt(screen, top));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/sibling")));
    // Looks for x both in the server's root and in the test's working directory, where a command
    // run from the name could have left it.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("x"))));
    for (const Entry& e : screen->model()->dirEntries())
        EXPECT_NE(e.displayName(), hostile);
}

namespace {

// The browser's queues over a real server, each change relisted before the next.
class SftpBrowserTransfers : public SftpBrowserOnServer {
protected:
    // Opens a screen and waits until its work is done. The optional hook runs after the account is
    // set and before the push, for settings that must be there when the screen appears. A screen
    // that doesn't settle is marked as a failure but still returned.
    SftpListViewController* openSettled(const std::function<void(SftpListViewController&)>& before = {})
    {
        auto* screen = new SftpListViewController([this] { return context; }, {}, &keys);
        screen->setAccount(account);
        if (before)
            before(*screen);
        nav->pushViewController(screen, false);
        EXPECT_TRUE(settled(screen));
        return screen;
    }
    const Entry& file(SftpListViewController* screen, const QString& name) { return remotetest::fileRow(screen, name); }
    // Turns a name as listed at the top address into its path on this machine, so tests can check
    // the real file. It follows the current sshd.
    QString onServer(const QString& name) const { return sshd->root() + QLatin1Char('/') + name; }
};

} // namespace

// The names and the size are picked for trouble: "#" would start a fragment in a parsed URL, "é"
// is not ASCII, and 70000 bytes don't fit in one piece of 64 KiB.
TEST_F(SftpBrowserTransfers, CheckedDocumentsAPhotoAndASongGoUpWithTheirBytes)
{
    LibraryNames libraryNames = LibraryNames::fromRecords({}, {});
    Attachment* first = librarytest::makeDocument(*context, libraryNames, QStringLiteral("Report #1"), "txt", nullptr,
                                                  QByteArray(70000, 'r'));
    Attachment* second = librarytest::makeDocument(*context, libraryNames, QStringLiteral("notes é"), "txt", nullptr,
                                                   "some notes");
    // The counterexample: only checked documents may go up.
    Attachment* unchecked = librarytest::makeDocument(*context, libraryNames, QStringLiteral("left"), "txt");
    first->setChecked(true);
    second->setChecked(true);
    unchecked->setChecked(false);
    ASSERT_TRUE(context->save());

    SftpListViewController* screen = openSettled();
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    screen->sftpUploadHire();
    // Zero is the number of listings counted before the upload began, as the spy was made just
    // above.
    ASSERT_TRUE(relisted(screen, 0, listings));
    EXPECT_EQ(readAll(onServer("Report #1.txt")), readAll(MyStringsExp::getFilePathForAttachment(*first)));
    EXPECT_EQ(readAll(onServer("notes é.txt")), QByteArray("some notes"));
    EXPECT_FALSE(QFile::exists(onServer("left.txt")));
    // The size comes from the new listing, so the row is checked as well as the file.
    EXPECT_EQ(file(screen, QStringLiteral("Report #1.txt")).size(), 70000);
    nav->popToRootViewControllerAnimated(false);

    remotetest::sendAPhotoAndASong(
        [&](std::function<void(RemoteListViewController&)> set) {
            // Wraps a setter that takes the general list screen, so that it runs as the hook of
            // openSettled(), before the screen is pushed.
            return openSettled([&](SftpListViewController& s) { set(s); });
        },
        [&](const QString& name) { return onServer(name); });
}

TEST_F(SftpBrowserTransfers, DownloadsMovesThroughThePickerAndARenameFromTheDetails)
{
    for (const char* name : {"one.txt", "two.TXT", "three"}) {
        QFile f(onServer(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file's content names the file, so two files swapped on the way would be noticed.
        f.write(QByteArray("bytes of ") + name);
    }
    ASSERT_TRUE(QDir(sshd->root()).mkdir(QStringLiteral("target")));
    SftpListViewController* screen = openSettled();
    screen->sftpSelectAll();
    // Select all takes the three files and leaves the folder target out.
    ASSERT_EQ(screen->model()->arrayFilesToGet().size(), 3);
    screen->sftpDownloadSelected();
    ASSERT_TRUE(settled(screen));
    remotetest::expectTheThreeFilesDownloaded(*context);

    // The checked files go into the folder picked by the check button of its row.
    QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
    // The files are still checked from the download, and toggling a checked one would uncheck it.
    screen->sftpUnSelectAll();
    screen->model()->toggleCheck(file(screen, QStringLiteral("one.txt")));
    screen->model()->toggleCheck(file(screen, QStringLiteral("three")));
    // Counted before the move starts, so that relisted() can tell the listing after it from those
    // before.
    int before = listings.count();
    screen->sftpMoveSelected();
    auto* picker = qobject_cast<SftpMoveToFolderViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), 1) << "the top folder has no \"..\"";
    auto* target = qobject_cast<DropBoxTableViewCell*>(picker->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(target, nullptr);
    // Tapping the check button picks the folder; no row is opened on the way.
    testsupport::tap(target->checkButton());
    ASSERT_TRUE(relisted(screen, before, listings));
    EXPECT_EQ(readAll(onServer("target/one.txt")), QByteArray("bytes of one.txt"));
    EXPECT_EQ(readAll(onServer("target/three")), QByteArray("bytes of three"));
    EXPECT_TRUE(QFile::exists(onServer("two.TXT")));

    before = listings.count();
    // With two files moved away, row 0 is target and row 1 is two.TXT.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{1, 0});
    auto* details = qobject_cast<SftpDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->mtfName()->text(), QStringLiteral("two.TXT"));
    details->mtfName()->setText(QStringLiteral("deux ü.txt"));
    // The new text is announced by hand before done() is called, in the order of a user's edit.
    details->valueChanged();
    details->done();
    ASSERT_TRUE(relisted(screen, before, listings));
    // The old content under the new name, with the old name gone, shows a rename and not a new
    // file.
    EXPECT_EQ(readAll(onServer("deux ü.txt")), QByteArray("bytes of two.TXT"));
    EXPECT_FALSE(QFile::exists(onServer("two.TXT")));
}
