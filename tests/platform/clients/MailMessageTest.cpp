// Messages are read back by Python's email parser: what another program makes of them is the
// test, not our own reading.
#include "platform/clients/MailMessage.h"
#include "support/SmtpSink.h"
#include "support/TestHome.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using clients::MailAttachment;
using clients::MailMessage;

namespace {

// Draws each byte from 0 to 255, since bounded(256) excludes its upper limit, so NUL, CR and LF
// can turn up anywhere. The loop overwrites the whole uninitialized buffer. The values differ on
// each run, so a failure need not repeat with the same bytes.
QByteArray randomBytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The tests below repeat these addresses in their expected values, so a change here must be
// carried over there. The comma inside the quoted cc name must not split that entry into two
// recipients.
MailMessage baseMessage()
{
    MailMessage m;
    m.from = "Sender <sender@example.org>";
    m.to = {"first@example.org", "Zoë Ünal <zoe@example.org>"};
    m.cc = {"\"Quoted, Name\" <cc@example.org>"};
    m.bcc = {"hidden@example.org"};
    m.subject = "Please find requested files attached";
    m.htmlBody = "<html><body bgcolor=\"#FFFFFF\"><div><br/>Created with <a href=\"http://x\">TD v4.9</a></div></body></html>";
    return m;
}

} // namespace

TEST(MailMessage, AttachmentsNamesAndHeadersReadBackByPython)
{
    struct Case {
        QString name;
        QString type;
        QByteArray bytes;
        bool fromFile;
    };
    const QList<Case> cases{
        {"Report.pdf", "application/pdf", "%PDF-1.4 tiny", false},
        {"Überweisung März.txt", "text/plain", "Grüße\r\n.\r\nline after a lone dot", false},
        // Long enough to be cut into numbered parameter pieces.
        {"報告書_二〇二六年_第三四半期_最終版_コピー_コピー_コピー_コピー_コピー.doc", "application/msword", "doc", false},
        {"a \"quoted\" \\ name.bin", "application/octet-stream", randomBytes(1000), false},
        // Several read chunks, streamed from the file.
        {"big video.mov", "video/quicktime", randomBytes(150 * 1024 + 7), true},
        {"empty.txt", "text/plain", QByteArray(), true},
    };
    MailMessage m = baseMessage();
    // The 300 x's hold no space at which a header could be folded, so the writer has to break the
    // run itself, and the parser must still return it with nothing added or lost.
    m.subject = "Zusammenfassung über Straßen, Größen und Maße — 報告書 " + QString(300, QChar('x'));
    for (const Case& c : cases) {
        MailAttachment a{c.name, c.type, {}, {}};
        // The file on disk is named after the attachment's index: "big video.mov" is written to
        // "4" and "empty.txt" to "5". The name Python reads back can therefore come only from the
        // name field, not from the path.
        if (c.fromFile)
            a.filePath = testsupport::writeHomeFile(QString::number(m.attachments.size()), c.bytes);
        else
            a.bytes = c.bytes;
        m.attachments << a;
    }
    const QString path = testsupport::currentHome() + "/draft.eml";
    ASSERT_TRUE(clients::saveMessage(m, path).has_value());

    const auto parsed = testsupport::parseMailWithPython(path);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("defects").toInt(), 0);
    EXPECT_EQ(parsed->value("multipart").toString(), "multipart/mixed");
    EXPECT_EQ(parsed->value("subject").toString(), m.subject);
    EXPECT_EQ(parsed->value("html").toString(), m.htmlBody);
    EXPECT_EQ(parsed->value("to").toString(), "first@example.org, Zoë Ünal <zoe@example.org>");
    EXPECT_EQ(parsed->value("cc").toString(), "\"Quoted, Name\" <cc@example.org>");
    EXPECT_EQ(parsed->value("bcc").toString(), "hidden@example.org"); // a draft keeps it
    const auto attachments = testsupport::parsedAttachments(*parsed);
    // Stops the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(attachments.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(attachments[i].name, cases[i].name);
        EXPECT_EQ(attachments[i].type, cases[i].type);
        EXPECT_EQ(attachments[i].bytes, cases[i].bytes);
    }

    // Every line ends in CRLF and stays within what SMTP carries.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting on LF leaves one last piece after the final LF, which is empty when the file ends
    // in CRLF, so the loop stops before it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r')) << "line " << i;
        // The piece still holds its CR, so the limit here allows 997 bytes of text plus the CR.
        ASSERT_LE(lines[i].size(), 998) << "line " << i;
    }
}

TEST(MailMessage, LineBreaksInHeaderValuesStartNoHeaders)
{
    MailMessage m = baseMessage();
    m.subject = "Hello\r\nBcc: victim@example.org";
    m.attachments << MailAttachment{"x\r\nContent-Type: text/evil", "text/plain", "x", {}};
    const QString path = testsupport::currentHome() + "/injected.eml";
    // With the real Bcc list left out, any Bcc that Python finds must have come from the subject.
    ASSERT_TRUE(clients::saveMessage(m, path, clients::BccHeader::Omit).has_value());
    const auto parsed = testsupport::parseMailWithPython(path);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("bcc").toString(), "");
    // CR and LF each become one space, hence the two spaces after "Hello".
    EXPECT_EQ(parsed->value("subject").toString(), "Hello  Bcc: victim@example.org");
    const auto attachments = testsupport::parsedAttachments(*parsed);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].type, "text/plain");
}

TEST(MailMessage, UnreadableFileFailsAndKeepsTheEarlierDraft)
{
    const QString path = testsupport::currentHome() + "/draft.eml";
    // Writes to the same place as path, so the failing save has an existing draft to spare.
    testsupport::writeHomeFile("draft.eml", "earlier");
    MailMessage m = baseMessage();
    m.attachments << MailAttachment{"Gone.pdf", "application/pdf", {}, testsupport::currentHome() + "/missing.pdf"};
    const auto saved = clients::saveMessage(m, path);
    ASSERT_FALSE(saved.has_value());
    // The path ends in "missing.pdf", so this text can come only from the attachment's name.
    EXPECT_TRUE(saved.error().message.contains("Gone.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
}

TEST(MailMessage, EnvelopeTakesBareAddressesOfEveryList)
{
    MailMessage m = baseMessage();
    // The blank entry must vanish and the padding inside the angle brackets must be trimmed: six
    // entries across the three lists give five recipients, in the order to, cc, bcc.
    m.to << "  " << "Name <  spaced@example.org >";
    EXPECT_EQ(clients::envelopeRecipients(m),
              QStringList({"first@example.org", "zoe@example.org", "spaced@example.org", "cc@example.org",
                           "hidden@example.org"}));
}
