// The Google Docs browser's transfers against the fake document-list service
// (tests/support/fake_gdocs.py) through the real client, as the service's log shows them: the
// first upload to an account (six steps) and the second (five), text recognition, a translation
// inside a folder and at the top level, "Download As" of each kind into a library folder, and
// failures that leave nothing behind on either side.
#include "BrowserSettled.h"
#include "app/TessadriveAlert.h"
#include "core/SettingsKeysLanguage.h"
#include "gdocs/GoogleDocsTransfers.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "hub/HubFixture.h"
#include "platform/ui/Label.h"
#include "support/EventLoop.h"
#include "support/FakeGoogleDocs.h"
#include "support/StoreFixtures.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

using gdocs::GoogleDocsEntry;
using testsupport::FakeGoogleDocs;

// Runs the real browser screen on the real client against a fake server, and checks each transfer
// from three sides: the fake's request log, the entries it holds, and the library with its
// temporary folder. SetUp builds the client and the translation languages; open() configures the
// browser before pushing it, because an upload starts by itself as the screen opens. settle()
// waits for the queue of actions, which uploads and translations use, while settleDownloads()
// waits for the separate count of downloads. Tests clear the fake's log between transfers so that
// step lists start at zero.
const QString kUploadPath = QStringLiteral("/feeds/upload/create-session/default/private/full");
// Ends in a slash, so a collection's path is kFeed + id + "/contents", with "root" as the id of
// the top level.
const QString kFeed = QStringLiteral("/feeds/default/private/full/");

QStringList workFiles()
{
    // Hidden files are included so that a leftover with a leading-dot attribute of the platform is
    // not missed. Callers compare with an empty list, so a failure prints the names.
    return QDir(foundation::temporaryDirectory()).entryList({QStringLiteral("gdocs-*")}, QDir::Files | QDir::Hidden);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file; callers therefore
    // also check that the bytes are not empty or match a known content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The requests as "METHOD path", sign-ins and an upload's chunks left out: one line a step.
QStringList steps(const QList<FakeGoogleDocs::Request>& requests)
{
    QStringList list;
    // A PUT is taken for an upload chunk only when it carries a content range; a PUT without one
    // stays in the list. The number of chunks and sign-ins thus does not affect the expected
    // steps.
    for (const auto& r : requests)
        if (r.path != QLatin1String("/accounts/ClientLogin") && !(r.method == QLatin1String("PUT") && !r.contentRange.isNull()))
            list << r.method + u' ' + r.path;
    return list;
}

class GoogleDocsTransfersJourneyTest : public hubtest::HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // Stops the test here if the server did not start, since the client below needs its
        // address.
        ASSERT_TRUE(fake.isRunning());
        service = gdocs::makeClientDocListService({fake.address(), fake.feedRoot()});
        // The tests write the picture for text recognition into this folder and list it for
        // leftovers, so it has to exist.
        QDir().mkpath(foundation::temporaryDirectory());
        // These two settings surface later as sourceLanguage=en and targetLanguage=de in the
        // upload's query, and "de" also as the suffix in "Memo_de".
        foundation::UserDefaults::standardUserDefaults().setString("en", SettingsKeys::SourceLang);
        foundation::UserDefaults::standardUserDefaults().setString("de", SettingsKeys::TargetLang);
    }
    void TearDown() override
    {
        // The busy alert is one shared object, so a test that stops halfway would otherwise leave
        // it up for the next one.
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        HubTest::TearDown();
    }
    // The two flags pick what happens to an attachment: uploadOnly files it in
    // "Tessadrive_Upload", ocr sends the editor's picture to "Tessadrive_OCR". Without an
    // attachment the browser just opens.
    struct Opening {
        Attachment* attachment = nullptr;
        Folder* folder = nullptr;
        bool ocr = false;
        bool uploadOnly = false;
    };
    // An overload instead of a default argument, because a default argument here would need the
    // nested struct's member initialisers before the outer class is complete, which GCC and Clang
    // reject.
    ImportGoogleDocsViewController& open() { return open(Opening()); }
    ImportGoogleDocsViewController& open(const Opening& o)
    {
        // The account is made on the first call and reused, so the second upload of a test goes to
        // the same account.
        if (!record) {
            record = account("Google Docs", FakeGoogleDocs::kLogin, 0, "Ann");
            record->setPassword(FakeGoogleDocs::kPassword);
            save();
        }
        auto* browser = new ImportGoogleDocsViewController([this]() -> gdocs::DocListService& { return *service; });
        // All of these are set before the push, which starts the work they describe.
        browser->setAccount(record);
        browser->setAttachment(o.attachment);
        browser->setFolder(o.folder);
        browser->setBiIsOCR(o.ocr);
        browser->setBiIsUploadOnly(o.uploadOnly);
        nav->pushViewController(browser, true);
        screen = browser;
        settle();
        return *browser;
    }
    void close()
    {
        // Returns to the root screen so that the next open() starts from a new browser.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
    void settle() { ASSERT_TRUE(gdocstest::settled(screen)); }
    void settleDownloads()
    {
        // shouldAutorotate() is true again once the busy alert is down. The check of screen keeps
        // the wait from reading a browser that has been destroyed.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate() && screen &&
                   screen->transfers()->downloadsInFlight() == 0;
        }));
    }
    Attachment* document(const QString& name, const QString& ext, const QByteArray& bytes, Folder* folder = nullptr)
    {
        Attachment* a = librarytest::makeDocument(*context, names, name, ext, folder, bytes);
        save();
        return a;
    }
    // Searches folders before documents and returns the first with this title, or null. The
    // pointer leads into the model's own array, so it is good only until that array changes.
    const GoogleDocsEntry* listed(const QString& title) const
    {
        for (const auto* list : {&screen->model()->googleFoldersArray(), &screen->model()->googleDocsArray()})
            for (const GoogleDocsEntry& e : *list)
                if (e.title == title)
                    return &e;
        return nullptr;
    }
    // Asks the fake afresh on each call and returns a copy, which stays valid after the fetched
    // list is gone.
    std::optional<FakeGoogleDocs::Entry> onService(const QString& title)
    {
        for (const FakeGoogleDocs::Entry& e : fake.entries())
            if (e.title == title)
                return e;
        return std::nullopt;
    }
    FakeGoogleDocs::Request firstOf(const QString& method, const QString& path)
    {
        for (const auto& r : fake.requests())
            if (r.method == method && r.path == path)
                return r;
        // Records the failure and returns an empty request, so the caller's comparisons run on and
        // fail readably instead of crashing.
        ADD_FAILURE() << "no " << method.toStdString() << " " << path.toStdString();
        return {};
    }

    // Declared before service, so it is destroyed after it: the client goes away while its server
    // is still there.
    FakeGoogleDocs fake;
    std::unique_ptr<gdocs::DocListService> service;
    Accounts* record = nullptr;
    LibraryNames names;
    QPointer<ImportGoogleDocsViewController> screen;
};

TEST_F(GoogleDocsTransfersJourneyTest, TheFirstUploadMakesTheModeFolderAndTheSecondFindsIt)
{
    const QByteArray words = "the minutes of the meeting\n";
    Attachment* memo = document("memo", "txt", words);
    // The slug is the name of the stored file, while the title "memo" travels separately in the
    // session's body.
    const QString slug = QFileInfo(MyStringsExp::getFilePathForAttachment(*memo)).fileName();
    open({.attachment = memo, .uploadOnly = true});
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
    const std::optional<FakeGoogleDocs::Entry> folder = onService("Tessadrive_Upload");
    ASSERT_TRUE(folder);
    const QString contents = kFeed + folder->rid + "/contents";
    // The six steps: start the upload session, look for the mode's folder at the root, create it
    // there, list it, file the document in it, and list it again to show the result. Both POSTs to
    // a contents path differ only in the collection they address.
    EXPECT_EQ(steps(fake.requests()), (QStringList{"POST " + kUploadPath, "GET " + kFeed + "root/contents",
                                                   "POST " + kFeed + "root/contents", "GET " + contents,
                                                   "POST " + contents, "GET " + contents}));
    const FakeGoogleDocs::Request session = firstOf("POST", kUploadPath);
    EXPECT_EQ(session.slug, slug);
    EXPECT_EQ(session.uploadType, "text/plain");
    // 27 bytes for this text, counting the line end.
    EXPECT_EQ(session.uploadLength, QString::number(words.size()));
    EXPECT_TRUE(session.query.isEmpty());
    EXPECT_EQ(session.body.value("title").toString(), "memo");
    const std::optional<FakeGoogleDocs::Entry> sent = onService("memo");
    ASSERT_TRUE(sent);
    // The folder is the single parent, and the hash shows that the bytes arrived unchanged.
    EXPECT_EQ(sent->parents, QStringList{folder->rid});
    EXPECT_EQ(sent->md5, QCryptographicHash::hash(words, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(screen->m_titleLabel()->text(), "Tessadrive_Upload");
    EXPECT_NE(listed("memo"), nullptr);
    EXPECT_EQ(workFiles(), QStringList());
    close();

    fake.clearLog();
    Attachment* second = document("agenda", "txt", "items");
    open({.attachment = second, .uploadOnly = true});
    // Five steps, because the listing of the root now finds the folder and the POST that created
    // it drops out.
    EXPECT_EQ(steps(fake.requests()), (QStringList{"POST " + kUploadPath, "GET " + kFeed + "root/contents",
                                                   "GET " + contents, "POST " + contents, "GET " + contents}));
    EXPECT_NE(listed("agenda"), nullptr);
    EXPECT_NE(listed("memo"), nullptr);
}

TEST_F(GoogleDocsTransfersJourneyTest, TextRecognitionSendsTheEditorsPictureIntoItsOwnFolder)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(gdocs::tempOCRImagePath(), "JPEG"));
    // Read back from disk, since the JPEG encoder decides the actual bytes and the hash below must
    // be taken over exactly those.
    const QByteArray sentBytes = fileBytes(gdocs::tempOCRImagePath());
    // A folder of another mode already exists; the upload must still end in "Tessadrive_OCR" and
    // not in this one.
    fake.addFolder("Tessadrive_Upload");
    Attachment* scan = document("receipt", "png", "not read in this mode");
    open({.attachment = scan, .ocr = true});
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
    const FakeGoogleDocs::Request session = firstOf("POST", kUploadPath);
    EXPECT_EQ(session.query, (QList<std::pair<QString, QString>>{{"ocr", "true"}}));
    // The type follows the picture that is sent, a JPEG, and not the "png" of the attachment.
    EXPECT_EQ(session.uploadType, "image/jpeg");
    const std::optional<FakeGoogleDocs::Entry> sent = onService("receipt");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->md5, QCryptographicHash::hash(sentBytes, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(screen->m_titleLabel()->text(), "Tessadrive_OCR");
    EXPECT_TRUE(QFile::exists(gdocs::tempOCRImagePath()));
}

TEST_F(GoogleDocsTransfersJourneyTest, ARemoteDocumentIsTranslatedInItsFolderOrAtTheTopLevel)
{
    const QString work = fake.addFolder("Work");
    const QString report = fake.add({.title = "Report", .parents = {work}});
    const QString memo = fake.add({.title = "Memo"});
    ImportGoogleDocsViewController& browser = open();

    fake.clearLog();
    browser.downloadAndTranslateDocument(*listed("Memo"));
    settle();
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
    // At the top level three steps are enough: fetch the export, upload it, list the root. No POST
    // files the new document, as an entry without a parent already belongs there.
    EXPECT_EQ(steps(fake.requests()),
              (QStringList{"GET /content/" + memo, "POST " + kUploadPath, "GET " + kFeed + "root/contents"}));
    const FakeGoogleDocs::Request exported = firstOf("GET", "/content/" + memo);
    EXPECT_EQ(exported.queryValue("exportFormat"), "doc");
    EXPECT_EQ(exported.queryValue("format"), "doc");
    const FakeGoogleDocs::Request session = firstOf("POST", kUploadPath);
    EXPECT_EQ(session.query, (QList<std::pair<QString, QString>>{{"sourceLanguage", "en"}, {"targetLanguage", "de"}}));
    // The slug is a fixed work name; the title "Memo_de" is what the user sees.
    EXPECT_EQ(session.slug, "TempTranslate.doc");
    EXPECT_EQ(session.uploadType, "application/msword");
    ASSERT_TRUE(onService("Memo_de"));
    EXPECT_TRUE(onService("Memo_de")->parents.isEmpty());
    EXPECT_NE(listed("Memo_de"), nullptr);

    browser.tableViewDidSelectRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(0, 0));
    settle();
    ASSERT_EQ(browser.m_titleLabel()->text(), "Work");
    fake.clearLog();
    browser.downloadAndTranslateDocument(*listed("Report"));
    settle();
    const QString contents = kFeed + work + "/contents";
    // Inside a folder a POST into its contents follows the upload, then the folder is listed in
    // place of the root.
    EXPECT_EQ(steps(fake.requests()),
              (QStringList{"GET /content/" + report, "POST " + kUploadPath, "POST " + contents, "GET " + contents}));
    ASSERT_TRUE(onService("Report_de"));
    EXPECT_EQ(onService("Report_de")->parents, QStringList{work});
    EXPECT_NE(listed("Report_de"), nullptr);
    EXPECT_EQ(workFiles(), QStringList());
}

TEST_F(GoogleDocsTransfersJourneyTest, DownloadAsBringsEachKindIntoTheLibraryFolder)
{
    fake.add({.title = "Report"});
    fake.add({.kind = "spreadsheet", .title = "Budget"});
    fake.add({.kind = "pdf", .title = "Scan", .data = QByteArray("%PDF-1.4 scan")});
    fake.add({.kind = "file", .title = "photo.JPG", .data = QByteArray("JPEG bytes")});
    Folder* inbox = librarytest::makeFolder(*context, "Inbox");
    save();
    ImportGoogleDocsViewController& browser = open({.folder = inbox});
    // "Scan" and "photo.JPG" are asked for as "doc" but come as stored, so their extension comes
    // from the kind or the title. tokenService names the sign-in whose token the fetch must carry:
    // "wise" for the spreadsheet, "writely" for the rest.
    const struct {
        const char* title;
        const char* format;
        const char* name;
        const char* ext;
        const char* tokenService;
        bool exported;
    } cases[] = {
        {"Report", "doc", "Report", "doc", "writely", true},
        {"Budget", "xls", "Budget", "xls", "wise", true},
        {"Scan", "doc", "Scan", "pdf", "writely", false},
        {"photo.JPG", "doc", "photo", "jpg", "writely", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fake.clearLog();
        browser.downloadDocument(*listed(c.title), c.format);
        settleDownloads();
        EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
        const QList<FakeGoogleDocs::Request> sent = fake.requests();
        // Compared in both directions: the spreadsheet has to sign in to "wise", and the other
        // kinds must not.
        bool signedInToWise = false;
        for (const auto& r : sent)
            signedInToWise = signedInToWise || r.service == QLatin1String("wise");
        EXPECT_EQ(signedInToWise, QLatin1String(c.tokenService) == QLatin1String("wise"));
        // Any sign-in comes before the content, so the fetch is the last request.
        const FakeGoogleDocs::Request fetched = sent.last();
        EXPECT_TRUE(fetched.path.startsWith("/content/"));
        EXPECT_EQ(fetched.tokenService, c.tokenService);
        EXPECT_EQ(fetched.auth, "ok");
        // A stored file must carry no export format, which reads as an empty value here.
        EXPECT_EQ(fetched.queryValue("exportFormat"), c.exported ? c.format : "");
        Attachment* made = nullptr;
        for (Attachment* a : inbox->Attachments())
            if (a->name() == QLatin1String(c.name) && a->ext() == QLatin1String(c.ext))
                made = a;
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(fileBytes(MyStringsExp::getFilePathForAttachment(*made)).isEmpty());
    }
    EXPECT_EQ(inbox->Attachments().size(), 4);
    Attachment* scan = nullptr;
    for (Attachment* a : inbox->Attachments())
        if (a->name() == QLatin1String("Scan"))
            scan = a;
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(fileBytes(MyStringsExp::getFilePathForAttachment(*scan)), "%PDF-1.4 scan");
    EXPECT_EQ(workFiles(), QStringList());
}

// Whatever breaks, the user hears why, the busy alert is down, the queue empty, and neither the
// library nor the temporary folder nor the service keeps anything of it.
TEST_F(GoogleDocsTransfersJourneyTest, FailuresLeaveNoDocumentNoWorkFileAndNoEntry)
{
    fake.add({.title = "Report"});
    fake.add({.kind = "spreadsheet", .title = "Budget"});
    // 3 << 20 is 3,145,728 bytes, which gives the cut a long body to interrupt.
    fake.add({.title = "Long", .exportSize = 3 << 20});
    Attachment* memo = document("memo", "txt", QByteArray(3 << 20, 'm'));
    // Counted after the memo is made, so the memo is part of the baseline.
    const qsizetype documents = librarytest::allDocuments(*context).size();

    // "on" names the step at which the fake fails and "fault" how it fails. The message is a
    // prefix, since the rest depends on the error's own text.
    const struct {
        const char* what;
        const char* on;
        const char* fault;
        const char* title;  // none: an upload of the memo
        const char* format;
        const char* message;
    } cases[] = {
        {"a refused upload", "session", "error", nullptr, nullptr, "File upload failed: "},
        {"an upload cut short", "chunk", "cut", nullptr, nullptr, "File upload failed: "},
        {"an export answered 500", "export", "error", "Report", "doc", "Fetcher:"},
        {"an export cut short", "export", "cut", "Long", "pdf", "Fetcher:"},
        {"a failed spreadsheet sign-in", "login", "error", "Budget", "csv", "Spreadsheet authentication error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype entries = fake.entries().size();
        if (!c.title) {
            // Set before opening, because the upload runs while the screen opens.
            fake.fault(c.on, c.fault);
            ImportGoogleDocsViewController& uploading = open({.attachment = memo, .uploadOnly = true});
            EXPECT_TRUE(uploading.model()->actionsArray().isEmpty());
        } else {
            ImportGoogleDocsViewController& browser = open();
            // Set after opening, so that the fault meets the transfer. For "login" this matters
            // most: set earlier, it would meet the browser's own sign-in instead of the
            // spreadsheet's.
            fake.fault(c.on, c.fault);
            browser.downloadDocument(*listed(c.title), c.format);
            // The count of downloads is also zero before one begins, so the alert is what shows
            // that the failure has happened.
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return !hubtest::alertsOnScreen().isEmpty() && screen->transfers()->downloadsInFlight() == 0; }));
        }
        const QStringList messages = hubtest::takeAlertMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().startsWith(c.message)) << messages.first().toStdString();
        EXPECT_TRUE(TessadriveAlert::sharedTessadriveAlert().shouldAutorotate());
        EXPECT_EQ(librarytest::allDocuments(*context).size(), documents);
        EXPECT_EQ(workFiles(), QStringList());
        // The upload session is the first step, so a failed upload must not leave even the mode's
        // folder on the service.
        EXPECT_EQ(fake.entries().size(), entries);
        close();
    }
}

} // namespace
