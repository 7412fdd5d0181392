/*
 * Runs one HTTP request over a URLConnection and reports a single outcome, either a reply or a
 * failure. The connection's callbacks fill m_reply, and toTarget decides from the status whether
 * body bytes go to a work file or to memory. Each ending passes through finish, which stops the
 * connection, removes an unfinished work file and calls the receiver last. An error status is
 * still delivered as a reply, for the caller to judge. The helpers below the class make texts fit
 * to show and own parsed XML documents.
 */
#include "platform/clients/HttpExchange.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <utility>

namespace clients::http {

using foundation::URLConnection;
using foundation::URLError;
using foundation::URLRequest;
using foundation::URLResponse;

namespace {

// A listing of tens of thousands of entries is a few MiB; anything far beyond is not a reply of
// a service and must not fill the memory.
constexpr qint64 kMaxReplyBytes = qint64(64) << 20;
// How much of an error page a reason quotes, and how much of it is kept to find those words.
constexpr qsizetype kQuotedReplyChars = 200;
// 200 characters times 8 gives 1600 bytes, which leaves room for markup that is stripped before
// quoting.
constexpr qsizetype kKeptPageBytes = kQuotedReplyChars * 8;

Failure notWritten(const QString& why)
{
    return {Failure::CannotWrite, QStringLiteral("The file could not be written: %1").arg(why)};
}

} // namespace

Exchange::Exchange(Plan plan, std::function<void(Outcome)> finished)
    : m_connection(plan.request, this)
    , m_plan(std::move(plan))
    , m_finished(std::move(finished))
    , m_context(std::make_unique<QObject>())
{
}

Exchange::~Exchange()
{
    // Cancelled first, so that no callback can write to a work file that is being removed. The
    // receiver is not called on this path.
    m_connection.cancel();
    discardWork();
}

void Exchange::start()
{
    if (!m_plan.target.isEmpty()) {
        // Created beside the target so that the final rename stays within one directory and needs
        // no copy. Automatic removal is off because discardWork deletes the file explicitly.
        auto work = std::make_unique<QTemporaryFile>(m_plan.target + QStringLiteral(".XXXXXX.part"));
        work->setAutoRemove(false);
        // The timer is bound to m_context, which this exchange owns: if the exchange is destroyed
        // before the next turn, the pending call is dropped and never touches a dead object.
        if (!work->open()) {
            // Told on a later turn, as every other answer.
            QTimer::singleShot(0, m_context.get(),
                               [this, failure = notWritten(work->errorString())] { finish(std::unexpected(failure)); });
            return;
        }
        m_work = std::move(work);
    }
    m_connection.start();
}

bool Exchange::toTarget() const
{
    const int status = m_reply.response.statusCode;
    // With anySuccessToTarget a 206 counts, since 206 / 100 is 2; without it only 200 does. For a
    // 404 this is false, so the error page goes to memory and the target stays untouched.
    return m_work && (m_plan.anySuccessToTarget ? status / 100 == 2 : status == 200);
}

void Exchange::connectionDidReceiveResponse(URLConnection&, const URLResponse& response)
{
    m_reply.response = response;
    // A further response starts the reply afresh: bytes counted, kept or written under an earlier
    // one would otherwise be mixed into this body.
    m_reply.body.clear();
    m_reply.received = 0;
    if (m_work) {
        m_work->resize(0);
        m_work->seek(0);
    }
}

void Exchange::connectionDidReceiveData(URLConnection&, const QByteArray& chunk)
{
    m_reply.received += chunk.size();
    if (toTarget()) {
        // A short write, such as on a full disk, ends the exchange at once. Nothing may follow
        // finish here, because the receiver may have destroyed this object.
        if (m_work->write(chunk) != chunk.size())
            return finish(std::unexpected(notWritten(m_work->errorString())));
        if (m_plan.progress)
            m_plan.progress(m_reply.received, m_reply.response.expectedContentLength);
        return;
    }
    // Tested before appending, so the body in memory never grows beyond 64 MiB.
    if (m_reply.body.size() + chunk.size() > kMaxReplyBytes)
        return finish(std::unexpected(Failure{Failure::TooLarge, QStringLiteral("The service's reply is too large.")}));
    // When a file was wanted, an error page is kept only for its words. The test looks at the size
    // before the chunk: at 1500 bytes another chunk is still kept whole, and later ones are
    // dropped. Without a work file everything is kept.
    if (!m_work || m_reply.body.size() < kKeptPageBytes)
        m_reply.body += chunk;
}

void Exchange::connectionDidSendBodyData(URLConnection&, qint64, qint64 totalWritten, qint64 totalExpected)
{
    if (m_plan.progress)
        m_plan.progress(totalWritten, totalExpected);
}

void Exchange::connectionDidFailWithError(URLConnection&, const URLError& error)
{
    const qint64 stated = m_reply.response.expectedContentLength;
    // Comes before the error codes, so a download that breaks off is reported as incomplete even
    // when a time-out caused it, for example "after 400 of 1000 bytes". A negative length means
    // that none was stated, and the error code decides.
    if (toTarget() && stated >= 0 && m_reply.received < stated)
        return finish(std::unexpected(
            Failure{Failure::Incomplete,
                    QStringLiteral("The download ended after %1 of %2 bytes.").arg(m_reply.received).arg(stated)}));
    if (error.code == URLError::CannotOpenFile)
        return finish(std::unexpected(Failure{
            Failure::CannotReadBody, QStringLiteral("The file to send cannot be read: %1").arg(error.message)}));
    if (error.code == URLError::TimedOut)
        return finish(
            std::unexpected(Failure{Failure::TimedOut, QStringLiteral("The service did not answer in time.")}));
    finish(std::unexpected(
        Failure{Failure::Network, QStringLiteral("The service could not be reached: %1")
                                      .arg(scrubbed(error.message, m_plan.secrets))}));
}

void Exchange::connectionDidFinishLoading(URLConnection&)
{
    if (toTarget()) {
        const qint64 stated = m_reply.response.expectedContentLength;
        // A connection can end normally with the wrong number of bytes; this keeps such a file
        // from replacing a good one.
        if (stated >= 0 && m_reply.received != stated)
            return finish(std::unexpected(Failure{
                Failure::Incomplete,
                QStringLiteral("The download ended after %1 of %2 bytes.").arg(m_reply.received).arg(stated)}));
        // Flushed before the rename so that a late write error shows up while the old target is
        // still intact.
        if (!m_work->flush())
            return finish(std::unexpected(notWritten(m_work->errorString())));
        m_work->close();
        std::error_code error;
        // Replaces an existing target in one step. The error_code form reports a failure without
        // throwing.
        std::filesystem::rename(QFile::encodeName(m_work->fileName()).toStdString(),
                                QFile::encodeName(m_plan.target).toStdString(), error);
        if (error)
            return finish(std::unexpected(notWritten(QString::fromStdString(error.message()))));
        // The work file has become the target, so it is let go here and discardWork, called by
        // finish, finds nothing to remove.
        m_work.reset();
    }
    finish(std::move(m_reply));
}

std::optional<URLRequest> Exchange::connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                              const URLResponse&)
{
    if (!m_plan.followRedirects)
        return std::nullopt;
    return request;
}

// Replies are the user's: none is kept where another account could be shown it.
bool Exchange::connectionWillCacheResponse(URLConnection&, const URLResponse&) { return false; }

void Exchange::discardWork()
{
    if (!m_work)
        return;
    // The name is read first because the object is gone by the time of the removal; resetting it
    // also closes the file.
    const QString path = m_work->fileName();
    m_work.reset();
    QFile::remove(path);
}

// The last thing done: the receiver may destroy this exchange.
void Exchange::finish(Outcome outcome)
{
    m_connection.cancel();
    discardWork();
    if (!m_finished)
        return;
    // The callback is moved to a local before it runs. A second finish then finds none and
    // returns, and the function being executed outlives the exchange if the receiver destroys it.
    auto finished = std::exchange(m_finished, nullptr);
    finished(std::move(outcome));
}

QString scrubbed(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets) {
        // Replacing an empty string would put an ellipsis between all the characters of the text.
        if (secret.isEmpty())
            continue;
        text.replace(secret, QStringLiteral("…"));
        // Addresses quoted in messages carry the encoded form: "a b&c" appears there as
        // "a%20b%26c", which the plain replacement misses.
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("…"));
    }
    return text;
}

QString statusReason(const Reply& reply, const QStringList& secrets)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    QString page = QString::fromUtf8(reply.body.left(kKeptPageBytes)).replace(markup, QStringLiteral(" ")).simplified();
    if (page.size() > kQuotedReplyChars)
        page = page.left(kQuotedReplyChars) + QStringLiteral("…");
    // The phrase and page are filled in by one arg call, so a "%3" inside the phrase is not taken
    // for a placeholder. A 404 "Not Found" with the body "<p>No such file</p>" gives "The service
    // answered 404 Not Found. No such file".
    const QString reason = QStringLiteral("The service answered %1 %2. %3")
                               .arg(reply.response.statusCode)
                               .arg(reply.response.reasonPhrase, page);
    return scrubbed(reason.simplified(), secrets);
}

// No network, no entities fetched, no messages on standard error: the reply is the service's
// words only.
XmlDocument::XmlDocument(const QByteArray& bytes)
{
    // Once, before any thread parses: some clients read their replies on workers.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // Bytes that don't parse leave m_doc null, which root passes on as a null node, so callers
    // must check for it. NOCDATA turns CDATA sections into ordinary text nodes.
    m_doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA
                              | XML_PARSE_COMPACT);
}

XmlDocument::~XmlDocument()
{
    if (m_doc)
        xmlFreeDoc(m_doc);
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept
    : m_doc(std::exchange(other.m_doc, nullptr))
{
}

xmlNode* XmlDocument::root() const { return m_doc ? xmlDocGetRootElement(m_doc) : nullptr; }

} // namespace clients::http
