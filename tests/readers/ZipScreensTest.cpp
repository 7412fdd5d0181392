// The archive password screen and the contents screen as the user drives them: the four modes,
// the remembered password, and the jobs that end with new documents (or none) in the library.
#include "core/SettingsKeysReaders.h"
#include "formats/ZipFixtures.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "support/StoreFixtures.h"
#include "readers/ArchiveWork.h"
#include "readers/PreviewZipViewController.h"
#include "readers/ZipPasswordViewController.h"

#include <gtest/gtest.h>

namespace {

using namespace ziptest;
using librarytest::alertsOnScreen;
using librarytest::alertTitles;

using librarytest::answerAlert;

// Fixture for tests that drive the password screen over a real store. A test stores a document
// with document() or archiveDocument(), pushes the screen with open(), then either lets confirm()
// wait for the return to the list or calls done() itself when the screen is expected to stay, ask
// a question or lead to the contents screen. Results are read back from the library by name and
// from the alerts on screen.
class ZipScreensTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because loading the names below reads the context.
        ScreenStackTest::SetUp();
        RegisteredSettings::registerDefaults();
        names = std::make_unique<LibraryNames>(*LibraryNames::load(*context));
    }
    void TearDown() override
    {
        // A test may end with an alert still open, as the one for a missing file does. It is
        // closed here, before the base class tears down its part, so that alertTitles() in the
        // next test does not find it.
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        ScreenStackTest::TearDown();
    }

    // The default content is a single byte, enough for tests that look only at names and
    // extensions; it is not a readable archive even when ext is "zip". The save is checked with
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    Attachment* document(const QString& name, const QString& ext, Folder* folder = nullptr, const QByteArray& bytes = "x")
    {
        Attachment* a = librarytest::makeDocument(*context, *names, name, ext, folder, bytes);
        EXPECT_TRUE(context->save());
        return a;
    }
    // A library document holding the archive a tool made from `files` (paths below a folder).
    Attachment* archiveDocument(const QString& name, const QStringList& zipArguments, Folder* folder = nullptr)
    {
        // The tool runs inside this folder, so entry names come out relative to it: "x" gives
        // "x/readme.txt". Tests must write their input files here before the call.
        const QString dir = testsupport::currentHome() + "/make";
        QDir().mkpath(dir);
        // zip adds to an archive that already exists, so without this a second call in the same
        // test would carry over the entries of the first.
        QFile::remove(dir + "/made.zip");
        // The caller's arguments follow the archive name and may mix options with paths, as in
        // {"-P", "secret", "x"}; -r takes folders with all they hold.
        const ToolRun made = tool(dir, "zip", QStringList{"-q", "-r", "made.zip"} + zipArguments);
        EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
        return document(name, "zip", folder, readAll(dir + "/made.zip"));
    }

    // The password screen as the library's opener pushes it.
    ZipPasswordViewController* open(Attachment* attachment, Folder* folder = nullptr, bool preview = false)
    {
        // The preview flag, the document and the folder are set before the push, so the screen has
        // them when its view is loaded and shown. A null attachment stands for the checked
        // documents of the library.
        auto* screen = new ZipPasswordViewController;
        screen->setBIsPreview(preview);
        screen->setAttachment(attachment);
        screen->setFolder(folder);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        return screen;
    }
    // Confirms with `password` and waits for the job to return to the library list.
    void confirm(ZipPasswordViewController* screen, const QString& password)
    {
        // Fits jobs that succeed and jobs that fail after starting, since both return to the list.
        // It does not fit a case where the screen stays on top, such as nothing checked or the
        // question about a large archive: the wait would run out.
        screen->mtfName()->setText(password);
        screen->done();
        // A failed ASSERT leaves only this function; the calling test goes on and its own checks
        // will fail as well.
        ASSERT_TRUE(librarytest::waitFor([&] { return nav->topViewController() == list; }));
        testsupport::processEvents();
    }
    // Matches the name without its extension and in whatever folder, so a document and the archive
    // made from it are both found: "Photo" gives the jpg and the zip.
    QList<Attachment*> documentsNamed(const QString& name)
    {
        QList<Attachment*> found;
        for (Attachment* a : librarytest::allDocuments(*context))
            if (a->name() == name)
                found << a;
        return found;
    }
    QString pathOf(const Attachment* a) { return MyStringsExp::getFilePathForAttachment(*a); }
    // The contents screen of `archive`, through the password screen with no password.
    PreviewZipViewController* contentsOf(Attachment* archive)
    {
        // The field is emptied explicitly because a remembered password may have filled it when
        // the screen opened.
        open(archive, nullptr, true)->mtfName()->setText(QString());
        qobject_cast<ZipPasswordViewController*>(nav->topViewController())->done();
        testsupport::processEvents();
        // Null when done() did not lead to the contents screen, so callers assert the result
        // before using it.
        return qobject_cast<PreviewZipViewController*>(nav->topViewController());
    }

    // Created in SetUp, once the context exists, and shared by all documents a test makes.
    std::unique_ptr<LibraryNames> names;
};

// The mode follows from the preview flag, then from the document's extension, and without a
// document it is the mode for checked ones.
TEST_F(ZipScreensTest, TheOpenerChoosesTheMode)
{
    // The extension is compared with its case: "zip" and "cbz" are unpacked, while "ZIP" is
    // treated like a pdf and gets packed. Both Zip modes show the same button title, so the mode
    // itself is checked too.
    const struct {
        bool preview;
        const char* ext; // nullptr: no document
        ZipPasswordViewController::Mode mode;
        const char* title;
    } cases[] = {
        {true, "zip", ZipPasswordViewController::Mode::View, "View"},
        {false, "zip", ZipPasswordViewController::Mode::UnZip, "UnZip"},
        {false, "cbz", ZipPasswordViewController::Mode::UnZip, "UnZip"},
        {false, "ZIP", ZipPasswordViewController::Mode::Zip, "Zip"},
        {false, "pdf", ZipPasswordViewController::Mode::Zip, "Zip"},
        {false, nullptr, ZipPasswordViewController::Mode::ZipChecked, "Zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext ? c.ext : "none");
        ZipPasswordViewController* screen = open(c.ext ? document("d", c.ext) : nullptr, nullptr, c.preview);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->mode(), c.mode);
        EXPECT_EQ(screen->mBarButtonDone()->title(), c.title);
        EXPECT_EQ(screen->lbTitle()->text(), "Archive Password");
        // Each case cancels its own screen before the next one is pushed.
        screen->cancel();
        testsupport::processEvents();
    }
}

// Follows one stored secret through three openings: "old" is offered and replaced by "typed"; with
// the switch off "not kept" is not stored; and the last opening offers nothing.
TEST_F(ZipScreensTest, ThePasswordIsRememberedOnlyWhileTheSwitchIsOn)
{
    // Stored before the screen is opened, because the field is filled on opening.
    ASSERT_TRUE(RegisteredSettings::setSecret("old", SettingsKeys::ZipPassword));
    ASSERT_TRUE(writeFile(testsupport::currentHome() + "/make/x.txt", "x"));
    Attachment* archive = archiveDocument("a", {"x.txt"});
    ZipPasswordViewController* screen = open(archive, nullptr, true);
    EXPECT_EQ(screen->mtfName()->text(), "old");
    screen->mtfName()->setText("typed");
    screen->done();
    EXPECT_EQ(RegisteredSettings::secretForKey(SettingsKeys::ZipPassword), "typed");
    // done() went on to the contents screen in view mode; popping to the root puts the list back
    // on top for the next push.
    nav->popToRootViewControllerAnimated(false);

    screen = open(archive, nullptr, true);
    // The test changes the switch and then calls its handler itself, in this order, so that the
    // handler finds the switch already off.
    screen->m_RememberLastPasswordSwitch()->setOn(false);
    screen->toggleRememberLastPassword();
    screen->mtfName()->setText("not kept");
    screen->done();
    nav->popToRootViewControllerAnimated(false);
    // Turning the switch off stops new passwords from being stored but does not erase the one
    // already there.
    EXPECT_EQ(RegisteredSettings::secretForKey(SettingsKeys::ZipPassword), "typed");
    screen = open(archive, nullptr, true);
    // The secret is still "typed" here, so the empty field shows that the off position outlived
    // the screen it was set on and also governs what is offered.
    EXPECT_EQ(screen->mtfName()->text(), "");
}

// Checks the encryption with an independent program, so an error made alike in the application's
// packing and unpacking could not hide.
TEST_F(ZipScreensTest, ADocumentZippedWithAPasswordPassesUnzipsTest)
{
    Folder* folder = librarytest::makeFolder(*context, "Target");
    // The photo lies in no folder while the screen is given one, so the folder check below shows
    // that the archive goes where the screen was told and not beside its source.
    Attachment* photo = document("Photo", "jpg", nullptr, noiseBytes(5000));
    confirm(open(photo, folder), "secret");
    const QList<Attachment*> made = documentsNamed("Photo");
    ASSERT_EQ(made.size(), 2);
    // The order of the two documents is not relied on. If neither were a zip, the second would be
    // picked and the next check would fail.
    Attachment* zip = made[0]->ext() == "zip" ? made[0] : made[1];
    EXPECT_EQ(zip->ext(), "zip");
    EXPECT_EQ(zip->folder(), folder);
    // unzip -t unpacks every entry in memory and compares checksums, and exits with 0 only if all
    // of them match.
    const ToolRun tested = tool(testsupport::currentHome(), "unzip", {"-P", "secret", "-t", pathOf(zip)});
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
    // The entry carries the document's name and extension as the library shows them.
    EXPECT_TRUE(tested.output.contains("Photo.jpg"));
    // A wrong password has to fail; otherwise an archive written without encryption would pass the
    // check above.
    EXPECT_NE(tool(testsupport::currentHome(), "unzip", {"-P", "wrong", "-t", pathOf(zip)}).exitCode, 0);
    EXPECT_TRUE(alertsOnScreen().isEmpty());
}

// Entry names are made unique by a number that runs through the whole archive, which lets two
// documents named "a.txt" from different folders share it.
TEST_F(ZipScreensTest, CheckedDocumentsBecomeNumberedEntriesOfOneArchive)
{
    Folder* other = librarytest::makeFolder(*context, "Other");
    Folder* target = librarytest::makeFolder(*context, "Target");
    const struct {
        const char* name;
        const char* ext;
        Folder* folder;
        bool checked;
    } docs[] = {{"a", "txt", nullptr, true}, {"skip", "txt", nullptr, false}, {"a", "txt", other, true}, {"b", "pdf", nullptr, true}};
    int order = 0;
    for (const auto& d : docs) {
        Attachment* a = document(d.name, d.ext, d.folder, d.name);
        a->setChecked(d.checked);
        // The order value is counted for the unchecked document too, so the checked ones have 0, 2
        // and 3. The entry numbers are still 001, 002 and 003: they count the entries and do not
        // copy the order value.
        a->setOrderedBy(order++);
    }
    // The marks and the order are saved before the screen opens, since no document is handed to it
    // and it has to find the checked ones in the library.
    ASSERT_TRUE(context->save());
    confirm(open(nullptr, target), QString());
    const QList<Attachment*> made = documentsNamed("New Archive Selected");
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->folder(), target);
    // -Z1 makes unzip print bare entry names, one to a line, so the output can be split and
    // compared as a list.
    const ToolRun listed = tool(testsupport::currentHome(), "unzip", {"-Z1", pathOf(made[0])});
    EXPECT_EQ(listed.output.split('\n', Qt::SkipEmptyParts), QStringList({"a_001.txt", "a_002.txt", "b_003.pdf"}));
}

// Two failures that end differently: with nothing checked no job starts and the screen stays,
// while a job that fails returns to the list and leaves an alert there.
TEST_F(ZipScreensTest, NothingCheckedOrAFailedArchiveMakesNoDocument)
{
    ZipPasswordViewController* screen = open(nullptr);
    screen->done();
    EXPECT_EQ(alertTitles(), QStringList({"No Files Selected."}));
    EXPECT_EQ(nav->topViewController(), screen);
    // The alert has to go before the second half, which expects to find exactly one title.
    answerAlert("OK");

    Attachment* gone = document("Gone", "txt");
    // Only the file is removed; the library's record stays, so the job starts and fails when it
    // comes to read the document.
    QFile::remove(pathOf(gone));
    // Taken after the removal, so that the comparison at the end shows just what the failed job
    // left behind.
    const QStringList before = librarytest::libraryEntries();
    nav->popToRootViewControllerAnimated(false);
    confirm(open(gone), "secret");
    EXPECT_EQ(alertTitles(), QStringList({"Fail Create Zip!"}));
    EXPECT_TRUE(alertsOnScreen().value(0)->message().contains("Gone.txt"));
    // The one document found is the source itself.
    EXPECT_EQ(documentsNamed("Gone").size(), 1) << "no archive document stays";
    EXPECT_EQ(librarytest::libraryEntries(), before);
}

// Folders inside the archive are dropped: x/readme.txt and y/readme.txt both become documents
// named "readme" in the target folder, and neither may replace the other.
TEST_F(ZipScreensTest, UnZipTakesEveryFileFlatIntoTheFolder)
{
    const QString make = testsupport::currentHome() + "/make";
    ASSERT_TRUE(writeFile(make + "/x/readme.txt", "x readme"));
    ASSERT_TRUE(writeFile(make + "/y/readme.txt", "y readme"));
    // An empty folder, which zip -r stores as an entry without a file. It must not count as a
    // failure, hence the check for no alerts.
    ASSERT_TRUE(QDir().mkpath(make + "/z"));
    Folder* folder = librarytest::makeFolder(*context, "Into");
    Attachment* archive = archiveDocument("arch", {"-P", "secret", "x", "y", "z"});
    confirm(open(archive, folder), "secret");
    EXPECT_TRUE(alertsOnScreen().isEmpty()) << alertTitles().join(",").toStdString();
    const QList<Attachment*> made = documentsNamed("readme");
    ASSERT_EQ(made.size(), 2);
    // A set, because the order in which the two documents are found does not matter. With both
    // contents in it, neither file was overwritten by its namesake.
    QSet<QByteArray> contents;
    for (Attachment* a : made) {
        EXPECT_EQ(a->ext(), "txt");
        EXPECT_EQ(a->folder(), folder);
        contents << readAll(pathOf(a));
    }
    EXPECT_EQ(contents, QSet<QByteArray>({"x readme", "y readme"}));
}

// Both failures share a title and differ in the message: a wrong password names the entry that
// could not be read, a damaged archive names the archive.
TEST_F(ZipScreensTest, AWrongPasswordOrABrokenArchiveFailsWithoutDocuments)
{
    const QString make = testsupport::currentHome() + "/make";
    ASSERT_TRUE(writeFile(make + "/x/readme.txt", textBytes(100)));
    Attachment* locked = archiveDocument("locked", {"-P", "secret", "x"});
    Attachment* broken = document("broken", "zip", nullptr, "no archive at all");
    // Counted once both archives are stored, so any rise comes from extraction.
    const qsizetype count = librarytest::allDocuments(*context).size();
    for (Attachment* archive : {locked, broken}) {
        SCOPED_TRACE(archive->name().toStdString());
        confirm(open(archive), "wrong");
        EXPECT_EQ(alertTitles(), QStringList({"Fail Extracting Zip!"}));
        if (archive == locked) {
            EXPECT_TRUE(alertsOnScreen().value(0)->message().contains("x/readme.txt"));
        } else {
            // Named as the library lists it, never by the number of its file.
            EXPECT_EQ(alertsOnScreen().value(0)->message(),
                      QString::fromUtf8("\u201cbroken.zip\u201d cannot be opened: it is damaged or not a ZIP archive"));
        }
        // Closed within the loop so that the second archive's alert is the only one on screen.
        answerAlert("OK");
        EXPECT_EQ(librarytest::allDocuments(*context).size(), count);
    }
}

// Takes an encrypted archive through listing, refusal and consent. The password is typed once, on
// the password screen, and has to reach the extraction from there.
TEST_F(ZipScreensTest, TheContentsScreenListsAndExtractsOneEntry)
{
    const QString make = testsupport::currentHome() + "/make";
    // ZIP's basic time field counts in steps of two seconds, so the even second 22 can be stored
    // without rounding.
    const QDateTime when(QDate(2010, 3, 5), QTime(14, 30, 22), Qt::LocalTime);
    ASSERT_TRUE(writeFile(make + "/a/b.txt", textBytes(300), when));
    // An empty file, for the row whose size is shown as a dash.
    ASSERT_TRUE(writeFile(make + "/c.pdf", QByteArray(), when));
    Folder* folder = librarytest::makeFolder(*context, "Holder");
    Attachment* archive = archiveDocument("arch", {"-P", "pw", "a", "c.pdf"}, folder);
    open(archive, nullptr, true)->mtfName()->setText("pw");
    qobject_cast<ZipPasswordViewController*>(nav->topViewController())->done();
    testsupport::processEvents();
    auto* contents = qobject_cast<PreviewZipViewController*>(nav->topViewController());
    ASSERT_NE(contents, nullptr);
    ui::TableView& table = *contents->tableView();
    // Three rows from two arguments: the folder "a/" has an entry of its own ahead of "a/b.txt",
    // and "c.pdf" follows.
    ASSERT_EQ(contents->tableViewNumberOfRowsInSection(table, 0), 3);
    const QString date = QLocale().toString(when, QLocale::ShortFormat);
    // Asks the screen for the cell directly, so the text does not depend on which rows the table
    // has drawn.
    const auto detail = [&](int row) {
        return contents->tableViewCellForRowAtIndexPath(table, ui::IndexPath{0, row})->detailTextLabel()->text();
    };
    EXPECT_EQ(contents->foldersArray()[0].name, "a/");
    // The folder's own time was not set by the test, so the expected date is taken from the entry
    // as it was read.
    EXPECT_EQ(detail(0), QLocale().toString(contents->foldersArray()[0].created, QLocale::ShortFormat));
    EXPECT_EQ(contents->foldersArray()[1].name, "a/b.txt");
    // The text is the full size, a slash, the packed size, two spaces and the date. The packed
    // size is read from the entry because it depends on the zip program that made the archive.
    EXPECT_EQ(detail(1), QString("%1/%2  %3")
                             .arg(Bytes::prettyBytes(textBytes(300).size()),
                                  Bytes::prettyBytes(qint64(contents->foldersArray()[1].compressed_size)), date));
    EXPECT_TRUE(detail(2).startsWith("-/"));

    contents->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 0});
    EXPECT_TRUE(alertsOnScreen().isEmpty()) << "a folder entry offers nothing";
    contents->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 1});
    EXPECT_EQ(alertTitles(), QStringList({"Extract file?"}));
    answerAlert("NO");
    // Declining leaves the list in place, so the same row can be chosen again.
    EXPECT_EQ(nav->topViewController(), contents);
    contents->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath{0, 1});
    answerAlert("YES");
    ASSERT_TRUE(librarytest::waitFor([&] { return nav->topViewController() == list; }));
    const QList<Attachment*> made = documentsNamed("b");
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->ext(), "txt");
    // The password screen was opened without a folder, so this one can only come from the archive
    // document: an extracted entry is put beside its archive.
    EXPECT_EQ(made[0]->folder(), folder);
    EXPECT_EQ(readAll(pathOf(made[0])), textBytes(300));
}

// An empty list alone would pass a damaged archive off as an empty one; the alert names the
// archive as the library lists it.
TEST_F(ZipScreensTest, TheContentsScreenSaysWhichArchiveItCannotList)
{
    PreviewZipViewController* contents = contentsOf(document("broken", "zip", nullptr, "no archive at all"));
    ASSERT_NE(contents, nullptr);
    // Nothing could be read, so there are no rows; the alert checked next is what sets this apart
    // from an archive without entries.
    EXPECT_EQ(contents->tableViewNumberOfRowsInSection(*contents->tableView(), 0), 0);
    ASSERT_EQ(alertTitles(), QStringList({"The contents cannot be shown."}));
    EXPECT_EQ(alertsOnScreen().value(0)->message(),
              QString::fromUtf8("\u201cbroken.zip\u201d cannot be opened: it is damaged or not a ZIP archive"));
    // Closed so that the title checked below belongs to the next alert alone.
    answerAlert("OK");

    // The archive's own texts name an entry at most ("Failed" when it reaches none): the
    // alert's title says which archive.
    contents->failureText("Failed");
    EXPECT_EQ(alertTitles(), QStringList({"broken.zip"}));
}

// A petabyte declared in ZIP64 fields over five stored bytes: refused with the sizes before a
// byte is written, from the UnZip row as from one entry of the contents screen.
TEST_F(ZipScreensTest, AnArchiveThatCannotFitIsRefusedBeforeAnythingIsWritten)
{
    // The declared size is 2 to the power 50, which is 1,125,899,906,842,624 bytes. The cast comes
    // before the shift because an int is too narrow to be shifted by 50.
    const CraftedEntry huge{"huge.bin", "hello", crcOf("hello"), quint64(1) << 50, true, 0};
    Attachment* archive = document("huge", "zip", nullptr, craftedZip({huge}));
    const qsizetype count = librarytest::allDocuments(*context).size();
    // The refusal comes from the job, so the screen has already returned to the list when the
    // alert is read.
    confirm(open(archive), QString());
    ASSERT_EQ(alertTitles(), QStringList({"Fail Extracting Zip!"}));
    EXPECT_TRUE(alertsOnScreen().first()->message().startsWith("It expands to ")) << alertsOnScreen().first()->message().toStdString();
    answerAlert("OK");
    EXPECT_EQ(librarytest::allDocuments(*context).size(), count);
    // The work folder is empty as well: the refusal leaves no partly written file behind.
    EXPECT_TRUE(archivework::filesBelow(archivework::workFolderPath()).isEmpty());

    PreviewZipViewController* contents = contentsOf(archive);
    ASSERT_NE(contents, nullptr);
    contents->extractEntry(0);
    // Waits for the job to end and not for the list, because after a refusal the contents screen
    // stays on top, as checked below.
    ASSERT_TRUE(librarytest::waitFor([&] { return !contents->isBusy(); }));
    testsupport::processEvents();
    ASSERT_EQ(alertTitles(), QStringList({"Fail Extracting Zip!"}));
    EXPECT_TRUE(alertsOnScreen().first()->message().startsWith("It expands to "));
    EXPECT_EQ(nav->topViewController(), contents);
    EXPECT_EQ(librarytest::allDocuments(*context).size(), count);
    EXPECT_TRUE(archivework::filesBelow(archivework::workFolderPath()).isEmpty());
}

// 24 MiB of zeros packs into some 24 KB: an honest archive with the shape of one made to fill a
// disk. It is extracted only once the user has seen the sizes and said so.
TEST_F(ZipScreensTest, AnArchiveThatExpandsFarIsExtractedOnlyOnceTheUserSaysSo)
{
    // 24 << 20 is 25,165,824 bytes.
    const QByteArray zeros(24 << 20, '\0');
    ASSERT_TRUE(writeFile(testsupport::currentHome() + "/make/zeros.bin", zeros));
    Attachment* archive = archiveDocument("packed", {"zeros.bin"});
    // The question appears only after the archive has been looked at, so it is waited for. The
    // result is returned for the caller to assert, which stops the test itself on a timeout.
    const auto asked = [] {
        return librarytest::waitFor([] { return alertTitles() == QStringList({"This archive is large."}); });
    };

    ZipPasswordViewController* screen = open(archive);
    screen->done();
    ASSERT_TRUE(asked());
    EXPECT_TRUE(alertsOnScreen().first()->message().contains(Bytes::prettyBytes(zeros.size())));
    // While the question is open no job is running, so the user may still cancel and start again.
    EXPECT_FALSE(screen->isBusy());
    answerAlert("Cancel");
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    // Cancelling leaves the password screen on top, which is why done() can be called on the same
    // object again below.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(documentsNamed("zeros").isEmpty());

    screen->done();
    ASSERT_TRUE(asked());
    answerAlert("Extract");
    ASSERT_TRUE(librarytest::waitFor([&] { return nav->topViewController() == list; }));
    ASSERT_EQ(documentsNamed("zeros").size(), 1);
    // The whole content is compared, so a file cut short at some limit would be noticed.
    EXPECT_EQ(readAll(pathOf(documentsNamed("zeros").first())), zeros);

    // One entry asks the same.
    PreviewZipViewController* contents = contentsOf(archive);
    ASSERT_NE(contents, nullptr);
    contents->extractEntry(0);
    ASSERT_TRUE(asked());
    answerAlert("Extract");
    ASSERT_TRUE(librarytest::waitFor([&] { return nav->topViewController() == list; }));
    // The document from the first extraction is still there; the second is added next to it under
    // the same name.
    EXPECT_EQ(documentsNamed("zeros").size(), 2);
}

} // namespace
