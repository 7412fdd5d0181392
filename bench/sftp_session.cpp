// Ours in bench/sftp_vs_openssh.sh: the SFTP session's download of one file into a local file,
// or upload of one local file, logged in with a key over loopback, as the SFTP screens run it.
//   sftp_session get <port> <user> <private key> <remote path> <local path>
//   sftp_session put <port> <user> <private key> <local path> <remote path>
#include "SFTP/FLXSFTPSession.h"

#include <cstdio>

namespace {

struct Answers : FLXFileTransferSessionDelegate {
    QString key;
    std::optional<bool> sessionAuthenticateWithUsernamePublicKeyPathPrivateKeyPathPassphrase(
        FLXFileTransferSession&, const QString&, QString& publicKey, QString& privateKeyPath, QString&) override
    {
        publicKey = key + QStringLiteral(".pub");
        privateKeyPath = key;
        return true;
    }
    // The server is the one the script started a moment ago on loopback.
    std::optional<bool> sessionAcceptConnectionToHostWithFingerprintMD5(FLXFileTransferSession&, const QString&,
                                                                        const QByteArray&) override
    {
        return true;
    }
    void sessionError(FLXFileTransferSession&, const FLXSessionError& error) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
    }
};

} // namespace

int main(int argc, char** argv)
{
    const QString verb = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if ((verb != QLatin1String("get") && verb != QLatin1String("put")) || argc != 7) {
        std::fprintf(stderr, "usage: sftp_session get <port> <user> <private key> <remote path> <local path>\n"
                             "       sftp_session put <port> <user> <private key> <local path> <remote path>\n");
        return 2;
    }
    Answers answers;
    answers.key = QString::fromLocal8Bit(argv[4]);
    FLXSFTPSession session;
    session.setDelegate(&answers);
    session.setTimeout(60);
    if (!session.connectToHost(QStringLiteral("127.0.0.1"), QString::fromLocal8Bit(argv[3]), quint16(atoi(argv[2]))))
        return 1;
    const QString from = QString::fromLocal8Bit(argv[5]);
    const QString to = QString::fromLocal8Bit(argv[6]);
    const bool done = verb == QLatin1String("get") ? session.contentsAtPathToLocalFile(from, to)
                                                   : session.createFileAtPathContentsFromLocalFile(to, from);
    return done ? 0 : 1;
}
