/*
 * Speaks the client side of FTP, one command and its reply at a time, and tells the delegate of
 * what goes wrong. A command passes through sendCommand, readResponse takes one reply out of
 * m_theBuffer, and expect sorts out the codes the caller can use; a code of 0 stands for failure
 * all the way up. A transfer sets the type, prepares a data connection with dataSocket, sends its
 * command, gets the stream from dataStream, closes it and then reads a second, final reply. That
 * order matters, because a reply left unread would be taken as the answer to the next command.
 */
#include "SFTP/FLXFTPSession.h"

#include "SFTP/FTPListing.h"
#include "platform/foundation/TextEncoding.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// The encoding used when there is no delegate or it names none.
constexpr quint32 kUtf8 = 4;

// Padded to three digits, so the 0 of a connection closed without a reply reads "000".
QString unexpected(unsigned code) { return QStringLiteral("Unexpected FTP response code: %1").arg(code, 3, 10, QLatin1Char('0')); }

// Bytes that do not fit the encoding are read as UTF-8 instead, so the parsers below have a text
// to work on in either case.
QString decoded(const QByteArray& bytes, quint32 encoding)
{
    auto text = foundation::decodeText(bytes, encoding);
    return text ? *text : QString::fromUtf8(bytes);
}

} // namespace

// A session still connected sends QUIT from here and may call its delegate while doing so.
FLXFTPSession::~FLXFTPSession() { close(); }

// Asked again at each use, so a delegate that changes its encoding affects the next command or
// reply.
quint32 FLXFTPSession::encoding()
{
    FLXFileTransferSessionDelegate* answerer = delegate();
    return answerer ? answerer->getCurrentEncoding().value_or(kUtf8) : kUtf8;
}

bool FLXFTPSession::connect()
{
    const int port = URL().port();
    return connectToHost(host(), user(), port > 0 ? quint16(port) : FLXFTPSessionDefaultPort);
}

bool FLXFTPSession::connectToHost(const QString& host, const QString& username, quint16 port)
{
    m_theSocket = FLXSocketStream::connectToHost(host, port, timeout());
    // A fresh reader drops bytes left over from an earlier connection, which would otherwise be
    // read as this server's greeting.
    m_theBuffer = ftp::FtpReplyReader();
    if (m_theSocket && authenticate(username)) {
        // Set only after the login, because close() sends QUIT only when the session counts as
        // connected.
        setConnected(true);
        return true;
    }
    close();
    return false;
}

bool FLXFTPSession::authenticate(const QString& username)
{
    // The password is obtained before the greeting is read, so a delegate that declines ends the
    // attempt with no command sent.
    QString password;
    FLXFileTransferSessionDelegate* answerer = delegate();
    if (!answerer || !answerer->sessionAuthenticateWithUsernamePassword(*this, username, password).value_or(false))
        return false;
    if (expect(readResponse(), {220}) == 0)
        return false;
    if (!sendCommand(QStringLiteral("USER"), username))
        return false;
    const unsigned user = readResponse();
    // 230 here means the server wants no password; 331 asks for one.
    if (user == 230)
        return true;
    if (user != 331) {
        if (user != 0)
            delegateErrorWithDomain(FLXFTPErrorDomain, unexpected(user));
        return false;
    }
    if (!sendCommand(QStringLiteral("PASS"), password))
        return false;
    const unsigned pass = readResponse();
    if (pass == 230)
        return true;
    // A refused login (530) gives only false, without an error from here, and for 0 readResponse
    // has already reported what failed.
    if (pass != 530 && pass != 0)
        delegateErrorWithDomain(FLXFTPErrorDomain, unexpected(pass));
    return false;
}

void FLXFTPSession::close()
{
    if (isConnected() && m_theSocket) {
        // The last argument lets a server that simply hangs up count as having answered QUIT. In
        // that case readResponse has already dropped the socket, and the reset below does nothing
        // more.
        const unsigned code = sendCommand(QStringLiteral("QUIT"), std::nullopt) ? readResponse(nullptr, true) : 0;
        if (code != 0 && code != 221)
            delegateErrorWithDomain(FLXFTPErrorDomain, unexpected(code));
    }
    m_theSocket.reset();
    setConnected(false);
}

bool FLXFTPSession::sendCommand(const QString& verb, const std::optional<QString>& argument)
{
    const QString failed = verb + QStringLiteral(" command failed");
    if (!m_theSocket) {
        delegateErrorWithDomain(FLXFTPErrorDomain, failed);
        return false;
    }
    if (argument) {
        // A CR or LF in a name would start a second command on the server.
        if (auto checked = ftp::checkCommandArgument(*argument); !checked) {
            delegateErrorWithDomain(FLXFTPErrorDomain, checked.error().message);
            return false;
        }
    }
    const QString line = (argument ? verb + QLatin1Char(' ') + *argument : verb) + QStringLiteral("\r\n");
    // A line with characters the encoding lacks fails here, before any of it reaches the server.
    auto bytes = foundation::encodeText(line, encoding());
    if (!bytes) {
        delegateErrorWithDomain(FLXFTPErrorDomain, failed);
        return false;
    }
    delegateDataOut(*bytes);
    std::optional<FLXSocketError> error;
    if (!m_theSocket->writeData(*bytes, &error)) {
        delegateSocketError(error);
        delegateErrorWithDomain(FLXFTPErrorDomain, failed);
        return false;
    }
    return true;
}

// Returns the code of the next reply, or 0 after a malformed reply, a socket error or a closed
// connection; `bytes` is filled only on success. With `closeIsAnswer` a plain close is not
// reported as an error.
unsigned FLXFTPSession::readResponse(QByteArray* bytes, bool closeIsAnswer)
{
    if (!m_theSocket)
        return 0;
    for (;;) {
        // Buffered replies come before any read, because one read can bring several: if 150 and
        // 226 arrive together, the first call returns 150 and the next finds 226 here without
        // touching the socket.
        if (auto reply = m_theBuffer.takeReply()) {
            if (!*reply) {
                delegateErrorWithDomain(FLXFTPErrorDomain, reply->error().message);
                return 0;
            }
            delegateDataIn((*reply)->bytes);
            if (bytes)
                *bytes = (*reply)->bytes;
            return (*reply)->code;
        }
        QByteArray received;
        std::optional<FLXSocketError> error;
        // Zero bytes means either a failure or an orderly close by the server; only `error` tells
        // them apart.
        if (m_theSocket->readDataAppend(received, &error) == 0) {
            if (error)
                delegateSocketError(error);
            else if (!closeIsAnswer)
                delegateErrorWithDomain(FLXFTPErrorDomain, unexpected(0));
            abandonControlConnection();
            return 0;
        }
        m_theBuffer.append(received);
    }
}

void FLXFTPSession::delegateSocketError(const std::optional<FLXSocketError>& error)
{
    if (error)
        delegateError(FLXSessionError{QString::fromLatin1(FLXSocketStreamDomain), error->code, error->message});
}

// Unlike close(), sends no QUIT. It serves when the connection is gone or a transfer broke off
// midway, where replies could no longer be matched to commands.
void FLXFTPSession::abandonControlConnection()
{
    m_theSocket.reset();
    setConnected(false);
}

// Passes 0 through without a second error, and returns the matching code itself so that a caller
// accepting several can tell which one came.
unsigned FLXFTPSession::expect(unsigned code, std::initializer_list<unsigned> expected)
{
    if (code == 0)
        return 0;
    for (unsigned good : expected)
        if (code == good)
            return code;
    delegateErrorWithDomain(FLXFTPErrorDomain, unexpected(code));
    return 0;
}

unsigned FLXFTPSession::command(const QString& verb, const std::optional<QString>& argument,
                                std::initializer_list<unsigned> expected, QByteArray* bytes)
{
    if (!sendCommand(verb, argument))
        return 0;
    return expect(readResponse(bytes), expected);
}

std::optional<QString> FLXFTPSession::currentDirectoryPath()
{
    QByteArray reply;
    if (command(QStringLiteral("PWD"), std::nullopt, {257}, &reply) == 0)
        return std::nullopt;
    auto path = quotedStringInData(reply, encoding());
    if (!path)
        delegateErrorWithDomain(FLXFTPErrorDomain, QStringLiteral("Unable to parse FTP response"));
    return path;
}

// Takes the path between the first and last quote, with a doubled quote inside standing for one.
// The reply 257 "/a""b" ok splits into five parts; the middle three are /a, an empty one and b,
// which give /a"b. Fewer than two quotes give nothing.
std::optional<QString> FLXFTPSession::quotedStringInData(const QByteArray& reply, quint32 encoding)
{
    const QStringList parts = decoded(reply, encoding).split(QLatin1Char('"'));
    if (parts.size() < 3)
        return std::nullopt;
    if (parts.size() == 3)
        return parts.at(1);
    QString path;
    for (qsizetype i = 1; i < parts.size() - 1; ++i)
        path += parts.at(i).isEmpty() ? QStringLiteral("\"") : parts.at(i);
    return path;
}

bool FLXFTPSession::parsePassiveResponse(const QByteArray& reply, quint32 encoding, quint32& address, quint16& port)
{
    // Servers write the six numbers in parentheses, after "=", or bare: the last run of six
    // comma-separated numbers is the answer wherever it stands.
    static const QRegularExpression six(QStringLiteral("(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
    QRegularExpressionMatch last;
    for (auto it = six.globalMatch(decoded(reply, encoding)); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return false;
    quint32 numbers[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        numbers[i] = last.captured(i + 1).toUInt(&ok);
        // Each number has to fit one byte; toUInt also fails on digits too long for 32 bits.
        if (!ok || numbers[i] > 255)
            return false;
    }
    // Highest byte first: 192,168,1,2,19,137 gives the address 0xC0A80102 and the port 19 * 256 +
    // 137 = 5001.
    address = (numbers[0] << 24) | (numbers[1] << 16) | (numbers[2] << 8) | numbers[3];
    port = quint16(numbers[4] * 256 + numbers[5]);
    return true;
}

// The reverse of parsePassiveResponse, for PORT: 0xC0A80102 and 5001 give "192,168,1,2,19,137". An
// address or port of 0 counts as unknown and gives nothing.
std::optional<QString> FLXFTPSession::portStringForAddress(quint32 address, quint16 port)
{
    if (address == 0 || port == 0)
        return std::nullopt;
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff)
        .arg(port >> 8)
        .arg(port & 0xff);
}

// Needs a live control connection and must come before the transfer command. In passive mode the
// result is already connected; in active mode it is a listener the server connects to later, which
// is why callers go on to dataStream.
std::unique_ptr<FLXSocketStream> FLXFTPSession::dataSocket()
{
    FLXFileTransferSessionDelegate* answerer = delegate();
    const bool passive = answerer && answerer->sessionRequiresPassiveDataConnection(*this).value_or(false);
    if (passive) {
        QByteArray reply;
        if (command(QStringLiteral("PASV"), std::nullopt, {227}, &reply) == 0)
            return nullptr;
        quint32 address = 0;
        quint16 port = 0;
        if (!parsePassiveResponse(reply, encoding(), address, port)) {
            delegateErrorWithDomain(FLXFTPErrorDomain, QStringLiteral("Unable to parse address/port from PASV command"));
            return nullptr;
        }
        // The data connection goes to the server the control connection reached, whatever
        // address the reply names: a reply naming another host would send the transfer there.
        return FLXSocketStream::connectToAddress(m_theSocket->peerAddress(), port, timeout());
    }
    auto listener = FLXSocketStream::listenOnAnyPort();
    // Listening starts before PORT is sent, since the port number to announce is known only then.
    // The address is the one the control connection uses on this side.
    const auto argument = listener ? portStringForAddress(m_theSocket->localAddress(), listener->localPort()) : std::nullopt;
    if (!argument) {
        delegateErrorWithDomain(FLXFTPErrorDomain, QStringLiteral("Unable to determine local address/port"));
        return nullptr;
    }
    if (command(QStringLiteral("PORT"), *argument, {200}) == 0)
        return nullptr;
    return listener;
}

// Call it after the transfer command has been accepted. The stream returned is `data` itself or a
// connection held by it, so it must not be used once `data` is reset.
FLXSocketStream* FLXFTPSession::dataStream(FLXSocketStream& data)
{
    if (!data.isListening())
        return &data;
    if (!data.acceptedConnections().empty())
        return data.acceptedConnections().back().get();
    // Only the server this session talks to may connect, and only within the time-out.
    FLXSocketStream* accepted = data.acceptConnection(m_theSocket->peerAddress(), timeout() > 0 ? timeout() : -1);
    if (!accepted)
        delegateErrorWithDomain(FLXFTPErrorDomain, QStringLiteral("Unable to accept connection from FTP server"));
    return accepted;
}

std::optional<QStringList> FLXFTPSession::directoryContentsAtPath(const QString& path)
{
    if (command(QStringLiteral("TYPE"), QStringLiteral("A"), {200}) == 0)
        return std::nullopt;
    std::unique_ptr<FLXSocketStream> data = dataSocket();
    if (!data)
        return std::nullopt;
    const unsigned list = command(QStringLiteral("LIST"), path, {150, 125, 226});
    // A server that reports completion at once is taken to have nothing to list, and no data
    // connection is read.
    if (list == 226)
        return QStringList();
    if (list == 0)
        return std::nullopt;
    FLXSocketStream* stream = dataStream(*data);
    if (!stream)
        return std::nullopt;
    ftp::FtpListingParser parser(encoding(), QDateTime::currentDateTimeUtc());
    QStringList names;
    for (;;) {
        QByteArray received;
        std::optional<FLXSocketError> error;
        // Without an error, zero bytes is the server closing the data connection, which is how FTP
        // marks the end of a listing.
        if (stream->readDataAppend(received, &error) == 0) {
            if (error) {
                delegateSocketError(error);
                abandonControlConnection();
                return std::nullopt;
            }
            break;
        }
        parser.append(received);
        for (const ftp::FtpResource& entry : parser.takeEntries())
            names << entry.name;
    }
    data.reset();
    // finish() comes before the last takeEntries, so that an entry completed only by the end of
    // the data is collected too.
    parser.finish();
    for (const ftp::FtpResource& entry : parser.takeEntries())
        names << entry.name;
    // The names count only once the server confirms the transfer; reading this reply also keeps
    // the next command in step.
    if (expect(readResponse(), {226, 250}) == 0)
        return std::nullopt;
    return names;
}

bool FLXFTPSession::createFileAtPath(const QString& path, const QByteArray& contents)
{
    // Image type, so the contents are stored byte for byte with no line-end conversion.
    if (command(QStringLiteral("TYPE"), QStringLiteral("I"), {200}) == 0)
        return false;
    std::unique_ptr<FLXSocketStream> data = dataSocket();
    if (!data || command(QStringLiteral("STOR"), path, {150, 125}) == 0)
        return false;
    FLXSocketStream* stream = dataStream(*data);
    if (!stream)
        return false;
    std::optional<FLXSocketError> error;
    if (!stream->writeData(contents, &error)) {
        delegateSocketError(error);
        // After a partial write the server may still send a reply about this transfer, so the
        // control connection is given up rather than reused.
        abandonControlConnection();
        return false;
    }
    // Closing the data connection tells the server the file is whole.
    data.reset();
    // Success rests on this final reply, as the server can still refuse the file after taking all
    // its bytes, for instance when its disk is full.
    return expect(readResponse(), {226, 250}) != 0;
}

bool FLXFTPSession::createDirectoryAtPath(const QString& path) { return command(QStringLiteral("MKD"), path, {257}) != 0; }
bool FLXFTPSession::changeDirectoryAtPath(const QString& path) { return command(QStringLiteral("CWD"), path, {250}) != 0; }
// First half of a rename: 350 means the server awaits the new name, so renameToFileAtPath has to
// be the very next command.
bool FLXFTPSession::renameFromFileAtPath(const QString& path) { return command(QStringLiteral("RNFR"), path, {350}) != 0; }
bool FLXFTPSession::renameToFileAtPath(const QString& path) { return command(QStringLiteral("RNTO"), path, {250}) != 0; }
bool FLXFTPSession::removeDirectoryAtPath(const QString& path) { return command(QStringLiteral("RMD"), path, {250}) != 0; }
bool FLXFTPSession::removeFileAtPath(const QString& path) { return command(QStringLiteral("DELE"), path, {250}) != 0; }
