// The composer end to end: it sends to an aiosmtpd sink, keeps drafts that Python's email parser
// reads back, says when there is no server, and is drawn as a person reads it.
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "support/EventLoop.h"
#include "support/SmtpSink.h"
#include "support/TestHome.h"

#include <QDeadlineTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTextBrowser>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

using ui::MailComposeViewController;

namespace {

// Markup with links and a line break. The mail must carry it unchanged, and the composer must show
// it as plain words.
const QString kBody = "<html><body bgcolor=\"#FFFFFF\"><div><br/>Created with <a href=\"http://p\">TD v4.9</a> by "
                      "<a href=\"http://m\">Morwenlab</a>.</div></body></html>";

// Counts the answers as well as keeping the last one, so a test can tell that none came. The -1
// stands until the first answer.
struct Outcome : ui::MailComposeViewControllerDelegate {
    int calls = 0;
    int result = -1;
    QString error;
    void mailComposeControllerDidFinishWithResult(MailComposeViewController&, int r, const QString& e) override
    {
        ++calls;
        result = r;
        error = e;
    }
};

// Processes events until the condition holds or the time is up, with a pause of 5 ms between
// rounds. The condition is called many times, so it should have no effects of its own. It is asked
// once more at the end, and that answer is returned.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        testsupport::processEvents();
        QThread::msleep(5);
    }
    return done();
}

// A composer in a window, as the library list shows it, with two attachments.
class ComposerTest : public ::testing::Test {
protected:
    void open(const clients::SmtpServer& server)
    {
        ui::View::setAnimationsInstant(true);
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        presenter = new ui::ViewController;
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        // Delegate, subject, attachments and body are set before the composer is presented, so it
        // first appears complete.
        composer = new MailComposeViewController(server);
        composer->setMailComposeDelegate(&outcome);
        composer->setSubject("Please find requested files attached");
        composer->addAttachmentData("%PDF-1.4 report", "application/pdf", "Report.pdf");
        // One attachment comes from memory and one from a file, so both ways are covered. 3000
        // bytes is also the size the attachment list is checked against.
        composer->addAttachmentFile(testsupport::writeHomeFile("notes", QByteArray(3000, 'n')), "text/plain", "Notes.txt");
        composer->setMessageBody(kBody, true);
        presenter->presentModalViewController(composer, false);
        testsupport::processEvents();
    }
    void TearDown() override
    {
        // The composer may be gone already, in which case the QPointer is null. Otherwise the
        // delegate is taken away first, so closing the window reports nothing to outcome.
        if (composer)
            composer->setMailComposeDelegate(nullptr);
        window.reset();
        // Handles what the closing has queued while animations are still instant.
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // Declared before the window, so it is destroyed after it.
    Outcome outcome;
    std::unique_ptr<ui::Window> window;
    ui::ViewController* presenter = nullptr;
    // Becomes null by itself when the composer is deleted.
    QPointer<MailComposeViewController> composer;
};

// Reads the mail with Python's parser, so the file is judged by code other than what wrote it.
// Used for a sent message and for a draft alike, as both must hold the same subject, body and
// attachments.
void expectTheTwoAttachments(const QString& mailFile)
{
    const auto parsed = testsupport::parseMailWithPython(mailFile);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("subject").toString(), "Please find requested files attached");
    EXPECT_EQ(parsed->value("html").toString(), kBody);
    const auto attachments = testsupport::parsedAttachments(*parsed);
    // Stops before the entries are read by index if one is absent.
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].name, "Report.pdf");
    EXPECT_EQ(attachments[0].type, "application/pdf");
    EXPECT_EQ(attachments[0].bytes, QByteArray("%PDF-1.4 report"));
    EXPECT_EQ(attachments[1].name, "Notes.txt");
    EXPECT_EQ(attachments[1].bytes, QByteArray(3000, 'n'));
}

} // namespace

TEST_F(ComposerTest, SendReachesTheServerAndReportsSent)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    open({"127.0.0.1", sink.port(), {}, {}, "me@example.org"});
    ASSERT_TRUE(composer->sendButton()->isEnabled());
    // Two addresses in one field, split at the comma; the server must be told of both.
    composer->toField()->setText("you@example.org, other@example.org");
    composer->sendButton()->trigger();
    // Looked at before events are processed again, so the sending is still under way.
    EXPECT_FALSE(composer->saveButton()->isEnabled()) << "buttons wait while the mail goes";
    ASSERT_TRUE(waitFor([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.result, ui::MailComposeResultSent);
    // The composer's answer and the sink's record are separate events, so the test waits for both.
    ASSERT_TRUE(sink.waitForMessages(1));
    // Envelopes are numbered from 1 here, while the list of message files below starts at 0.
    EXPECT_EQ(sink.envelope(1).value("rcpt").toVariant().toStringList(), QStringList({"you@example.org", "other@example.org"}));
    expectTheTwoAttachments(sink.messageFiles().at(0));
}

TEST(CanSendMail, OnlyWithAServerInTheSettingsAndOtherwiseTheUserHearsWhere)
{
    // canSendMail hands back just a yes or no, so its alert has to be looked for among the
    // application's widgets. Hidden ones are passed over, so an alert that was dismissed does not
    // count again.
    const auto alerts = [] {
        QList<ui::AlertView*> shown;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
                shown << alert;
        return shown;
    };
    auto& settings = foundation::UserDefaults::standardUserDefaults();
    // The cases share one settings store, so \"never set\" has to come first: it leaves the key
    // untouched, and the later ones write it. Blanks count as no server.
    const struct {
        const char* what;
        std::optional<QString> server;
        bool can;
    } cases[] = {
        {"never set", std::nullopt, false},
        {"blanks", QString("  "), false},
        {"a host", QString("smtp.example.org"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.server)
            settings.setString(*c.server, QStringLiteral("SmtpServerKey"));
        // The call does two things: it answers, and on a no it also puts up the alert examined
        // below.
        EXPECT_EQ(MailComposeViewController::canSendMail(), c.can);
        testsupport::processEvents();
        const QList<ui::AlertView*> shown = alerts();
        if (c.can) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first()->title(), "Mail Cannot Be Sent");
        EXPECT_EQ(shown.first()->message(),
                  "No outgoing mail server is set. Name one under SmtpServerKey in the settings file " + settings.filePath()
                      + ", and mail can be sent.");
        // Closed before the next case, which expects to find one alert at most.
        shown.first()->dismissWithClickedButtonIndex(0, false);
        testsupport::processEvents();
    }
}

TEST_F(ComposerTest, WithoutServerItSaysSoAndSavesADraft)
{
    // An empty server description: the composer still opens, but it can only keep a draft.
    open({});
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    EXPECT_TRUE(composer->noticeLabel()->text().contains("No mail server")) << composer->noticeLabel()->text().toStdString();
    composer->send(); // refused without a server
    testsupport::processEvents();
    EXPECT_EQ(outcome.calls, 0);

    // Blind copies are set here to see that the draft keeps them, as they would otherwise be lost
    // when it is taken up again.
    composer->bccField()->setText("hidden@example.org");
    composer->saveButton()->trigger();
    ASSERT_TRUE(waitFor([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.result, ui::MailComposeResultSaved);
    const QString draft = composer->lastDraftPath();
    EXPECT_TRUE(draft.startsWith(testsupport::currentHome() + "/Library/Mail/Drafts/")) << draft.toStdString();
    EXPECT_TRUE(draft.endsWith(".eml"));
    expectTheTwoAttachments(draft);
    EXPECT_EQ(testsupport::parseMailWithPython(draft)->value("bcc").toString(), "hidden@example.org");
}

TEST_F(ComposerTest, FailureShowsTheServersWordsAndKeepsTheMail)
{
    // Finds a port that nobody listens on: the system picks a free one for the probe, and the
    // probe closes at the end of the block. Connecting to it is then refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    open({"127.0.0.1", closedPort, {}, {}, "me@example.org"});
    // No recipient yet, so the composer refuses at once and the notice can be read without
    // waiting.
    composer->send();
    EXPECT_TRUE(composer->noticeLabel()->text().contains("recipient")) << "nothing to send to yet";
    EXPECT_EQ(outcome.calls, 0);

    composer->toField()->setText("you@example.org");
    composer->send();
    // A failed sending does not call the delegate, so there is no answer to wait for. The buttons
    // are off while the mail goes, and the save button coming back marks the end of the attempt.
    ASSERT_TRUE(waitFor([&] { return composer->saveButton()->isEnabled(); }));
    EXPECT_EQ(outcome.calls, 0) << "the composer stays to try again or keep a draft";
    EXPECT_TRUE(composer->noticeLabel()->text().startsWith("Not sent: "));
    // Something must follow the prefix, namely the reason; its wording is left open because it
    // depends on the system.
    EXPECT_GT(composer->noticeLabel()->text().size(), QString("Not sent: ").size());

    composer->cancelButton()->trigger();
    // Cancelling after a failed attempt reports the failure and its error, where a cancel without
    // an attempt reports Cancelled.
    EXPECT_EQ(outcome.result, ui::MailComposeResultFailed);
    EXPECT_FALSE(outcome.error.isEmpty());
}

TEST_F(ComposerTest, CancelReportsCancelled)
{
    open({});
    composer->cancel();
    // The answer comes within the call to cancel, so there is no waiting.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, ui::MailComposeResultCancelled);
}

TEST_F(ComposerTest, ScreenshotWithTwoAttachments)
{
    open({"smtp.example.org", 587, {}, {}, "me@example.org"});
    // Letters outside ASCII in the name, to have them drawn in the picture too. Nothing is sent in
    // this test.
    composer->toField()->setText("Zoë Ünal <zoe@example.org>");
    testsupport::processEvents();

    QTreeWidget* list = composer->attachmentList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Report.pdf");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "application/pdf");
    // 3000 bytes divided by 1024 is 2.93, shown with one decimal.
    EXPECT_EQ(list->topLevelItem(1)->text(2), "2.9 kB");
    // The body reads as text, its links as their words.
    EXPECT_EQ(composer->bodyView()->toPlainText().trimmed(), "Created with TD v4.9 by Morwenlab.");
    const QRect body = composer->bodyView()->geometry();
    EXPECT_GE(body.top(), list->geometry().bottom()) << "the body sits under the attachments";
    EXPECT_GT(body.height(), 100);

    // RGB32 has no transparency, so the grey value of a pixel is enough to tell ink.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Written to the working directory for a person to look at; the checks below use the picture
    // in memory.
    shot.save(QDir::currentPath() + "/screenshot-mail-composer.png");
    // Ink where the attachment rows and the body's words are drawn.
    const auto inkIn = [&](const QRect& area) {
        // Counts the dark pixels of an area given in window coordinates. QRect's right and bottom
        // are the last column and row inside it, so the loops stop one short of them.
        int ink = 0;
        for (int x = area.left(); x < area.right(); ++x)
            for (int y = area.top(); y < area.bottom(); ++y)
                ink += qGray(shot.pixel(x, y)) < 128;
        return ink;
    };
    // The picture is of the whole window, so the widget's corner has to be mapped to the window
    // first.
    const QPoint listAt = list->mapTo(window.get(), QPoint(0, 0));
    EXPECT_GT(inkIn(QRect(listAt, list->size())), 100);
    const QPoint bodyAt = composer->bodyView()->mapTo(window.get(), QPoint(0, 0));
    // The body holds a single line of words, so its top 60 rows are enough, and the limit is lower
    // than for the list.
    EXPECT_GT(inkIn(QRect(bodyAt, QSize(body.width(), 60))), 50);
}
