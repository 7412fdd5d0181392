#pragma once
// One HTTP request whose body is streamed from disk, sent by libcurl on a worker thread of its
// own. Qt's network layer hands a streamed body from the caller's thread to its own in 16 KiB
// steps, a round trip each, which holds a large upload to a fraction of what the link carries;
// here the body is read where it is sent, in large blocks. What the transfer learns reaches
// its receiver on the thread that made it, through that thread's event loop.
#include "platform/foundation/URLConnection.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <memory>
#include <optional>

class QObject;

namespace foundation {

// libcurl's one global set-up, done once in the process whichever part of it first uses libcurl
// (its set-up is not safe to run twice or on two threads at once).
void initializeCurl();

struct CurlTransferRequest {
    QByteArray url; // encoded
    QByteArray method;
    // Sent as given, one line a field.
    HTTPHeaderFields headers;
    // Open and seekable; read on the worker from its start.
    std::unique_ptr<QIODevice> body;
    // The certificates trusted, as PEM; empty: the system's.
    QByteArray caCertificates;
    // "HOST:PORT:ADDRESS:PORT" when a test's host map sends the request elsewhere; empty else.
    QByteArray connectTo;
};

// Called on the thread that made the transfer, never after the transfer is gone.
class CurlTransferReceiver {
public:
    virtual ~CurlTransferReceiver() = default;
    // Once, when the head of the final response is in (interim 1xx answers are skipped).
    virtual void transferResponse(int status, const QByteArray& reason, const HTTPHeaderFields& headers) = 0;
    virtual void transferData(const QByteArray& chunk) = 0;
    virtual void transferProgress(qint64 sent, qint64 total) = 0;
    // Last: nullopt when the response was received whole.
    virtual void transferFinished(const std::optional<URLError>& error) = 0;
};

class CurlTransfer {
public:
    // Starts at once. `context` lives on the calling thread, whose event loop delivers to
    // `receiver`; both must outlive the transfer.
    CurlTransfer(CurlTransferRequest request, QObject* context, CurlTransferReceiver* receiver);
    // Stops the worker and waits for it (at most the time it takes to notice); nothing is
    // delivered afterwards.
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace foundation
