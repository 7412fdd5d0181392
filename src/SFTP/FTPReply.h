#pragma once
// The control connection's text: reply lines as the server sends them, and command arguments
// before they become a line.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <expected>
#include <optional>

namespace ftp {

struct FtpError {
    QString message;
};

// The code of one reply line. True when the line ends its reply ("226 Done"); false when it is
// one line of a longer reply ("220-Welcome", code given) or decides nothing (an empty line, or
// three digits and the line end: no code, no error). A line that does not start with three
// digits and a blank or "-" gives the error "Unable to parse response".
bool parseLineIsAtEnd(QByteArrayView line, std::optional<unsigned>& code, std::optional<FtpError>& error);

struct FtpReply {
    unsigned code = 0;
    QByteArray bytes; // every line of the reply, line ends included
};

// Collects one reply after another from the bytes of the control connection however they are
// cut, so a reply read byte by byte gives what it gives read at once. A line longer than
// maxLineBytes, or a reply longer than maxReplyBytes, is an error rather than growing memory
// without end: a server can send a line that never ends.
class FtpReplyReader {
public:
    static constexpr qsizetype maxLineBytes = 64 * 1024;
    static constexpr qsizetype maxReplyBytes = 1024 * 1024;

    void append(QByteArrayView bytes);

    // The next whole reply, or its error; none while more bytes are needed. After an error the
    // reader goes on with what follows (the rest of an overlong line is dropped up to its end).
    [[nodiscard]] std::optional<std::expected<FtpReply, FtpError>> takeReply();

    // Bytes received and not yet taken into a reply line (for a session that gives up).
    qsizetype pendingBytes() const { return m_theBuffer.size(); }

private:
    void resetReply();

    QByteArray m_theBuffer;
    QByteArray m_replyBytes;
    std::optional<unsigned> m_codeSeen;
    bool m_droppingLine = false;
};

// An argument goes into a command line as it stands; a CR, LF or NUL in it (legal in a Unix
// file name) would end the line early and let the rest run as another command, such as a DELE
// of another file. Such an argument is refused before any line is formed.
[[nodiscard]] std::expected<void, FtpError> checkCommandArgument(const QString& argument);

} // namespace ftp
