/*
 * Carries arguments from a second start of the program to the one already running, over a local
 * stream socket. On the receiving side listen() opens the socket, acceptPending and take admit
 * peers of the same user, readFrom feeds their bytes to a HandOverReader, and answer acknowledges
 * messages before queuing them as signals. It all runs from notifiers and timers in the event
 * loop, without blocking. The sending side, sendToRunning, blocks its caller instead, with one
 * deadline for connecting, sending and waiting for the answer.
 */
#include "platform/system/SingleInstance.h"

#include "platform/system/HandOverWire.h"
#include "platform/system/LocalSocket.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <list>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sys {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryInterval = 50ms;
constexpr auto kListenAgainAfter = 200ms;

// Waits until `fd` is ready for `events`; false once `deadline` has passed.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounded up, so that 0.4 ms left waits 1 ms rather than giving up early. Past the
        // deadline the wait is 0, which still reports a descriptor that is ready already. An
        // interrupted poll works out the remaining time anew.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, events, 0};
        const int result = ::poll(&ready, 1, int(std::max<qint64>(0, left.count())));
        if (result != -1 || errno != EINTR)
            return result > 0;
    }
}

std::expected<UniqueFd, HandOverError> connectWhenListening(const QString& path, Clock::time_point deadline)
{
    const auto address = socketAddress(path);
    if (!address)
        return std::unexpected(address.error());
    for (;;) {
        // Each attempt uses a new socket, and the failed one is closed on leaving the loop body.
        // The deadline is looked at after an attempt, so at least one is made even with no time
        // left.
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (socket.get() < 0)
            return std::unexpected(systemError(QStringLiteral("cannot make a socket")));
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
            return socket;
        // Nobody listening yet (a program that is just starting), or too busy to queue us.
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR)
            return std::unexpected(systemError(QStringLiteral("cannot reach %1").arg(path)));
        if (Clock::now() >= deadline)
            return std::unexpected(HandOverError{QStringLiteral("nothing listens at %1").arg(path)});
        std::this_thread::sleep_for(kRetryInterval);
    }
}

std::expected<void, HandOverError> sendAll(int fd, const QByteArray& bytes, Clock::time_point deadline)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // A send may take part of the bytes; `done` marks where the next begins. MSG_NOSIGNAL
        // turns a closed peer into an error here instead of a SIGPIPE that would end the process.
        // When the buffer is full and waitFor then reports room, neither error branch applies and
        // the loop sends again.
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0)
            done += sent;
        else if (errno == EAGAIN && !waitFor(fd, POLLOUT, deadline))
            return std::unexpected(HandOverError{QStringLiteral("it took nothing in time")});
        else if (errno != EAGAIN && errno != EINTR)
            return std::unexpected(systemError(QStringLiteral("sending failed")));
    }
    return {};
}

std::expected<void, HandOverError> awaitAnswer(int fd, Clock::time_point deadline)
{
    QByteArray answer;
    while (answer.size() < kHandOverAnswer.size()) {
        if (!waitFor(fd, POLLIN, deadline))
            return std::unexpected(HandOverError{QStringLiteral("it did not answer in time")});
        char bytes[8];
        // Asks for just the bytes still missing, since "ok" may arrive as "o" and then "k". The
        // request is at most 2 bytes, well within the buffer.
        const ssize_t got = ::recv(fd, bytes, size_t(kHandOverAnswer.size() - answer.size()), 0);
        if (got == 0)
            return std::unexpected(HandOverError{QStringLiteral("it closed the connection without taking them")});
        if (got > 0)
            answer.append(bytes, got);
        else if (errno != EAGAIN && errno != EINTR)
            return std::unexpected(systemError(QStringLiteral("waiting for its answer failed")));
    }
    if (answer != kHandOverAnswer)
        return std::unexpected(HandOverError{QStringLiteral("it answered something else")});
    return {};
}

} // namespace

// One accepted peer. The order of the members matters: `fd` is set up before the notifier that
// watches it and destroyed after it. The socket is closed and the object deleted through drop().
class SingleInstance::Connection : public QObject {
public:
    Connection(UniqueFd socket, QObject* parent)
        : QObject(parent)
        , fd(std::move(socket))
        , notifier(fd.get(), QSocketNotifier::Read, this)
        , idle(this)
    {
        idle.setSingleShot(true);
    }

    UniqueFd fd;
    QSocketNotifier notifier;
    QTimer idle;
    HandOverReader reader;
};

struct SingleInstance::Private {
    QString path;
    SingleInstanceLimits limits;
    UniqueFd listener;
    std::unique_ptr<QSocketNotifier> listening;
    // Plain pointers: the objects are children of the SingleInstance, and this list just records
    // their order of arrival, so that the oldest is at the front.
    std::list<Connection*> connections; // in the order they came
};

SingleInstance::SingleInstance(const QString& socketPath, SingleInstanceLimits limits, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->path = socketPath;
    d->limits = limits;
    // At least one, because take() drops the front of the list once the limit is reached, and with
    // a limit of 0 that list could be empty.
    d->limits.maxConnections = std::max(1, limits.maxConnections);
}

SingleInstance::~SingleInstance()
{
    // Without a listener of its own this object leaves whatever lies at the path alone.
    if (d->listener.get() >= 0)
        ::unlink(QFile::encodeName(d->path).constData());
}

// Also serves to reopen a listener that broke. The notifier goes before the descriptor it watches,
// and connections accepted earlier stay open. The members are set again once everything has
// succeeded; after a failure both are empty.
std::expected<void, HandOverError> SingleInstance::listen()
{
    d->listening.reset();
    d->listener.reset();
    const auto address = socketAddress(d->path);
    if (!address)
        return std::unexpected(address.error());
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return std::unexpected(systemError(QStringLiteral("cannot make a socket")));
    // bind fails if the name exists, as it does after a program that ended without cleaning up.
    // Nothing here asks whether somebody still listens at it, so the caller must already be the
    // one program for this path, as HomeLock settles. The mode is set before listen(), since no
    // peer can connect until then.
    const QByteArray native = QFile::encodeName(d->path);
    ::unlink(native.constData());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0
        || ::chmod(native.constData(), 0600) != 0 || ::listen(socket.get(), SOMAXCONN) != 0)
        return std::unexpected(systemError(QStringLiteral("cannot listen at %1").arg(d->path)));
    d->listener = std::move(socket);
    d->listening = std::make_unique<QSocketNotifier>(d->listener.get(), QSocketNotifier::Read);
    connect(d->listening.get(), &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return {};
}

void SingleInstance::acceptPending()
{
    // Takes everything in the queue; EAGAIN means it is empty. The errors that continue the loop
    // concern a single connection or an interrupted call, not the listener.
    for (;;) {
        const int fd = ::accept4(d->listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        switch (errno) {
        case EAGAIN:
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors or memory for the moment: the peer waits in the queue till there is room.
            d->listening->setEnabled(false);
            // The notifier keeps firing while a peer waits, so left enabled it would spin the
            // event loop. The pointer is tested because a failed listen() in the meantime leaves
            // no notifier.
            QTimer::singleShot(kListenAgainAfter, this, [this] {
                if (d->listening)
                    d->listening->setEnabled(true);
            });
            return;
        default:
            listenAgainSoon();
            return;
        }
    }
}

// Reopening waits for a timer because listen() destroys the notifier, and acceptPending may be
// running inside that notifier's signal. A failed attempt schedules the next, so this goes on
// every 200 ms until one succeeds.
void SingleInstance::listenAgainSoon()
{
    if (d->listening)
        d->listening->setEnabled(false);
    QTimer::singleShot(kListenAgainAfter, this, [this] {
        if (auto listening = listen(); !listening) {
            qWarning("tessadrive: %s", qPrintable(listening.error().message));
            listenAgainSoon();
        }
    });
}

void SingleInstance::take(int fd)
{
    // Owned from here on, so the early return below closes it.
    UniqueFd socket(fd);
    // Another user's program is neither heard nor answered.
    const auto user = peerUser(fd);
    if (!user || *user != ::geteuid())
        return;
    // The newcomer is let in at the cost of the oldest: with a limit of 2 and A and B connected,
    // C's arrival drops A. drop() takes A off the list at once, so the count holds after the
    // insertion.
    if (int(d->connections.size()) >= d->limits.maxConnections)
        drop(d->connections.front());
    auto* connection = new Connection(std::move(socket), this);
    d->connections.push_back(connection);
    connect(&connection->notifier, &QSocketNotifier::activated, this, [this, connection] { readFrom(connection); });
    connect(&connection->idle, &QTimer::timeout, this, [this, connection] { drop(connection); });
    connection->idle.start(d->limits.idleTimeout);
}

void SingleInstance::readFrom(Connection* connection)
{
    // One read per activation; the notifier fires again while more is waiting, which lets other
    // events run in between. A body of the full 1 MiB with its header needs at least 17 such
    // reads.
    char bytes[64 * 1024];
    const ssize_t got = ::read(connection->fd.get(), bytes, sizeof bytes);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Zero means the peer closed its end. A message it left unfinished goes away with the reader.
    if (got <= 0) {
        drop(connection);
        return;
    }
    // Any bytes restart the countdown, with the interval that take() set.
    connection->idle.start();
    const auto messages = connection->reader.feed(QByteArrayView(bytes, got));
    if (!messages) {
        qWarning("tessadrive: %s", qPrintable(messages.error().message));
        drop(connection);
    } else if (!messages->isEmpty()) {
        answer(connection, *messages);
    }
}

void SingleInstance::answer(Connection* connection, const QList<QStringList>& messages)
{
    // The answer goes first. A sender that gave up waiting has told its user the hand-over
    // failed and closed its end; the answer cannot reach it then, and its message is not opened.
    const QByteArray answers = kHandOverAnswer.toByteArray().repeated(messages.size());
    // A single attempt that does not wait, since a peer that reads nothing must not hold up the
    // event loop.
    const ssize_t sent = ::send(connection->fd.get(), answers.constData(), size_t(answers.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Whole answers only: of "okokok" for three messages, 4 bytes sent count as two answers and 3
    // bytes as one. A failed send counts as none.
    const qsizetype answered = sent < 0 ? 0 : sent / kHandOverAnswer.size();
    for (qsizetype i = 0; i < answered; ++i) {
        // Opened from the event loop, so that whatever opening a message does (a dialog with its
        // own loop, say) never runs inside this connection's reading.
        QMetaObject::invokeMethod(this, [this, message = messages[i]] { emit messageReceived(message); },
                                  Qt::QueuedConnection);
    }
    // Messages without a full answer are not opened. Closing the connection tells the sender so:
    // it sees the end of the stream instead of an "ok".
    if (answered < messages.size())
        drop(connection);
}

// The notifier is switched off before the close because the system may give the same descriptor
// number to the next connection. Deletion is deferred since the call often comes from a signal of
// this connection's own notifier or timer.
void SingleInstance::drop(Connection* connection)
{
    d->connections.remove(connection);
    connection->notifier.setEnabled(false);
    connection->idle.stop();
    connection->fd.reset();
    connection->deleteLater();
}

std::expected<void, HandOverError> SingleInstance::sendToRunning(const QString& socketPath, const QStringList& arguments,
                                                                std::chrono::milliseconds timeout)
{
    // Encoded first, so arguments that break a limit fail at once, without waiting for a listener.
    const auto frame = encodeHandOver(arguments);
    if (!frame)
        return std::unexpected(frame.error());
    // A fixed point in time rather than a duration per step: with a timeout of 5 s, 3 s spent
    // connecting leave 2 s for the rest.
    const auto deadline = Clock::now() + timeout;
    const auto socket = connectWhenListening(socketPath, deadline);
    if (!socket)
        return std::unexpected(socket.error());
    // Checked before a byte is sent: paths and sign-in codes are for this user's program only.
    const auto user = peerUser(socket->get());
    if (!user)
        return std::unexpected(user.error());
    if (*user != ::geteuid())
        return std::unexpected(HandOverError{QStringLiteral("%1 is another user's; nothing was sent").arg(socketPath)});
    if (auto sent = sendAll(socket->get(), *frame, deadline); !sent)
        return sent;
    // Success means the running program took the message and queued it, not that it has finished
    // opening it.
    return awaitAnswer(socket->get(), deadline);
}

} // namespace sys
