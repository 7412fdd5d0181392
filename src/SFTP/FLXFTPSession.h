#pragma once
// A blocking FTP client on the control connection: login, the folder and file commands one
// command each, a folder's listing and a file's upload over a data connection of its own
// (passive or active, as the delegate asks).
#include "SFTP/FLXFileTransferSession.h"
#include "SFTP/FLXSocketStream.h"
#include "SFTP/FTPReply.h"

class FLXFTPSession : public FLXFileTransferSession {
public:
    FLXFTPSession() = default;
    ~FLXFTPSession() override;

    bool connect() override;
    bool connectToHost(const QString& host, const QString& username, quint16 port = FLXFTPSessionDefaultPort);
    // QUIT when connected, then the control connection closes.
    void close() override;

    std::optional<QString> currentDirectoryPath() override;
    // The names of the folder's entries in the server's order.
    std::optional<QStringList> directoryContentsAtPath(const QString& path) override;
    bool createDirectoryAtPath(const QString& path) override;
    bool changeDirectoryAtPath(const QString& path) override;
    bool renameFromFileAtPath(const QString& path) override;
    bool renameToFileAtPath(const QString& path) override;
    bool removeDirectoryAtPath(const QString& path) override;
    bool createFileAtPath(const QString& path, const QByteArray& contents) override;
    bool removeFileAtPath(const QString& path) override;

    // The path of a PWD reply: the quoted text, a doubled quote standing for one.
    static std::optional<QString> quotedStringInData(const QByteArray& reply, quint32 encoding);
    // The address (host byte order) and port of a 227 reply.
    static bool parsePassiveResponse(const QByteArray& reply, quint32 encoding, quint32& address, quint16& port);
    // "h1,h2,h3,h4,p1,p2"; none when either is 0.
    static std::optional<QString> portStringForAddress(quint32 address, quint16 port);

private:
    quint32 encoding();
    bool authenticate(const QString& username);
    // Sends one command line; its failure message goes to the delegate.
    bool sendCommand(const QString& verb, const std::optional<QString>& argument);
    // The code of the next whole reply, 0 on a read error (reported) or a parse error. A
    // connection the server closed instead of answering is code 000, reported unless
    // `closeIsAnswer` (QUIT).
    unsigned readResponse(QByteArray* bytes = nullptr, bool closeIsAnswer = false);
    // A command and its reply: the code when it is one of `expected`, else 0 (reported).
    unsigned command(const QString& verb, const std::optional<QString>& argument, std::initializer_list<unsigned> expected,
                     QByteArray* bytes = nullptr);
    unsigned expect(unsigned code, std::initializer_list<unsigned> expected);
    // After a command's reply went missing (a read that failed or timed out, a transfer broken
    // off) a late reply would be taken for the next command's: the session closes instead.
    void abandonControlConnection();
    // Passes a socket's own failure on under the socket's domain; none: nothing to report.
    void delegateSocketError(const std::optional<FLXSocketError>& error);
    std::unique_ptr<FLXSocketStream> dataSocket();
    // The stream bytes flow over: the passive connection, or the server's connection to the
    // active listener (accepted first).
    FLXSocketStream* dataStream(FLXSocketStream& data);

    std::unique_ptr<FLXSocketStream> m_theSocket;
    ftp::FtpReplyReader m_theBuffer;
};
