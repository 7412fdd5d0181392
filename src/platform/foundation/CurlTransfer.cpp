/*
 * Sends one HTTP request body through libcurl on a thread of its own and carries the answer back
 * to the owner's thread as queued calls. The constructor fills the shared state and starts the
 * worker; libcurl then calls the static functions to read the body, gather the header and pass on
 * response bytes and progress. A byte count under a mutex makes the worker wait when the receiver
 * lags. The destructor has to raise the flags, wake the worker wherever it sleeps and join it
 * before the multi handle is freed.
 */
#include "platform/foundation/CurlTransfer.h"

#include <QMetaObject>
#include <QObject>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace foundation {

namespace {

// Large reads from disk, one system call each: the body's device is unbuffered.
constexpr long kUploadBuffer = 1024 * 1024;
// Bounds the response held between the worker and a receiver that is slower than the network.
constexpr qint64 kMaxPendingResponse = 4 * 1024 * 1024;
// Unforced progress reports closer together than this are dropped, so a fast upload does not flood
// the owner's event loop.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// Folds libcurl's results into the few codes used here. A result with no case of its own becomes
// Unknown, but its text still reaches the receiver through the message built in run().
URLError::Code errorCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return URLError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLError::CannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return URLError::SecureConnectionFailed;
    // Broken in either direction counts as lost, and so does a response that ends short of its
    // announced length (CURLE_PARTIAL_FILE).
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return URLError::NetworkConnectionLost;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return URLError::BadURL;
    default:
        return URLError::Unknown;
    }
}

} // namespace

void initializeCurl()
{
    static std::once_flag once;
    // A second caller blocks here until the first has finished, so no thread goes on with a
    // library half set up.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State used by both threads. The owner holds it strongly and queued calls hold it weakly, so a
// call still waiting in the event loop does not keep a dead transfer alive.
struct CurlTransfer::Shared {
    CurlTransferRequest request;
    QObject* context = nullptr;
    CurlTransferReceiver* receiver = nullptr;
    // Weak, because a strong pointer to itself would keep the state from ever being freed.
    std::weak_ptr<Shared> self;
    // Made and freed on the owner's thread, driven by the worker in between; curl_multi_wakeup is
    // the one call the owner makes on it meanwhile.
    CURLM* multi = nullptr;
    CURL* easy = nullptr; // the worker's, while it runs
    std::thread worker;

    // Set by the owner's thread when it lets the transfer go; read there too, by deliveries.
    bool stopped = false;
    std::atomic<bool> cancelled{false};
    // Guards `pending`, and orders the setting of `cancelled` against the wait in onWrite.
    std::mutex mutex;
    std::condition_variable drained;
    qint64 pending = 0; // response bytes posted and not yet delivered

    // The worker's own.
    int status = 0;
    QByteArray reason;
    HTTPHeaderFields headers;
    // Once true, later header lines are ignored; still false at the end of run(), it means that no
    // response came.
    bool headPosted = false;
    // Matches no real count, so a first report of 0 bytes is not taken for a repeat.
    qint64 lastSent = -1;
    std::chrono::steady_clock::time_point lastProgress;
    QString readFailure;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Runs `deliver` on the owner's thread unless the transfer has gone by then.
    void post(std::function<void(Shared&)> deliver)
    {
        // Queued even if the threads were the same: the worker never waits here, and calls arrive
        // in the order posted, the head before the data and the finish last.
        QMetaObject::invokeMethod(
            context,
            [weak = self, deliver = std::move(deliver)] {
                // The strong pointer keeps the state alive if the receiver destroys the transfer
                // inside this very call. `stopped` covers a nested event loop, where an outer call
                // still holds the state while another queued one runs.
                if (const std::shared_ptr<Shared> shared = weak.lock(); shared && !shared->stopped)
                    deliver(*shared);
            },
            Qt::QueuedConnection);
    }

    void postProgress(qint64 sent, bool force)
    {
        const auto now = std::chrono::steady_clock::now();
        // After a report at 0 ms, one at 20 ms is dropped and one at 60 ms passes if the count has
        // moved. `force` skips the time check but not the repeat check, so the same count is not
        // told twice in a row.
        if (sent == lastSent || (!force && now - lastProgress < kProgressInterval))
            return;
        lastSent = sent;
        lastProgress = now;
        const qint64 total = request.body->size();
        post([sent, total](Shared& s) { s.receiver->transferProgress(sent, total); });
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<Shared*>(user);
        if (s.cancelled)
            return CURL_READFUNC_ABORT;
        const qint64 want = qint64(size * count);
        const qint64 got = s.request.body->read(buffer, want);
        // Nothing read at the end of the device is the normal finish; nothing read before it is a
        // failure. The device's own text is kept because libcurl would report just an aborted
        // callback.
        if (got <= 0 && !s.request.body->atEnd()) {
            s.readFailure = QStringLiteral("The body could not be read: %1").arg(s.request.body->errorString());
            return CURL_READFUNC_ABORT;
        }
        // A device may answer -1 at its end, which as size_t would be an enormous count; 0 is what
        // tells libcurl that the body is over.
        return size_t(std::max<qint64>(got, 0));
    }

    // A request sent again on a fresh connection starts its body over.
    static int onSeek(void* user, curl_off_t offset, int origin)
    {
        auto& s = *static_cast<Shared*>(user);
        // Just absolute offsets are served. Any other origin, or a seek the device refuses, fails
        // the transfer rather than sending the body from the wrong place.
        return origin == SEEK_SET && s.request.body->seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }

    // Gets one complete header line per call, the status line and the closing blank line included,
    // and gathers them in the worker's fields until the blank line.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<Shared*>(user);
        const size_t length = size * count;
        if (s.headPosted)
            return length; // trailers
        const QByteArray line = QByteArray(buffer, qsizetype(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new response: an interim one before it is forgotten.
            const QList<QByteArray> parts = line.split(' ');
            s.status = parts.value(1).toInt();
            // The reason is what follows the second space: "HTTP/1.1 404 Not Found" gives "Not
            // Found". A status line of two parts, as HTTP/2 has, gives an empty one.
            s.reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
            s.headers.clear();
        } else if (line.isEmpty()) {
            // For "100 Continue" followed by "200 OK", the first blank line finds 100 and posts
            // nothing; the second finds 200 and posts the head.
            if (s.status >= 200) {
                s.headPosted = true;
                // What was sent is told before the response, as Qt's layer tells it.
                curl_off_t sent = 0;
                if (curl_easy_getinfo(s.easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK)
                    s.postProgress(sent, true);
                // Status, reason and fields are copied into the call, so the owner's thread does
                // not read the worker's fields.
                s.post([status = s.status, reason = s.reason, headers = s.headers](Shared& shared) {
                    shared.receiver->transferResponse(status, reason, headers);
                });
            }
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Split at the first colon, so a value that holds colons itself, such as a URL, stays
            // whole.
            s.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Any count other than the one given would make libcurl end the transfer with an error.
        return length;
    }

    static size_t onWrite(char* buffer, size_t size, size_t count, void* user)
    {
        auto& s = *static_cast<Shared*>(user);
        const size_t length = size * count;
        {
            std::unique_lock lock(s.mutex);
            // The limit is tested before the chunk is added, so the backlog may pass it by one
            // chunk, but no chunk is too big to get in. While the worker waits here libcurl reads
            // nothing from the socket, which slows the server in turn.
            s.drained.wait(lock, [&] { return s.cancelled || s.pending < kMaxPendingResponse; });
            if (s.cancelled)
                return 0;
            s.pending += qint64(length);
        }
        // The bytes are copied because libcurl reuses its buffer once this function returns.
        s.post([chunk = QByteArray(buffer, qsizetype(length))](Shared& shared) {
            {
                // The lock is released before the receiver is called: the receiver may destroy the
                // transfer there, and the destructor takes this same mutex.
                const std::lock_guard lock(shared.mutex);
                shared.pending -= chunk.size();
            }
            shared.drained.notify_one();
            shared.receiver->transferData(chunk);
        });
        return length;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
    {
        auto& s = *static_cast<Shared*>(user);
        // libcurl calls this even while no bytes move, so a cancel is noticed on a stalled
        // connection too; a nonzero answer aborts.
        if (s.cancelled)
            return 1;
        // The full count is forced, so the end of the upload is told even within the interval.
        s.postProgress(sent, sent == s.request.body->size());
        return 0;
    }

    // The worker's whole life: sets up the handle, drives it until it is done or cancelled, frees
    // what it made and posts one final result. After a cancel it posts no result.
    void run()
    {
        easy = curl_easy_init();
        const qint64 size = request.body->size();
        curl_easy_setopt(easy, CURLOPT_URL, request.url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Sent as the caller wrote it, dot segments and all, as Qt sends it.
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        // Keeps libcurl from using signals for its timeouts, since they act on the whole process
        // and not on this thread alone.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A cancel during a slow name lookup leaves the lookup behind rather than wait for it:
        // the owner's thread waits for this worker.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        // Like the rest of the program's loading: no proxy from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
        // CURLOPT_UPLOAD already makes the request a PUT. Another method replaces just the word on
        // the request line; the body is sent the same way.
        if (request.method != "PUT")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Shared::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Shared::onSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Shared::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Shared::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Shared::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_blob authorities{};
        if (!request.caCertificates.isEmpty()) {
            // libcurl reads the PEM bytes in place, so the request's array must stay unchanged
            // until the handle is cleaned up.
            authorities = {request.caCertificates.data(), size_t(request.caCertificates.size()), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
        }

        curl_slist* connectTo = nullptr;
        if (!request.connectTo.isEmpty()) {
            connectTo = curl_slist_append(connectTo, request.connectTo.constData());
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
        }

        curl_slist* lines = nullptr;
        bool hasAgent = false;
        // Stays false when the caller names no encodings; libcurl then asks for gzip or deflate
        // and unpacks the answer before onWrite sees it.
        bool hasEncoding = false;
        bool hasExpect = false;
        for (const auto& [name, value] : request.headers) {
            hasAgent |= name.compare("User-Agent", Qt::CaseInsensitive) == 0;
            hasEncoding |= name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
            hasExpect |= name.compare("Expect", Qt::CaseInsensitive) == 0;
            // "Name:" would take curl's own field away; "Name;" sends it empty.
            const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
            lines = curl_slist_append(lines, line.constData());
        }
        // The body goes at once, as Qt sends it: a server that refuses it early is heard all the
        // same, and curl stops sending then.
        if (!hasExpect)
            lines = curl_slist_append(lines, "Expect:");
        if (!hasAgent)
            lines = curl_slist_append(lines, "User-Agent: Mozilla/5.0");
        // A caller that names its encodings takes the bytes as they come.
        if (!hasEncoding)
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines);

        curl_multi_add_handle(multi, easy);
        int running = 1;
        while (running && !cancelled) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            // Sleeps until a socket stirs, the destructor wakes it or a second has passed. A
            // wakeup sent just before the poll is not lost: it makes that poll return at once.
            if (running && !cancelled)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Stands when no message says the transfer is done, as after a failed curl_multi_perform.
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        int queued = 0;
        // Read before the handle is removed, since removal discards its message.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        // The lists go after the handle, which holds pointers to them and not copies.
        curl_slist_free_all(lines);
        curl_slist_free_all(connectTo);
        if (cancelled)
            return;

        std::optional<URLError> error;
        // A failed body read comes first, as libcurl's own result would hide the cause. Otherwise
        // the detailed text in errorBuffer is preferred, with the generic one when that is empty.
        if (!readFailure.isEmpty())
            error = URLError{URLError::Unknown, readFailure};
        else if (result != CURLE_OK)
            error = URLError{errorCode(result), QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result))};
        else if (!headPosted)
            error = URLError{URLError::NetworkConnectionLost, QStringLiteral("The server sent no response.")};
        // If the callbacks have already told the full size, the repeat check drops this report.
        if (!error)
            postProgress(size, true);
        post([error](Shared& s) { s.receiver->transferFinished(error); });
    }
};

CurlTransfer::CurlTransfer(CurlTransferRequest request, QObject* context, CurlTransferReceiver* receiver)
    : m_shared(std::make_shared<Shared>())
{
    // Has to precede the other libcurl calls, curl_multi_init below included.
    initializeCurl();
    Shared& s = *m_shared;
    s.request = std::move(request);
    // Rewound before the thread starts; from then on the worker alone touches the device.
    s.request.body->seek(0);
    s.context = context;
    s.receiver = receiver;
    s.self = m_shared;
    s.multi = curl_multi_init();
    // The worker only borrows the shared state: it is joined before the state can go.
    s.worker = std::thread([&s] { s.run(); });
}

CurlTransfer::~CurlTransfer()
{
    Shared& s = *m_shared;
    // Needs no lock because deliveries read it on this same thread, so the transfer must be
    // destroyed on the thread its context lives on.
    s.stopped = true;
    {
        const std::lock_guard lock(s.mutex);
        // Set under the mutex although it is atomic. Otherwise the worker could find it false,
        // miss the notify and then fall asleep in onWrite, and the join would never return.
        s.cancelled = true;
    }
    s.drained.notify_all();
    // The worker may be asleep in curl_multi_poll instead, where the condition variable cannot
    // reach it.
    curl_multi_wakeup(s.multi);
    s.worker.join();
    curl_multi_cleanup(s.multi);
}

} // namespace foundation
