// The Dropbox browser over a stand-in service, as a user drives it: the sign-in at every opening,
// a typed folder, the queues, a rename from the details, a preview at its signed address, the
// pictures of files, and the service's failures in its own words.
#include "dropbox/DropBoxListViewController.h"
#include "dropbox/DropboxDetailsViewController.h"

#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "remote/RemoteThumbnails.h"
#include "support/RemoteBrowserChecks.h"
#include "support/StoreFixtures.h"
#include "support/StubDropbox.h"
#include "support/Touch.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

using remote::Entry;
using remotetest::settled;
using testsupport::hrefs;
using testsupport::StubDropbox;

namespace {

// Drives a Dropbox browser screen over StubDropbox, whose Service holds the folders, pictures and
// failures to serve and a log of the requests it gets. The fixture fills one such Service and an
// account; open() pushes a screen whose backends are built over it. Tests then act on the screen,
// wait for it to settle, and compare the log, the rows and the alert. The wait has to come first,
// because replies arrive through the event loop. Where a test measures one step, it clears the log
// before it, so the sign-in and first listing do not count.
Entry row(const char* path, bool folder, qint64 bytes = 1)
{
    clients::DropboxMetadata m;
    m.path = QString::fromUtf8(path);
    m.isDirectory = folder;
    m.bytes = bytes;
    // The result is dereferenced unchecked, so the path must be one that entryFor turns into an
    // entry.
    return *dropbox::entryFor(m);
}

Entry picture(const char* path)
{
    Entry entry = row(path, false, 100);
    // row() fills in just path, kind and size, so the mark for a picture is put on the finished
    // entry.
    entry.hasThumbnail = true;
    return entry;
}

QByteArray png(QColor colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named: a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

QString onlyAlertMessage()
{
    const QList<ui::AlertView*> alerts = librarytest::alertsOnScreen();
    // With no alert or several, the text is the count, such as "<0 alerts>", so a failed
    // comparison prints what was there and first() is not called on an empty list.
    return alerts.size() == 1 ? alerts.first()->message() : QStringLiteral("<%1 alerts>").arg(alerts.size());
}

// Holds the account and the stub service that a test's screens share. A test changes the service's
// replies or the account's address first, then opens a screen.
class DropboxBrowserTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        // The base goes first, since makeAccount() below already needs the context.
        ScreenStackTest::SetUp();
        account = makeAccount(QStringLiteral("anna@example.org"), QStringLiteral("/"));
        // The keys end in a slash because folders are requested that way, even when typed without
        // one: "/Photos" is asked for as "LIST /Photos/". The paths inside the rows carry no final
        // slash, not even for folders.
        service->folders[QStringLiteral("/")] = {row("/Docs", true), row("/Photos", true), row("/top.txt", false)};
        service->folders[QStringLiteral("/Docs/")] = {row("/Docs/a.txt", false), row("/Docs/REPORT.PDF", false),
                                                      row("/Docs/c.txt", false)};
        service->folders[QStringLiteral("/Photos/")] = {row("/Photos/2011", true)};
    }

    Accounts* makeAccount(const QString& login, const QString& address)
    {
        auto* made = context->insertNewObject<Accounts>();
        made->setServiceName(QStringLiteral("Dropbox"));
        made->setLogin(login);
        made->setPassword(QStringLiteral("secret"));
        made->setAddress(address);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(context->save());
        return made;
    }

    // Without arguments it uses the fixture's own account and service. It returns before the
    // listing has come, so callers wait with settled() or alertAfterwards().
    DropBoxListViewController* open(Accounts* of = nullptr, std::shared_ptr<StubDropbox::Service> on = nullptr)
    {
        std::shared_ptr<StubDropbox::Service> used = on ? on : service;
        // The shared pointer is captured by value, so the service lives as long as the factory,
        // and each backend the factory makes writes to the same log.
        auto* screen = new DropBoxListViewController([this] { return context; }, [used](const Accounts&) {
            return std::make_unique<StubDropbox>(used);
        });
        // The account is set before the push, because opening the screen is what starts the
        // sign-in.
        screen->setAccount(of ? of : account);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        return screen;
    }

    // The alert shown once every request has ended.
    QString alertAfterwards(DropBoxListViewController* screen)
    {
        // The "Please wait..." notice is itself an alert, so a count of one would already match
        // while a request runs; its text is therefore ruled out and the model must be idle. The
        // alert stays up afterwards, and the caller answers it before the next failure, or two
        // would be counted.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return screen->model()->isIdle() && librarytest::alertsOnScreen().size() == 1
                   && librarytest::alertsOnScreen().first()->message() != QStringLiteral("Please wait...");
        }));
        return onlyAlertMessage();
    }

    std::shared_ptr<StubDropbox::Service> service = std::make_shared<StubDropbox::Service>();
    Accounts* account = nullptr;
};

} // namespace

TEST_F(DropboxBrowserTest, EveryOpeningSignsInThenListsTheAccountsFolderAndAReturnListsTheTypedOne)
{
    DropBoxListViewController* screen = open();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(service->log, (QStringList{"TOKEN", "LIST /"}));
    EXPECT_EQ(hrefs(screen->model()->dirEntries()), (QStringList{"..", "Docs/", "Photos/"}))
        << "the root lists a \"..\" to itself";

    ui::TextField* field = screen->urlText();
    QLineEdit* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    testsupport::tap(edit);
    testsupport::processEvents();
    // With everything selected, the typed path replaces the text in the field instead of being
    // added to it.
    edit->selectAll();
    testsupport::typeText(edit, QStringLiteral("/Photos"));
    // The spy is attached before Return is pressed, so the new listing's signal cannot be missed.
    QSignalSpy listed(screen->model(), &remote::RemoteBrowserModel::listed);
    testsupport::pressKey(edit, Qt::Key_Return);
    // Checked straight after the key press, without waiting: the address is stored when editing
    // ends, not when the listing arrives. It keeps the typed form "/Photos", while the field later
    // shows "/Photos/".
    EXPECT_EQ(account->address(), QStringLiteral("/Photos")) << "stored as typed when editing ended";
    ASSERT_TRUE(remotetest::relisted(screen, 0, listed));
    EXPECT_EQ(service->log.last(), QStringLiteral("LIST /Photos/"));
    EXPECT_EQ(field->text(), QStringLiteral("/Photos/"));
    EXPECT_EQ(screen->getCurrentDropBoxAddress(), QStringLiteral("/Photos")) << "the account reopens there";
    // The first folder row is "..", and from /Photos/ it leads to the root.
    EXPECT_EQ(screen->model()->dirEntries().first().url, QStringLiteral("/"));

    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    // Cleared between the two openings, so the log below holds the second one's requests alone.
    service->log.clear();
    ASSERT_TRUE(settled(open()));
    EXPECT_EQ(service->log, (QStringList{"TOKEN", "LIST /Photos/"})) << "signed in again, in the folder left";
}

TEST_F(DropboxBrowserTest, TheServicesFailuresShowInItsOwnWords)
{
    service->signInFailure = QStringLiteral("Invalid email or password");
    service->failureCode = 401;
    DropBoxListViewController* screen = open();
    EXPECT_EQ(alertAfterwards(screen), QStringLiteral("Login failed 401 Invalid email or password"));
    EXPECT_FALSE(service->log.contains(QStringLiteral("LIST /"))) << "nothing listed without a sign-in";
    librarytest::answerAlert(QStringLiteral("OK"));

    // A failure set here is spent by a single request: the listing of /Docs further down succeeds
    // without anything being reset.
    service->failNext = QStringLiteral("Path not found");
    service->failureCode = 404;
    screen->urlText()->setText(QStringLiteral("/Gone"));
    screen->listAction();
    EXPECT_EQ(alertAfterwards(screen), QStringLiteral("Failed 404 Path not found"));
    librarytest::answerAlert(QStringLiteral("OK"));

    // The rows of /Docs must be on screen before the cases run, since they look up a.txt among
    // them.
    screen->urlText()->setText(QStringLiteral("/Docs"));
    screen->listAction();
    ASSERT_TRUE(settled(screen));
    // The status code reaches the user in just the first of these: a refused new folder reads
    // "Failed 403 refused", while a refused delete with code 500 reads "Failed refused". The rows
    // are looked up inside the lambdas, so each case uses the listing present when it runs.
    const struct {
        std::function<void()> act;
        int code;
        const char* shown;
    } cases[] = {
        {[&] { screen->createNewFolder(QStringLiteral("New")); }, 403, "Failed 403 refused"},
        {[&] { screen->deleteDocument(remotetest::fileRow(screen, "a.txt")); }, 500, "Failed refused"},
        {[&] { screen->updateDocument(remotetest::fileRow(screen, "a.txt"), QStringLiteral("c.txt")); }, 409,
         "Move Failed refused"},
        {[&] { screen->downloadDocument(remotetest::fileRow(screen, "a.txt")); }, 500, "Download Failed refused"},
    };
    for (const auto& c : cases) {
        // Set again on every turn, because the previous request used it up.
        service->failNext = QStringLiteral("refused");
        service->failureCode = c.code;
        c.act();
        EXPECT_EQ(alertAfterwards(screen), QString::fromLatin1(c.shown));
        librarytest::answerAlert(QStringLiteral("OK"));
    }
    EXPECT_TRUE(librarytest::allDocuments(*context).isEmpty()) << "a failed download enters nothing";
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty()) << "and leaves no work file";
}

TEST_F(DropboxBrowserTest, CheckedDocumentsGoUpInOrderAndAFailedOneStopsTheQueue)
{
    LibraryNames names = LibraryNames::fromRecords({}, {});
    const char* documents[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        Attachment* document = librarytest::makeDocument(*context, names, QString::fromLatin1(documents[i]), "txt");
        document->setChecked(true);
        // The position decides the order of the queue: a, b, c get 0, 1, 2.
        document->setOrderedBy(i);
    }
    ASSERT_TRUE(context->save());
    // Changed before the screen opens, so the first listing is already /Docs and the uploads go
    // there.
    account->setAddress(QStringLiteral("/Docs"));
    DropBoxListViewController* screen = open();
    ASSERT_TRUE(settled(screen));

    service->log.clear();
    // Bound to one path, unlike failNext: a.txt goes through, b.txt is refused, and the queue ends
    // there.
    service->failAt[QStringLiteral("/Docs/b.txt")] = QStringLiteral("Server error");
    ASSERT_TRUE(screen->uploadHere());
    EXPECT_EQ(alertAfterwards(screen), QStringLiteral("Upload Failed \u201Cb.txt\u201D: Server error"));
    // The filter drops listings from the log. A refused upload is still logged, so b.txt appears
    // although it failed.
    EXPECT_EQ(service->log.filter(QStringLiteral("PUT ")), (QStringList{"PUT /Docs/a.txt", "PUT /Docs/b.txt"}))
        << "c.txt is never sent";
}

TEST_F(DropboxBrowserTest, CheckedFilesComeDownIntoTheBrowsersFolder)
{
    Folder* target = librarytest::makeFolder(*context, QStringLiteral("From Dropbox"));
    ASSERT_TRUE(context->save());
    account->setAddress(QStringLiteral("/Docs/"));
    DropBoxListViewController* screen = open();
    screen->setFolder(target);
    ASSERT_TRUE(settled(screen));
    // Checked in the opposite order to their names; the checks below hold for either order of
    // arrival.
    screen->model()->toggleCheck(remotetest::fileRow(screen, "c.txt"));
    screen->model()->toggleCheck(remotetest::fileRow(screen, "a.txt"));
    screen->dropboxDownloadSelected();
    ASSERT_TRUE(settled(screen));
    const QList<Attachment*> documents = librarytest::allDocuments(*context);
    ASSERT_EQ(documents.size(), 2);
    for (const Attachment* document : documents) {
        EXPECT_EQ(document->folder(), target);
        // Ties each document to its own content: the stub serves "bytes of " and the path, and the
        // document's name lacks the suffix, so "a" has to hold "bytes of /Docs/a.txt".
        EXPECT_EQ(remotetest::readAll(MyStringsExp::getFilePathForAttachment(*document)),
                  "bytes of /Docs/" + document->name().toUtf8() + ".txt");
    }
    // Two files brought down in quick succession must still get different creation times.
    EXPECT_NE(documents[0]->created(), documents[1]->created());
    EXPECT_TRUE(QDir(foundation::temporaryDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(DropboxBrowserTest, TheDetailsRenameInPlaceAndANewFolderGoesIntoTheFolderShown)
{
    account->setAddress(QStringLiteral("/Docs"));
    DropBoxListViewController* screen = open();
    ASSERT_TRUE(settled(screen));
    // The files are in section 1 of the table, in the order of listEntries(), so the index there
    // is the row to select.
    const int aRow = int(screen->model()->listEntries().indexOf(remotetest::fileRow(screen, "a.txt")));
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath{1, aRow});
    testsupport::processEvents();
    auto* details = qobject_cast<DropboxDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    details->mtfName()->setText(QStringLiteral("b.txt"));
    // Called by hand, because the text was set from code and no key was typed.
    details->valueChanged();
    // Cleared just before done(), so the first entry is the request that done() sends. The listing
    // that follows may add more, hence first() below.
    service->log.clear();
    details->done();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(service->log.first(), QStringLiteral("MOVE /Docs/a.txt /Docs/b.txt"));
    EXPECT_EQ(nav->topViewController(), screen);

    service->log.clear();
    screen->createNewFolder(QStringLiteral("New"));
    ASSERT_TRUE(settled(screen));
    // The new name is joined to the folder shown, and the final slash marks a folder.
    EXPECT_EQ(service->log.first(), QStringLiteral("MKCOL /Docs/New/"));
}

TEST_F(DropboxBrowserTest, APreviewableFileOpensAtItsSignedAddressWithoutADownload)
{
    account->setAddress(QStringLiteral("/Docs/"));
    DropBoxListViewController* screen = open();
    ASSERT_TRUE(settled(screen));
    QList<QUrl> opened;
    // The observer writes to a local list, so it has to be removed before the test returns.
    setScreenRequestObserverForTesting([&](const ScreenRequest& request) {
        if (request.screen == LibraryScreen::GoogleWebViewController && request.urlRequest)
            opened << request.urlRequest->url;
    });
    service->log.clear();
    screen->previewDocument(remotetest::fileRow(screen, "REPORT.PDF"));
    // A kind of file without a preview: it must add nothing to the opened addresses, so the list
    // below has one entry, not two.
    screen->previewDocument(row("/Docs/data.xyz", false));
    testsupport::processEvents();
    setScreenRequestObserverForTesting(nullptr);
    EXPECT_EQ(opened, (QList<QUrl>{StubDropbox(service).previewURL(QStringLiteral("/Docs/REPORT.PDF"))}));
    EXPECT_TRUE(service->log.isEmpty()) << "nothing is downloaded for either";
}

TEST_F(DropboxBrowserTest, PicturesOfFilesAreKeptPerAccountAndANonPictureKeepsTheIcon)
{
    // One cache serves all the fetches, and the path is the same in each, so only the account key
    // keeps their pictures apart.
    QHash<QString, CachedThumbnail> cache;
    // The first call starts the request and has no image yet; once the service has answered and
    // the events have run, the second call finds the result in the cache. The wait is for exactly
    // one answer, so each call needs a service that has served no picture.
    const auto fetch = [&](const QString& accountKey, const std::shared_ptr<StubDropbox::Service>& on) {
        StubDropbox backend(on);
        remote::RemoteThumbnails thumbnails(cache, accountKey);
        EXPECT_TRUE(thumbnails.cachedImageForFile(backend, QStringLiteral("/p.jpg")).isNull()) << "on its way";
        EXPECT_TRUE(testsupport::waitUntil([&] { return on->picturesAnswered == 1; }));
        testsupport::processEvents();
        return thumbnails.cachedImageForFile(backend, QStringLiteral("/p.jpg"));
    };
    auto red = std::make_shared<StubDropbox::Service>();
    red->pictures[QStringLiteral("/p.jpg")] = png(Qt::red, 160, 80);
    auto blue = std::make_shared<StubDropbox::Service>();
    blue->pictures[QStringLiteral("/p.jpg")] = png(Qt::blue, 20, 40);
    const graphics::Image first = fetch(QStringLiteral("x-td://Accounts/1"), red);
    const graphics::Image second = fetch(QStringLiteral("x-td://Accounts/2"), blue);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // 160 by 80 is scaled by 40/160 to 40 by 20. The second picture's longer side is already 40,
    // so it keeps its size.
    EXPECT_EQ(first.size(), QSizeF(40, 20)) << "the longer side becomes 40 points";
    EXPECT_EQ(second.size(), QSizeF(20, 40));
    EXPECT_EQ(QColor(first.bitmap().pixel(5, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(second.bitmap().pixel(5, 5)), QColor(Qt::blue)) << "the second account's own picture";

    auto broken = std::make_shared<StubDropbox::Service>();
    broken->pictures[QStringLiteral("/p.jpg")] = "<html>not a picture</html>";
    EXPECT_TRUE(fetch(QStringLiteral("x-td://Accounts/3"), broken).isNull());
    // The picture was asked for twice in fetch(), yet one request is logged: the failed result is
    // remembered too.
    EXPECT_EQ(broken->log, QStringList{"THUMB /p.jpg"}) << "asked once; the row keeps its icon";

    // In the browser, the row's icon button shows the picture once it has come.
    service->folders[QStringLiteral("/")] = {picture("/p.jpg")};
    service->pictures[QStringLiteral("/p.jpg")] = png(Qt::green, 80, 80);
    DropBoxListViewController* screen = open();
    ASSERT_TRUE(settled(screen));
    // The cell is fetched anew on every call, since a reload may put another in its place. With no
    // cell the image is empty, so the wait just goes on.
    const auto shown = [&] {
        auto* cell = qobject_cast<DropBoxTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({1, 0}));
        return cell ? cell->m_docTypeImg()->imageForState(ui::ControlStateNormal).bitmap() : QImage();
    };
    // The 80 by 80 picture is halved to 40 by 40.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown().size() == QSize(40, 40); }));
    EXPECT_EQ(QColor(shown().pixel(5, 5)), QColor(Qt::green));
    // Repeated looks at the row while waiting lead to no second request.
    EXPECT_EQ(service->log.filter("THUMB"), QStringList{"THUMB /p.jpg"});
}
