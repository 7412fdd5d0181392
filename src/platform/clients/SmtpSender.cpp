/*
 * Writes a message to a temporary file and streams that file to an SMTP server through libcurl.
 * sendMail checks the server and the recipients, fills in a missing From, writes and rewinds the
 * file, then passes it to upload. That sets up one curl handle, runs the transfer on the calling
 * thread and turns a curl error into an SmtpError. Each step returns at its first failure.
 */
#include "platform/clients/SmtpSender.h"

#include "platform/foundation/CurlTransfer.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QTemporaryFile>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace clients {
namespace {

constexpr long kSmtpsPort = 465;
constexpr long kConnectTimeoutSeconds = 30;
// A server that stops answering fails the mail instead of holding it for ever.
constexpr long kStalledSeconds = 60;

// Curl calls this until it returns 0, which ends the mail. A read error (-1) aborts the transfer,
// since returning 0 there would pass off a truncated message as complete. The pointer must be the
// QFile* that upload sets as READDATA.
size_t readFromFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

QByteArray serverUrl(const SmtpServer& server)
{
    const QByteArray scheme = server.port == kSmtpsPort ? "smtps://" : "smtp://";
    QString host = server.host.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
    return scheme + host.toUtf8() + ':' + QByteArray::number(server.port);
}

// The transfer's own words, with the server's last reply code where there was one.
SmtpError failure(CURL* curl, CURLcode code, const char* detail)
{
    // The buffer is still empty when curl had nothing specific to say; its general text for the
    // code is used then.
    QString message = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    long reply = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply >= 400)
        message += QStringLiteral(" (server reply %1)").arg(reply);
    return SmtpError{message};
}

// Reads content from its current position, so the caller must have rewound it.
std::expected<void, SmtpError> upload(const SmtpServer& server, const QStringList& recipients, QFile& content)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(SmtpError{QStringLiteral("The mail transfer could not be started.")});
    // The append returns the head of the list, the same pointer once the list has begun. It is
    // released first because reset would otherwise free the list it is about to keep.
    std::unique_ptr<curl_slist, CurlDeleter> rcpt;
    for (const QString& r : recipients)
        rcpt.reset(curl_slist_append(rcpt.release(), ('<' + r.toUtf8() + '>').constData()));
    const QByteArray url = serverUrl(server);
    // The envelope sender is the server's configured address even when the message names another
    // From.
    const QByteArray from = '<' + addressOf(server.sender).toUtf8() + '>';
    const QByteArray login = server.login.toUtf8();
    const QByteArray password = server.password.toUtf8();
    char detail[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!login.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    // Curl keeps this pointer without copying the list, so rcpt must live until the transfer has
    // ended.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(c, CURLOPT_READDATA, &content);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Less than 1 byte a second for 60 seconds ends the transfer. No limit is set on the total
    // time, so a large mail on a slow line can still finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    // Keeps curl from using signals for its timeouts, which would be unsound on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    if (const CURLcode code = curl_easy_perform(c); code != CURLE_OK)
        return std::unexpected(failure(c, code, detail));
    return {};
}

} // namespace

std::expected<void, SmtpError> sendMail(const SmtpServer& server, const MailMessage& message)
{
    if (!server.isSet())
        return std::unexpected(SmtpError{QStringLiteral("No mail server is set.")});
    const QStringList recipients = envelopeRecipients(message);
    if (recipients.isEmpty())
        return std::unexpected(SmtpError{QStringLiteral("The mail has no recipient.")});
    MailMessage sent = message;
    if (sent.from.trimmed().isEmpty())
        sent.from = server.sender;
    // Written out first, so that an unreadable attachment fails before the server hears of
    // the mail, and the upload streams from a file whatever the attachments' size.
    QDir().mkpath(foundation::temporaryDirectory());
    // The file removes itself when content goes out of scope, on the error returns as well.
    QTemporaryFile content(foundation::temporaryDirectory() + QStringLiteral("/mail-XXXXXX.eml"));
    if (!content.open())
        return std::unexpected(SmtpError{QStringLiteral("The mail could not be prepared: %1").arg(content.errorString())});
    if (auto written = writeMessage(sent, content); !written)
        return std::unexpected(SmtpError{written.error().message});
    // Writing leaves the position at the end; without the rewind the upload would read nothing.
    if (!content.flush() || !content.seek(0))
        return std::unexpected(SmtpError{QStringLiteral("The mail could not be prepared: %1").arg(content.errorString())});
    foundation::initializeCurl();
    return upload(server, recipients, content);
}

} // namespace clients
