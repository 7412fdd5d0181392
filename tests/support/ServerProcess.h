#pragma once
// What the fixtures of real servers share: a free loopback port, a socket to ask it, and a server
// process started so that it ends with its test, waited for and stopped by its process id.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>

namespace testsupport {

// Only guards against a server that never comes up or never answers: a loaded two-core machine
// can take seconds over what takes milliseconds alone.
constexpr int kServerGuardMs = 60000;

// A loopback socket with time-outs, closed when it goes.
class LoopbackSocket {
public:
    explicit LoopbackSocket(quint16 port);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool connected() const { return m_connected; }
    // Sends `request` and reads until the server closes; false when it did not answer.
    bool exchange(const QByteArray& request);
    // The first line the server sends on its own (a greeting), without its line end; empty when
    // none came.
    QByteArray greeting();

private:
    int m_fd = -1;
    bool m_connected = false;
};

// A port nobody listens on now; the server may still lose it to another process before it
// binds, which launchOnAFreePort() tries again after.
quint16 freeLoopbackPort();

// A test stopped by a signal or a time-out never runs its destructors: the server then goes
// with it instead of holding its port and folder.
void endsWithItsTest(QProcess& server);

// Waits until `server` accepts connections on `port` and says it is `ready`, or has ended.
bool waitUntilAnswering(QProcess& server, quint16 port, const std::function<bool()>& ready = {});

// Ends `server` by its process id (SIGTERM, then SIGKILL) and waits for it.
void stopServer(QProcess& server);

// The file's last `lines` lines, for a failure message.
QString lastLines(const QString& path, int lines);

// Runs `launch` (empty when the server came up, else why not) again while the port it chose was
// taken by another process before the server could bind it.
QString launchOnAFreePort(const std::function<QString()>& launch);

bool writeAll(const QString& path, const QByteArray& bytes);

// Sets up a server by `impl`'s prepare() and starts it by its launch() on a free port; the server
// `make` wraps around `impl` when both went well, else none and `why` says what went wrong.
template <class Impl, class Make>
auto prepareAndLaunch(Impl& impl, QString* why, Make make) -> decltype(make())
{
    QString failure = impl.prepare();
    if (failure.isEmpty())
        failure = launchOnAFreePort([&] { return impl.launch(); });
    if (failure.isEmpty())
        return make();
    if (why)
        *why = failure;
    return nullptr;
}

} // namespace testsupport
