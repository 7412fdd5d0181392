/*
 * Creates the FTP session for a URL and passes errors and transferred bytes on to the delegate.
 * Both reports test the delegate first, so a session without one runs silently.
 */
#include "SFTP/FLXFileTransferSession.h"

#include "SFTP/FLXFTPSession.h"

std::unique_ptr<FLXFileTransferSession>
FLXFileTransferSession::fileTransferSessionWithURL(const QUrl& url, FLXFileTransferSessionDelegate* delegate)
{
    if (url.scheme() != QLatin1String("ftp"))
        return nullptr;
    auto session = std::make_unique<FLXFTPSession>();
    session->setURL(url);
    session->setDelegate(delegate);
    return session;
}

void FLXFileTransferSession::disconnect()
{
    // An override of close() can still read the URL's host and user here, because the URL is
    // cleared afterwards.
    close();
    m_theURL.clear();
}

void FLXFileTransferSession::delegateError(const std::optional<FLXSessionError>& error)
{
    if (error && m_theDelegate)
        m_theDelegate->sessionError(*this, *error);
}

void FLXFileTransferSession::delegateErrorWithDomain(const char* domain, const QString& message)
{
    delegateError(FLXSessionError{QString::fromLatin1(domain), -1, message});
}

void FLXFileTransferSession::delegateDataOut(const QByteArray& bytes)
{
    // Empty pieces are dropped, so a zero-length transfer makes no data report.
    if (!bytes.isEmpty() && m_theDelegate)
        m_theDelegate->sessionData(*this, bytes, 1);
}

void FLXFileTransferSession::delegateDataIn(const QByteArray& bytes)
{
    if (!bytes.isEmpty() && m_theDelegate)
        m_theDelegate->sessionData(*this, bytes, 0);
}
