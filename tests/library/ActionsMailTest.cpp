// "Email Selected Files" of the Actions screen, tapped as the user does, to a real SMTP server
// (aiosmtpd) whose messages Python's email parser reads: the checked documents of every folder,
// or the album's photos and videos, arrive with their names, types and bytes, the subject and
// the footer; and the composer's outcome is told as the library tells it.
#include "hub/ActionsFixture.h"

#include "core/MyStringsExpFileTypes.h"
#include "core/SettingsKeysServices.h"
#include "library/LibraryMail.h"
#include "library/LibraryMailSheet.h"
#include "library/ScreenOpeners.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TextField.h"
#include "support/SmtpSink.h"

#include <QTcpServer>
#include <QTreeWidget>

namespace {

using librarytest::alertTitles;
using librarytest::answerAlert;
using librarytest::waitFor;
using ui::MailComposeViewController;

constexpr int Network = 1;

struct Expected {
    QString name;
    QByteArray bytes;
    QString ext; // the MIME type is the extension table's
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ActionsMailTest : public hubtest::ActionsScreenTest {
protected:
    void SetUp() override
    {
        ActionsScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
    }

    // The mail goes to 127.0.0.1:`port`; the composer reads the server when it opens.
    static void useServer(quint16 port)
    {
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        defaults.setString("127.0.0.1", SettingsKeys::SmtpServerKey);
        defaults.setInteger(port, SettingsKeys::SmtpPortKey);
        defaults.setString("me@example.org", SettingsKeys::SmtpSenderKey);
    }

    // The Actions screen as the library list opens it.
    void openActions(const AlbumSelection* album = nullptr)
    {
        ScreenRequest request(LibraryScreen::OptionsViewController);
        request.isPhotoAlbum = album != nullptr;
        request.arraySelectedPhotos = album;
        ASSERT_TRUE(openLibraryScreen(*nav, request));
        testsupport::processEvents();
        actions = dynamic_cast<OptionsViewController*>(nav->topViewController());
        ASSERT_TRUE(actions);
    }

    MailComposeViewController* composer() const
    {
        return actions ? dynamic_cast<MailComposeViewController*>(actions->modalViewController()) : nullptr;
    }

    QStringList composerAttachments() const
    {
        QStringList names;
        for (int i = 0; composer() && i < composer()->attachmentList()->topLevelItemCount(); ++i)
            names << composer()->attachmentList()->topLevelItem(i)->text(0);
        return names;
    }

    // Sends the open composer and waits for the outcome's alert.
    void send()
    {
        ASSERT_NE(composer(), nullptr);
        composer()->toField()->setText("you@example.org");
        composer()->send();
        ASSERT_TRUE(waitFor([&] { return alertTitles().contains("Email sent!"); })) << alertTitles().join(", ").toStdString();
        EXPECT_EQ(composer(), nullptr) << "the composer is dismissed";
        EXPECT_EQ(nav->topViewController(), actions.data()) << "the Actions screen shows again";
    }

    // What the sink received as its message `n`, read by Python, against `expected` in order.
    static void expectMail(const testsupport::SmtpSink& sink, int n, const QList<Expected>& expected)
    {
        ASSERT_TRUE(sink.waitForMessages(n));
        const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().at(n - 1));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->value("subject").toString(), "Please find requested files attached");
        EXPECT_EQ(parsed->value("html").toString(), LibraryMail::footerBody());
        EXPECT_EQ(parsed->value("defects").toInt(), 0);
        const auto attachments = testsupport::parsedAttachments(*parsed);
        ASSERT_EQ(attachments.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name.toStdString());
            EXPECT_EQ(attachments[i].name, expected[i].name);
            EXPECT_EQ(attachments[i].type, MyStringsExp::getMIMETypeForExtension(expected[i].ext));
            EXPECT_EQ(attachments[i].bytes, expected[i].bytes);
        }
    }

    // An album item the scan would not make: `ext` in its address, its file at `path`.
    static media::Asset rawAsset(const QString& path, const QString& ext)
    {
        auto record = std::make_shared<media::detail::AssetRecord>();
        record->path = path;
        record->identifier = media::detail::stableIdentifier(path);
        record->extension = ext;
        record->type = media::AssetType::Photo;
        record->date = QDateTime::currentDateTime();
        record->size = QFileInfo(path).size();
        return media::Asset(record);
    }

    QString pictures;
};

TEST_F(ActionsMailTest, CheckedDocumentsOfEveryFolderReachTheServer)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    useServer(sink.port());
    Folder* box = librarytest::makeFolder(*context, "box");
    Folder* tray = librarytest::makeFolder(*context, "tray");
    // Made out of order: the mail follows orderedBy, not the order of making.
    Attachment* inTray = document("Minutes", "txt", true, tray, "tray minutes");
    Attachment* atRoot = document("Budget", "PDF", true, nullptr, "%PDF-1.4 budget");
    Attachment* gone = document("Gone", "doc", true, box, "lost");
    Attachment* inBox = document("Minutes", "txt", true, box, "box minutes");
    document("Draft", "txt", false, box, "not checked");
    inBox->setOrderedBy(1);
    atRoot->setOrderedBy(2);
    gone->setOrderedBy(3);
    inTray->setOrderedBy(4);
    save();
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));

    ASSERT_NO_FATAL_FAILURE(openActions());
    ASSERT_NO_FATAL_FAILURE(tapRow(Network, "Email Selected Files"));
    ASSERT_EQ(alertTitles(), QStringList{"Files Cannot Be Attached"});
    EXPECT_EQ(composer(), nullptr) << "the composer waits for the user's word";
    ASSERT_NO_FATAL_FAILURE(answerAlert("Mail Without Them"));
    ASSERT_NE(composer(), nullptr);
    EXPECT_EQ(composer()->subjectField()->text(), "Please find requested files attached");
    EXPECT_EQ(composerAttachments(), QStringList({"Minutes.txt", "Budget.PDF", "Minutes.txt"}))
        << "two documents of one name keep it";

    ASSERT_NO_FATAL_FAILURE(send());
    expectMail(sink, 1,
               {{"Minutes.txt", "box minutes", "txt"}, {"Budget.PDF", "%PDF-1.4 budget", "pdf"},
                {"Minutes.txt", "tray minutes", "txt"}});
}

TEST_F(ActionsMailTest, AlbumPhotosAndVideosGetTheirOwnNames)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    useServer(sink.port());
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(pictures + "/a.jpg", "JPG"));
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(pictures + "/b.JPG", "JPG"));
    ASSERT_TRUE(librarytest::run("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5",
                                            pictures + "/c.mov"}));
    QList<media::Asset> scanned = librarytest::savedPhotos();
    ASSERT_EQ(scanned.size(), 3);
    std::sort(scanned.begin(), scanned.end(), [](const auto& x, const auto& y) { return x.filePath() < y.filePath(); });
    ASSERT_EQ(scanned[2].type(), media::AssetType::Video);
    // Outside the scanned folder: one whose address has no extension, one with no bytes.
    const QString odd = testsupport::writeHomeFile("noext", "bytes");
    const QString empty = testsupport::writeHomeFile("empty.jpg", "");
    const AlbumSelection album{scanned[0], scanned[2], rawAsset(odd, ""), scanned[1], rawAsset(empty, "JPG")};

    ASSERT_NO_FATAL_FAILURE(openActions(&album));
    ASSERT_NO_FATAL_FAILURE(tapRow(Network, "Email Selected Files"));
    ASSERT_EQ(alertTitles(), QStringList{"Files Cannot Be Attached"});
    ASSERT_NO_FATAL_FAILURE(answerAlert("Mail Without Them"));
    EXPECT_EQ(composerAttachments(), QStringList({"Image.jpg", "Video.mov", "Image 2.jpg"}));

    ASSERT_NO_FATAL_FAILURE(send());
    expectMail(sink, 1,
               {{"Image.jpg", fileBytes(scanned[0].filePath()), "jpg"},
                {"Video.mov", fileBytes(scanned[2].filePath()), "mov"},
                {"Image 2.jpg", fileBytes(scanned[1].filePath()), "jpg"}});
    EXPECT_EQ(MyStringsExp::getMIMETypeForExtension("mov"), "video/quicktime");
}

TEST_F(ActionsMailTest, NothingCheckedOpensTheComposerWithoutAttachments)
{
    Attachment* only = document("Only", "txt", true);
    save();
    useServer(25); // mail is offered only where a server is set; nothing is sent here
    ASSERT_NO_FATAL_FAILURE(openActions());
    // Unchecked elsewhere while the screen, which listed the row, stays open.
    only->setChecked(false);
    save();
    ASSERT_NO_FATAL_FAILURE(tapRow(Network, "Email Selected Files"));
    EXPECT_TRUE(alertTitles().isEmpty());
    ASSERT_NE(composer(), nullptr);
    EXPECT_EQ(composer()->subjectField()->text(), "Please find requested files attached");
    EXPECT_EQ(composer()->message().htmlBody, LibraryMail::footerBody());
    EXPECT_TRUE(composerAttachments().isEmpty());
}

// Each outcome as the composer reaches it: the user's cancel, a kept draft, a sent mail, one the
// server refused and the user gave up on, and a result the composer does not name.
TEST_F(ActionsMailTest, OutcomesAreToldInTheirAlerts)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    document("Report", "pdf", true);
    save();
    ASSERT_NO_FATAL_FAILURE(openActions());

    const struct {
        const char* outcome;
        quint16 port;
        std::function<void(MailComposeViewController&)> finish;
        QStringList alerts;
    } cases[] = {
        {"cancelled", sink.port(), [](MailComposeViewController& c) { c.cancel(); }, {}},
        {"saved", sink.port(), [](MailComposeViewController& c) { c.saveDraft(); }, {}},
        {"sent", sink.port(),
         [](MailComposeViewController& c) {
             c.toField()->setText("you@example.org");
             c.send();
         },
         {"Email sent!"}},
        {"failed", closedPort,
         [](MailComposeViewController& c) {
             c.toField()->setText("you@example.org");
             c.send();
             ASSERT_TRUE(waitFor([&] { return c.noticeLabel()->text().startsWith("Not sent"); }));
             c.cancel();
         },
         {"Email failed!"}},
        {"other", sink.port(),
         [this](MailComposeViewController& c) {
             auto* sheet = actions->findChild<LibraryMailSheet*>();
             ASSERT_NE(sheet, nullptr);
             sheet->mailComposeControllerDidFinishWithResult(c, 7, {});
         },
         {"Email not sent!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        useServer(c.port);
        ASSERT_NO_FATAL_FAILURE(tapRow(Network, "Email Selected Files"));
        ASSERT_NE(composer(), nullptr);
        c.finish(*composer());
        ASSERT_TRUE(waitFor([&] { return composer() == nullptr; })) << "the composer is dismissed";
        EXPECT_EQ(nav->topViewController(), actions.data());
        EXPECT_EQ(alertTitles(), c.alerts);
        for (ui::AlertView* alert : librarytest::alertsOnScreen()) {
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }
    EXPECT_EQ(sink.messageFiles().size(), 1) << "only the sent mail reached the server";
}

} // namespace
