// What the library mails, and the list's mail button end to end: the checked documents of the
// whole library in their custom order reach an aiosmtpd sink with their names, MIME types and
// the footer; files that cannot be read are named first; photos and videos get names of their
// own; the composer's outcome shows the result alerts.
#include "core/SettingsKeysServices.h"
#include "library/AttachmentsTableViewController.h"

#include "core/BuildSettings.h"
#include "core/RegisteredSettings.h"
#include "library/LibraryFixtures.h"
#include "library/LibraryMail.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TextField.h"
#include "support/SmtpSink.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using librarytest::alertsOnScreen;
using librarytest::waitFor;
using ui::MailComposeViewController;

namespace {

constexpr int Albums = AttachmentsTableViewController::AlbumsSection;

// Tests either call LibraryMail directly on the context or go through show() and the list's mail
// button. Both read the documents from the context, so the helpers below must have run first.
class LibraryMailTest : public librarytest::LibraryListScreenTest {
protected:
    // Names under .invalid are reserved never to resolve, so the host only makes a server count as
    // set. A test that really sends has to put in a server of its own, as the sink test does.
    void SetUp() override
    {
        LibraryListScreenTest::SetUp();
        // Mail is offered only where it can go; nothing is sent unless a test sends.
        foundation::UserDefaults::standardUserDefaults().setString("smtp.invalid", SettingsKeys::SmtpServerKey);
    }
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        LibraryListScreenTest::TearDown();
    }

    // The file's content is derived from the name: "B notes" holds "B notes bytes", which lets a
    // test tell from the bytes alone whose file arrived. orderedBy is the custom position, lowest
    // first. The context is not saved here; callers save once after their last document.
    Attachment* document(const QString& name, const QString& ext, qint64 orderedBy, bool checked, Folder* folder = nullptr)
    {
        Attachment* a = librarytest::makeDocument(*context, *names_, name, ext, folder, name.toUtf8() + " bytes");
        a->setOrderedBy(orderedBy);
        a->setChecked(checked);
        return a;
    }
    // Three checked documents, in orderedBy order B (in a folder), C, A; D is not checked.
    void threeChecked()
    {
        // The documents are made in the order A, B, C, D but carry the positions 3, 1, 2, 0, so
        // neither creation order nor order by name gives the expected B, C, A. D has the lowest
        // position and would come first if unchecked documents were let through.
        Folder* box = librarytest::makeFolder(*context, "box");
        document("A report", "pdf", 3, true);
        document("B notes", "txt", 1, true, box);
        document("C photo", "JPG", 2, true);
        document("D other", "doc", 0, false);
        ASSERT_TRUE(context->save());
    }
    // Null when nothing is presented and also when the presented screen is of another kind, so one
    // null check covers both. It asks the list anew on each call, as the composer is gone once its
    // outcome is handled.
    MailComposeViewController* composer() const { return dynamic_cast<MailComposeViewController*>(list->modalViewController()); }
    static QStringList alertTitles() { return librarytest::alertTitles(); }
};

// Keeps the order of the attachments, so one comparison checks names, order and count together.
QStringList namesOf(const QList<clients::MailAttachment>& attachments)
{
    QStringList out;
    for (const auto& a : attachments)
        out << a.fileName;
    return out;
}

} // namespace

TEST_F(LibraryMailTest, CheckedDocumentsOfTheWholeLibraryInCustomOrder)
{
    // Asked before there are any documents and again after three are checked, so the second answer
    // must come from the saved documents.
    EXPECT_FALSE(LibraryMail::isAttachmentsAvailable(*context));
    threeChecked();
    EXPECT_TRUE(LibraryMail::isAttachmentsAvailable(*context));

    const LibraryMailContent content = LibraryMail::checkedDocuments(*context);
    EXPECT_TRUE(content.missing.isEmpty());
    // An assertion that ends the test, because the lines below index up to 2 and would read past a
    // shorter list.
    ASSERT_EQ(namesOf(content.attachments), QStringList({"B notes.txt", "C photo.JPG", "A report.pdf"}));
    EXPECT_EQ(content.attachments[0].mimeType, "text/plain");
    EXPECT_EQ(content.attachments[1].mimeType, "image/jpeg") << "the extension's case does not matter";
    EXPECT_EQ(content.attachments[2].mimeType, "application/pdf");
}

TEST_F(LibraryMailTest, AnUnreadableDocumentIsNamed)
{
    threeChecked();
    Attachment* gone = document("E gone", "pdf", 5, true);
    ASSERT_TRUE(context->save());
    // Only the file goes; the checked entity stays in the context. If the removal failed silently,
    // the document would still be readable and the test would prove nothing.
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));
    const LibraryMailContent content = LibraryMail::checkedDocuments(*context);
    EXPECT_EQ(content.missing, QStringList({"E gone.pdf"}));
    // One unreadable file does not empty the result: of four checked documents, three are attached
    // and the fourth is listed as missing.
    EXPECT_EQ(content.attachments.size(), 3);
    EXPECT_TRUE(LibraryMail::missingFilesMessage(content.missing).contains("E gone.pdf"));
}

TEST_F(LibraryMailTest, PhotosAndVideosEachGetTheirOwnName)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(pictures + "/a.JPG", "JPG"));
    ASSERT_TRUE(image.save(pictures + "/b.jpg", "JPG"));
    // One-second test clips of 64x48 at 5 frames a second, made by ffmpeg, which therefore has to
    // be installed where the tests run.
    for (const char* name : {"/c.mov", "/d.MOV"})
        ASSERT_TRUE(librarytest::run("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5",
                                                pictures + name}));
    QList<media::Asset> assets = librarytest::savedPhotos();
    ASSERT_EQ(assets.size(), 4);
    // Sorting by path fixes the order as a.JPG, b.jpg, c.mov, d.MOV, whatever order the library
    // returned. The names and types expected below depend on it.
    std::sort(assets.begin(), assets.end(), [](const media::Asset& x, const media::Asset& y) { return x.filePath() < y.filePath(); });

    const LibraryMailContent content = LibraryMail::albumItems(assets);
    EXPECT_TRUE(content.missing.isEmpty());
    // Photos and videos are numbered apart: the third item is "Video.mov", not "Video 3.mov". The
    // first of a kind carries no number and the second gets " 2". The extensions come out in lower
    // case, though a.JPG and d.MOV have capitals on disk.
    EXPECT_EQ(namesOf(content.attachments), QStringList({"Image.jpg", "Image 2.jpg", "Video.mov", "Video 2.mov"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(content.attachments[i].mimeType, i < 2 ? "image/jpeg" : "video/quicktime") << i;
    EXPECT_EQ(content.attachments[2].filePath, assets[2].filePath()) << "streamed from the file, never cut to a 32-bit size";

    // The asset list was taken before this removal and still holds four entries, so albumItems
    // meets one whose file is gone: one missing, three attached.
    ASSERT_TRUE(QFile::remove(pictures + "/b.jpg"));
    const LibraryMailContent afterRemoval = LibraryMail::albumItems(assets);
    EXPECT_EQ(afterRemoval.missing.size(), 1);
    EXPECT_EQ(afterRemoval.attachments.size(), 3);
}

TEST_F(LibraryMailTest, FooterLinksTheProductPageAndTheMaker)
{
    EXPECT_EQ(LibraryMail::subject(), "Please find requested files attached");
    // The product address is escaped because it stands inside an href attribute, where a plain "&"
    // would become "&amp;". Both addresses go into one arg call, which replaces %1 and %2 in a
    // single pass, so a percent sequence in the first address is not taken for a placeholder.
    EXPECT_EQ(LibraryMail::footerBody(),
              QString("<html><body bgcolor=\"#FFFFFF\"><div><br/>Created with <a href=\"%1\">TD v4.9</a> by "
                      "<a href=\"%2\">Morwenlab</a>.</div></body></html>")
                  .arg(BuildSettings::productPageAddress().toHtmlEscaped(), BuildSettings::makerSiteAddress()));
    // Needed beside the comparison above, which would also hold with an empty address on both
    // sides.
    EXPECT_FALSE(BuildSettings::productPageAddress().isEmpty());
}

TEST_F(LibraryMailTest, ServerComesFromTheSettingsAndThePasswordFromTheCredentialStore)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // SetUp stored a host, so it has to go before the unset state can be seen.
    defaults.removeObjectForKey(SettingsKeys::SmtpServerKey);
    EXPECT_FALSE(LibraryMail::smtpServerFromSettings().isSet());
    defaults.setString("smtp.example.org", SettingsKeys::SmtpServerKey);
    defaults.setString("me", SettingsKeys::SmtpLoginKey);
    defaults.setString("me@example.org", SettingsKeys::SmtpSenderKey);
    ASSERT_TRUE(RegisteredSettings::setSecret("s3cret", SettingsKeys::SmtpPasswordKey).has_value());
    const clients::SmtpServer server = LibraryMail::smtpServerFromSettings();
    EXPECT_EQ(server.host, "smtp.example.org");
    // This test stores no port, so 587, the standard port for mail submission, has to come from a
    // default.
    EXPECT_EQ(server.port, 587);
    EXPECT_EQ(server.login, "me");
    EXPECT_EQ(server.password, "s3cret");
    EXPECT_EQ(server.sender, "me@example.org");
    EXPECT_TRUE(RegisteredSettings::isSecretKey(SettingsKeys::SmtpPasswordKey));
    // The password must be readable through the settings, as checked above, yet leave no trace
    // among the persistent defaults.
    EXPECT_FALSE(defaults.hasPersistentValue(SettingsKeys::SmtpPasswordKey));
}

// ---------------------------------------------------------------------------------------------
// The list's mail button

TEST_F(LibraryMailTest, ThreeCheckedDocumentsReachTheServerInOrder)
{
    // The sink has to run before the settings are written, since its port is known only then.
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString("127.0.0.1", SettingsKeys::SmtpServerKey);
    defaults.setInteger(sink.port(), SettingsKeys::SmtpPortKey);
    defaults.setString("me@example.org", SettingsKeys::SmtpSenderKey);
    threeChecked();
    show().emailClicked();
    ASSERT_NE(composer(), nullptr);
    EXPECT_EQ(composer()->subjectField()->text(), "Please find requested files attached");
    EXPECT_EQ(composer()->attachmentList()->topLevelItemCount(), 3);

    composer()->toField()->setText("you@example.org");
    composer()->send();
    // Sending finishes later, while events are processed, so the outcome is waited for. The sink's
    // message gets a wait of its own below, before its file is read.
    ASSERT_TRUE(waitFor([&] { return alertTitles().contains("Email sent!"); }));
    EXPECT_EQ(list->modalViewController(), nullptr) << "the composer is dismissed";
    ASSERT_TRUE(sink.waitForMessages(1));
    const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().at(0));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("html").toString(), LibraryMail::footerBody());
    const auto attachments = testsupport::parsedAttachments(*parsed);
    ASSERT_EQ(attachments.size(), 3);
    const QStringList expectedNames{"B notes.txt", "C photo.JPG", "A report.pdf"};
    const QStringList expectedTypes{"text/plain", "image/jpeg", "application/pdf"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attachments[i].name, expectedNames[i]);
        EXPECT_EQ(attachments[i].type, expectedTypes[i]);
        // The part before the first dot gives back the document's name: "C photo.JPG" becomes "C
        // photo", so the bytes must be "C photo bytes". Contents swapped between attachments would
        // fail here even with the right names.
        EXPECT_EQ(attachments[i].bytes, expectedNames[i].section('.', 0, 0).toUtf8() + " bytes");
    }
}

TEST_F(LibraryMailTest, SaveWritesADraftPythonReadsWithTheAttachments)
{
    threeChecked();
    show().emailClicked();
    ASSERT_NE(composer(), nullptr);
    composer()->saveDraft();
    ASSERT_TRUE(waitFor([&] { return list->modalViewController() == nullptr; }));
    EXPECT_TRUE(alertTitles().isEmpty()) << "a kept draft shows no alert";
    const QStringList drafts = QDir(MailComposeViewController::draftsDirectory()).entryList({"*.eml"});
    // Exactly one file, which relies on the drafts directory being empty when the test starts.
    ASSERT_EQ(drafts.size(), 1);
    const auto parsed = testsupport::parseMailWithPython(MailComposeViewController::draftsDirectory() + "/" + drafts[0]);
    ASSERT_TRUE(parsed.has_value());
    const auto attachments = testsupport::parsedAttachments(*parsed);
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[0].name, "B notes.txt");
    EXPECT_EQ(attachments[2].type, "application/pdf");
}

TEST_F(LibraryMailTest, NothingCheckedAndMusicAndEmptyAlbum)
{
    document("unchecked", "txt", 0, false);
    ASSERT_TRUE(context->save());
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    show();
    // The album rows arrive some time after the list shows. Two rows mean one album and, after it,
    // the music library.
    ASSERT_TRUE(waitFor([&] { return list->tableView()->numberOfRowsInSection(Albums) == 2; }));

    list->emailClicked();
    EXPECT_EQ(alertTitles(), QStringList({"No Files Selected."}));
    EXPECT_EQ(list->modalViewController(), nullptr);
    // Each alert is dismissed before the next step, because alertTitles() is compared as a whole
    // and a leftover title would break the next comparison.
    alertsOnScreen().first()->dismissWithClickedButtonIndex(0, false);

    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), ui::indexPathForRow(0, Albums));
    ASSERT_EQ(list->model().mode(), LibraryListModel::Mode::PhotoAlbum);
    list->emailClicked();
    EXPECT_EQ(alertTitles(), QStringList({"No Photos Selected."}));
    alertsOnScreen().first()->dismissWithClickedButtonIndex(0, false);

    list->model().toggleCheck(0);
    list->emailClicked();
    ASSERT_NE(composer(), nullptr);
    ASSERT_EQ(composer()->attachmentList()->topLevelItemCount(), 1);
    EXPECT_EQ(composer()->attachmentList()->topLevelItem(0)->text(0), "Image.jpg");
    composer()->cancel();
    EXPECT_EQ(list->modalViewController(), nullptr);
    EXPECT_TRUE(alertTitles().isEmpty()) << "cancelling shows no alert";

    list->model().returnToLibraryMode();
    list->model().openAlbum(1); // the music library, after the one album
    ASSERT_EQ(list->model().mode(), LibraryListModel::Mode::MusicLibrary);
    // In the music library the button does nothing at all: neither an alert nor a composer.
    list->emailClicked();
    EXPECT_TRUE(alertTitles().isEmpty());
    EXPECT_EQ(list->modalViewController(), nullptr);
}

TEST_F(LibraryMailTest, UnreadableFilesAreNamedBeforeTheComposer)
{
    threeChecked();
    Attachment* gone = document("E gone", "pdf", 5, true);
    ASSERT_TRUE(context->save());
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));
    show();

    // Cancel comes first on purpose: the second round then shows that cancelling kept the check
    // marks and that the question is asked again.
    for (int button : {0, 1}) {
        list->emailClicked();
        ASSERT_EQ(alertsOnScreen().size(), 1);
        ui::AlertView* alert = alertsOnScreen().first();
        EXPECT_TRUE(alert->message().contains("E gone.pdf"));
        EXPECT_EQ(list->modalViewController(), nullptr) << "the composer waits for the user's word";
        ui::AlertButton* answer = librarytest::sheetButton(*alert, button == 0 ? "Cancel" : "Mail Without Them");
        ASSERT_NE(answer, nullptr);
        testsupport::tap(answer);
        testsupport::processEvents();
        if (button == 0) {
            EXPECT_EQ(list->modalViewController(), nullptr);
            continue;
        }
        ASSERT_NE(composer(), nullptr);
        // Three of the four checked documents; the unreadable one is left out.
        EXPECT_EQ(composer()->attachmentList()->topLevelItemCount(), 3);
    }
}

TEST_F(LibraryMailTest, ResultAlertsAndDismissal)
{
    threeChecked();
    show();
    // Results are plain ints so that 7, which is none of the named results, can stand for an
    // unknown outcome and get the "not sent" title.
    const QList<std::pair<int, QStringList>> cases{
        {ui::MailComposeResultCancelled, {}},
        {ui::MailComposeResultSaved, {}},
        {ui::MailComposeResultSent, {"Email sent!"}},
        {ui::MailComposeResultFailed, {"Email failed!"}},
        {7, {"Email not sent!"}},
    };
    for (const auto& [result, titles] : cases) {
        SCOPED_TRACE(result);
        list->emailClicked();
        ASSERT_NE(composer(), nullptr);
        // The outcome is handed straight to the list's callback, so no mail goes out. The callback
        // also dismisses the composer, which is why each round opens a new one.
        list->mailComposeControllerDidFinishWithResult(*composer(), result, {});
        EXPECT_EQ(alertTitles(), titles);
        EXPECT_EQ(list->modalViewController(), nullptr);
        for (ui::AlertView* alert : alertsOnScreen()) {
            EXPECT_EQ(alert->message(), QString());
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }
}
