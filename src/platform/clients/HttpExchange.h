#pragma once
// What the REST and feed clients share beneath their own calls: one HTTP request with its reply
// gathered in memory or, with status 200, written aside beside a target file and moved there
// when whole; the XML their services answer in, read without network or entities; and the words
// of a failure, with the client's secrets (passwords, tokens) left out. What the service said is
// judged by the client that asked.
#include "platform/foundation/URLConnection.h"

#include <QStringList>

#include <expected>
#include <functional>
#include <memory>

class QTemporaryFile;

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace clients::http {

struct Reply {
    foundation::URLResponse response;
    QByteArray body; // with a target: only what is needed to describe an error page
    qint64 received = 0;
};

struct Failure {
    enum Kind {
        Network,        // no answer: the host could not be reached, the connection broke, TLS failed
        TimedOut,       // the service fell silent for longer than the request's interval
        CannotReadBody, // the file to send could not be read
        CannotWrite,    // the target's work file could not be written or moved into place
        TooLarge,       // a reply far beyond what any answer of a service is
        Incomplete,     // a body to a target that ended before the length its reply stated
    };
    Kind kind = Network;
    QString reason;
};

using Outcome = std::expected<Reply, Failure>;
// Bytes received to a target, or sent of a body; and the whole (-1 when not known).
using Progress = std::function<void(qint64 done, qint64 total)>;

struct Plan {
    foundation::URLRequest request;
    QStringList secrets;
    // When set, a 200 body goes to a work file beside this path, which it replaces when whole;
    // nothing is left there otherwise.
    QString target;
    Progress progress;
    // When not, a redirect is answered as it stands (it would carry the request's headers, the
    // authorisation among them, wherever it points).
    bool followRedirects = true;
    // With a target: the body of any 2xx goes there, not only a 200's.
    bool anySuccessToTarget = false;
};

class Exchange final : public foundation::URLConnectionDelegate {
public:
    // Nothing is sent before start(); finished runs once, on a later turn, unless the exchange
    // is destroyed first. finished may destroy the exchange.
    Exchange(Plan plan, std::function<void(Outcome)> finished);
    ~Exchange() override;
    void start();

    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse&) override;
    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray&) override;
    void connectionDidSendBodyData(foundation::URLConnection&, qint64, qint64, qint64) override;
    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError&) override;
    void connectionDidFinishLoading(foundation::URLConnection&) override;
    std::optional<foundation::URLRequest> connectionWillSendRequest(foundation::URLConnection&,
                                                                    const foundation::URLRequest&,
                                                                    const foundation::URLResponse&) override;
    bool connectionWillCacheResponse(foundation::URLConnection&, const foundation::URLResponse&) override;

private:
    bool toTarget() const;
    void discardWork();
    void finish(Outcome outcome);

    foundation::URLConnection m_connection;
    Plan m_plan;
    std::function<void(Outcome)> m_finished;
    std::unique_ptr<QTemporaryFile> m_work;
    std::unique_ptr<QObject> m_context;
    Reply m_reply;
};

// The text with every secret, as it stands and percent-encoded, replaced by an ellipsis.
QString scrubbed(QString text, const QStringList& secrets);
// "The service answered 500 Internal Server Error." and the first words of its page.
QString statusReason(const Reply& reply, const QStringList& secrets);

// A parsed reply; empty when it was not readable XML.
class XmlDocument {
public:
    explicit XmlDocument(const QByteArray& bytes);
    ~XmlDocument();
    XmlDocument(XmlDocument&& other) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    XmlDocument& operator=(XmlDocument&&) = delete;
    // The root element; null when the reply was not readable.
    xmlNode* root() const;

private:
    xmlDoc* m_doc = nullptr;
};

} // namespace clients::http
