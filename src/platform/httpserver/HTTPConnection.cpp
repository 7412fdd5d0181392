#include "platform/httpserver/HTTPConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/httpserver/ByteRanges.h"
#include "platform/httpserver/DigestAuth.h"
#include "platform/httpserver/HTTPDate.h"
#include "platform/httpserver/HTTPServer.h"
#include "platform/httpserver/PasswordGuesses.h"

#include <QDir>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>
#include <csignal>
#include <deque>
#include <http_parser.h>
#include <sys/sendfile.h>

namespace httpserver {

namespace {

// Bytes queued on the socket before the next piece is read: enough to keep the socket busy,
// little enough that a client that reads slowly holds no more than this.
constexpr qint64 writeHighWater = 4 * HTTPConnection::responsePieceSize;
// File pieces sent by one connection before the others get their turn on the event loop: a
// client that reads as fast as they are sent would otherwise keep it for the whole file.
constexpr int filePiecesPerTurn = 8;
// What the socket buffers of a client that sends while its answer is still being written.
constexpr qint64 readBufferLimit = 256 * 1024;
// The longest wait for a request head, and for the next bytes of a POST body.
constexpr std::chrono::seconds waitLimit{30};
// A body must also keep an average rate, or a client sending a byte now and then would hold its
// connection for ever. The rate is measured over the last minute, so that the stalls of a poor
// Wi-Fi link (a few seconds; thirty at most, see waitLimit) are averaged out, and only once the
// body has had half a minute to get going. 1 KiB/s is far below what the slowest Wi-Fi carries
// (tens of KiB/s at the edge of its range), so an honest upload, however large, never meets it,
// while a client that trickles is cut within a minute.
constexpr qint64 minBodyRate = 1024; // bytes a second
constexpr int bodyRateCheckSeconds = 10;
constexpr int bodyGraceChecks = 3;  // 30 s
constexpr int bodyWindowChecks = 6; // 60 s

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

bool isDispatchedMethod(const QByteArray& method)
{
    static const QList<QByteArray> methods{"GET", "HEAD", "POST", "OPTIONS", "PROPFIND"};
    return methods.contains(method);
}

bool hasHeader(const HeaderList& headers, const QByteArray& name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// "Connection: close", among other options, in any of the request's "Connection" headers.
bool asksToClose(const HTTPRequest& request)
{
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& option : value.split(','))
            if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

// Bytes sent by the kernel straight from a file to a socket raise SIGPIPE when the client has
// gone, which would end the program; the failed call's EPIPE says the same, and is handled.
void ignoreBrokenPipes()
{
    static const bool ignored = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(ignored);
}

} // namespace

QByteArray HTTPRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

struct HTTPConnection::Impl {
    // An answer decided from the head alone, written once the request has been read (or at
    // once, when the connection closes after it).
    struct Early {
        int status = 0;
        bool close = false;
        HeaderList headers;
        std::chrono::milliseconds delay{}; // held back this long first
        QByteArray text;                   // a body for a person to read; none when empty
    };
    // A piece of the body to write: bytes of its own, or a range of the response.
    struct Piece {
        QByteArray bytes;
        quint64 offset = 0;
        quint64 length = 0;
    };
    // Holding: an early answer waits out its delay.
    enum class Phase { Reading, Deferred, Holding, Answering, Closing };

    HTTPConnection& q;
    QTcpSocket* socket;
    HTTPServer& server;
    QHostAddress client;
    http_parser parser{};
    QByteArray inbox; // read, not yet parsed
    Phase phase = Phase::Reading;

    HTTPRequest request;
    QByteArray field, value;
    qint64 headBytes = 0;
    bool inBody = false; // the head is in, the message is not
    bool messageDone = false;
    std::optional<Early> early;
    bool wantsClose = false; // the request said "Connection: close"
    bool takesBody = false;
    int postRefusal = 0; // set by the connection class while it refuses a POST
    QByteArray chunk;
    quint64 postLength = 0;

    std::deque<Piece> pieces;
    std::unique_ptr<HTTPResponse> body;
    bool pumping = false;
    int filePiecesLeft = 0; // of this turn on the event loop
    // Wakes pump once the socket takes bytes again, while the kernel sends a file: the socket's
    // own signal only speaks of the bytes it wrote itself. Enabled only while the socket holds
    // none, so the two never watch the descriptor at once.
    std::unique_ptr<QSocketNotifier> writable;
    bool closeAfter = false;
    bool answered = false;
    std::unique_ptr<foundation::Timer> waitTimer;
    std::unique_ptr<foundation::Timer> answerTimer; // of a held early answer

    // The body's rate: bytes so far, and what they were at each check of the last window.
    quint64 bodyBytes = 0;
    int bodyChecks = 0;
    std::deque<quint64> bodySamples;
    std::unique_ptr<foundation::Timer> rateTimer;

    Impl(HTTPConnection& owner, QTcpSocket* s, HTTPServer& srv)
        : q(owner), socket(s), server(srv), client(clientKey(s->peerAddress()))
    {
        http_parser_init(&parser, HTTP_REQUEST);
        parser.data = this;
    }

    static Impl& of(http_parser* p) { return *static_cast<Impl*>(p->data); }
    static const http_parser_settings& settings();

    // Parsing.
    void readMore();
    void parseInbox();
    void parseFailed(http_errno error);
    bool countHead(size_t length);
    void storeHeader();
    void headComplete();
    bool announcesBody() const
    {
        return (parser.flags & F_CHUNKED) || ((parser.flags & F_CONTENTLENGTH) && parser.content_length > 0);
    }
    std::optional<Early> refusal();
    std::optional<Early> challenge(bool hasBody);
    Early lockedOut(std::chrono::seconds left) const;
    DigestAuth::Result checkCredentials();
    void startBodyRate();
    void checkBodyRate();
    void acceptBody(const char* at, size_t length);
    void handChunks(bool last);

    // Answering.
    void answerEarly();
    void dispatch();
    void answerWith(std::unique_ptr<HTTPResponse> response);
    void send(int status, HeaderList headers, std::unique_ptr<HTTPResponse> response, std::deque<Piece> body,
              bool close);
    void pump();
    enum class Sent { More, Wait, Failed };
    Sent sendFilePiece(int fd, Piece& piece);
    void waitUntilWritable();
    void finishAnswer();
    void closeNow();
    void stopTimers()
    {
        // Also no more waiting on a descriptor about to close.
        if (writable)
            writable->setEnabled(false);
        waitTimer.reset();
        answerTimer.reset();
        rateTimer.reset();
    }
    void armWait();
};

const http_parser_settings& HTTPConnection::Impl::settings()
{
    static const http_parser_settings s = [] {
        http_parser_settings s{};
        s.on_message_begin = [](http_parser* p) {
            Impl& d = of(p);
            d.request = HTTPRequest{};
            d.field.clear();
            d.value.clear();
            d.headBytes = 0;
            d.wantsClose = false;
            return 0;
        };
        s.on_url = [](http_parser* p, const char* at, size_t length) {
            Impl& d = of(p);
            d.request.target.append(at, qsizetype(length));
            return d.countHead(length) ? 0 : 1;
        };
        s.on_header_field = [](http_parser* p, const char* at, size_t length) {
            Impl& d = of(p);
            if (!d.value.isNull())
                d.storeHeader();
            d.field.append(at, qsizetype(length));
            return d.countHead(length) ? 0 : 1;
        };
        s.on_header_value = [](http_parser* p, const char* at, size_t length) {
            Impl& d = of(p);
            d.value.append(at, qsizetype(length));
            if (d.value.isNull())
                d.value = "";
            return d.countHead(length) ? 0 : 1;
        };
        s.on_headers_complete = [](http_parser* p) {
            of(p).headComplete();
            return 0;
        };
        s.on_body = [](http_parser* p, const char* at, size_t length) {
            of(p).acceptBody(at, length);
            return 0;
        };
        s.on_message_complete = [](http_parser* p) {
            Impl& d = of(p);
            d.handChunks(true);
            d.rateTimer.reset();
            d.inBody = false;
            d.messageDone = true;
            // One request at a time: what follows waits until this one is answered.
            http_parser_pause(p, 1);
            return 0;
        };
        return s;
    }();
    return s;
}

bool HTTPConnection::Impl::countHead(size_t length)
{
    headBytes += qint64(length);
    return headBytes <= maxHeadSize;
}

void HTTPConnection::Impl::storeHeader()
{
    request.headers.append({field, value});
    field.clear();
    value = QByteArray();
}

void HTTPConnection::Impl::readMore()
{
    if (phase != Phase::Reading)
        return;
    inbox += socket->readAll();
    if (inbox.isEmpty())
        return;
    parseInbox();
}

void HTTPConnection::Impl::parseInbox()
{
    const size_t used = http_parser_execute(&parser, &settings(), inbox.constData(), size_t(inbox.size()));
    inbox.remove(0, qsizetype(used));
    const auto error = HTTP_PARSER_ERRNO(&parser);
    if (error == HPE_PAUSED)
        http_parser_pause(&parser, 0);
    else if (error != HPE_OK)
        return parseFailed(error);
    else if (parser.upgrade)
        // Nothing here speaks another protocol; what follows the head is not parsed.
        return parseFailed(HPE_INVALID_CONSTANT);
    if (early && early->close)
        return answerEarly();
    if (messageDone)
        return dispatch();
    // A body, wanted or not, must keep coming.
    if (inBody)
        armWait();
}

void HTTPConnection::Impl::parseFailed(http_errno error)
{
    waitTimer.reset();
    if (error == HPE_INVALID_METHOD)
        return q.sendError(405, true);
    q.sendError(headBytes > maxHeadSize ? 431 : 400, true);
}

void HTTPConnection::Impl::headComplete()
{
    if (!value.isNull())
        storeHeader();
    request.method = http_method_str(http_method(parser.method));
    request.versionMajor = parser.http_major;
    request.versionMinor = parser.http_minor;
    waitTimer.reset();
    inBody = true;
    wantsClose = asksToClose(request);
    early = refusal();
    if (early && early->close)
        http_parser_pause(&parser, 1);
    else if (announcesBody())
        startBodyRate();
}

// The answer the head alone calls for, if any; a POST that passes is set up to take its body.
std::optional<HTTPConnection::Impl::Early> HTTPConnection::Impl::refusal()
{
    const bool hasBody = announcesBody();
    if (request.versionMajor != 1 || request.versionMinor != 1)
        return Early{505, false, {}, {}, {}};
    if (!isDispatchedMethod(request.method))
        return Early{405, true, {}, {}, {}};
    const QString target = QString::fromUtf8(request.target);
    if (q.isPasswordProtected(target))
        if (auto refused = challenge(hasBody))
            return refused;
    if (request.method != "POST")
        return std::nullopt;
    if ((parser.flags & F_CHUNKED) || !(parser.flags & F_CONTENTLENGTH))
        return Early{400, true, {}, {}, {}};
    postRefusal = 0;
    if (!q.supportsPOST(target, parser.content_length))
        return Early{postRefusal ? postRefusal : 405, true, {}, {}, {}};
    takesBody = true;
    postLength = parser.content_length;
    if (request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    return std::nullopt;
}

// The refusal of a request to a protected target that does not carry the password, if it does
// not. Wrong passwords from the client's address are answered ever more slowly, then not checked
// at all for a while; a request without credentials, or with a right answer to an old nonce, is
// what every client sends on its way in, and counts for nothing.
std::optional<HTTPConnection::Impl::Early> HTTPConnection::Impl::challenge(bool hasBody)
{
    using Result = DigestAuth::Result;
    PasswordGuesses& guesses = server.passwordGuesses();
    if (const auto left = guesses.lockedFor(client); left.count() > 0)
        return lockedOut(left);
    const Result result = checkCredentials();
    if (result == Result::Granted) {
        guesses.succeeded(client);
        return std::nullopt;
    }
    std::chrono::milliseconds delay{};
    if (result == Result::Wrong) {
        delay = guesses.failed(client);
        if (const auto left = guesses.lockedFor(client); left.count() > 0)
            return lockedOut(left);
    }
    const QString realm = q.realm();
    const QByteArray challenge = q.useDigestAccessAuthentication()
        ? server.digestAuth().challenge(realm, result == Result::Stale)
        : DigestAuth::basicChallenge(realm);
    // A body that is not wanted is not read: the connection goes after the answer.
    return Early{401, hasBody, {{"WWW-Authenticate", challenge}}, delay, {}};
}

// Said at once and the connection closed: holding it open would only let it queue more.
HTTPConnection::Impl::Early HTTPConnection::Impl::lockedOut(std::chrono::seconds left) const
{
    const qint64 minutes = (left.count() + 59) / 60;
    const QString text = minutes == 1
        ? tr("Too many wrong passwords from this address. Try again in a minute.")
        : tr("Too many wrong passwords from this address. Try again in %1 minutes.").arg(minutes);
    return Early{429, true, {{"Retry-After", QByteArray::number(qint64(left.count()))}}, {}, text.toUtf8() + '\n'};
}

DigestAuth::Result HTTPConnection::Impl::checkCredentials()
{
    const QByteArray authorization = request.header("Authorization");
    if (authorization.isNull())
        return DigestAuth::Result::Refused;
    const auto lookup = [this](const QString& user) { return q.passwordForUser(user); };
    if (!q.useDigestAccessAuthentication())
        return DigestAuth::checkBasic(authorization, lookup);
    return server.digestAuth().check(authorization, request.method, request.target, q.realm(), lookup);
}

void HTTPConnection::Impl::startBodyRate()
{
    bodyBytes = 0;
    bodyChecks = 0;
    bodySamples = {0};
    rateTimer = server.clock().scheduleTimer(std::chrono::seconds(bodyRateCheckSeconds), true, [this] { checkBodyRate(); });
}

void HTTPConnection::Impl::checkBodyRate()
{
    ++bodyChecks;
    bodySamples.push_back(bodyBytes);
    if (bodySamples.size() > size_t(bodyWindowChecks) + 1)
        bodySamples.pop_front();
    if (bodyChecks < bodyGraceChecks)
        return;
    const qint64 seconds = qint64(bodySamples.size() - 1) * bodyRateCheckSeconds;
    if (qint64(bodyBytes - bodySamples.front()) < minBodyRate * seconds)
        closeNow();
}

void HTTPConnection::Impl::acceptBody(const char* at, size_t length)
{
    bodyBytes += length;
    // The body of any other request is read past, unused.
    if (!takesBody)
        return;
    chunk.append(at, qsizetype(length));
    handChunks(false);
}

void HTTPConnection::Impl::handChunks(bool last)
{
    qsizetype start = 0;
    while (chunk.size() - start >= postChunkSize) {
        q.processPostDataChunk(chunk.mid(start, postChunkSize));
        start += postChunkSize;
    }
    chunk.remove(0, start);
    if (last && !chunk.isEmpty()) {
        q.processPostDataChunk(chunk);
        chunk.clear();
    }
}

void HTTPConnection::Impl::answerEarly()
{
    if (early->delay.count() > 0) {
        // Held on a timer, not by blocking: every other connection goes on meanwhile, and this
        // one reads nothing more until it has answered.
        phase = Phase::Holding;
        answerTimer = server.clock().scheduleTimer(std::exchange(early->delay, {}), false, [this] {
            if (phase != Phase::Holding)
                return;
            phase = Phase::Reading;
            answerEarly();
        });
        return;
    }
    if (early->text.isEmpty())
        return q.sendError(early->status, early->close, early->headers);
    HeaderList headers{{"Accept-Ranges", "bytes"}, {"Content-Type", "text/plain; charset=utf-8"}};
    headers += early->headers;
    q.sendResponse(early->status, headers, std::make_unique<HTTPDataResponse>(early->text), early->close);
}

void HTTPConnection::Impl::dispatch()
{
    waitTimer.reset();
    answered = false;
    if (early)
        return answerEarly();
    const QString target = QString::fromUtf8(request.target);
    if (request.method == "OPTIONS")
        q.optionsResponseForURI();
    else if (request.method == "PROPFIND")
        q.propfindResponseForURI(target);
    else {
        auto response = q.httpResponseForURI(target);
        if (phase == Phase::Deferred)
            return;
        answerWith(std::move(response));
    }
    if (!answered)
        q.sendError(500, true);
}

void HTTPConnection::Impl::answerWith(std::unique_ptr<HTTPResponse> response)
{
    if (response && response->status != 200) {
        const int status = response->status;
        return q.sendResponse(status, {{"Accept-Ranges", "bytes"}}, std::move(response), false);
    }
    if (!response || response->contentLength() == 0)
        return q.sendError(404, false);
    const quint64 length = response->contentLength();
    HeaderList headers{{"Accept-Ranges", "bytes"}};
    const QByteArray rangeHeader = request.header("Range");
    const RangeSelection selection = rangeHeader.isNull() ? RangeSelection{} : selectByteRanges(rangeHeader, length);
    if (selection.kind == RangeSelection::Kind::Unsatisfiable) {
        q.sendError(416, false, {{"Content-Range", "bytes */" + QByteArray::number(length)}});
        return;
    }
    if (selection.kind == RangeSelection::Kind::Whole) {
        headers.append({"Content-Length", QByteArray::number(length)});
        return send(200, headers, std::move(response), {Piece{{}, 0, length}}, false);
    }
    const QList<ByteRange>& ranges = selection.ranges;
    if (ranges.size() == 1) {
        const ByteRange r = ranges.front();
        headers.append({"Content-Length", QByteArray::number(r.length)});
        headers.append({"Content-Range", "bytes " + QByteArray::number(r.offset) + '-'
                                             + QByteArray::number(r.offset + r.length - 1) + '/'
                                             + QByteArray::number(length)});
        return send(206, headers, std::move(response), {Piece{{}, r.offset, r.length}}, false);
    }
    const QByteArray boundary = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    std::deque<Piece> body;
    quint64 total = 0;
    for (const ByteRange& r : ranges) {
        body.push_back(Piece{multipartRangeHead(boundary, r, length), 0, 0});
        body.push_back(Piece{{}, r.offset, r.length});
        total += quint64(body[body.size() - 2].bytes.size()) + r.length;
    }
    body.push_back(Piece{multipartRangeTail(boundary), 0, 0});
    total += quint64(body.back().bytes.size());
    headers.append({"Content-Length", QByteArray::number(total)});
    headers.append({"Content-Type", "multipart/byteranges; boundary=" + boundary});
    send(206, headers, std::move(response), std::move(body), false);
}

void HTTPConnection::Impl::send(int status, HeaderList headers, std::unique_ptr<HTTPResponse> response,
                                std::deque<Piece> bodyPieces, bool close)
{
    if (phase != Phase::Reading)
        return;
    answered = true;
    waitTimer.reset();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Date: " + q.dateAsString(QDateTime::currentDateTimeUtc()).toLatin1() + "\r\n";
    if (response)
        headers += response->headers;
    close = close || wantsClose;
    // Said, so that a client does not send its next request on a connection about to close
    // (it would read an end of stream where it waits for the answer).
    if (close && !hasHeader(headers, "Connection"))
        headers.emplaceBack("Connection", "close");
    for (const auto& [name, text] : headers)
        head += name + ": " + text + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (request.method != "HEAD") {
        body = std::move(response);
        pieces = std::move(bodyPieces);
    }
    closeAfter = close;
    phase = Phase::Answering;
    pump();
}

void HTTPConnection::Impl::pump()
{
    // Flushing the socket below may call back here at once.
    if (pumping || phase != Phase::Answering || socket->state() != QAbstractSocket::ConnectedState)
        return;
    pumping = true;
    const auto done = qScopeGuard([this] { pumping = false; });
    filePiecesLeft = filePiecesPerTurn;
    while (!pieces.empty() && socket->bytesToWrite() < writeHighWater) {
        Piece& piece = pieces.front();
        if (!piece.bytes.isEmpty()) {
            socket->write(piece.bytes);
            pieces.pop_front();
            continue;
        }
        if (const int fd = body->fileDescriptor(); fd >= 0) {
            const Sent sent = sendFilePiece(fd, piece);
            if (sent == Sent::Failed)
                return closeNow();
            if (sent == Sent::Wait)
                return;
        } else {
            const QByteArray data = body->readData(piece.offset, qint64(std::min<quint64>(piece.length, responsePieceSize)));
            if (data.isEmpty())
                // The file shrank or went: the length already promised cannot be kept.
                return closeNow();
            socket->write(data);
            piece.offset += quint64(data.size());
            piece.length -= quint64(data.size());
        }
        if (piece.length == 0)
            pieces.pop_front();
    }
    if (pieces.empty()) {
        pumping = false;
        finishAnswer();
    }
}

// One piece of a file, by the kernel from the file to the socket: the bytes never pass through
// this process. Whatever the socket still holds (the head, a part's head) goes first.
HTTPConnection::Impl::Sent HTTPConnection::Impl::sendFilePiece(int fd, Piece& piece)
{
    if (socket->bytesToWrite() > 0) {
        socket->flush();
        if (socket->bytesToWrite() > 0)
            return Sent::Wait; // bytesWritten calls pump again
    }
    if (filePiecesLeft-- <= 0) {
        waitUntilWritable();
        return Sent::Wait;
    }
    ignoreBrokenPipes();
    off_t offset = off_t(piece.offset);
    const size_t length = size_t(std::min<quint64>(piece.length, responsePieceSize));
    const ssize_t sent = ::sendfile(int(socket->socketDescriptor()), fd, &offset, length);
    if (sent > 0) {
        piece.offset += quint64(sent);
        piece.length -= quint64(sent);
        return Sent::More;
    }
    if (sent < 0 && errno == EINTR)
        return Sent::More;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitUntilWritable();
        return Sent::Wait;
    }
    // 0: the file shrank or went, and the length already promised cannot be kept. Otherwise
    // the client went away, or the file could not be read.
    return Sent::Failed;
}

void HTTPConnection::Impl::waitUntilWritable()
{
    if (!writable) {
        writable = std::make_unique<QSocketNotifier>(socket->socketDescriptor(), QSocketNotifier::Write);
        QObject::connect(writable.get(), &QSocketNotifier::activated, &q, [this] {
            writable->setEnabled(false);
            pump();
        });
    }
    writable->setEnabled(true);
}

void HTTPConnection::Impl::finishAnswer()
{
    body.reset();
    postLength = 0;
    takesBody = false;
    chunk.clear();
    if (closeAfter) {
        phase = Phase::Closing;
        socket->disconnectFromHost();
        return;
    }
    phase = Phase::Reading;
    messageDone = false;
    early.reset();
    armWait();
    // Bytes of the next request may be waiting already; go on from the event loop so that a
    // long run of pipelined requests does not nest.
    QMetaObject::invokeMethod(&q, [this] { readMore(); }, Qt::QueuedConnection);
}

void HTTPConnection::Impl::closeNow()
{
    phase = Phase::Closing;
    stopTimers();
    socket->abort();
    server.forget(&q);
}

void HTTPConnection::Impl::armWait()
{
    waitTimer = server.clock().scheduleTimer(waitLimit, false, [this] { closeNow(); });
}

HTTPConnection::HTTPConnection(QTcpSocket* socket, HTTPServer& server)
    : d(std::make_unique<Impl>(*this, socket, server))
{
    socket->setParent(this);
    socket->setReadBufferSize(readBufferLimit);
    // An answer is written as a head and body pieces; without this the last small segment
    // waits for the client's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

HTTPConnection::~HTTPConnection() { d->stopTimers(); }

void HTTPConnection::start()
{
    connect(d->socket, &QTcpSocket::readyRead, this, [this] { d->readMore(); });
    connect(d->socket, &QTcpSocket::bytesWritten, this, [this] { d->pump(); });
    connect(d->socket, &QTcpSocket::disconnected, this, [this] {
        d->phase = Impl::Phase::Closing;
        d->stopTimers();
        d->server.forget(this);
    });
    d->armWait();
    d->readMore();
}

void HTTPConnection::close() { d->closeNow(); }
const QHostAddress& HTTPConnection::client() const { return d->client; }

bool HTTPConnection::isPasswordProtected(const QString&) { return false; }
bool HTTPConnection::useDigestAccessAuthentication() { return true; }
QString HTTPConnection::passwordForUser(const QString&) { return {}; }

QString HTTPConnection::realm()
{
    const QString name = d->server.name();
    return name.isEmpty() ? QStringLiteral("Tessadrive") : name;
}

bool HTTPConnection::supportsPOST(const QString&, quint64) { return false; }
void HTTPConnection::processPostDataChunk(const QByteArray&) {}

std::unique_ptr<HTTPResponse> HTTPConnection::httpResponseForURI(const QString& target)
{
    const QString path = filePathForURI(target);
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<HTTPFileResponse>(path);
}

QString HTTPConnection::filePathForURI(const QString& target)
{
    const QUrl root = d->server.documentRoot();
    if (!root.isLocalFile())
        return {};
    const QString rootPath = QDir::cleanPath(root.toLocalFile());
    const QString path = QUrl(target).path(QUrl::FullyDecoded);
    const QString full = QDir::cleanPath(rootPath + QLatin1Char('/') + path);
    // Nothing outside the root, whatever ".." the target holds.
    if (!full.startsWith(rootPath + QLatin1Char('/')) || !QFileInfo(full).isFile())
        return {};
    return full;
}

void HTTPConnection::propfindResponseForURI(const QString&) { sendError(405, true); }

void HTTPConnection::optionsResponseForURI()
{
    sendResponse(200, {{"Allow", "GET, HEAD, POST, OPTIONS, PROPFIND"}, {"Content-Length", "0"}}, nullptr, true);
}

QString HTTPConnection::dateAsString(const QDateTime& date) { return httpDate(date); }
const HTTPRequest& HTTPConnection::request() const { return d->request; }
HTTPServer& HTTPConnection::server() const { return d->server; }
quint64 HTTPConnection::postContentLength() const { return d->postLength; }

void HTTPConnection::sendResponse(int status, const HeaderList& headers, std::unique_ptr<HTTPResponse> body, bool close)
{
    HeaderList all = headers;
    std::deque<Impl::Piece> pieces;
    if (body) {
        all.append({"Content-Length", QByteArray::number(body->contentLength())});
        if (body->contentLength() > 0)
            pieces.push_back(Impl::Piece{{}, 0, body->contentLength()});
    }
    d->send(status, all, std::move(body), std::move(pieces), close);
}

void HTTPConnection::refusePOSTWith(int status) { d->postRefusal = status; }

void HTTPConnection::deferAnswer()
{
    if (d->phase == Impl::Phase::Reading)
        d->phase = Impl::Phase::Deferred;
}

void HTTPConnection::answerLater(std::unique_ptr<HTTPResponse> response)
{
    if (d->phase != Impl::Phase::Deferred)
        return;
    d->phase = Impl::Phase::Reading;
    d->answerWith(std::move(response));
}

void HTTPConnection::sendError(int status, bool close, const HeaderList& headers)
{
    HeaderList all{{"Accept-Ranges", "bytes"}, {"Content-Length", "0"}};
    all += headers;
    d->send(status, all, nullptr, {}, close);
}

} // namespace httpserver
