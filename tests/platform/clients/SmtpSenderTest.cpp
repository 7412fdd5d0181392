// Sends through libcurl to an aiosmtpd sink on 127.0.0.1, started by each test.
#include "platform/clients/SmtpSender.h"
#include "support/SmtpSink.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using clients::MailAttachment;
using clients::MailMessage;
using clients::SmtpServer;

namespace {

// Fills to, cc and bcc with one address each, so a test can tell the envelope apart from the
// visible headers. The attachment holds a line with a lone dot, which SMTP takes as the end of the
// message unless the sender stuffs it.
MailMessage message()
{
    MailMessage m;
    m.to = {"To One <one@example.org>"};
    m.cc = {"two@example.org"};
    m.bcc = {"three@example.org"};
    m.subject = "Files";
    m.htmlBody = "<p>hi</p>";
    m.attachments << MailAttachment{"a.txt", "text/plain", "A line\r\n.\r\n", {}};
    return m;
}

// Sets no login or password. LogsInWhereTheServerAsks adds them to its own copy.
SmtpServer serverFor(const testsupport::SmtpSink& sink)
{
    return SmtpServer{"127.0.0.1", sink.port(), {}, {}, "me@example.org"};
}

} // namespace

TEST(SmtpSender, DeliversEnvelopeAndMessageWithoutBccHeader)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    const auto sent = clients::sendMail(serverFor(sink), message());
    ASSERT_TRUE(sent.has_value()) << sent.error().message.toStdString();
    ASSERT_TRUE(sink.waitForMessages(1));

    const QJsonObject envelope = sink.envelope(1);
    EXPECT_EQ(envelope.value("from").toString(), "me@example.org");
    EXPECT_EQ(envelope.value("rcpt").toVariant().toStringList(),
              QStringList({"one@example.org", "two@example.org", "three@example.org"}));
    const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().at(0));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("from").toString(), "me@example.org");
    // An absent header also reads as an empty string, so this holds whether the key is missing or
    // blank.
    EXPECT_EQ(parsed->value("bcc").toString(), "");
    const auto attachments = testsupport::parsedAttachments(*parsed);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].bytes, QByteArray("A line\r\n.\r\n")); // dot-stuffing undone
}

TEST(SmtpSender, LogsInWhereTheServerAsks)
{
    testsupport::SmtpSink sink("user", "secret");
    ASSERT_TRUE(sink.start());
    SmtpServer server = serverFor(sink);

    // The first attempt gives no credentials to a sink that wants them. It must fail with a
    // message rather than report a delivery.
    const auto anonymous = clients::sendMail(server, message());
    ASSERT_FALSE(anonymous.has_value());
    EXPECT_FALSE(anonymous.error().message.isEmpty());

    server.login = "user";
    server.password = "wrong";
    const auto wrong = clients::sendMail(server, message());
    ASSERT_FALSE(wrong.has_value());
    // 535 is SMTP's reply to failed authentication and "Login denied" is libcurl's own wording.
    // Either one tells the user what went wrong.
    EXPECT_TRUE(wrong.error().message.contains("535") || wrong.error().message.contains("Login denied"))
        << wrong.error().message.toStdString();

    server.password = "secret";
    const auto right = clients::sendMail(server, message());
    ASSERT_TRUE(right.has_value()) << right.error().message.toStdString();
    ASSERT_TRUE(sink.waitForMessages(1));
    // Three sends and one stored message: the two failed logins left nothing in the sink.
    EXPECT_EQ(sink.messageFiles().size(), 1);
    EXPECT_EQ(sink.envelope(1).value("login").toString(), "user");
}

TEST(SmtpSender, FailuresComeBackInWords)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of
        // this block, so the number is known but nobody listens there when the mail is sent.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const auto refused = clients::sendMail(SmtpServer{"127.0.0.1", closedPort, {}, {}, "me@example.org"}, message());
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().message.isEmpty());

    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    // A message without recipients is refused even though the server is reachable.
    MailMessage nobody = message();
    nobody.to.clear();
    nobody.cc.clear();
    nobody.bcc.clear();
    EXPECT_FALSE(clients::sendMail(serverFor(sink), nobody).has_value());
    EXPECT_FALSE(clients::sendMail(SmtpServer{}, message()).has_value());
    // The sink was running throughout, so an empty list shows that neither refused call delivered
    // anything to it.
    EXPECT_TRUE(sink.messageFiles().isEmpty());
}
