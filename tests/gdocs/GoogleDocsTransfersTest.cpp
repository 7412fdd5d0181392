// The Google Docs browser's transfers over a stand-in document list: the upload type table, an
// upload in each mode (what goes, as what type, kind, slug and query), the translation of a
// remote document, and "Download As" into the library folder; what each failure says and that
// it leaves no document and no work file behind.
#include "StubDocList.h"

#include "BrowserSettled.h"
#include "app/TessadriveAlert.h"
#include "core/SettingsKeysLanguage.h"
#include "gdocs/GoogleDocsTransfers.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "hub/HubFixture.h"
#include "support/StoreFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

using gdocs::GoogleDocsEntry;
using gdocstest::StubDocList;

// The work files the transfers leave in the temporary folder.
QStringList workFiles()
{
    // Both hidden and plain files with the "gdocs-" prefix count. The editor's picture for text
    // recognition does not match it and may stay.
    return QDir(foundation::temporaryDirectory()).entryList({QStringLiteral("gdocs-*")}, QDir::Files | QDir::Hidden);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // Unreadable and empty files both give no bytes, so a comparison with known content fails in
    // either case.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A quality of -1 leaves the choice to Qt's image writer.
QByteArray imageBytes(const char* format, int quality = -1)
{
    QImage image(64, 48, QImage::Format_RGB32);
    // A colour gradient, so that JPEG compression has detail to work on. The first two channels
    // stay in range without a modulo: x * 4 reaches 63 * 4 = 252 and y * 5 reaches 47 * 5 = 235.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// ImageMagick's estimate of a JPEG's quality.
QString jpegQuality(const QByteArray& bytes)
{
    // The name lacks the "gdocs-" prefix, so workFiles() would not take the probe for a leftover.
    const QString path = foundation::temporaryDirectory() + "/quality-probe.jpg";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    // Closed before the other process starts, so that all bytes are on disk when it reads them.
    file.close();
    QProcess identify;
    // Needs ImageMagick's identify on the path. If it cannot run, the output is empty and the
    // caller's comparison with a number fails.
    identify.start("identify", {"-format", "%Q", path});
    identify.waitForFinished();
    QFile::remove(path);
    return QString::fromLatin1(identify.readAllStandardOutput()).trimmed();
}

// Fixture for transfers over StubDocList. docs.log has one line a request, docs.uploadedBytes has
// what the uploads carried, and docs.failNext prepares a failure for a coming request that begins
// with the given text. The stub lives as long as the test, so entries from one pass of a loop are
// still there in the next.
class GoogleDocsTransfersTest : public hubtest::HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        QDir().mkpath(foundation::temporaryDirectory());
        // French and Spanish show up as sourceLanguage=fr and targetLanguage=es in the upload
        // line, and "es" as the suffix of a translated title.
        defaults().setString("fr", SettingsKeys::SourceLang);
        defaults().setString("es", SettingsKeys::TargetLang);
    }
    void TearDown() override
    {
        // The alert is shared by the whole process, so it is taken down even if the test stopped
        // while it was up.
        TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
        HubTest::TearDown();
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

    Attachment* document(const QString& name, const QString& ext, const QByteArray& bytes, Folder* folder = nullptr)
    {
        Attachment* a = librarytest::makeDocument(*context, names, name, ext, folder, bytes);
        save();
        return a;
    }
    // Either attachment or photo is the source of an upload, and with neither the browser just
    // opens. With both flags false an attachment is sent for translation. Designated initialisers
    // must follow the order of these members.
    struct Opening {
        Attachment* attachment = nullptr;
        std::optional<media::Asset> photo = std::nullopt;
        Folder* folder = nullptr;
        bool ocr = false;
        bool uploadOnly = false;
    };
    ImportGoogleDocsViewController& open() { return open(Opening()); }
    ImportGoogleDocsViewController& open(const Opening& o)
    {
        // Each call makes another account record, also when a test opens the browser several
        // times.
        Accounts* record = account("Google Docs", "ann@example.com", 0, "Ann");
        record->setPassword("secret");
        save();
        auto* browser = new ImportGoogleDocsViewController([this]() -> gdocs::DocListService& { return docs; });
        // The source, folder and mode are complete before the push, since the upload starts as the
        // screen opens.
        browser->setAccount(record);
        browser->setAttachment(o.attachment);
        browser->setPhotoEntry(o.photo);
        browser->setFolder(o.folder);
        browser->setBiIsOCR(o.ocr);
        browser->setBiIsUploadOnly(o.uploadOnly);
        nav->pushViewController(browser, true);
        screen = browser;
        settle();
        return *browser;
    }
    void settle() { ASSERT_TRUE(gdocstest::settled(screen)) << docs.log.join('\n').toStdString(); }
    // The downloads have ended and the busy alert is down.
    void settleDownloads(ImportGoogleDocsViewController&)
    {
        // A log that is not empty shows that the download has really begun; without this the wait
        // could end before the first request. Callers clear the log just before they start one.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate() && docs.log.size() > 0 &&
                   !hasPendingDownload();
        }));
    }
    bool hasPendingDownload() const
    {
        // With no screen or no transfers object there is nothing to wait for, so this reports
        // false.
        const gdocs::GoogleDocsTransfers* transfers = screen ? screen->transfers() : nullptr;
        return transfers && transfers->downloadsInFlight() > 0;
    }
    // Keeps the upload lines and drops the listings and filings that surround them.
    QStringList uploads() const { return docs.log.filter(QRegularExpression("^UPLOAD ")); }

    LibraryNames names;
    StubDocList docs;
    QPointer<ImportGoogleDocsViewController> screen;
};

TEST(GoogleDocsUploadTypes, EveryExtensionOfTheTableAndNoOther)
{
    // The kind does not always follow from the type's name: "csv" goes as a document while "xls"
    // and "ods" go as spreadsheets, and pictures and HTML go as documents. "pdf" has a kind of its
    // own.
    const struct {
        const char* ext;
        const char* mime;
        const char* kind;
    } rows[] = {
        {"csv", "text/csv", "document"},
        {"doc", "application/msword", "document"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "document"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet", "spreadsheet"},
        {"odt", "application/vnd.oasis.opendocument.text", "document"},
        {"pps", "application/vnd.ms-powerpoint", "presentation"},
        {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow", "presentation"},
        {"ppt", "application/vnd.ms-powerpoint", "presentation"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", "presentation"},
        {"rtf", "application/rtf", "document"},
        {"sxw", "application/vnd.sun.xml.writer", "document"},
        {"txt", "text/plain", "document"},
        {"xls", "application/vnd.ms-excel", "spreadsheet"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "spreadsheet"},
        {"jpg", "image/jpeg", "document"},
        {"jpeg", "image/jpeg", "document"},
        {"png", "image/png", "document"},
        {"bmp", "image/bmp", "document"},
        {"tif", "image/tif", "document"},
        {"tiff", "image/tif", "document"},
        {"gif", "image/gif", "document"},
        {"html", "text/html", "document"},
        {"htm", "text/html", "document"},
        {"tsv", "text/tab-separated-values", "document"},
        {"tab", "text/tab-separated-values", "document"},
        {"xcards", "text/tab-separated-values", "document"},
        {"pdf", "application/pdf", "pdf"},
        // Any case.
        {"JPG", "image/jpeg", "document"},
        {"Pdf", "application/pdf", "pdf"},
    };
    for (const auto& r : rows) {
        const std::optional<gdocs::UploadType> type = gdocs::getMIMEType(r.ext);
        // Has to stop the test, because the next lines read the optional's value.
        ASSERT_TRUE(type.has_value()) << r.ext;
        EXPECT_EQ(type->mimeType, r.mime) << r.ext;
        EXPECT_EQ(type->entryClass, r.kind) << r.ext;
    }
    // The near misses matter most: "jpg " and ".jpg" show that the lookup neither trims spaces nor
    // strips a dot, and "docm" that it does not match by prefix.
    for (const char* none : {"mp3", "", "docm", "jpg ", ".jpg", "odp", "zip"})
        EXPECT_FALSE(gdocs::getMIMEType(none).has_value()) << none;
}

TEST(GoogleDocsDownloadedNames, TheTitleNamesTheDocumentAndTheExtensionIsLowerCased)
{
    // The last dot splits the title, so "Report.Final.DOCX" gives "Report.Final" and "docx".
    // Slashes become underscores, which keeps the name a single path component. A dot before a
    // slash starts no extension: "v1.2/notes" becomes "v1.2_notes" with none. A leading dot does
    // not either, so ".hidden" stays whole.
    const struct {
        const char* file;
        const char* name;
        const char* ext;
    } cases[] = {
        {"Report.doc", "Report", "doc"},
        {"photo.JPG", "photo", "jpg"},
        {"Report.Final.DOCX", "Report.Final", "docx"},
        {"Q1/Q2 plan.xls", "Q1_Q2 plan", "xls"},
        {"../../etc/passwd", ".._.._etc_passwd", ""},
        {"v1.2/notes", "v1.2_notes", ""},
        {"README", "README", ""},
        {".hidden", ".hidden", ""},
    };
    for (const auto& c : cases) {
        const gdocs::DownloadedName n = gdocs::downloadedName(c.file);
        EXPECT_EQ(n.name, c.name) << c.file;
        EXPECT_EQ(n.ext, c.ext) << c.file;
    }
}

// Each mode sends what it should, as what it should, and ends in its folder with the new entry
// listed; a type the service does not take goes nowhere.
TEST_F(GoogleDocsTransfersTest, AnUploadSendsByModeAndLandsInTheModeFolder)
{
    // Written at quality 100, so that the re-encoding to 80 checked below cannot give the same
    // bytes.
    const QByteArray jpeg = imageBytes("JPEG", 100);
    const QByteArray png = imageBytes("PNG");
    // Text recognition sends this file and not the attachment. It must be in place before the
    // browser opens.
    QFile ocr(gdocs::tempOCRImagePath());
    ASSERT_TRUE(ocr.open(QIODevice::WriteOnly));
    ocr.write(imageBytes("JPEG", 95));
    ocr.close();
    // Read back because the comparison needs the exact bytes that are on disk.
    const QByteArray ocrBytes = fileBytes(gdocs::tempOCRImagePath());

    // The two flags select the mode: uploadOnly for a plain upload, ocr for text recognition,
    // neither for translation. A query starts with its own space, so the line has no trailing
    // space when there is none.
    const struct {
        const char* what;
        const char* name;
        const char* ext;
        QByteArray bytes;
        bool ocr, uploadOnly;
        const char* folder;
        const char* typeAndKind;  // of the UPLOAD line
        const char* query;        // of the UPLOAD line, after the slug
        std::function<void(const QByteArray& sent)> check;
    } cases[] = {
        {"a text", "memo", "txt", "plain words", false, true, "Tessadrive_Upload", "document text/plain", "",
         [](const QByteArray& sent) { EXPECT_EQ(sent, "plain words"); }},
        {"a JPEG, re-encoded", "photo", "jpg", jpeg, false, true, "Tessadrive_Upload", "document image/jpeg", "",
         [&](const QByteArray& sent) {
             // A JPEG is decoded and written again at quality 80 with its 64 by 48 pixels kept;
             // the PNG below goes byte for byte.
             EXPECT_NE(sent, jpeg);
             EXPECT_EQ(jpegQuality(sent), "80");
             EXPECT_EQ(QImage::fromData(sent).size(), QSize(64, 48));
         }},
        {"a PNG, as stored", "diagram", "png", png, false, true, "Tessadrive_Upload", "document image/png", "",
         [&](const QByteArray& sent) { EXPECT_EQ(sent, png); }},
        {"OCR of a PNG", "scan", "png", png, true, false, "Tessadrive_OCR", "document image/jpeg", " ocr=true",
         [&](const QByteArray& sent) { EXPECT_EQ(sent, ocrBytes); }},
        {"a translation", "letter", "doc", "word bytes", false, false, "Tessadrive_Translate",
         "document application/msword", " sourceLanguage=fr targetLanguage=es",
         [](const QByteArray& sent) { EXPECT_EQ(sent, "word bytes"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Attachment* doc = document(c.name, c.ext, c.bytes);
        // The slug is the stored file's name, which the library chooses, so it is looked up and
        // not written out in the table.
        const QString slug = QFileInfo(MyStringsExp::getFilePathForAttachment(*doc)).fileName();
        docs.log.clear();
        docs.uploadedBytes.clear();
        // Opening runs the whole upload, and open() returns after the queue has run out.
        ImportGoogleDocsViewController& browser = open({.attachment = doc, .ocr = c.ocr, .uploadOnly = c.uploadOnly});
        EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
        // For the first case this is "UPLOAD memo document text/plain" followed by the slug:
        // title, kind, type, slug, then the query if there is one.
        ASSERT_EQ(uploads(), QStringList{QStringLiteral("UPLOAD %1 %2 %3%4").arg(c.name, c.typeAndKind, slug, c.query)});
        ASSERT_EQ(docs.uploadedBytes.size(), 1);
        c.check(docs.uploadedBytes.first());
        EXPECT_EQ(browser.m_titleLabel()->text(), c.folder);
        // Checked with contains and not as an exact list, because the first three cases share
        // "Tessadrive_Upload" and find the earlier entries there.
        QStringList shown;
        for (const GoogleDocsEntry& e : browser.model()->googleDocsArray())
            shown << e.title;
        EXPECT_TRUE(shown.contains(c.name)) << shown.join(", ").toStdString();
        EXPECT_EQ(workFiles(), QStringList());
        // Back to the root screen, so that the next case opens a new browser.
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
    // The editor's picture stays for the next time.
    EXPECT_TRUE(QFile::exists(gdocs::tempOCRImagePath()));
}

TEST_F(GoogleDocsTransfersTest, AnUploadThatCannotGoSaysWhyAndEmptiesTheQueue)
{
    Attachment* song = document("tune", "mp3", "ID3");
    Attachment* gone = document("gone", "txt", "x");
    // The library still has the document, but its file is gone.
    QFile::remove(MyStringsExp::getFilePathForAttachment(*gone));
    // A JPEG is decoded before it is sent, so bytes that are no picture fail on reading, with the
    // same message as a missing file.
    Attachment* broken = document("broken", "jpg", "not a picture");
    Attachment* fine = document("fine", "txt", "x");
    // Another test may have left the editor's picture in the shared temporary folder, and this
    // case needs it absent.
    QFile::remove(gdocs::tempOCRImagePath());
    const struct {
        const char* what;
        Attachment* doc;
        bool ocr;
        QString message;
        // Left empty where the failure is in the document itself. It also tells the refused upload
        // apart when the requests are counted.
        std::function<void()> before;
    } cases[] = {
        {"an MP3", song, false,
         "Upload Error: need MIME type for file " + MyStringsExp::getFilePathForAttachment(*song), {}},
        {"a missing file", gone, false, "Upload Error: cannot read file " + MyStringsExp::getFilePathForAttachment(*gone), {}},
        {"a JPEG that does not decode", broken, false,
         "Upload Error: cannot read file " + MyStringsExp::getFilePathForAttachment(*broken), {}},
        {"OCR without the editor's picture", fine, true, "Upload Error: cannot read file " + gdocs::tempOCRImagePath(), {}},
        {"a refused upload", fine, false, "File upload failed: 413 Request Entity Too Large",
         [this] { docs.failNext("UPLOAD", {gdocs::GoogleDocsError::HTTPStatus, 413, "413 Request Entity Too Large"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        docs.log.clear();
        if (c.before)
            c.before();
        ImportGoogleDocsViewController& browser = open({.attachment = c.doc, .ocr = c.ocr, .uploadOnly = !c.ocr});
        // Exactly one message, so a failure is not reported a second time by a later step of the
        // queue.
        EXPECT_EQ(hubtest::takeAlertMessages(), QStringList{c.message});
        // The failed action takes the ones queued behind it along, so the mode's folder is neither
        // looked for nor created.
        EXPECT_TRUE(browser.model()->actionsArray().isEmpty());
        EXPECT_TRUE(TessadriveAlert::sharedTessadriveAlert().shouldAutorotate());
        // Nothing but the refused upload itself reached the service.
        EXPECT_EQ(docs.log.size(), c.before ? 1 : 0) << docs.log.join('\n').toStdString();
        EXPECT_EQ(workFiles(), QStringList());
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
}

TEST_F(GoogleDocsTransfersTest, APhotoGoesAsItsBytesNamedByItsDateAndLowerCasedExtension)
{
    // Photos come from the library's picture folder, so the files are put there and then read as
    // assets.
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    const QByteArray png = imageBytes("PNG");
    // The upper-case extension is deliberate, to show that the upload lowers it.
    QFile file(pictures + "/shot.PNG");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    // Opening the temporary QFile for writing creates the file, and its destruction closes it with
    // no bytes in it.
    QFile(pictures + "/empty.png").open(QIODevice::WriteOnly);
    const QList<media::Asset> photos = librarytest::savedPhotos();
    ASSERT_EQ(photos.size(), 2);
    // The order of the saved photos is not relied on: the one with bytes is the shot, and
    // comparing addresses picks the other as the empty one.
    const media::Asset& shot = photos[0].defaultRepresentation().size() > 0 ? photos[0] : photos[1];
    const media::Asset& empty = &shot == &photos[0] ? photos[1] : photos[0];
    // The asset's own address keeps "PNG", so the lower case in the title comes from the transfer.
    ASSERT_TRUE(shot.defaultRepresentation().url().toString().endsWith("ext=PNG"));

    // The title is the photo's date with ".png" added. It appears twice in the upload line, as
    // title and as slug, because a photo has no stored library file to name it.
    const QString title = MyStringsExp::dateAsStringFor(shot) + ".png";
    open({.photo = shot, .uploadOnly = true});
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
    EXPECT_EQ(uploads(), QStringList{QStringLiteral("UPLOAD %1 document image/png %1").arg(title)});
    ASSERT_EQ(docs.uploadedBytes.size(), 1);
    EXPECT_EQ(docs.uploadedBytes.first(), png);
    EXPECT_EQ(workFiles(), QStringList());

    // A photo without bytes says so rather than leaving the busy alert up.
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    docs.log.clear();
    ImportGoogleDocsViewController& second = open({.photo = empty, .uploadOnly = true});
    // The message gives the title made from the date, not a file path.
    EXPECT_EQ(hubtest::takeAlertMessages(),
              QStringList{"Upload Error: cannot read file " + MyStringsExp::dateAsStringFor(empty) + ".png"});
    EXPECT_TRUE(second.model()->actionsArray().isEmpty());
    // The empty photo is turned down before any request, the listing of the root included.
    EXPECT_TRUE(docs.log.isEmpty());
}

// A remote document is exported as "doc", uploaded for translation and, inside a folder, filed
// there; at the top level it stays at the top level.
TEST_F(GoogleDocsTransfersTest, TranslatingARemoteDocumentExportsUploadsAndFilesIt)
{
    // The stub numbers its entries across all kinds, so "Work" is 1, "Report" 2 and "Memo" 3. That
    // is why "document:3" finds "Memo" below.
    const QString work = docs.add("folder", "Work").resourceId;
    GoogleDocsEntry& inside = docs.add("document", "Report", {work});
    // The address is set before the next add, while the returned reference is fresh.
    inside.contentSrc = QUrl("http://docs.test/export/report");
    GoogleDocsEntry& top = docs.add("document", "Memo");
    top.contentSrc = QUrl("http://docs.test/export/memo");
    ImportGoogleDocsViewController& browser = open();

    docs.log.clear();
    browser.downloadAndTranslateDocument(*docs.find("document:3"));
    settle();
    EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
    // Export, upload and a new listing of the root. No POST is needed, since an uploaded entry
    // without a folder is at the top level already.
    ASSERT_EQ(docs.log.size(), 3) << docs.log.join('\n').toStdString();
    EXPECT_EQ(docs.log[0], "GET http://docs.test/export/memo?exportFormat=doc&format=doc");
    EXPECT_EQ(docs.log[1], "UPLOAD Memo_es document application/msword TempTranslate.doc sourceLanguage=fr targetLanguage=es");
    EXPECT_EQ(docs.log[2], "GET root");
    // The stub answers a download with "bytes of " and its address, so this shows that the upload
    // carries exactly what the export returned.
    EXPECT_EQ(docs.uploadedBytes, QList<QByteArray>{"bytes of http://docs.test/export/memo?exportFormat=doc&format=doc"});

    // Enters "Work", the one folder at the root and therefore row 0.
    browser.tableViewDidSelectRowAtIndexPath(*browser.tableView(), ui::indexPathForRow(0, 0));
    settle();
    docs.log.clear();
    browser.downloadAndTranslateDocument(browser.model()->googleDocsArray().first());
    settle();
    // One line more than at the top level: the POST that files the new document in "Work", between
    // the upload and the listing of that folder.
    ASSERT_EQ(docs.log.size(), 4) << docs.log.join('\n').toStdString();
    EXPECT_TRUE(docs.log[1].startsWith("UPLOAD Report_es "));
    EXPECT_TRUE(docs.log[2].startsWith("POST " + work + " document:"));
    EXPECT_EQ(docs.log[3], "GET " + work);
    QStringList titles;
    for (const GoogleDocsEntry& e : browser.model()->googleDocsArray())
        titles << e.title;
    EXPECT_TRUE(titles.contains("Report_es"));
    EXPECT_EQ(workFiles(), QStringList());
}

TEST_F(GoogleDocsTransfersTest, ATranslationThatFailsSaysWhyAndLeavesNothing)
{
    GoogleDocsEntry& memo = docs.add("document", "Memo");
    memo.contentSrc = QUrl("http://docs.test/export/memo");
    // Gets no content address, so the translation has nothing to fetch.
    docs.add("document", "Bare");
    ImportGoogleDocsViewController& browser = open();
    const struct {
        const char* what;
        const char* title;
        std::function<void()> before;
        QString message;
        // Counts how far each case gets: 1 when the export is refused, 2 when the export succeeds
        // and the upload is refused, 0 when there is nothing to export.
        int requests;
    } cases[] = {
        {"the export refused", "Memo",
         [this] { docs.failNext("GET http://docs.test/export", {gdocs::GoogleDocsError::HTTPStatus, 500, "500 Internal Server Error"}); },
         "Translate:http://docs.test/export/memo?exportFormat=doc&format=doc failedWithError:500 Internal Server Error", 1},
        {"the upload refused", "Memo",
         [this] { docs.failNext("UPLOAD", {gdocs::GoogleDocsError::HTTPStatus, 400, "400 Bad Request"}); },
         "File upload failed: 400 Bad Request", 2},
        {"no content to export", "Bare", {}, "\"Bare\" has no content to download.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        docs.log.clear();
        if (c.before)
            c.before();
        const GoogleDocsEntry* entry = nullptr;
        for (const GoogleDocsEntry& e : browser.model()->googleDocsArray())
            if (e.title == c.title)
                entry = &e;
        ASSERT_NE(entry, nullptr);
        // A copy is passed, so the call does not depend on the model's array staying as it is.
        browser.downloadAndTranslateDocument(GoogleDocsEntry(*entry));
        settle();
        EXPECT_EQ(hubtest::takeAlertMessages(), QStringList{c.message});
        EXPECT_EQ(docs.log.size(), c.requests) << docs.log.join('\n').toStdString();
        EXPECT_TRUE(browser.model()->actionsArray().isEmpty());
        // Of most weight in the second case, where the export had already been saved for the
        // upload that then failed.
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// "Download As" by kind: documents and presentations export, spreadsheets export through their
// own sign-in, PDFs and stored files come as they are; each becomes its own document of the
// browser's folder, named by its title.
TEST_F(GoogleDocsTransfersTest, DownloadAsEntersTheEntryIntoTheLibraryFolderByItsKind)
{
    Folder* folder = librarytest::makeFolder(*context, "Inbox");
    save();
    // The return type is deduced as a value, so the lambda gives back a copy, taken after the
    // address and quota are set. Later adds cannot disturb the entries in the table.
    auto entry = [this](const char* kind, const char* title, const char* source, std::optional<qint64> quota = {}) {
        GoogleDocsEntry& e = docs.add(kind, title);
        e.contentSrc = QUrl(source);
        e.quotaBytesUsed = quota;
        return e;
    };
    // The format applies to exports alone: "Scan", "photo.JPG" and "Report.Final.DOCX" are asked
    // for as "doc" but are fetched without a query and keep their own type. The spreadsheet signs
    // in to "wise" first, and its fetch is marked with that name in the log.
    const struct {
        GoogleDocsEntry entry;
        const char* format;
        QStringList log;
        const char* name;
        const char* ext;
    } cases[] = {
        {entry("document", "Report", "http://docs.test/d/report"), "doc",
         {"GET http://docs.test/d/report?exportFormat=doc&format=doc"}, "Report", "doc"},
        {entry("document", "Report", "http://docs.test/d/report"), "pdf",
         {"GET http://docs.test/d/report?exportFormat=pdf&format=pdf"}, "Report", "pdf"},
        {entry("presentation", "Slides", "http://docs.test/p/slides"), "ppt",
         {"GET http://docs.test/p/slides?exportFormat=ppt&format=ppt"}, "Slides", "ppt"},
        {entry("spreadsheet", "Budget", "http://docs.test/s/budget"), "csv",
         {"SIGNIN wise", "wise GET http://docs.test/s/budget?exportFormat=csv&format=csv"}, "Budget", "csv"},
        {entry("pdf", "Scan", "http://docs.test/f/scan", 2048), "doc", {"GET http://docs.test/f/scan"}, "Scan", "pdf"},
        {entry("file", "photo.JPG", "http://docs.test/f/photo"), "doc", {"GET http://docs.test/f/photo"}, "photo", "jpg"},
        {entry("file", "Report.Final.DOCX", "http://docs.test/f/final"), "doc", {"GET http://docs.test/f/final"},
         "Report.Final", "docx"},
        {entry("document", "Q1/Q2 plan", "http://docs.test/d/plan"), "doc",
         {"GET http://docs.test/d/plan?exportFormat=doc&format=doc"}, "Q1_Q2 plan", "doc"},
    };
    ImportGoogleDocsViewController& browser = open({.folder = folder});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.title.toStdString() + " as " + c.format);
        // Cleared for the exact comparison below and also for settleDownloads(), which takes an
        // empty log to mean that nothing has started.
        docs.log.clear();
        const qsizetype before = folder->Attachments().size();
        browser.downloadDocument(c.entry, c.format);
        settleDownloads(browser);
        EXPECT_TRUE(hubtest::takeAlertMessages().isEmpty());
        EXPECT_EQ(docs.log, c.log);
        // The folder grows by one with each case, so a second "Report" must not replace the first.
        ASSERT_EQ(folder->Attachments().size(), before + 1);
        Attachment* made = nullptr;
        for (Attachment* a : folder->Attachments())
            if (a->name() == QLatin1String(c.name) && a->ext() == QLatin1String(c.ext))
                made = a;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(fileBytes(MyStringsExp::getFilePathForAttachment(*made)), "bytes of " + c.log.last().section(' ', -1).toUtf8());
        EXPECT_EQ(workFiles(), QStringList());
    }
    // The same title twice: two documents, each with its own file.
    EXPECT_EQ(folder->Attachments().size(), std::size(cases));
}

TEST_F(GoogleDocsTransfersTest, DownloadAsThatFailsLeavesNoDocumentAndNoWorkFile)
{
    // Returns a copy of the stub's entry, as deduction by auto drops the reference.
    auto entry = [this](const char* kind, const char* title, const char* source) {
        GoogleDocsEntry& e = docs.add(kind, title);
        e.contentSrc = QUrl(source);
        return e;
    };
    // Named variables, because the table below holds references to them and they have to live as
    // long as the loop.
    const GoogleDocsEntry reportEntry = entry("document", "Report", "http://docs.test/d/report");
    const GoogleDocsEntry budgetEntry = entry("spreadsheet", "Budget", "http://docs.test/s/budget");
    const GoogleDocsEntry fileEntry = entry("file", "notes.txt", "http://docs.test/f/notes");
    const GoogleDocsEntry bare = entry("pdf", "Bare", "");
    ImportGoogleDocsViewController& browser = open();
    // The baseline for all cases; no failure may add to it.
    const qsizetype documents = librarytest::allDocuments(*context).size();
    using Error = gdocs::GoogleDocsError;
    const struct {
        const char* what;
        const GoogleDocsEntry& entry;
        // The start of the request that is to fail; null where the entry itself is the problem and
        // no request is expected.
        const char* failing;
        Error error;
        QString message;
    } cases[] = {
        {"an export answered 500", reportEntry, "GET", {Error::HTTPStatus, 500, "500 Internal Server Error"},
         "Fetcher:http://docs.test/d/report?exportFormat=doc&format=doc failedWithError:500 Internal Server Error"},
        {"a download cut short", fileEntry, "GET", {Error::Network, 0, "Connection closed"},
         "Fetcher:http://docs.test/f/notes failedWithError:Connection closed"},
        {"a file that cannot be written", fileEntry, "GET", {Error::File, 0, "No space left on device"},
         "cannot save file notes.txt"},
        {"a refused spreadsheet sign-in", budgetEntry, "SIGNIN", {Error::SignInRefused, 403, "BadAuthentication"},
         "Spreadsheet authentication error: BadAuthentication"},
        {"an entry without content", bare, nullptr, {}, "\"Bare\" has no content to download."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Prepared after the browser has opened, so that a failing "GET" meets the download and
        // not the listing of the root.
        if (c.failing)
            docs.failNext(c.failing, c.error);
        browser.downloadDocument(c.entry, "doc");
        // Waits for the alert as well as the count, because no download is in flight before the
        // transfer begins either. settleDownloads() does not fit here: the entry without content
        // sends no request to look for in the log.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !hubtest::alertsOnScreen().isEmpty() && !hasPendingDownload(); }));
        EXPECT_EQ(hubtest::takeAlertMessages(), QStringList{c.message});
        // The failure has to take the busy alert down too, or the screen would stay blocked after
        // the message.
        EXPECT_TRUE(TessadriveAlert::sharedTessadriveAlert().shouldAutorotate());
        EXPECT_EQ(librarytest::allDocuments(*context).size(), documents);
        EXPECT_EQ(workFiles(), QStringList());
    }
    // Downloads run beside the queue and leave it alone.
    EXPECT_TRUE(browser.model()->actionsArray().isEmpty());
}

} // namespace
