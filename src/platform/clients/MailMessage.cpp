/*
 * Turns a MailMessage into the bytes of one MIME message and works out the bare addresses it goes
 * to. writeMessage draws a boundary, writes the headers, then the HTML part and a part for each
 * attachment, all through one Writer that remembers a failed write. Header values pass through
 * small encoders that flatten line breaks and choose between plain ASCII and an encoded form.
 * saveMessage runs the same path into a QSaveFile, so a failure leaves the target as it was.
 */
#include "platform/clients/MailMessage.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QUuid>

namespace clients {
namespace {

// A multiple of 3, so a full line encodes without padding: 57 / 3 * 4 = 76.
constexpr qsizetype kBase64LineBytes = 57;             // 76 characters a line
// A whole number of lines, so no short line falls between two full chunks of a file.
constexpr qsizetype kChunkBytes = kBase64LineBytes * 1024;
// With the 12 characters around them the 60 make a word of 72, within the 75 that RFC 2047 allows.
constexpr qsizetype kEncodedWordBytes = 45;            // 60 base64 characters in =?UTF-8?B?...?=
constexpr qsizetype kParameterPieceChars = 60;         // of a parameter's value, a line
constexpr qsizetype kPlainHeaderLimit = 900;           // below the 998 a line may hold

// Tabs and other control characters count as not plain; an empty text is plain.
bool isPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Line breaks in a header value would start headers of their own.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// RFC 2047 words, cut between characters so that no word splits a UTF-8 sequence.
QByteArray encodedWords(const QString& text)
{
    QList<QByteArray> words;
    QByteArray piece;
    const auto flush = [&] {
        if (!piece.isEmpty())
            words << "=?UTF-8?B?" + piece.toBase64() + "?=";
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        // With 44 bytes held, a four-byte character would make 48, so the word closes at 44 and
        // the character opens the next one.
        if (piece.size() + bytes.size() > kEncodedWordBytes)
            flush();
        piece += bytes;
        i += n;
    }
    flush();
    // The break and space fold the header; readers drop white space between neighbouring encoded
    // words, so the text joins up again.
    return words.join("\r\n ");
}

// A long plain text is encoded too, because encodedWords folds it while the plain form goes out as
// one line.
QByteArray headerText(const QString& text)
{
    const QString line = oneLine(text);
    if (isPlainAscii(line) && line.size() < kPlainHeaderLimit)
        return line.toLatin1();
    return encodedWords(line);
}

// Expects plain ASCII, which both callers check first; toLatin1 would lose characters beyond
// Latin-1.
QByteArray quoted(const QString& text)
{
    QByteArray out = text.toLatin1();
    // Backslashes go first, or those put before the quotes would be doubled in turn.
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

QByteArray mailbox(const QString& recipient)
{
    const QString line = oneLine(recipient).trimmed();
    const qsizetype open = line.indexOf(QLatin1Char('<'));
    // Without a name, as in a@b or <a@b>, the text goes out as it stands.
    if (open <= 0)
        return line.toUtf8();
    // Quotes around the name are dropped because quoted() adds its own; these keep a comma in the
    // name from splitting the address.
    const QString name = line.left(open).trimmed().remove(QLatin1Char('"'));
    const QByteArray shown = isPlainAscii(name) ? quoted(name) : encodedWords(name);
    return shown + " <" + addressOf(line).toUtf8() + '>';
}

QByteArray addressList(const QStringList& recipients)
{
    QList<QByteArray> boxes;
    for (const QString& r : recipients)
        if (!r.trimmed().isEmpty())
            boxes << mailbox(r);
    return boxes.join(",\r\n ");
}

// A parameter as RFC 2231 has it for names that are not plain ASCII, cut into numbered pieces.
QByteArray parameter(const char* key, const QString& value)
{
    const QString line = oneLine(value);
    if (isPlainAscii(line) && line.size() < 200)
        return QByteArray(key) + '=' + quoted(line);
    // A percent sign in the value becomes %25, so each % in the escaped text opens a
    // three-character unit, which the loop below relies on.
    const QByteArray escaped = line.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
    QList<QByteArray> pieces{QByteArray()};
    for (qsizetype at = 0; at < escaped.size();) {
        const qsizetype unit = escaped.at(at) == '%' ? 3 : 1; // never cut a %XX apart
        if (pieces.last().size() + unit > kParameterPieceChars)
            pieces << QByteArray();
        pieces.last() += escaped.mid(at, unit);
        at += unit;
    }
    // Only the first piece names the charset: ü.pdf becomes filename*0*=UTF-8''%C3%BC.pdf, and a
    // longer name goes on with filename*1*=.
    for (qsizetype n = 0; n < pieces.size(); ++n)
        pieces[n] = QByteArray(key) + '*' + QByteArray::number(n) + "*=" + (n == 0 ? "UTF-8''" : "") + pieces[n];
    return pieces.join(";\r\n ");
}

// The C locale keeps day and month names English on every system; the conversion to UTC is what
// makes the fixed +0000 true.
QByteArray dateHeader(QDateTime date)
{
    if (!date.isValid())
        date = QDateTime::currentDateTimeUtc();
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " +0000";
}

QByteArray messageId(const QString& from)
{
    QString domain = addressOf(from).section(QLatin1Char('@'), 1);
    if (domain.isEmpty() || !isPlainAscii(domain))
        domain = QStringLiteral("localhost");
    return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + '>';
}

// The device is held by reference and must outlive the writer. After one short write nothing more
// is written, so callers can carry on and ask ok() at the end.
class Writer {
public:
    explicit Writer(QIODevice& out)
        : m_out(out)
    {
    }
    bool ok() const { return m_ok; }
    void line(const QByteArray& text) { write(text + "\r\n"); }
    void write(const QByteArray& bytes)
    {
        if (m_ok && m_out.write(bytes) != bytes.size())
            m_ok = false;
    }
    // Each call starts a new line, so content split over several calls must come in multiples of
    // 57 bytes, except for the last.
    void base64(const QByteArray& bytes)
    {
        for (qsizetype at = 0; at < bytes.size(); at += kBase64LineBytes)
            line(bytes.mid(at, kBase64LineBytes).toBase64());
    }

private:
    QIODevice& m_out;
    bool m_ok = true;
};

// A failed write ends the loop but is not reported here; writeMessage finds it through ok().
std::expected<void, MailError> writeFileBase64(Writer& writer, const MailAttachment& attachment)
{
    QFile file(attachment.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(MailError{QStringLiteral("%1 could not be read: %2").arg(attachment.fileName, file.errorString())});
    while (writer.ok()) {
        const QByteArray chunk = file.read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        writer.base64(chunk);
    }
    // read() gives an empty array both at the end of the file and on an error; error() tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(MailError{QStringLiteral("%1 could not be read: %2").arg(attachment.fileName, file.errorString())});
    return {};
}

void writeHeaders(Writer& w, const MailMessage& m, BccHeader bcc, const QByteArray& boundary)
{
    w.line("From: " + mailbox(m.from));
    if (!m.to.isEmpty())
        w.line("To: " + addressList(m.to));
    if (!m.cc.isEmpty())
        w.line("Cc: " + addressList(m.cc));
    if (bcc == BccHeader::Write && !m.bcc.isEmpty())
        w.line("Bcc: " + addressList(m.bcc));
    w.line("Subject: " + headerText(m.subject));
    w.line("Date: " + dateHeader(m.date));
    w.line("Message-ID: " + messageId(m.from));
    w.line("MIME-Version: 1.0");
    w.line("Content-Type: multipart/mixed; boundary=\"" + boundary + '"');
    w.line("");
}

} // namespace

// In "Name <a@b>" the brackets stand at 5 and 9, so 3 characters are taken from 6. Without a
// closing bracket, -1 takes the rest.
QString addressOf(const QString& recipient)
{
    const qsizetype open = recipient.indexOf(QLatin1Char('<'));
    if (open < 0)
        return recipient.trimmed();
    const qsizetype close = recipient.indexOf(QLatin1Char('>'), open);
    return recipient.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
}

// Duplicates are kept, and bcc is included even when the headers leave it out.
QStringList envelopeRecipients(const MailMessage& message)
{
    QStringList out;
    for (const QStringList* list : {&message.to, &message.cc, &message.bcc})
        for (const QString& r : *list)
            if (const QString a = addressOf(oneLine(r)); !a.isEmpty())
                out << a;
    return out;
}

// On failure the device may already hold part of the message, which the caller has to discard as
// saveMessage does.
std::expected<void, MailError> writeMessage(const MailMessage& message, QIODevice& out, BccHeader bcc)
{
    // Base64 never holds "_" or "=" inside a line, so the boundary cannot occur in a part.
    const QByteArray boundary = "=_td_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    Writer w(out);
    writeHeaders(w, message, bcc, boundary);
    w.line("--" + boundary);
    w.line("Content-Type: text/html; charset=\"utf-8\"");
    w.line("Content-Transfer-Encoding: base64");
    w.line("");
    w.base64(message.htmlBody.toUtf8());
    for (const MailAttachment& a : message.attachments) {
        w.line("--" + boundary);
        const QString type = a.mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : oneLine(a.mimeType);
        w.line("Content-Type: " + type.toLatin1() + ";\r\n " + parameter("name", a.fileName));
        w.line("Content-Transfer-Encoding: base64");
        w.line("Content-Disposition: attachment;\r\n " + parameter("filename", a.fileName));
        w.line("");
        if (a.filePath.isEmpty())
            w.base64(a.bytes);
        else if (auto streamed = writeFileBase64(w, a); !streamed)
            return streamed;
    }
    w.line("--" + boundary + "--");
    if (!w.ok())
        return std::unexpected(MailError{QStringLiteral("The message could not be written: %1").arg(out.errorString())});
    return {};
}

std::expected<void, MailError> saveMessage(const MailMessage& message, const QString& path, BccHeader bcc)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(MailError{QStringLiteral("%1 could not be written: %2").arg(path, file.errorString())});
    if (auto written = writeMessage(message, file, bcc); !written) {
        file.cancelWriting();
        return written;
    }
    // Until commit() succeeds the message sits in a temporary file; only then does it take the
    // name in path.
    if (!file.commit())
        return std::unexpected(MailError{QStringLiteral("%1 could not be written: %2").arg(path, file.errorString())});
    return {};
}

} // namespace clients
