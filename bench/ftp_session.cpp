// Ours in bench/ftp_vs_curl.sh: the FTP session's listing of a folder (through the listing
// parser) or upload of one file, logged in over loopback, passive, as the FTP connector runs it.
//   ftp_session list <port> <user> <password> <folder>     prints the number of names
//   ftp_session stor <port> <user> <password> <file> <remote name>
#include "SFTP/FLXFTPSession.h"

#include <QFile>
#include <cstdio>

namespace {

struct Answers : FLXFileTransferSessionDelegate {
    QString password;
    std::optional<bool> sessionAuthenticateWithUsernamePassword(FLXFileTransferSession&, const QString&,
                                                                QString& out) override
    {
        out = password;
        return true;
    }
    std::optional<bool> sessionRequiresPassiveDataConnection(FLXFileTransferSession&) override { return true; }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
    }
};

} // namespace

int main(int argc, char** argv)
{
    const QString verb = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if ((verb != QLatin1String("list") || argc != 6) && (verb != QLatin1String("stor") || argc != 7)) {
        std::fprintf(stderr, "usage: ftp_session list <port> <user> <password> <folder>\n"
                             "       ftp_session stor <port> <user> <password> <file> <remote name>\n");
        return 2;
    }
    Answers answers;
    answers.password = QString::fromLocal8Bit(argv[4]);
    FLXFTPSession session;
    session.setDelegate(&answers);
    session.setTimeout(60);
    if (!session.connectToHost(QStringLiteral("127.0.0.1"), QString::fromLocal8Bit(argv[3]), quint16(atoi(argv[2]))))
        return 1;
    if (verb == QLatin1String("list")) {
        const auto names = session.directoryContentsAtPath(QString::fromLocal8Bit(argv[5]));
        if (!names)
            return 1;
        std::printf("%lld\n", static_cast<long long>(names->size()));
        return 0;
    }
    // The session sends a file held whole; mapping it keeps that from being a copy in memory.
    QFile file(QString::fromLocal8Bit(argv[5]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !mapped)
        return 1;
    const QByteArray contents = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    return session.createFileAtPath(QString::fromLocal8Bit(argv[6]), contents) ? 0 : 1;
}
