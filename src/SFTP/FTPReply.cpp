/*
 * Cuts the text of an FTP control connection into whole replies and screens command arguments.
 * Bytes from append wait in m_theBuffer; takeReply moves them line by line into m_replyBytes, asks
 * parseLineIsAtEnd about each and returns when a line closes the reply. One append can bring
 * several replies, so a caller repeats takeReply until it gives none.
 */
#include "SFTP/FTPReply.h"

namespace ftp {

namespace {

const QString kUnparsable = QStringLiteral("Unable to parse response");

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool parseLineIsAtEnd(QByteArrayView line, std::optional<unsigned>& code, std::optional<FtpError>& error)
{
    code.reset();
    error.reset();
    // The line end goes first; a CR or LF left inside the first four bytes is not a line end
    // but a broken line, which must not yield a code of fewer than three digits.
    qsizetype length = line.size();
    while (length > 0 && isLineEnd(line[length - 1]))
        --length;
    const QByteArrayView body = line.first(length);
    const qsizetype head = std::min<qsizetype>(body.size(), 3);
    // Only the characters present are checked, so "22" gives neither code nor error, while "2x" is
    // an error.
    for (qsizetype i = 0; i < head; ++i) {
        if (!isDigit(body[i])) {
            error = FtpError{kUnparsable};
            return false;
        }
    }
    // Also guards the read of body[3] below.
    if (body.size() <= 3)
        return false;
    const unsigned value = unsigned(body[0] - '0') * 100 + unsigned(body[1] - '0') * 10 + unsigned(body[2] - '0');
    switch (body[3]) {
    case ' ':
        code = value;
        return true;
    case '-':
        code = value;
        return false;
    default:
        error = FtpError{kUnparsable};
        return false;
    }
}

void FtpReplyReader::append(QByteArrayView bytes)
{
    m_theBuffer.append(bytes);
}

void FtpReplyReader::resetReply()
{
    // The unread buffer and m_droppingLine are left alone, so reading goes on after an error with
    // the bytes that follow.
    m_replyBytes.clear();
    m_codeSeen.reset();
}

std::optional<std::expected<FtpReply, FtpError>> FtpReplyReader::takeReply()
{
    for (;;) {
        const qsizetype lf = m_theBuffer.indexOf('\n');
        if (m_droppingLine) {
            if (lf < 0) {
                m_theBuffer.clear();
                return std::nullopt;
            }
            m_theBuffer.remove(0, lf + 1);
            m_droppingLine = false;
            continue;
        }
        if (lf < 0) {
            if (m_theBuffer.size() <= maxLineBytes)
                return std::nullopt;
            // Drops the part already held and remembers to skip the rest, so the error is given
            // once per line.
            m_theBuffer.clear();
            m_droppingLine = true;
            resetReply();
            return std::unexpected(FtpError{QStringLiteral("The FTP server sent a reply line longer than %1 bytes").arg(maxLineBytes)});
        }
        if (lf + 1 > maxLineBytes) {
            m_theBuffer.remove(0, lf + 1);
            resetReply();
            return std::unexpected(FtpError{QStringLiteral("The FTP server sent a reply line longer than %1 bytes").arg(maxLineBytes)});
        }
        const QByteArray line = m_theBuffer.first(lf + 1);
        m_theBuffer.remove(0, lf + 1);
        // Tested before the line is added, so m_replyBytes never exceeds the limit.
        if (m_replyBytes.size() + line.size() > maxReplyBytes) {
            resetReply();
            return std::unexpected(FtpError{QStringLiteral("The FTP server sent a reply longer than %1 bytes").arg(maxReplyBytes)});
        }
        m_replyBytes.append(line);

        std::optional<unsigned> code;
        std::optional<FtpError> error;
        const bool atEnd = parseLineIsAtEnd(line, code, error);
        // In "220-Welcome", " hello", "220 Ready" the second line fails to parse, but the first
        // has set m_codeSeen, so it is kept as text and the third line closes the reply.
        if (error) {
            // Inside a reply that has announced itself, an odd line is plain text of it.
            if (m_codeSeen)
                continue;
            resetReply();
            return std::unexpected(*error);
        }
        // A blank or bare three-digit line decides nothing, yet its bytes stay in the reply.
        if (!code)
            continue;
        if (!atEnd) {
            m_codeSeen = code;
            continue;
        }
        FtpReply reply{*code, std::move(m_replyBytes)};
        // The move leaves m_replyBytes in an unspecified state; clearing it readies it for the
        // next reply.
        resetReply();
        return reply;
    }
}

std::expected<void, FtpError> checkCommandArgument(const QString& argument)
{
    for (const QChar c : argument) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return std::unexpected(FtpError{
                QStringLiteral("The name contains a line break or a NUL character, which an FTP command cannot carry")});
    }
    return {};
}

} // namespace ftp
